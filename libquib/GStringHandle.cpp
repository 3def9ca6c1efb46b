// String handles: construction, assignment, subscripts and in-place edits.
#include "GString.h"

#include "GException.h"

#include <cstdio>
#include <cstring>

namespace QUIB {

// Constant-initialised, so handles made during static construction see it.
const char GBaseString::nullstr[1] = "";

namespace {

// A length that is negative when read as a signed number means "up to the
// terminator"; shorter negative lengths are not counted from the end here.
inline int handle_length(unsigned int len) {
  // Lengths arrive unsigned, so a caller's -1 shows up here as 4294967295 and the cast turns it
  // back into -1. Any length above 2147483647 takes the same path, while 0 stays 0 and asks for no
  // characters.
  const int n = (int)len;
  return n < 0 ? -1 : n;
}

// The signed counterpart for the substring constructors: -5 becomes -1, while -1, 0 and positive
// lengths pass unchanged.
inline int clamp_length(int len) { return len < -1 ? -1 : len; }

} // namespace

// ---- GBaseString ----

GBaseString::GBaseString() : chars(nullstr) {}

// The new handle shares the representation of s, so chars must be derived from it once rep is set.
GBaseString::GBaseString(const GBaseString &s) : rep(s.rep), chars(nullstr) {
  refresh_cache();
}

GBaseString &GBaseString::operator=(const GBaseString &s) {
  set_rep(s.rep);
  return *this;
}

GBaseString::~GBaseString() {}

// Keeps chars non-null: without a representation, or with one that has no data, it points at
// nullstr, so readers need no null test. Every change of rep must be followed by this call, or
// chars would still point into the previous representation, which may already be released.
void GBaseString::refresh_cache() { chars = (rep && rep->data) ? rep->data : nullstr; }

void GBaseString::set_rep(const GP<GStringRep> &r) {
  rep = r;
  refresh_cache();
}

void GBaseString::empty() {
  rep = GP<GStringRep>();
  chars = nullstr;
}

void GBaseString::throw_illegal_subscript() { G_THROW(ERR_MSG("GString.bad_subscript")); }

// Turns a subscript into an offset from the start, or throws. With size 5, -1 gives 4, -5 gives 0
// and -6 throws; 5 itself is accepted, so the position just past the text can be addressed, and 6
// throws. Subscript 0 passes even when there is no representation, so callers that go on to use
// rep must deal with that case first.
int GBaseString::check_subscript(int n) const {
  if (!n)
    return 0;
  if (n < 0 && rep)
    n += rep->size;
  // The order matters: !rep is tested before rep->size is read. A negative subscript on an empty
  // handle was not adjusted above, so it is still negative and throws.
  if (n < 0 || !rep || n > rep->size)
    throw_illegal_subscript();
  return n;
}

char GBaseString::operator[](int n) const {
  if (!rep && !n)
    return 0;
  return chars[check_subscript(n)];
}

GUTF8String GBaseString::substr(int from, int len) const {
  return GUTF8String(*this, from, len);
}

// ---- GUTF8String ----

void GUTF8String::set_rep(const GP<GStringRep> &r) {
  // Converts into a local before touching rep, because r may refer to this handle's own rep, as in
  // a self-assignment, and an exception in the conversion then leaves the handle as it was. A null
  // r, or a conversion that yields null, makes the handle empty. Handles thus hold UTF-8 or
  // nothing.
  GP<GStringRep> n;
  if (r)
    n = r->toUTF8(true);
  rep = n;
  refresh_cache();
}

void GUTF8String::refresh_cache() { GBaseString::refresh_cache(); }

GUTF8String::GUTF8String() {}

GUTF8String::GUTF8String(const char dat) {
  // The character needs its own terminator to be read as a C string; a dat of 0 therefore gives
  // empty text.
  const char s[2] = {dat, 0};
  set_rep(GStringRep::UTF8::create(s));
}

GUTF8String::GUTF8String(const char *str) { set_rep(GStringRep::UTF8::create(str)); }

GUTF8String::GUTF8String(const unsigned char *str) {
  set_rep(GStringRep::UTF8::create(reinterpret_cast<const char *>(str)));
}

GUTF8String::GUTF8String(const unsigned short *dat) {
  set_rep(GStringRep::UTF8::create(dat, 0, -1));
}

GUTF8String::GUTF8String(const uint32_t *dat) { set_rep(GStringRep::UTF8::create(dat, 0, -1)); }

GUTF8String::GUTF8String(const char *dat, unsigned int len) {
  set_rep(GStringRep::UTF8::create(dat, 0, handle_length(len)));
}

GUTF8String::GUTF8String(const unsigned short *dat, unsigned int len) {
  set_rep(GStringRep::UTF8::create(dat, 0, handle_length(len)));
}

GUTF8String::GUTF8String(const uint32_t *dat, unsigned int len) {
  set_rep(GStringRep::UTF8::create(dat, 0, handle_length(len)));
}

GUTF8String::GUTF8String(const int number) {
  // The longest 32-bit result, -2147483648, takes 12 bytes with its terminator.
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%d", number);
  set_rep(GStringRep::UTF8::create(buf));
}

GUTF8String::GUTF8String(const double number) {
  // "%f" of the largest double takes 316 bytes.
  char buf[512];
  // Six decimals are written, so 1.5 gives 1.500000, with the decimal point of the current
  // LC_NUMERIC locale.
  std::snprintf(buf, sizeof(buf), "%f", number);
  set_rep(GStringRep::UTF8::create(buf));
}

GUTF8String::GUTF8String(const GBaseString &gs, int from, int len) {
  // Reads through chars rather than rep, so an empty source supplies nullstr instead of a null
  // pointer.
  set_rep(GStringRep::UTF8::create(gs.chars, from, clamp_length(len)));
}

GUTF8String::GUTF8String(const GP<GStringRep> &str) { set_rep(str); }

// A UTF-8 representation is its own UTF-8 form (toUTF8 gives it back), so
// the handle takes over the caller's hold on it: one fresh string costs no
// change of its count, each of which takes the process-wide monitor.
GUTF8String::GUTF8String(GP<GStringRep> &&str) {
  if (str && str->isUTF8()) {
    rep = static_cast<GP<GStringRep> &&>(str);
    // This path bypasses set_rep, so the cache must be refreshed here; chars would otherwise keep
    // the nullstr set by the base constructor and the string would read as empty.
    refresh_cache();
  } else {
    set_rep(str);
  }
}

// The base part starts empty instead of copying str, since str may hold a native representation
// that set_rep has to convert first.
GUTF8String::GUTF8String(const GBaseString &str) : GBaseString() { set_rep(str.rep); }

GUTF8String::GUTF8String(const GUTF8String &str) : GBaseString() { set_rep(str.rep); }

GUTF8String::GUTF8String(const GNativeMBString &str) { set_rep(str.rep); }

GUTF8String::~GUTF8String() {}

GUTF8String &GUTF8String::operator=(const char ch) {
  const char s[2] = {ch, 0};
  set_rep(GStringRep::UTF8::create(s));
  return *this;
}

GUTF8String &GUTF8String::operator=(const char *str) {
  set_rep(GStringRep::UTF8::create(str));
  return *this;
}

GUTF8String &GUTF8String::operator=(const GBaseString &str) {
  set_rep(str.rep);
  return *this;
}

GUTF8String &GUTF8String::operator=(const GUTF8String &str) {
  set_rep(str.rep);
  return *this;
}

GUTF8String &GUTF8String::operator=(const GNativeMBString &str) {
  set_rep(str.rep);
  return *this;
}

GUTF8String &GUTF8String::operator=(const GP<GStringRep> &str) {
  set_rep(str);
  return *this;
}

void GUTF8String::setCharAt(int n, char ch) {
  // An empty handle accepts only subscript 0, which makes it a one-character string. Any other
  // subscript throws in check_subscript, so rep is non-null when withCharAt is called.
  if (!rep && !n) {
    *this = ch;
    return;
  }
  n = check_subscript(n);
  set_rep(rep->withCharAt(n, ch));
}

// Gives null when the handle is empty and n is zero or negative. Otherwise the pointer belongs to
// rep: the caller must not free it, nor use it after the handle is given another representation.
char *GUTF8String::writableBuffer(int n) {
  GP<GStringRep> r;
  if (rep)
    r = rep->resizedCopy(n);
  else if (n > 0)
    r = GStringRep::UTF8::create((unsigned int)n);
  set_rep(r);
  // Taken from rep and not from r, because set_rep may have stored a converted representation.
  return rep ? rep->data : nullptr;
}

GUTF8String GUTF8String::create(const char *buf, unsigned int bufsize) {
  // Plain bytes are taken as native text and converted to UTF-8 on the way out of the temporary,
  // unlike the constructor with the same arguments, which reads them as UTF-8 directly.
  return GUTF8String(GNativeMBString(buf, bufsize));
}

GUTF8String GUTF8String::create(const unsigned short *buf, unsigned int bufsize) {
  return GUTF8String(buf, bufsize);
}

GUTF8String GUTF8String::create(const uint32_t *buf, unsigned int bufsize) {
  return GUTF8String(buf, bufsize);
}

// ---- GNativeMBString ----

void GNativeMBString::set_rep(const GP<GStringRep> &r) {
  // Mirrors the UTF-8 version with the opposite target: whatever kind r has, the handle ends up
  // with a native representation or none. The local again protects against r being this handle's
  // own rep.
  GP<GStringRep> n;
  if (r)
    n = r->toNative(GStringRep::NEVER_ESCAPED);
  rep = n;
  refresh_cache();
}

void GNativeMBString::refresh_cache() { GBaseString::refresh_cache(); }

GNativeMBString::GNativeMBString() {}

GNativeMBString::GNativeMBString(const char dat) {
  const char s[2] = {dat, 0};
  set_rep(GStringRep::Native::create(s));
}

GNativeMBString::GNativeMBString(const char *str) { set_rep(GStringRep::Native::create(str)); }

GNativeMBString::GNativeMBString(const unsigned char *str) {
  set_rep(GStringRep::Native::create(reinterpret_cast<const char *>(str)));
}

GNativeMBString::GNativeMBString(const unsigned short *dat) {
  set_rep(GStringRep::Native::create(dat, 0, -1));
}

GNativeMBString::GNativeMBString(const uint32_t *dat) {
  set_rep(GStringRep::Native::create(dat, 0, -1));
}

GNativeMBString::GNativeMBString(const char *dat, unsigned int len) {
  set_rep(GStringRep::Native::create(dat, 0, handle_length(len)));
}

GNativeMBString::GNativeMBString(const unsigned short *dat, unsigned int len) {
  set_rep(GStringRep::Native::create(dat, 0, handle_length(len)));
}

GNativeMBString::GNativeMBString(const uint32_t *dat, unsigned int len) {
  set_rep(GStringRep::Native::create(dat, 0, handle_length(len)));
}

GNativeMBString::GNativeMBString(const int number) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%d", number);
  set_rep(GStringRep::Native::create(buf));
}

