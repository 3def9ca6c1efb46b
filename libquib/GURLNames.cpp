// URLs: percent coding, file names and URLs, and the pieces of a URL.
#include "GURL.h"

#include "GOS.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <string>

namespace QUIB {

namespace {

// What percent encoding does with each byte: 0 escapes it, 1 keeps it and
// '/' is written for both slashes.
struct EncodeTable {
  char action[256];
  constexpr EncodeTable() : action() {
    for (int c = 'a'; c <= 'z'; ++c)
      action[c] = 1;
    for (int c = 'A'; c <= 'Z'; ++c)
      action[c] = 1;
    for (int c = '0'; c <= '9'; ++c)
      action[c] = 1;
    const char kept[] = "$-_.+!*'(),:~?&;=";
    for (const char *p = kept; *p; ++p)
      action[(unsigned char)*p] = 1;
    action[(unsigned char)'/'] = '/';
    action[(unsigned char)'\\'] = '/';
  }
};
constexpr EncodeTable encode_table;

const char hex_digits[] = "0123456789ABCDEF";

inline int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

// Whether n bytes are well-formed UTF-8: no stray continuation byte, no
// over-long form, no surrogate, nothing above U+10FFFF, nothing cut short.
bool is_well_formed_utf8(const unsigned char *s, size_t n) {
  const unsigned char *const e = s + n;
  while (s < e) {
    const unsigned char b = *s;
    if (b < 0x80) {
      ++s;
      continue;
    }
    size_t len;
    unsigned char lo = 0x80, hi = 0xBF; // bounds of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      if (b == 0xE0)
        lo = 0xA0;
      else if (b == 0xED)
        hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0)
        lo = 0x90;
      else if (b == 0xF4)
        hi = 0x8F;
    } else {
      return false;
    }
    if ((size_t)(e - s) < len || s[1] < lo || s[1] > hi)
      return false;
    for (size_t i = 2; i < len; ++i)
      if ((s[i] & 0xC0) != 0x80)
        return false;
    s += len;
  }
  return true;
}

inline bool is_ascii_letter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The text after the last "/" of a URL from the scheme's ":" on, up to its
// first "#" or "?"; from the ":" itself when there is no "/".
GUTF8String segment_after_last_slash(const GUTF8String &text) {
  const char *s = text;
  const int k = GURL::protocol_of(text).length();
  int last = -1;
  int i = k;
  for (; s[i] && s[i] != '#' && s[i] != '?'; ++i)
    if (s[i] == '/')
      last = i;
  const int from = last >= 0 ? last + 1 : k;
  return text.substr(from, i - from);
}

} // namespace

// ---- percent coding ----

GUTF8String GURL::percent_encode(const GUTF8String &s) {
  const unsigned char *src = reinterpret_cast<const unsigned char *>((const char *)s);
  const size_t n = (size_t)s.length();
  // Most texts need no change: they come back shared.
  size_t i = 0;
  while (i < n && encode_table.action[src[i]] == 1)
    ++i;
  if (i == n)
    return s;
  std::unique_ptr<char[]> buf(new char[3 * n + 1]);
  std::memcpy(buf.get(), src, i);
  char *out = buf.get() + i;
  for (; i < n; ++i) {
    const unsigned char c = src[i];
    const char a = encode_table.action[c];
    if (a == 1) {
      *out++ = (char)c;
    } else if (a == '/') {
      *out++ = '/';
    } else {
      *out++ = '%';
      *out++ = hex_digits[c >> 4];
      *out++ = hex_digits[c & 15];
    }
  }
  *out = 0;
  return GUTF8String(buf.get(), (unsigned int)(out - buf.get()));
}

GUTF8String GURL::percent_decode(const GUTF8String &s) {
  const char *src = s;
  const size_t n = (size_t)s.length();
  GUTF8String decoded;
  if (!std::memchr(src, '%', n)) {
    decoded = s;
  } else {
    std::unique_ptr<char[]> buf(new char[n + 1]);
    char *out = buf.get();
    for (size_t i = 0; i < n; ++i) {
      int hi, lo;
      if (src[i] == '%' && (hi = hex_value((unsigned char)src[i + 1])) >= 0 &&
          (lo = hex_value((unsigned char)src[i + 2])) >= 0) {
        const char c = (char)(hi * 16 + lo);
        if (!c)
          break; // a decoded NUL ends the text
        *out++ = c;
        i += 2;
      } else {
        *out++ = src[i];
      }
    }
    *out = 0;
    decoded = GUTF8String(buf.get(), (unsigned int)(out - buf.get()));
  }
  if (is_well_formed_utf8(reinterpret_cast<const unsigned char *>((const char *)decoded),
                          (size_t)decoded.length()))
    return decoded;
  // Not UTF-8: the bytes are taken as text in the locale's encoding.
  return GUTF8String::create((const char *)decoded, (unsigned int)decoded.length());
}

// ---- file names and file URLs ----

