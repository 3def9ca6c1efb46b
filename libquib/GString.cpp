// String representations: allocation, the creators and the kinds' own
// append and kind-taking operations.
#include "GString.h"

#include "GException.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace QUIB {

GStringRep::GStringRep() : size(0), data(nullptr) {}

GStringRep::~GStringRep() {
  // The block comes from ::operator new in the create template, so it must go back the same way.
  // It is still null when that allocation failed after the object was made.
  if (data)
    ::operator delete(data);
  data = nullptr;
}

bool GStringRep::isUTF8() const { return false; }
bool GStringRep::isNative() const { return false; }

// Decoder state exists only in the Unicode kind, which overrides these four; here the setters drop
// their input and the getter returns null.
void GStringRep::setLeftover(const void *, unsigned int, EncodingKind) {}
void GStringRep::setLeftover(const void *, unsigned int, const GP<GStringRep> &) {}
void GStringRep::setLeftover(const GP<Unicode> &) {}
GP<GStringRep::Unicode> GStringRep::getLeftover() const { return GP<Unicode>(); }

// The object itself as a counted pointer; only ever called on a
// representation that a handle or pointer already holds.
static inline GP<GStringRep> self(const GStringRep *r) {
  // On an object with count 0, dropping the returned pointer would bring the count back to 0 and
  // delete the object. The stack temporaries used by the static creators must therefore never get
  // here.
  return GP<GStringRep>(const_cast<GStringRep *>(r));
}

// Null and "" both give the null representation. Bytes are copied as they are, with no check that
// they suit the kind.
GP<GStringRep> GStringRep::strdup(const char *s) const {
  const size_t n = s ? std::strlen(s) : 0;
  GP<GStringRep> r;
  if (n) {
    r = allocSameKind((unsigned int)n);
    std::memcpy(r->data, s, n);
  }
  return r;
}

GP<GStringRep> GStringRep::substr(const char *s, int start, int length) const {
  GP<GStringRep> r;
  // A length of 0 takes nothing, so not even the first byte is read: the
  // caller's buffer may hold no byte at all.
  if (!s || !length || !*s)
    return r;
  // The full length is needed only for positions counted from the end.
  const long long L = (start < 0 || length < 0) ? (long long)std::strlen(s) : 0;
  long long q;
  // A negative start counts from the end and is clamped to 0; a negative length sets the end, with
  // -1 meaning the whole rest. For "hello", start -3 and length 2 give q = 2 and e = 4, so "ll";
  // start 1 and length -2 give q = 1 and e = 4, so "ell".
  if (start < 0) {
    q = L + start;
    if (q < 0)
      q = 0;
  } else {
    // strnlen stops at the terminator, so a start past the end yields an empty result. It also
    // never looks beyond start bytes, which lets a caller pass an unterminated buffer that is long
    // enough.
    q = (long long)strnlen(s, (size_t)start);
  }
  long long e;
  if (length < 0)
    e = L + 1 + length;
  else
    e = q + (long long)strnlen(s + q, (size_t)length);
  if (e > q) {
    r = allocSameKind((unsigned int)(e - q));
    std::memcpy(r->data, s + q, (size_t)(e - q));
  }
  return r;
}

// Bytes one character of the given width can take in the scratch buffer:
// the UTF-8 form, or whatever the locale's encoding needs.
static size_t scratch_per_unit(bool native, size_t utf8_bytes) {
  if (!native)
    return utf8_bytes;
  // MB_CUR_MAX depends on the current locale, so it is read on each call.
  const size_t mb = MB_CUR_MAX;
  return mb > utf8_bytes ? mb : utf8_bytes;
}

// Number of elements before the first zero, looking at no more than limit
// elements (limit < 0: no bound); never reads past the terminator.
template <class T> static long long count_units(const T *s, long long limit) {
  long long n = 0;
  if (limit < 0) {
    while (s[n])
      ++n;
  } else {
    // The limit is tested before the element is read, so a buffer of exactly limit elements needs
    // no terminator.
    while (n < limit && s[n])
      ++n;
  }
  return n;
}

// Unlike the byte version, length is an end position and a negative start means 0. With ten units,
// start 2 and length 5 take units 2 to 4, three in all. The text is converted to this object's
// kind in a scratch buffer, then copied at its exact size.
GP<GStringRep> GStringRep::substr(const unsigned short *s, int start, int length) const {
  GP<GStringRep> r;
  if (!s || !length || !*s)
    return r;
  // Positions lie between the buffer's start and its terminator (or the
  // caller's length, counted from the beginning of the buffer).
  const long long n = count_units(s, length < 0 ? -1 : (long long)length);
  const long long first = start < 0 ? 0 : start;
  if (first >= n)
    return r;
  const bool native = isNative();
  const size_t units = (size_t)(n - first);
  // Three UTF-8 bytes per unit are enough: a surrogate pair needs 4 bytes but brings room for 6.
  std::unique_ptr<unsigned char[]> buf(
      new unsigned char[units * scratch_per_unit(native, 3) + 7]);
  unsigned char *out = buf.get();
  mbstate_t ps;
  // All zero is the initial conversion state. It is carried from character to character, since a
  // locale's encoding may keep state between them.
  std::memset(&ps, 0, sizeof(ps));
  const unsigned short *p = s + first;
  const unsigned short *const e = s + n;
  while (p < e) {
    unsigned long w;
    const int used = UTF16toUCS4(w, p, e);
    // Without this stop a unit that yields no progress would loop forever; the text converted so
    // far is kept.
    if (used <= 0)
      break;
    p += used;
    out = native ? UCS4toNative(w, out, &ps) : UCS4toUTF8(w, out);
  }
  *out = 0;
  return strdup(reinterpret_cast<const char *>(buf.get()));
}

