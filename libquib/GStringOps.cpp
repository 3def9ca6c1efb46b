// Read-only text operations of the string representations: three-way
// comparison, byte searches, case mapping, white-space scanners, number
// parsing and the string hash.
//
// The character walkers dispatch on the kind once per call and then read
// through non-virtual coders, so no loop makes a virtual call per character.

#include "GString.h"

#include "GException.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <functional>

namespace QUIB {

namespace {

const char *text_of(const GStringRep *r) { return (r && r->data) ? r->data : ""; }

// Reading one character of a UTF-8 text: ASCII inline, the rest through the
// shared decoder with the end of the text.
struct UTF8Reader {
  const unsigned char *end;
  unsigned long operator()(const char *&s) const {
    const unsigned char b = static_cast<unsigned char>(*s);
    if (b && b < 0x80 && reinterpret_cast<const unsigned char *>(s) < end) {
      ++s;
      return b;
    }
    const unsigned char *p = reinterpret_cast<const unsigned char *>(s);
    const unsigned long w = GStringRep::UTF8toUCS4(p, end);
    s = reinterpret_cast<const char *>(p);
    return w;
  }
};

// Reading one character of a native text, with a direct (non-virtual) call
// of the native kind's reader.
struct NativeReader {
  const GStringRep::Native *rep;
  unsigned long operator()(const char *&s) const {
    return rep->GStringRep::Native::getUCS4(s);
  }
};

struct UTF8Writer {
  char *operator()(unsigned long w, char *out, mbstate_t *) const {
    return reinterpret_cast<char *>(
        GStringRep::UCS4toUTF8(w, reinterpret_cast<unsigned char *>(out)));
  }
};

struct NativeWriter {
  char *operator()(unsigned long w, char *out, mbstate_t *ps) const {
    return reinterpret_cast<char *>(
        GStringRep::UCS4toNative(w, reinterpret_cast<unsigned char *>(out), ps));
  }
};

struct SpaceTest {
  bool operator()(unsigned long w) const { return GStringRep::isSpaceChar(w); }
};
struct UpperTest {
  bool operator()(unsigned long w) const { return GStringRep::isUpperChar(w); }
};
struct LowerTest {
  bool operator()(unsigned long w) const { return GStringRep::isLowerChar(w); }
};
struct UpperMap {
  unsigned long operator()(unsigned long w) const { return GStringRep::toUpperChar(w); }
};
struct LowerMap {
  unsigned long operator()(unsigned long w) const { return GStringRep::toLowerChar(w); }
};
struct FnTest {
  bool (*fn)(unsigned long);
  bool operator()(unsigned long w) const { return fn(w); }
};
struct FnMap {
  unsigned long (*fn)(unsigned long);
  unsigned long operator()(unsigned long w) const { return fn(w); }
};

// Passes over characters from index p while they lie before the end (p + n,
// or the text's end for a negative n) and their byte is not NUL; a character
// is passed over when it lies above 0xFFFF or when the test gives the flag.
template <class Reader, class Test>
int skip_over(const GStringRep &r, const Reader &read, const Test &test,
              int p, int n, bool flag) {
  const int size = r.size;
  if (p >= size)
    return size;
  if (p < 0)
    p = 0;
  long long e = n < 0 ? size : static_cast<long long>(p) + n;
  if (e > size)
    e = size;
  const char *const base = r.data;
  const char *const end = base + e;
  const char *s = base + p;
  while (s < end && *s) {
    const char *q = s;
    const unsigned long w = read(q);
    if (q == s || !(w > 0xFFFF || test(w) == flag))
      break;
    s = q;
  }
  return static_cast<int>(s - base);
}

template <class Test>
int skip_kind(const GStringRep &r, const Test &test, int p, int n, bool flag) {
  if (r.isNative())
    return skip_over(r, NativeReader{static_cast<const GStringRep::Native *>(&r)},
                     test, p, n, flag);
  return skip_over(
      r, UTF8Reader{reinterpret_cast<const unsigned char *>(r.data) + r.size},
      test, p, n, flag);
}

// Where the white space at the end of [p, e) begins: just after the last
// run of other characters, or e when there is none.  The kind is resolved
// once by the caller, so the runs are read without a virtual call.
template <class Reader>
int trailing_space(const GStringRep &r, const Reader &read, int p, int e) {
  int result = e;
  for (int i = p; i < e;) {
    i = skip_over(r, read, SpaceTest(), i, e - i, true);
    // A white-space character cut by the end of the range is passed over
    // whole; the range then holds nothing more to find.
    if (i >= r.size || i >= e)
      break;
    const int j = skip_over(r, read, SpaceTest(), i, e - i, false);
    if (j == i) {
      ++i;
    } else {
      result = j;
      i = j;
    }
  }
  return result;
}

// Case mapping over one kind; returns the object itself when nothing changes.
template <class Reader, class Writer, class Test, class Map>
GP<GStringRep> map_case(const GStringRep &r, const Reader &read,
                        const Writer &write, const Test &test, const Map &map) {
  const char *const base = r.data;
  if (!base || r.size <= 0)
    return const_cast<GStringRep *>(&r);
  const char *const end = base + r.size;
  const char *s = base;
  while (s < end) {
    const char *q = s;
    const unsigned long w = read(q);
    if (q == s || !(w > 0xFFFF || test(w)))
      break;
    s = q;
  }
  if (s >= end)
    return const_cast<GStringRep *>(&r);

  const size_t k = static_cast<size_t>(s - base);
  size_t per = 6;
  if (static_cast<size_t>(MB_CUR_MAX) + 1 > per)
    per = static_cast<size_t>(MB_CUR_MAX) + 1;
  const size_t need = k + per * (static_cast<size_t>(r.size) - k + 1);
  // Short results are built on the stack: one allocation, the result's.
  char local[512];
  char *big = nullptr;
  GBuffer<char> heap(big, 0);
  char *buf = local;
  if (need > sizeof(local)) {
    heap.resize(need);
    buf = big;
  }
  memcpy(buf, base, k);
  char *out = buf + k;
  while (s < end) {
    const char *q = s;
    const unsigned long w = read(q);
    if (q == s)
      break;
    if (test(w)) {
      memcpy(out, s, static_cast<size_t>(q - s));
      out += q - s;
    } else {
      mbstate_t ps;
      memset(&ps, 0, sizeof(ps));
      out = write(map(w), out, &ps);
    }
    s = q;
  }
  *out = 0;
  return r.substr(buf, 0, static_cast<int>(out - buf));
}

template <class Test, class Map>
GP<GStringRep> map_kind(const GStringRep &r, const Test &test, const Map &map) {
  if (r.isNative())
    return map_case(r, NativeReader{static_cast<const GStringRep::Native *>(&r)},
                    NativeWriter(), test, map);
  return map_case(
      r, UTF8Reader{reinterpret_cast<const unsigned char *>(r.data) + r.size},
      UTF8Writer(), test, map);
}

// A start position of the readers, held inside the text.
int clamp_pos(int p, int size) {
  if (p < 0)
    return 0;
  return p > size ? size : p;
}

// A negative search start counts back from the end of the text; true when
// it still lies before the text.
bool before_text(int &from, int size) {
  if (from < 0)
    from += size;
  return from < 0;
}

} // namespace

// ---- comparison ----------------------------------------------------------

int GStringRep::cmp(const char *s1, const char *s2, int len) {
  if (!len)
    return 0;
  if (!s1 || !*s1)
    return (s2 && *s2) ? -1 : 0;
  if (!s2 || !*s2)
    return 1;
  return len > 0 ? strncmp(s1, s2, static_cast<size_t>(len)) : strcmp(s1, s2);
}

int GStringRep::cmp(const GP<GStringRep> &s1, const GP<GStringRep> &s2, int len) {
  if (s1)
    return s1->cmp(s2, len);
  if (!len)
    return 0;
  return (s2 && s2->size > 0 && s2->data && s2->data[0]) ? -1 : 0;
}

int GStringRep::cmp(const GP<GStringRep> &s1, const char *s2, int len) {
  return cmp(s1 ? s1->data : nullptr, s2, len);
}

int GStringRep::cmp(const char *s1, const GP<GStringRep> &s2, int len) {
  return cmp(s1, s2 ? s2->data : nullptr, len);
}

int GStringRep::cmp(const char *s2, int len) const { return cmp(data, s2, len); }

int GStringRep::UTF8::cmp(const GP<GStringRep> &s2, int len) const {
  if (!s2)
    return GStringRep::cmp(data, nullptr, len);
  if (!s2->isNative())
    return GStringRep::cmp(data, s2->data, len);
  // Compare in UTF-8 when the native side converts, else both as native.
  const GP<GStringRep> u = s2->toUTF8(true);
  if (u)
    return GStringRep::cmp(data, u->data, len);
  const GP<GStringRep> n = toNative(NEVER_ESCAPED);
  return -s2->cmp(n, len);
}

int GStringRep::Native::cmp(const GP<GStringRep> &s2, int len) const {
  if (!s2)
    return GStringRep::cmp(data, nullptr, len);
  if (!s2->isUTF8())
    return GStringRep::cmp(data, s2->data, len);
  const GP<GStringRep> u = toUTF8(true);
  if (u)
    return GStringRep::cmp(u->data, s2->data, len);
  const GP<GStringRep> n = s2->toNative(NEVER_ESCAPED);
  return cmp(n, len);
}

// ---- searches ------------------------------------------------------------

int GStringRep::search(char c, int from) const {
  if (before_text(from, size) || from >= size)
    return -1;
  const char *p = strchr(data + from, c);
  return p ? static_cast<int>(p - data) : -1;
}

int GStringRep::search(const char *str, int from) const {
  if (before_text(from, size))
    G_THROW(ERR_MSG("GString.bad_subscript"));
  if (from >= size)
    return -1;
  const char *p = strstr(data + from, str ? str : "");
  return p ? static_cast<int>(p - data) : -1;
}

int GStringRep::rsearch(char c, int from) const {
  if (before_text(from, size))
    G_THROW(ERR_MSG("GString.bad_subscript"));
  if (from >= size)
    return -1;
  const char *p = strrchr(data + from, c);
  return p ? static_cast<int>(p - data) : -1;
}

int GStringRep::rsearch(const char *str, int from) const {
  if (before_text(from, size))
    G_THROW(ERR_MSG("GString.bad_subscript"));
  if (from >= size)
    return -1;
  // The last match in the text from `from` up to its first NUL; matches may
  // overlap.  An empty substring matches at every position a forward search
  // may start from, the last of which is size - 1.
  const size_t m = str ? strlen(str) : 0;
  if (!m)
    return size - 1;
  const char *const t = data + from;
  const size_t tl = strlen(t);
  if (m > tl)
    return -1;
  const unsigned char first = static_cast<unsigned char>(str[0]);
  size_t limit = tl - m + 1; // candidate starts are [0, limit)
  while (limit) {
    const void *hit = memrchr(t, first, limit);
    if (!hit)
      return -1;
    const size_t i = static_cast<size_t>(static_cast<const char *>(hit) - t);
    if (!memcmp(t + i + 1, str + 1, m - 1))
      return from + static_cast<int>(i);
    limit = i;
  }
  return -1;
}

int GStringRep::contains(const char *accept, int from) const {
  if (before_text(from, size))
    G_THROW(ERR_MSG("GString.bad_subscript"));
  if (!accept || !accept[0] || from >= size)
    return -1;
  const char *p = strpbrk(data + from, accept);
  return p ? static_cast<int>(p - data) : -1;
}

int GStringRep::rcontains(const char *accept, int from) const {
  if (before_text(from, size))
    G_THROW(ERR_MSG("GString.bad_subscript"));
  if (!accept || !accept[0] || from >= size)
    return -1;
  bool in_set[256] = {};
  for (const unsigned char *a = reinterpret_cast<const unsigned char *>(accept); *a; ++a)
    in_set[*a] = true;
  const unsigned char *const t = reinterpret_cast<const unsigned char *>(data + from);
  for (size_t i = strlen(data + from); i-- > 0;)
    if (in_set[t[i]])
      return from + static_cast<int>(i);
  return -1;
}

// ---- character classes and case mapping ----------------------------------

bool GStringRep::isSpaceChar(unsigned long w) {
  return w > 0xFFFF || iswspace(static_cast<wint_t>(w)) || w == 13 || w == 10;
}

bool GStringRep::isUpperChar(unsigned long w) {
  return w > 0xFFFF || iswupper(static_cast<wint_t>(w));
}

bool GStringRep::isLowerChar(unsigned long w) {
  return w > 0xFFFF || iswlower(static_cast<wint_t>(w));
}

unsigned long GStringRep::toUpperChar(unsigned long w) {
  return w > 0xFFFF ? w : static_cast<unsigned long>(towupper(static_cast<wint_t>(w)));
}

unsigned long GStringRep::toLowerChar(unsigned long w) {
  return w > 0xFFFF ? w : static_cast<unsigned long>(towlower(static_cast<wint_t>(w)));
}

GP<GStringRep> GStringRep::upcase() const { return map_kind(*this, UpperTest(), UpperMap()); }

GP<GStringRep> GStringRep::downcase() const { return map_kind(*this, LowerTest(), LowerMap()); }

GP<GStringRep> GStringRep::mapCase(bool (*test)(unsigned long),
                                   unsigned long (*map)(unsigned long)) const {
  return map_kind(*this, FnTest{test}, FnMap{map});
}

// ---- scanners ------------------------------------------------------------

int GStringRep::firstNonSpace(int from, int len) const {
  return skip_kind(*this, SpaceTest(), from, len, true);
}

int GStringRep::firstSpace(int from, int len) const {
  return skip_kind(*this, SpaceTest(), from, len, false);
}

int GStringRep::skipOverType(bool (*test)(unsigned long), int from, int len,
                             bool flag) const {
  return skip_kind(*this, FnTest{test}, from, len, flag);
}

int GStringRep::trailingSpaceStart(int from, int len) const {
  if (from < 0)
    from = 0;
  long long el = len < 0 ? size : static_cast<long long>(from) + len;
  if (el > size)
    el = size;
  const int e = static_cast<int>(el);
  if (isNative())
    return trailing_space(*this, NativeReader{static_cast<const Native *>(this)}, from, e);
  return trailing_space(
      *this, UTF8Reader{reinterpret_cast<const unsigned char *>(data) + size}, from, e);
}

int GStringRep::charEnd(int from) const {
  if (from >= size)
    return size;
  if (from < 0)
    from = 0;
  const char *s = data + from;
  if (isNative())
    NativeReader{static_cast<const Native *>(this)}(s);
  else
    UTF8Reader{reinterpret_cast<const unsigned char *>(data) + size}(s);
  return static_cast<int>(s - data);
}

const char *GStringRep::stepOverType(bool (*test)(unsigned long), const char *q,
                                     bool flag) const {
  // Only a position inside the text is read.
  if (!q || !data || std::less<const char *>()(q, data) ||
      !std::less<const char *>()(q, data + size))
    return q;
  const char *s = q;
  const unsigned long w =
      isNative() ? NativeReader{static_cast<const Native *>(this)}(s)
                 : UTF8Reader{reinterpret_cast<const unsigned char *>(data) + size}(s);
  if (s != q && (w > 0xFFFF || test(w) != flag))
    return s;
  return q;
}

// ---- numbers -------------------------------------------------------------

namespace {

// The start of a UTF-8 number: spaces (0x20 only) are passed over first.
const char *utf8_number_start(const GStringRep &r, int pos) {
  const char *s = text_of(&r) + clamp_pos(pos, r.data ? r.size : 0);
  while (*s == ' ')
    ++s;
  return s;
}

const char *native_number_start(const GStringRep &r, int pos) {
  return text_of(&r) + clamp_pos(pos, r.data ? r.size : 0);
}

// strtol and strtoul leave the end pointer unset for a base they refuse;
// such a base parses nothing, with the end at the start.
bool bad_base(int base) { return base < 0 || base == 1 || base > 36; }

long parse_long(const char *s, char **end, int base) {
  return bad_base(base) ? 0 : strtol(s, end, base);
}

unsigned long parse_ulong(const char *s, char **end, int base) {
  return bad_base(base) ? 0 : strtoul(s, end, base);
}

int end_index(const GStringRep &r, const char *end) {
  return static_cast<int>(end - text_of(&r));
}

} // namespace

long GStringRep::UTF8::toLong(int pos, int &endpos, int base) const {
  LocaleSwitch numeric(LC_NUMERIC, "C");
  char *end = const_cast<char *>(utf8_number_start(*this, pos));
  const long v = parse_long(end, &end, base);
  endpos = end_index(*this, end);
  return v;
}

unsigned long GStringRep::UTF8::toULong(int pos, int &endpos, int base) const {
  LocaleSwitch numeric(LC_NUMERIC, "C");
  char *end = const_cast<char *>(utf8_number_start(*this, pos));
  const unsigned long v = parse_ulong(end, &end, base);
  endpos = end_index(*this, end);
  return v;
}

double GStringRep::UTF8::toDouble(int pos, int &endpos) const {
  LocaleSwitch numeric(LC_NUMERIC, "C");
  char *end = const_cast<char *>(utf8_number_start(*this, pos));
  const double v = strtod(end, &end);
  endpos = end_index(*this, end);
  return v;
}

int GStringRep::UTF8::toInt() const {
  int endpos;
  return static_cast<int>(toLong(0, endpos, 10));
}

long GStringRep::Native::toLong(int pos, int &endpos, int base) const {
  char *end = const_cast<char *>(native_number_start(*this, pos));
  const long v = parse_long(end, &end, base);
  endpos = end_index(*this, end);
  return v;
}

unsigned long GStringRep::Native::toULong(int pos, int &endpos, int base) const {
  char *end = const_cast<char *>(native_number_start(*this, pos));
  const unsigned long v = parse_ulong(end, &end, base);
  endpos = end_index(*this, end);
  return v;
}

double GStringRep::Native::toDouble(int pos, int &endpos) const {
  char *end = const_cast<char *>(native_number_start(*this, pos));
  const double v = strtod(end, &end);
  endpos = end_index(*this, end);
  return v;
}

int GStringRep::Native::toInt() const { return atoi(text_of(this)); }

// ---- hash ----------------------------------------------------------------

unsigned int hash(const GBaseString &str) {
  uint32_t h = 0;
  for (const unsigned char *s = reinterpret_cast<const unsigned char *>(
           static_cast<const char *>(str));
       *s; ++s) {
    h ^= h << 6;
    h ^= *s;
  }
  return h;
}

} // namespace QUIB
