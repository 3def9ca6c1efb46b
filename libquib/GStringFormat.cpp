// Formatting into strings, XML escaping and entity expansion.
#include "GContainer.h"
#include "GString.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace QUIB {

namespace {

// The representation itself as a counted pointer; it is always held by a
// handle or pointer already.
inline GP<GStringRep> self(const GStringRep *r) {
  return GP<GStringRep>(const_cast<GStringRep *>(r));
}

// Rewrites "%N!spec!" directives into printf's positional "%N$spec".  All
// or nothing: false (out untouched) as soon as one "%" other than "%%" is
// not such a directive, and when there is none at all.
bool rewrite_positional(const char *f, int size, std::string &out) {
  std::string r;
  r.reserve(size);
  bool any = false;
  int i = 0;
  while (i < size) {
    const char c = f[i];
    if (c != '%') {
      r += c;
      ++i;
      continue;
    }
    if (f[i + 1] == '%') {
      r += "%%";
      i += 2;
      continue;
    }
    int n = 0, used = -1;
    if (std::sscanf(f + i + 1, "%d!%n", &n, &used) != 1 || used < 0)
      return false;
    const int spec = i + 1 + used;
    const char *close = std::strchr(f + spec, '!');
    if (!close || n < 1) // printf numbers its arguments from 1
      return false;
    char num[16];
    std::snprintf(num, sizeof num, "%d", n);
    r += '%';
    r += num;
    r += '$';
    r.append(f + spec, close - (f + spec));
    i = static_cast<int>(close - f) + 1;
    any = true;
  }
  if (!any)
    return false;
  out.swap(r);
  return true;
}

// One formatting attempt into a buffer of n bytes, from a copy of args.
bool format_into(char *buf, size_t n, const char *fmt, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int r = std::vsnprintf(buf, n, fmt, copy);
  va_end(copy);
  return r >= 0;
}

// An ASCII character that escaping leaves as it is.
inline bool kept_ascii(unsigned char c) {
  return c >= 0x20 && c < 0x7E && c != '"' && c != '&' && c != '\'' && c != '<' &&
         c != '>';
}

} // namespace

GP<GStringRep> GStringRep::vformat(va_list args) const {
  if (size == 0)
    return GP<GStringRep>();
  std::string rewritten;
  const char *fmt = rewrite_positional(data, size, rewritten) ? rewritten.c_str() : data;
  // Records the numeric category only; numbers follow the process locale.
  LocaleSwitch numeric(LC_NUMERIC, isNative() ? nullptr : "C");
  // Output past the buffer is cut, as vsnprintf cuts it; after a failure
  // one larger attempt is made, and a second failure gives the empty text.
  size_t n = 32768;
  std::unique_ptr<char[]> buf(new char[n]);
  if (!format_into(buf.get(), n, fmt, args)) {
    n = 65536;
    buf.reset(new char[n]);
    if (!format_into(buf.get(), n, fmt, args))
      return GP<GStringRep>();
  }
  return strdup(buf.get());
}

GP<GStringRep> GStringRep::UTF8::create(const char *fmt, va_list args) {
  GP<GStringRep> f = create(fmt);
  return f ? f->vformat(args) : f;
}

GP<GStringRep> GStringRep::Native::create(const char *fmt, va_list args) {
  GP<GStringRep> f = create(fmt);
  return f ? f->vformat(args) : f;
}

GP<GStringRep> GStringRep::UTF8::create_format(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  GP<GStringRep> r = create(fmt, args);
  va_end(args);
  return r;
}

GP<GStringRep> GStringRep::Native::create_format(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  GP<GStringRep> r = create(fmt, args);
  va_end(args);
  return r;
}

GUTF8String &GUTF8String::format(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  GP<GStringRep> r = GStringRep::UTF8::create(fmt, args);
  va_end(args);
  set_rep(r);
  return *this;
}

GNativeMBString &GNativeMBString::format(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  GP<GStringRep> r = GStringRep::Native::create(fmt, args);
  va_end(args);
  set_rep(r);
  return *this;
}

GUTF8String &GUTF8String::vformat(const GUTF8String &fmt, va_list args) {
  if (fmt.rep)
    set_rep(fmt.rep->vformat(args));
  else
    *this = fmt;
  return *this;
}

GNativeMBString &GNativeMBString::vformat(const GNativeMBString &fmt, va_list args) {
  if (fmt.rep)
    set_rep(fmt.rep->vformat(args));
  else
    *this = fmt;
  return *this;
}

// ---------------------------------------------------------------------------
// Escaping