// Takes start and length as the 16-bit version does, but each element is one whole character, so
// no pairs are joined.
GP<GStringRep> GStringRep::substr(const uint32_t *s, int start, int length) const {
  GP<GStringRep> r;
  if (!s || !length || !*s)
    return r;
  const long long n = count_units(s, length < 0 ? -1 : (long long)length);
  const long long first = start < 0 ? 0 : start;
  if (first >= n)
    return r;
  const bool native = isNative();
  const size_t units = (size_t)(n - first);
  std::unique_ptr<unsigned char[]> buf(
      new unsigned char[units * scratch_per_unit(native, 6) + 7]);
  unsigned char *out = buf.get();
  mbstate_t ps;
  std::memset(&ps, 0, sizeof(ps));
  for (const uint32_t *p = s + first, *e = s + n; p < e; ++p)
    out = native ? UCS4toNative(*p, out, &ps) : UCS4toUTF8(*p, out);
  *out = 0;
  return strdup(reinterpret_cast<const char *>(buf.get()));
}

// A null s2 returns this very object, which must already be held by a counted pointer. Anything
// else, even "", builds a new representation.
GP<GStringRep> GStringRep::append(const char *s2) const {
  if (!s2)
    return self(this);
  return concat(data, s2);
}

GP<GStringRep> GStringRep::concat(const char *s1, const char *s2) const {
  const size_t a = s1 ? std::strlen(s1) : 0;
  const size_t b = s2 ? std::strlen(s2) : 0;
  GP<GStringRep> r;
  // Two empty operands leave r null, keeping the rule that no representation of size 0 exists.
  if (a + b) {
    r = allocSameKind((unsigned int)(a + b));
    if (a)
      std::memcpy(r->data, s1, a);
    if (b)
      std::memcpy(r->data + a, s2, b);
  }
  return r;
}

// Both operands are brought to this object's kind before they are joined, because the virtual
// append raises an error when the kinds differ.
GP<GStringRep> GStringRep::concat(const GP<GStringRep> &s1, const GP<GStringRep> &s2) const {
  if (s1) {
    GP<GStringRep> r = toKindOfThis(s1);
    if (r && s2)
      r = r->append(toKindOfThis(s2));
    return r;
  }
  return toKindOfThis(s2);
}

// Only s2 is converted; the bytes of s1 are taken to be in this object's kind already.
GP<GStringRep> GStringRep::concat(const char *s1, const GP<GStringRep> &s2) const {
  GP<GStringRep> r;
  if (s2)
    r = toKindOfThis(s2);
  if (!s1 || !*s1)
    return r;
  return r ? concat(s1, r->data) : strdup(s1);
}

GP<GStringRep> GStringRep::concat(const GP<GStringRep> &s1, const char *s2) const {
  GP<GStringRep> r;
  if (s1)
    r = toKindOfThis(s1);
  if (!s2 || !*s2)
    return r;
  return r ? r->append(s2) : strdup(s2);
}

// A negative n keeps the current length and 0 gives null. For "abc", 2 gives "ab", while 5 gives
// the three letters and two zero bytes with size 5, as strncpy pads the rest.
GP<GStringRep> GStringRep::resizedCopy(int n) const {
  if (n < 0)
    n = data ? (int)std::strlen(data) : 0;
  GP<GStringRep> r;
  if (n) {
    r = allocSameKind((unsigned int)n);
    if (data)
      std::strncpy(r->data, data, (size_t)n);
    else
      std::memset(r->data, 0, (size_t)n);
  }
  return r;
}

GP<GStringRep> GStringRep::withCharAt(int n, char ch) const {
  // Negative positions count from the end: with size 3, -1 becomes 2. Position 3 is also accepted,
  // as it names the terminator and lets the text grow by one.
  if (n < 0)
    n += size;
  if (n < 0 || n > size)
    GBaseString::throw_illegal_subscript();
  const char old = data ? data[n] : 0;
  if (old == ch)
    return self(this);
  // Storing a NUL cuts the text at n, so that size still agrees with the terminator.
  if (!ch)
    return resizedCopy(n);
  GP<GStringRep> r = resizedCopy(n < size ? size : size + 1);
  // Writing is allowed here because r is fresh and not yet shared; the original stays as it was
  // for its other holders.
  r->data[n] = ch;
  return r;
}