GNativeMBString::GNativeMBString(const double number) {
  char buf[512];
  std::snprintf(buf, sizeof(buf), "%f", number);
  set_rep(GStringRep::Native::create(buf));
}

GNativeMBString::GNativeMBString(const GBaseString &gs, int from, int len) {
  set_rep(GStringRep::Native::create(gs.chars, from, clamp_length(len)));
}

GNativeMBString::GNativeMBString(const GP<GStringRep> &str) { set_rep(str); }

GNativeMBString::GNativeMBString(const GBaseString &str) : GBaseString() { set_rep(str.rep); }

// Goes through set_rep, so the UTF-8 text is converted here, once, and later reads of chars see
// native bytes.
GNativeMBString::GNativeMBString(const GUTF8String &str) { set_rep(str.rep); }

GNativeMBString::GNativeMBString(const GNativeMBString &str) : GBaseString() {
  set_rep(str.rep);
}

GNativeMBString::~GNativeMBString() {}

GNativeMBString &GNativeMBString::operator=(const char ch) {
  const char s[2] = {ch, 0};
  set_rep(GStringRep::Native::create(s));
  return *this;
}

GNativeMBString &GNativeMBString::operator=(const char *str) {
  set_rep(GStringRep::Native::create(str));
  return *this;
}

GNativeMBString &GNativeMBString::operator=(const GBaseString &str) {
  set_rep(str.rep);
  return *this;
}