namespace {

// The file-name URL of a UTF-8 file name, not validated.
GUTF8String filename_to_url(const GUTF8String &name) {
  const char *s = name;
  int skip = 0;
  if (!std::strncmp(s, "\xEF\xBB\xBF", 3))
    skip = 3;
  if (!s[skip])
    return GUTF8String();
  const GUTF8String e =
      GURL::percent_encode(GURL::expand_name(skip ? name.substr(skip) : name));
  const char *es = e;
  if (es[0] == '/' && es[1] == '/')
    return GUTF8String("file://") + e.substr(2);
  return GUTF8String("file://localhost/") + e;
}

} // namespace

GURL::Filename::Filename(const GUTF8String &name) : GURL() {
  url_text = filename_to_url(name);
}

GURL::Filename::Filename(const GNativeMBString &name) : GURL() {
  url_text = filename_to_url(name.toUTF8String());
}

GUTF8String GURL::local_path_utf8() const {
  if (!url_text.length() || !text().length())
    return GUTF8String();
  const GUTF8String d = percent_decode(url_text);
  const char *ds = d;
  if (std::strncmp(ds, "file:", 5))
    return GOS::basename(d);
  const char *p = ds + 5;
  const size_t n = std::strlen(p);
  if (!std::strncmp(p, "//localhost/", 12))
    p += 12;
  else if (!std::strncmp(p, "///", 3))
    p += 3;
  else if (n > 4 && p[0] == '/' && p[1] == '/' && std::isalpha((unsigned char)p[2]) &&
           (p[3] == ':' || p[3] == '|') && p[4] == '/')
    p += 2;
  else if (n > 2 && p[0] == '/' && p[1] != '/')
    p += 1;
  // A home directory is never looked up here: a "~" in a file URL is an
  // ordinary character of the path.
  if (is_ascii_letter((unsigned char)p[0]) && p[1] == '|' && p[2] == '/') {
    const char drive[] = {p[0], ':', '\\', 0};
    return expand_name(GUTF8String(p + 3), drive, false);
  }
  return expand_name(GUTF8String(p), "/", false);
}

GNativeMBString GURL::local_path_native() const {
  return local_path_utf8().toNativeString(GStringRep::UNKNOWN_ESCAPED);
}

GUTF8String GURL::text_for_agent(const GUTF8String &user_agent) const {
  need_valid();
  GUTF8String r = url_text;
  if (is_file_url() && user_agent.length() &&
      (user_agent.search("MSIE") >= 0 || user_agent.search("Microsoft") >= 0))
    r = GUTF8String("file://") + expand_name(local_path_utf8());
  return r;
}

// ---- URLs relative to a base ----

GURL::GURL(const GUTF8String &url, const GURL &base) : valid(false) {
  if (UTF8(url).is_valid()) {
    url_text = url;
    return;
  }
  if (url[0] == '/') {
    // From the root of the base: climb until a URL is its own parent.
    GURL root(base);
    for (GURL up = root.parent(); up != root; up = root.parent())
      root = up;
    url_text = root.text(true) + percent_encode(url);
  } else {
    url_text = normalize_path(base.text(true) + "/" + percent_encode(url));
  }
}

GURL::GURL(const GNativeMBString &url, const GURL &base) : valid(false) {
  GURL r(url.toUTF8String(), base);
  if (!r.is_valid())
    return;
  if (r.is_file_url())
    url_text = Filename::UTF8(r.local_path_utf8()).text(true);
  else
    url_text = r.text(true);
}

// ---- pieces ----

GUTF8String GURL::path() const {
  if (is_file_url())
    return percent_encode(local_path_utf8());
  const int k = protocol_of(text()).length();
  return url_text.substr(path_start_of(url_text, k));
}

GURL GURL::parent() const {
  const GUTF8String x = text();
  const char *s = x;
  const int n = x.length();
  if (!n)
    return GURL();
  int i = protocol_of(x).length() + 1;
  int cut = i;
  if (s[i] == '/') {
    i += s[i + 1] == '/' ? 2 : 1;
    int last = -1;
    for (; s[i] && s[i] != '#' && s[i] != '?'; ++i)
      if (s[i] == '/' && s[i + 1] && s[i + 1] != '#' && s[i + 1] != '?')
        last = i;
    cut = last >= 0 ? last : n;
  }
  return GURL(UTF8(GUTF8String(s, (unsigned int)cut) + "/"));
}

GUTF8String GURL::last_segment() const {
  need_valid();
  if (!url_text.length())
    return GUTF8String();
  return segment_after_last_slash(url_text);
}

GUTF8String GURL::decoded_last_segment() const {
  need_valid();
  return percent_decode(last_segment());
}

GUTF8String GURL::suffix() const {
  need_valid();
  const GUTF8String s = last_segment();
  const int dot = s.rsearch('.');
  return dot >= 0 ? s.substr(dot + 1) : GUTF8String();
}

} // namespace QUIB