// ---- UTF-8 kind ----

GStringRep::UTF8::UTF8() {}
GStringRep::UTF8::~UTF8() {}

bool GStringRep::UTF8::isUTF8() const { return true; }

GP<GStringRep> GStringRep::UTF8::allocSameKind(unsigned int sz) const {
  // The qualified name is needed because this class's own create functions hide the template.
  // Unicode does not override this, so its derived strings are plain UTF8.
  return GStringRep::create<UTF8>(sz);
}

GP<GStringRep> GStringRep::UTF8::append(const GP<GStringRep> &s2) const {
  if (!s2)
    return self(this);
  // Joining the bytes of two encodings would corrupt the text, so a native operand must go through
  // toKindOfThis first.
  if (s2->isNative())
    G_THROW(ERR_MSG("GStringRep.appendNativeToUTF8"));
  return concat(data, s2->data);
}

GP<GStringRep> GStringRep::UTF8::toKindOfThis(const GP<GStringRep> &rep,
                                              const GP<GStringRep> &) const {
  return rep ? rep->toUTF8(true) : GP<GStringRep>();
}

GP<GStringRep> GStringRep::UTF8::create(unsigned int sz) {
  return GStringRep::create<UTF8>(sz);
}

GP<GStringRep> GStringRep::UTF8::create(const char *s) {
  // The temporary only supplies the kind, through its virtual functions; the result is a separate
  // heap object. The other creators below work the same way.
  return UTF8().strdup(s);
}

GP<GStringRep> GStringRep::UTF8::create(const GP<GStringRep> &s1, const GP<GStringRep> &s2) {
  return UTF8().concat(s1, s2);
}

GP<GStringRep> GStringRep::UTF8::create(const GP<GStringRep> &s1, const char *s2) {
  return UTF8().concat(s1, s2);
}

GP<GStringRep> GStringRep::UTF8::create(const char *s1, const GP<GStringRep> &s2) {
  return UTF8().concat(s1, s2);
}

GP<GStringRep> GStringRep::UTF8::create(const char *s1, const char *s2) {
  return UTF8().concat(s1, s2);
}

GP<GStringRep> GStringRep::UTF8::create(const char *s, int start, int length) {
  return UTF8().substr(s, start, length);
}

GP<GStringRep> GStringRep::UTF8::create(const unsigned short *s, int start, int length) {
  return UTF8().substr(s, start, length);
}

GP<GStringRep> GStringRep::UTF8::create(const uint32_t *s, int start, int length) {
  return UTF8().substr(s, start, length);
}

// ---- native kind ----

GStringRep::Native::Native() {}
GStringRep::Native::~Native() {}

bool GStringRep::Native::isNative() const { return true; }

// This is what makes the shared creators in the base class return native results when called on a
// Native object.
GP<GStringRep> GStringRep::Native::allocSameKind(unsigned int sz) const {
  return GStringRep::create<Native>(sz);
}

GP<GStringRep> GStringRep::Native::append(const GP<GStringRep> &s2) const {
  if (!s2)
    return self(this);
  // Mirrors the check in the UTF-8 kind: mixed operands raise an error and are not converted here.
  if (s2->isUTF8())
    G_THROW(ERR_MSG("GStringRep.appendUTF8toNative"));
  return concat(data, s2->data);
}

GP<GStringRep> GStringRep::Native::toKindOfThis(const GP<GStringRep> &rep,
                                                const GP<GStringRep> &) const {
  // A null operand is the empty string and stays null, so there is no object to call for a
  // conversion.
  return rep ? rep->toNative(NEVER_ESCAPED) : GP<GStringRep>();
}

GP<GStringRep> GStringRep::Native::create(unsigned int sz) {
  return GStringRep::create<Native>(sz);
}

GP<GStringRep> GStringRep::Native::create(const char *s) {
  // The bytes must already be in the locale's encoding, as they are copied unconverted.
  return Native().strdup(s);
}

GP<GStringRep> GStringRep::Native::create(const GP<GStringRep> &s1, const GP<GStringRep> &s2) {
  return Native().concat(s1, s2);
}

GP<GStringRep> GStringRep::Native::create(const GP<GStringRep> &s1, const char *s2) {
  return Native().concat(s1, s2);
}

GP<GStringRep> GStringRep::Native::create(const char *s1, const GP<GStringRep> &s2) {
  return Native().concat(s1, s2);
}

GP<GStringRep> GStringRep::Native::create(const char *s1, const char *s2) {
  return Native().concat(s1, s2);
}

GP<GStringRep> GStringRep::Native::create(const char *s, int start, int length) {
  return Native().substr(s, start, length);
}

GP<GStringRep> GStringRep::Native::create(const unsigned short *s, int start, int length) {
  // Here isNative() is true, so the shared substr encodes each character with UCS4toNative and the
  // result depends on the current locale.
  return Native().substr(s, start, length);
}

GP<GStringRep> GStringRep::Native::create(const uint32_t *s, int start, int length) {
  return Native().substr(s, start, length);
}

} // namespace QUIB