GNativeMBString &GNativeMBString::operator=(const GUTF8String &str) {
  set_rep(str.rep);
  return *this;
}

GNativeMBString &GNativeMBString::operator=(const GNativeMBString &str) {
  set_rep(str.rep);
  return *this;
}

GNativeMBString &GNativeMBString::operator=(const GP<GStringRep> &str) {
  set_rep(str);
  return *this;
}

void GNativeMBString::setCharAt(int n, char ch) {
  // As in the UTF-8 handle, this case must come before check_subscript, which lets 0 through
  // without a representation; the assignment then creates a native one.
  if (!rep && !n) {
    *this = ch;
    return;
  }
  n = check_subscript(n);
  set_rep(rep->withCharAt(n, ch));
}

char *GNativeMBString::writableBuffer(int n) {
  GP<GStringRep> r;
  // An existing representation is resized by its own method; only an empty handle asks for a fresh
  // native one, and only for a positive n.
  if (rep)
    r = rep->resizedCopy(n);
  else if (n > 0)
    r = GStringRep::Native::create((unsigned int)n);
  set_rep(r);
  return rep ? rep->data : nullptr;
}

// Replaces the base version, which returns a UTF-8 handle, so that a part of a native string stays
// native.
GNativeMBString GNativeMBString::substr(int from, int len) const {
  return GNativeMBString(*this, from, len);
}

GNativeMBString GNativeMBString::create(const char *buf, unsigned int bufsize) {
  // The bytes are already native, so no detour through another handle is needed as in the UTF-8
  // create. A bufsize of (unsigned int)-1 reads up to the terminator.
  return GNativeMBString(buf, bufsize);
}

GNativeMBString GNativeMBString::create(const unsigned short *buf, unsigned int bufsize) {
  return GNativeMBString(buf, bufsize);
}

GNativeMBString GNativeMBString::create(const uint32_t *buf, unsigned int bufsize) {
  return GNativeMBString(buf, bufsize);
}

} // namespace QUIB
