// Operations of the string handles over their representations: appending,
// concatenation, comparison, searches, scanners, numbers, case mapping and
// the small accessors.  An empty handle has no representation; each
// operation gives it a fixed result without calling anything.

#include "GString.h"

namespace QUIB {

// ---- appending and concatenation -----------------------------------------

// Each append builds the combined text in the handle's own kind; set_rep
// normalises it and refreshes the cached characters.

GUTF8String &GUTF8String::operator+=(char ch) {
  // The character becomes a terminated string of its own, so appending a zero character adds an
  // empty text.
  const char s[2] = {ch, 0};
  set_rep(GStringRep::UTF8::create(static_cast<const char *>(*this), s));
  return *this;
}

GUTF8String &GUTF8String::operator+=(const char *str) {
  // The combined text is complete before set_rep replaces the old representation, which the left
  // part is still being read from.
  set_rep(GStringRep::UTF8::create(static_cast<const char *>(*this), str));
  return *this;
}

// Both representations are handed over whole, so create can still tell which kind str has; a bare
// character pointer would lose that. Either may be null when its handle is empty.
GUTF8String &GUTF8String::operator+=(const GBaseString &str) {
  set_rep(GStringRep::UTF8::create(rep, str.rep));
  return *this;
}

GNativeMBString &GNativeMBString::operator+=(char ch) {
  const char s[2] = {ch, 0};
  set_rep(GStringRep::Native::create(static_cast<const char *>(*this), s));
  return *this;
}

GNativeMBString &GNativeMBString::operator+=(const char *str) {
  set_rep(GStringRep::Native::create(static_cast<const char *>(*this), str));
  return *this;
}

GNativeMBString &GNativeMBString::operator+=(const GBaseString &str) {
  set_rep(GStringRep::Native::create(rep, str.rep));
  return *this;
}

// In all the concatenations neither operand changes, and the handle on the left decides the kind
// of the result: UTF-8 plus native gives UTF-8, native plus UTF-8 gives native.
GUTF8String GUTF8String::operator+(const GUTF8String &s2) const {
  return GUTF8String(GStringRep::UTF8::create(rep, s2.rep));
}

GUTF8String GUTF8String::operator+(const GNativeMBString &s2) const {
  return GUTF8String(GStringRep::UTF8::create(rep, s2.rep));
}

GUTF8String GUTF8String::operator+(const GBaseString &s2) const {
  return GUTF8String(GStringRep::UTF8::create(rep, s2.rep));
}

GUTF8String GUTF8String::operator+(const char *s2) const {
  return GUTF8String(GStringRep::UTF8::create(rep, s2));
}

// With a plain string on the left, the handle on the right decides the kind.
GUTF8String operator+(const char *s1, const GUTF8String &s2) {
  return GUTF8String(GStringRep::UTF8::create(s1, s2.rep));
}

GNativeMBString GNativeMBString::operator+(const GNativeMBString &s2) const {
  return GNativeMBString(GStringRep::Native::create(rep, s2.rep));
}

GNativeMBString GNativeMBString::operator+(const GUTF8String &s2) const {
  return GNativeMBString(GStringRep::Native::create(rep, s2.rep));
}

GNativeMBString GNativeMBString::operator+(const GBaseString &s2) const {
  return GNativeMBString(GStringRep::Native::create(rep, s2.rep));
}

GNativeMBString GNativeMBString::operator+(const char *s2) const {
  return GNativeMBString(GStringRep::Native::create(rep, s2));
}

GNativeMBString operator+(const char *s1, const GNativeMBString &s2) {
  return GNativeMBString(GStringRep::Native::create(s1, s2.rep));
}

// ---- comparison ----------------------------------------------------------

int GBaseString::cmp(const GBaseString &s2, int len) const {
  // The representations are passed on untested, null for an empty handle; the static comparison
  // has to order those as well.
  return GStringRep::cmp(rep, s2.rep, len);
}

int GBaseString::cmp(const char *s2, int len) const {
  return GStringRep::cmp(rep, s2, len);
}

// The length of 1 limits the comparison to one character, so the rest of the handle has no say:
// "abc" compared with 'a' gives 0, and therefore "abc" <= 'a' holds while "abc" > 'a' does not.
int GBaseString::cmp(char c) const {
  const char s[2] = {c, 0};
  return GStringRep::cmp(rep, s, 1);
}

int GBaseString::cmp(const char *s1, const char *s2, int len) {
  return GStringRep::cmp(s1, s2, len);
}

// The operators look only at the sign of cmp, negative when the handle sorts before the operand,
// so a change to the ordering in cmp reaches them all and they stay consistent with one another.
bool GBaseString::operator==(const char *s2) const { return !cmp(s2); }
bool GBaseString::operator==(const GBaseString &s2) const { return !cmp(s2); }
bool GBaseString::operator!=(const char *s2) const { return cmp(s2) != 0; }
bool GBaseString::operator!=(const GBaseString &s2) const { return cmp(s2) != 0; }
bool GBaseString::operator<(const char *s2) const { return cmp(s2) < 0; }
bool GBaseString::operator<(const GBaseString &s2) const { return cmp(s2) < 0; }
bool GBaseString::operator<(char c) const { return cmp(c) < 0; }
bool GBaseString::operator<=(const char *s2) const { return cmp(s2) <= 0; }
bool GBaseString::operator<=(const GBaseString &s2) const { return cmp(s2) <= 0; }
bool GBaseString::operator<=(char c) const { return cmp(c) <= 0; }
bool GBaseString::operator>(const char *s2) const { return cmp(s2) > 0; }
bool GBaseString::operator>(const GBaseString &s2) const { return cmp(s2) > 0; }
bool GBaseString::operator>(char c) const { return cmp(c) > 0; }
bool GBaseString::operator>=(const char *s2) const { return cmp(s2) >= 0; }
bool GBaseString::operator>=(const GBaseString &s2) const { return cmp(s2) >= 0; }
bool GBaseString::operator>=(char c) const { return cmp(c) >= 0; }

// The free forms test their left operand against the handle.
bool operator==(const char *s1, const GBaseString &s2) { return !s2.cmp(s1); }
bool operator!=(const char *s1, const GBaseString &s2) { return s2.cmp(s1) != 0; }
// The operands are swapped for cmp, so the test is mirrored too: for "a" < s with s holding "b",
// s.cmp("a") is positive and the result is true.
bool operator<(const char *s1, const GBaseString &s2) { return s2.cmp(s1) > 0; }
bool operator<(char c, const GBaseString &s2) { return s2.cmp(c) > 0; }
bool operator<=(const char *s1, const GBaseString &s2) { return s2.cmp(s1) >= 0; }
bool operator<=(char c, const GBaseString &s2) { return s2.cmp(c) >= 0; }
bool operator>(const char *s1, const GBaseString &s2) { return s2.cmp(s1) < 0; }
bool operator>(char c, const GBaseString &s2) { return s2.cmp(c) < 0; }
bool operator>=(const char *s1, const GBaseString &s2) { return s2.cmp(s1) <= 0; }
bool operator>=(char c, const GBaseString &s2) { return s2.cmp(c) <= 0; }

// ---- searches ------------------------------------------------------------

int GBaseString::search(char c, int from) const { return rep ? rep->search(c, from) : -1; }

// An empty handle gives -1, the not-found value, whatever str is, even an empty string.
int GBaseString::search(const char *str, int from) const {
  return rep ? rep->search(str, from) : -1;
}

int GBaseString::rsearch(char c, int from) const { return rep ? rep->rsearch(c, from) : -1; }

int GBaseString::rsearch(const char *str, int from) const {
  return rep ? rep->rsearch(str, from) : -1;
}

int GBaseString::contains(const char *accept, int from) const {
  return rep ? rep->contains(accept, from) : -1;
}

int GBaseString::rcontains(const char *accept, int from) const {
  return rep ? rep->rcontains(accept, from) : -1;
}

// ---- white space and character boundaries --------------------------------

int GBaseString::firstNonSpace(int from, int len) const {
  return rep ? rep->firstNonSpace(from, len) : 0;
}

// An empty handle gives 0 here and not -1: these scanners return a position, and 0 is both the
// start and the end of an empty text.
int GBaseString::firstSpace(int from, int len) const {
  return rep ? rep->firstSpace(from, len) : 0;
}

int GBaseString::trailingSpaceStart(int from, int len) const {
  return rep ? rep->trailingSpaceStart(from, len) : 0;
}

int GBaseString::charEnd(int from) const { return rep ? rep->charEnd(from) : 0; }

// ---- numbers -------------------------------------------------------------

int GBaseString::toInt() const { return rep ? rep->toInt() : 0; }

// The number is returned and endpos receives the position after it, negative when no number was
// read. Callers must look at endpos, because a result of 0 alone does not tell the text "0" from a
// failure.
long GBaseString::toLong(int pos, int &endpos, int base) const {
  if (!rep) {
    endpos = -1;
    return 0;
  }
  return rep->toLong(pos, endpos, base);
}

unsigned long GBaseString::toULong(int pos, int &endpos, int base) const {
  if (!rep) {
    endpos = -1;
    return 0;
  }
  return rep->toULong(pos, endpos, base);
}

// Same contract as toLong: an empty handle sets endpos to -1 and returns 0.
double GBaseString::toDouble(int pos, int &endpos) const {
  if (!rep) {
    endpos = -1;
    return 0;
  }
  return rep->toDouble(pos, endpos);
}

// The derived versions only forward, so the treatment of an empty handle stays in one place.
long GUTF8String::toLong(int pos, int &endpos, int base) const {
  return GBaseString::toLong(pos, endpos, base);
}

unsigned long GUTF8String::toULong(int pos, int &endpos, int base) const {
  return GBaseString::toULong(pos, endpos, base);
}

double GUTF8String::toDouble(int pos, int &endpos) const {
  return GBaseString::toDouble(pos, endpos);
}

long GNativeMBString::toLong(int pos, int &endpos, int base) const {
  return GBaseString::toLong(pos, endpos, base);
}

unsigned long GNativeMBString::toULong(int pos, int &endpos, int base) const {
  return GBaseString::toULong(pos, endpos, base);
}

double GNativeMBString::toDouble(int pos, int &endpos) const {
  return GBaseString::toDouble(pos, endpos);
}

// Whether the whole text is one number: only white space may follow it.
bool GBaseString::is_int() const {
  if (!rep)
    return false;
  int endpos;
  // The value is dropped; only the end position matters here.
  rep->toLong(0, endpos, 10);
  // The sign is tested first so that a failed scan never passes -1 on as a start position. With
  // "12 " the scan ends at 2 and firstNonSpace runs to 3, the size, so the text counts as a
  // number; with "12a" it stops at 2, short of the size, and the answer is false.
  return endpos >= 0 && rep->firstNonSpace(endpos, -1) == rep->size;
}

// Same test as is_int with the wider scanner, so "12" passes as well as "1.5". An empty handle is
// not a number.
bool GBaseString::is_float() const {
  if (!rep)
    return false;
  int endpos;
  rep->toDouble(0, endpos);
  return endpos >= 0 && rep->firstNonSpace(endpos, -1) == rep->size;
}

// ---- case ----------------------------------------------------------------

GUTF8String GUTF8String::upcase() const { return rep ? GUTF8String(rep->upcase()) : GUTF8String(); }

// The handle itself is unchanged; the mapped representation goes through the constructor and so
// through set_rep, which keeps the result UTF-8.
GUTF8String GUTF8String::downcase() const {
  return rep ? GUTF8String(rep->downcase()) : GUTF8String();
}

GNativeMBString GNativeMBString::upcase() const {
  return rep ? GNativeMBString(rep->upcase()) : GNativeMBString();
}

GNativeMBString GNativeMBString::downcase() const {
  return rep ? GNativeMBString(rep->downcase()) : GNativeMBString();
}

// ---- accessors -----------------------------------------------------------

int GBaseString::length() const { return rep ? rep->size : 0; }

// An empty handle has no characters that could be malformed, so it counts as valid.
bool GBaseString::isValid() const { return rep ? rep->isValid() : true; }

int GBaseString::copyUTF16(unsigned short *buf, int buflen) const {
  // A negative length says nothing of the buffer's room: write nothing.
  if (buflen < 0)
    return -1;
  // Terminates the buffer before rep is looked at, so an empty handle leaves an empty text in it
  // and not old contents. A null buffer or one without room is not written to here.
  if (buf && buflen)
    buf[0] = 0;
  if (!rep)
    return 0;
  // The cast relies on the negative lengths having been turned away above; -1 would otherwise
  // become 4294967295 units of claimed room.
  return rep->copyUTF16(buf, static_cast<unsigned int>(buflen));
}

// A null pointer means there is nothing left over, which is also the answer for an empty handle.
GP<GStringRep::Unicode> GBaseString::getLeftover() const {
  return rep ? rep->getLeftover() : GP<GStringRep::Unicode>();
}

} // namespace QUIB