GP<GStringRep> GStringRep::escapeEntities(bool tosevenbit) const {
  if (!data || size <= 0)
    return self(this);
  // Worst case per byte: a six-byte name, or a ten-digit reference.
  const size_t room = static_cast<size_t>(size) * (tosevenbit ? 13 : 7) + 1;
  std::unique_ptr<char[]> out;
  char *o = nullptr;
  const char *copied = data; // bytes before this are in out
  const char *s = data;
  // The kind is fixed for the whole text: read its characters without a
  // virtual call for each.
  const Native *native = isNative() ? static_cast<const Native *>(this) : nullptr;
  const unsigned char *const end = reinterpret_cast<const unsigned char *>(data + size);
  for (;;) {
    unsigned long w;
    const char *at;
    if (native) {
      at = s;
      w = native->Native::getUCS4(s);
    } else {
      // Runs of ASCII that stays as it is are passed over bytewise.
      const unsigned char *u = reinterpret_cast<const unsigned char *>(s);
      while (u < end && kept_ascii(*u))
        ++u;
      at = reinterpret_cast<const char *>(u);
      w = UTF8toUCS4(u, end);
      s = reinterpret_cast<const char *>(u);
    }
    if (!w)
      break;
    const char *name = nullptr;
    char ref[24];
    switch (w) {
    case '"':
      name = "&quot;";
      break;
    case '&':
      name = "&amp;";
      break;
    case '\'':
      name = "&apos;";
      break;
    case '<':
      name = "&lt;";
      break;
    case '>':
      name = "&gt;";
      break;
    default:
      // The reference is ASCII, the same bytes in either kind.
      if (w < 0x20 || w == 0x7E || w == 0x7F || (tosevenbit && w > 0x7F)) {
        std::snprintf(ref, sizeof ref, "&#%lu;", w);
        name = ref;
      }
      break;
    }
    if (!name)
      continue;
    if (!out) {
      out.reset(new char[room]);
      o = out.get();
    }
    std::memcpy(o, copied, at - copied);
    o += at - copied;
    const size_t len = std::strlen(name);
    std::memcpy(o, name, len);
    o += len;
    copied = s;
  }
  if (!out)
    return self(this);
  const size_t rest = static_cast<size_t>(data + size - copied);
  std::memcpy(o, copied, rest);
  o[rest] = 0;
  return strdup(out.get());
}

GUTF8String GUTF8String::escapeEntities(bool tosevenbit) const {
  if (!rep)
    return *this;
  return GUTF8String(rep->escapeEntities(tosevenbit));
}

GNativeMBString GNativeMBString::escapeEntities(bool tosevenbit) const {
  if (!rep)
    return *this;
  return GNativeMBString(rep->escapeEntities(tosevenbit));
}

// ---------------------------------------------------------------------------
// Entities

namespace {

GHashMap<GUTF8String, GUTF8String> *entity_table = nullptr;

// Run at exit.  A use after it (from a later exit handler or static
// destructor) makes and registers a fresh table instead of touching a
// destroyed one.
void destroy_entity_table() {
  GHashMap<GUTF8String, GUTF8String> *t = entity_table;
  entity_table = nullptr;
  delete t;
}

} // namespace

GHashMap<GUTF8String, GUTF8String> &GStringRep::builtinEntities() {
  if (!entity_table) {
    entity_table = new GHashMap<GUTF8String, GUTF8String>;
    std::atexit(destroy_entity_table);
  }
  GHashMap<GUTF8String, GUTF8String> &t = *entity_table;
  if (t.is_empty()) {
    t["lt"] = "<";
    t["gt"] = ">";
    t["amp"] = "&";
    t["apos"] = "'";
    t["quot"] = "\"";
  }
  return t;
}

GUTF8String GUTF8String::expandEntities(GHashMap<GUTF8String, GUTF8String> map) const {
  const char *t = chars;
  const char *end = t + length();
  std::string r;
  const char *a = t;
  for (;;) {
    const char *b = static_cast<const char *>(std::memchr(a, '&', end - a));
    if (!b)
      break;
    const char *e = static_cast<const char *>(std::memchr(b, ';', end - b));
    if (!e)
      break;
    r.append(a, b - a);
    a = e + 1;
    if (e == b + 1) {
      r += "&;";
      continue;
    }
    if (b[1] == '#') {
      // strtoul stops at the ";" at the latest.
      const bool hex = b[2] == 'x' || b[2] == 'X';
      const char *digits = b + (hex ? 3 : 2);
      char *stop = nullptr;
      const unsigned long w = std::strtoul(digits, &stop, hex ? 16 : 10);
      if (stop != digits && stop <= e) {
        unsigned char u[8];
        unsigned char *p = GStringRep::UCS4toUTF8(w, u);
        *p = 0;
        r += reinterpret_cast<const char *>(u);
      } else {
        r.append(b, e + 1 - b);
      }
      continue;
    }
    const GUTF8String name(b + 1, static_cast<unsigned int>(e - b - 1));
    GPosition p = map.contains(name);
    if (p) {
      r += map[p];
      continue;
    }
    const GHashMap<GUTF8String, GUTF8String> &builtin = GStringRep::builtinEntities();
    p = builtin.contains(name);
    if (p)
      r += builtin[p];
    else
      r.append(b, e + 1 - b);
  }
  r.append(a, end - a);
  if (r.size() == static_cast<size_t>(end - t) && std::memcmp(r.data(), t, r.size()) == 0)
    return *this;
  return GUTF8String(r.c_str(), static_cast<unsigned int>(r.size()));
}

GUTF8String GUTF8String::expandEntities() const {
  return expandEntities(GHashMap<GUTF8String, GUTF8String>());
}

} // namespace QUIB
