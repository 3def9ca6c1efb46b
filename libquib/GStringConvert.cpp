// Encoding conversions: the one-character coders, the kinds' whole-string
// conversions and the handles' conversions with their fallback.
//
// wchar_t is a whole 32-bit code point here, so values go to wcrtomb and
// come from mbrtowc unsplit; the complement values of undecodable UTF-8
// bytes (above 0x7FFFFFFF) are held by no locale and never reach wcrtomb.
#include "GString.h"

#include "GException.h"

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <memory>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace QUIB {

namespace {

inline uint32_t complement(unsigned int b) { return 0xFFFFFF00u + (0xFFu - b); }

// One UTF-8 character at s (s < e and *s >= 0x80 are not required).
inline uint32_t decode_utf8(const unsigned char *&s, const unsigned char *e) {
  if (s >= e)
    return 0;
  const unsigned int b0 = *s;
  if (b0 < 0x80) {
    if (b0)
      ++s;
    return b0;
  }
  if (s + 1 >= e)
    return 0;
  if (b0 < 0xC0) {
    ++s;
    return complement(b0);
  }
  int n;
  uint32_t mask;
  if (b0 < 0xE0) {
    n = 2;
    mask = 0x7FF;
  } else if (b0 < 0xF0) {
    n = 3;
    mask = 0xFFFF;
  } else if (b0 < 0xF8) {
    n = 4;
    mask = 0x1FFFFF;
  } else if (b0 < 0xFC) {
    n = 5;
    mask = 0x3FFFFFF;
  } else if (b0 < 0xFE) {
    n = 6;
    mask = 0x7FFFFFFF;
  } else {
    // FE and FF read like a six-byte form but never make a character.
    for (int i = 1; i < 5; ++i) {
      if (s + i >= e)
        return 0;
      if ((s[i] & 0xC0) != 0x80) {
        ++s;
        return complement(b0);
      }
    }
    if (s + 5 >= e)
      return 0;
    ++s;
    return complement(b0);
  }
  uint32_t v = b0;
  for (int i = 1; i < n; ++i) {
    if (s + i >= e)
      return 0;
    const unsigned int c = s[i];
    if ((c & 0xC0) != 0x80) {
      ++s;
      return complement(b0);
    }
    v = (v << 6) | (c & 0x3F);
  }
  v &= mask;
  if (!v) {
    // An over-long NUL takes no character; the six-byte one is just bad.
    if (n < 6)
      return 0;
    ++s;
    return complement(b0);
  }
  s += n;
  return v;
}

inline unsigned char *encode_utf8(unsigned long w, unsigned char *p) {
  if (w <= 0x7F) {
    *p++ = (unsigned char)w;
  } else if (w <= 0x7FF) {
    *p++ = (unsigned char)(0xC0 | (w >> 6));
    *p++ = (unsigned char)(0x80 | (w & 0x3F));
  } else if (w <= 0xFFFF) {
    *p++ = (unsigned char)(0xE0 | (w >> 12));
    *p++ = (unsigned char)(0x80 | ((w >> 6) & 0x3F));
    *p++ = (unsigned char)(0x80 | (w & 0x3F));
  } else if (w <= 0x1FFFFF) {
    *p++ = (unsigned char)(0xF0 | (w >> 18));
    *p++ = (unsigned char)(0x80 | ((w >> 12) & 0x3F));
    *p++ = (unsigned char)(0x80 | ((w >> 6) & 0x3F));
    *p++ = (unsigned char)(0x80 | (w & 0x3F));
  } else if (w <= 0x3FFFFFF) {
    *p++ = (unsigned char)(0xF8 | (w >> 24));
    *p++ = (unsigned char)(0x80 | ((w >> 18) & 0x3F));
    *p++ = (unsigned char)(0x80 | ((w >> 12) & 0x3F));
    *p++ = (unsigned char)(0x80 | ((w >> 6) & 0x3F));
    *p++ = (unsigned char)(0x80 | (w & 0x3F));
  } else if (w <= 0x7FFFFFFF) {
    *p++ = (unsigned char)(0xFC | (w >> 30));
    *p++ = (unsigned char)(0x80 | ((w >> 24) & 0x3F));
    *p++ = (unsigned char)(0x80 | ((w >> 18) & 0x3F));
    *p++ = (unsigned char)(0x80 | ((w >> 12) & 0x3F));
    *p++ = (unsigned char)(0x80 | ((w >> 6) & 0x3F));
    *p++ = (unsigned char)(0x80 | (w & 0x3F));
  } else {
    // A complement value becomes its byte again.
    *p++ = (unsigned char)(0xFF - (w & 0xFF));
  }
  return p;
}

// Writes one value in the locale's encoding; the position after it, equal
// to p when the locale cannot hold the value.  No terminator.
inline unsigned char *encode_native(unsigned long w, unsigned char *p, mbstate_t *ps) {
  if (w > 0x7FFFFFFF)
    return p;
  const size_t r = wcrtomb(reinterpret_cast<char *>(p), (wchar_t)w, ps);
  return r == (size_t)-1 ? p : p + r;
}

// "&#" + decimal + ";" (at most 13 bytes for a 32-bit value).
inline unsigned char *write_reference(unsigned long w, unsigned char *p) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = (char)('0' + w % 10);
    w /= 10;
  } while (w);
  *p++ = '&';
  *p++ = '#';
  while (n)
    *p++ = (unsigned char)digits[--n];
  *p++ = ';';
  return p;
}

// What the locale's encoding lets a whole-string conversion skip: whether
// it is stateless and maps every ASCII byte to the same code value and back
// (so ASCII is copied without asking the C library), and whether it is
// UTF-8, whose C library form of a value is the one encode_utf8 writes
// (surrogates excepted, which the C library refuses), or plain ASCII, which
// holds nothing above 0x7F.  Worked out once per encoding name, per thread.
struct LocaleTraits {
  bool ascii;
  bool utf8;
  bool ascii_only;
};

LocaleTraits locale_traits() {
  thread_local char codeset[64] = "";
  thread_local bool known = false;
  thread_local LocaleTraits traits = {false, false, false};
  const char *name = nl_langinfo(CODESET);
  if (!name)
    name = "";
  if (known && std::strncmp(name, codeset, sizeof(codeset)) == 0)
    return traits;
  bool ok = wctomb(nullptr, 0) == 0; // stateless
  for (int c = 1; ok && c < 0x80; ++c) {
    mbstate_t st;
    std::memset(&st, 0, sizeof(st));
    const char ch = (char)c;
    wchar_t wc = 0;
    if (mbrtowc(&wc, &ch, 1, &st) != 1 || wc != c)
      ok = false;
    char out[MB_LEN_MAX];
    std::memset(&st, 0, sizeof(st));
    if (ok && (wcrtomb(out, (wchar_t)c, &st) != 1 || out[0] != ch))
      ok = false;
  }
  traits.ascii = ok;
  traits.utf8 = ok && std::strcmp(name, "UTF-8") == 0;
  traits.ascii_only = ok && std::strcmp(name, "ANSI_X3.4-1968") == 0;
  std::strncpy(codeset, name, sizeof(codeset) - 1);
  codeset[sizeof(codeset) - 1] = 0;
  known = std::strlen(name) < sizeof(codeset);
  return traits;
}

// A scratch block of n bytes: on the stack when small, else on the heap.
class Scratch {
public:
  explicit Scratch(size_t n) : p(n <= sizeof(local) ? local : new unsigned char[n]) {}
  ~Scratch() {
    if (p != local)
      delete[] p;
  }
  Scratch(const Scratch &) = delete;
  Scratch &operator=(const Scratch &) = delete;
  unsigned char *get() const { return p; }

private:
  unsigned char local[8192];
  unsigned char *p;
};

// A wide character from mbrtowc taken as a code value; surrogates and NUL
// are what the joining step does not accept alone.
inline bool joins_alone(uint32_t wc) { return wc && (wc < 0xD800 || wc > 0xDFFF); }

// Joins a high surrogate with the unit after it, as UTF16toUCS4 does.
inline uint32_t join_pair(uint32_t c, uint32_t u) {
  if (c < 0xD800 || c > 0xDBFF)
    return 0;
  return (((c & 0x3FF) << 10) + 0x10000) | (u & 0x3FF);
}

} // namespace

// ---- one-character coders ----

unsigned long GStringRep::UTF8toUCS4Multi(const unsigned char *&s, const void *endptr) {
  return decode_utf8(s, static_cast<const unsigned char *>(endptr));
}

int GStringRep::UTF8toUCS4(unsigned long &w, const void *s, const void *endptr) {
  const unsigned char *p = static_cast<const unsigned char *>(s);
  w = decode_utf8(p, static_cast<const unsigned char *>(endptr));
  return (int)(p - static_cast<const unsigned char *>(s));
}

unsigned char *GStringRep::UCS4toUTF8Multi(unsigned long w, unsigned char *ptr) {
  return encode_utf8(w, ptr);
}

int GStringRep::UCS4toUTF16(unsigned long w, unsigned short &w1, unsigned short &w2) {
  if (w <= 0xFFFF) {
    w1 = (unsigned short)w;
    w2 = 0;
    return 1;
  }
  w1 = (unsigned short)(0xD800 | (((w - 0x10000) >> 10) & 0x3FF));
  w2 = (unsigned short)(0xDC00 | (w & 0x3FF));
  return 2;
}

int GStringRep::UTF16toUCS4(unsigned long &w, const unsigned short *s, const void *endptr) {
  w = 0;
  const unsigned short *e = static_cast<const unsigned short *>(endptr);
  if (!s || e - s < 1)
    return 0;
  const unsigned int c = s[0];
  if (c < 0xD800 || c > 0xDFFF) {
    w = c;
    return c ? 1 : 0;
  }
  if (c >= 0xDC00 || e - s < 2)
    return 0;
  w = (((c & 0x3FF) << 10) + 0x10000) | (s[1] & 0x3FFu);
  return 2;
}

unsigned char *GStringRep::UCS4toNative(unsigned long w, unsigned char *ptr, mbstate_t *ps) {
  ptr = encode_native(w, ptr, ps);
  *ptr = 0;
  return ptr;
}

// ---- reading and writing single characters through a kind ----

unsigned char *GStringRep::UTF8::putUCS4(unsigned long w, unsigned char *ptr,
                                         mbstate_t *) const {
  return encode_utf8(w, ptr);
}

unsigned long GStringRep::UTF8::getUCS4(const char *&source) const {
  const unsigned char *s = reinterpret_cast<const unsigned char *>(source);
  const unsigned long w =
      decode_utf8(s, reinterpret_cast<const unsigned char *>(data + size));
  source = reinterpret_cast<const char *>(s);
  return w;
}

unsigned char *GStringRep::Native::putUCS4(unsigned long w, unsigned char *ptr,
                                           mbstate_t *ps) const {
  return UCS4toNative(w, ptr, ps);
}

unsigned long GStringRep::Native::getUCS4(const char *&source) const {
  if (!source || !data)
    return 0;
  const long long n = (long long)(data + size - source);
  if (n <= 0)
    return 0;
  mbstate_t st;
  std::memset(&st, 0, sizeof(st));
  wchar_t wc = 0;
  const size_t r = mbrtowc(&wc, source, (size_t)n, &st);
  if (r > (size_t)n) {
    ++source;
    return 0;
  }
  source += r;
  const uint32_t c = (uint32_t)wc;
  if (joins_alone(c))
    return c;
  const long long left = (long long)(data + size - source);
  if (left <= 0)
    return 0;
  wchar_t wc2 = 0;
  const size_t r2 = mbrtowc(&wc2, source, (size_t)left, &st);
  if (r2 > (size_t)left)
    return 0;
  const uint32_t v = join_pair(c, (uint32_t)wc2);
  if (!v)
    return 0;
  source += r2;
  return v;
}

int GStringRep::getUCS4(unsigned long &w, int from) const {
  if (from >= size) {
    w = 0;
    return size;
  }
  if (from < 0) {
    w = 0xFFFFFFFF;
    return -1;
  }
  const char *source = data + from;
  w = getUCS4(source);
  return (int)(source - data);
}

// ---- whole-string conversions ----

GP<GStringRep> GStringRep::UTF8::toNative(EscapeMode escape) const {
  GP<GStringRep> r;
  if (!size || !*data)
    return r;
  const unsigned char *s = reinterpret_cast<const unsigned char *>(data);
  const unsigned char *const e = s + size;
  // Each input byte yields at most one character: its bytes in the locale
  // or a reference of up to 13 bytes.  The room is reckoned from the text
  // up to its first NUL, where the conversion stops, not from the block,
  // which a filled writable buffer may leave much larger.
  const size_t mb = MB_CUR_MAX;
  const size_t per_byte = mb > 13 ? mb : 13;
  Scratch buf(strnlen(data, (size_t)size) * per_byte + 13);
  unsigned char *out = buf.get();
  mbstate_t ps;
  std::memset(&ps, 0, sizeof(ps));
  const LocaleTraits traits = locale_traits();
  while (s < e && *s) {
    if (traits.ascii && *s < 0x80) {
      // A run of ASCII (not NUL) is copied as it is.
      const unsigned char *run = s + 1;
      while (run < e && (unsigned char)(*run - 1) < 0x7F)
        ++run;
      std::memcpy(out, s, (size_t)(run - s));
      out += run - s;
      s = run;
      continue;
    }
    const uint32_t w = decode_utf8(s, e);
    if (!w)
      break; // an incomplete character or an over-long NUL ends the text
    unsigned char *const before = out;
    if (traits.utf8) {
      if (w <= 0x7FFFFFFF && (w < 0xD800 || w > 0xDFFF))
        out = encode_utf8(w, out);
    } else if (traits.ascii_only) {
      if (w < 0x80)
        *out++ = (unsigned char)w;
    } else {
      out = encode_native(w, out, &ps);
    }
    if (out == before) {
      if (escape != ENTITY_ESCAPED)
        return r;
      out = write_reference(w, out);
    }
  }
  *out = 0;
  Native tmp;
  return tmp.strdup(reinterpret_cast<const char *>(buf.get()));
}

GP<GStringRep> GStringRep::UTF8::toUTF8(bool nothrow) const {
  if (!nothrow)
    G_THROW(ERR_MSG("GStringRep.UTF8ToUTF8"));
  return GP<GStringRep>(const_cast<UTF8 *>(this));
}

GP<GStringRep> GStringRep::Native::toNative(EscapeMode escape) const {
  if (escape == UNKNOWN_ESCAPED)
    G_THROW(ERR_MSG("GStringRep.NativeToNative"));
  return GP<GStringRep>(const_cast<Native *>(this));
}

GP<GStringRep> GStringRep::Native::toUTF8(bool) const {
  GP<GStringRep> r;
  if (!size)
    return r;
  Scratch buf((size_t)size * 6 + 1);
  unsigned char *out = buf.get();
  const char *s = data;
  size_t n = (size_t)size;
  mbstate_t ps;
  std::memset(&ps, 0, sizeof(ps));
  const bool fast = locale_traits().ascii;
  while (n) {
    if (fast && (unsigned char)*s < 0x80 && *s) {
      *out++ = (unsigned char)*s++;
      --n;
      continue;
    }
    wchar_t wc = 0;
    const size_t k = mbrtowc(&wc, s, n, &ps);
    if (k > n)
      return r; // invalid or incomplete in the locale
    uint32_t v = (uint32_t)wc;
    s += k;
    n -= k;
    if (!joins_alone(v)) {
      // A surrogate (or NUL) needs the character after it.
      if (!n)
        return r;
      wchar_t wc2 = 0;
      const size_t k2 = mbrtowc(&wc2, s, n, &ps);
      if (k2 > n)
        return r;
      v = join_pair(v, (uint32_t)wc2);
      if (!v)
        return r;
      s += k2;
      n -= k2;
    }
    out = encode_utf8(v, out);
  }
  *out = 0;
  UTF8 tmp;
  return tmp.strdup(reinterpret_cast<const char *>(buf.get()));
}

bool GStringRep::UTF8::isValid() const {
  if (!size)
    return true;
  const unsigned char *s = reinterpret_cast<const unsigned char *>(data);
  const unsigned char *const e = s + size;
  while (s < e && *s) {
    if (*s < 0x80) {
      ++s;
      continue;
    }
    if (!decode_utf8(s, e))
      return false;
  }
  return true;
}

bool GStringRep::Native::isValid() const {
  if (!size)
    return true;
  mbstate_t ps;
  std::memset(&ps, 0, sizeof(ps));
  const char *s = data;
  size_t n = (size_t)size;
  while (n) {
    const size_t r = mbrlen(s, n, &ps);
    if (r > n)
      return false;
    if (!r)
      return true;
    s += r;
    n -= r;
  }
  return true;
}

int GStringRep::UTF8::copyUTF16(unsigned short *buf, unsigned int buflen) const {
  // A length that is negative as a signed number names no buffer at all.
  if (!buf || !buflen || buflen > (unsigned int)INT_MAX)
    return -1;
  buf[0] = 0;
  if (!size)
    return 0;
  const unsigned char *s = reinterpret_cast<const unsigned char *>(data);
  const unsigned char *const e = s + size;
  unsigned int i = 0;
  while (s < e && *s) {
    if (*s < 0x80) {
      // A run of ASCII widens byte by byte, sixteen at a time while sixteen
      // bytes are left in the text and the room.
      const unsigned char *const stop = s + std::min<size_t>((size_t)(e - s), buflen - i);
#ifdef __SSE2__
      const __m128i zero = _mm_setzero_si128();
      while (stop - s >= 16) {
        // All sixteen units are stored (the room holds them); only those of
        // the bytes before the first NUL or longer form count.
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
        const unsigned int stops =
            (unsigned int)_mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, zero)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(buf + i), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(buf + i + 8), _mm_unpackhi_epi8(v, zero));
        const unsigned int n = stops ? (unsigned int)__builtin_ctz(stops) : 16;
        i += n;
        s += n;
        if (n < 16)
          break;
      }
#endif
      while (s < stop && (unsigned char)(*s - 1) < 0x7F)
        buf[i++] = *s++;
      if (i >= buflen)
        return -1;
      continue;
    }
    const unsigned int b0 = *s;
    if (b0 >= 0xC0 && b0 < 0xF0) {
      // Two- and three-byte forms, most text beyond ASCII, make one unit
      // each, as the general decoder below would make them.
      unsigned int v = 0, n = 0;
      if (b0 < 0xE0) {
        if (e - s >= 2 && (s[1] & 0xC0) == 0x80) {
          v = (b0 & 0x1F) << 6 | (s[1] & 0x3F);
          n = 2;
        }
      } else if (e - s >= 3 && (s[1] & 0xC0) == 0x80 && (s[2] & 0xC0) == 0x80) {
        v = (b0 & 0x0F) << 12 | (s[1] & 0x3F) << 6 | (s[2] & 0x3F);
        n = 3;
      }
      if (v) {
        buf[i++] = (unsigned short)v;
        s += n;
        if (i >= buflen)
          return -1;
        continue;
      }
    }
    uint32_t w;
    if (!(w = decode_utf8(s, e)))
      break;
    unsigned short w1, w2;
    const int k = UCS4toUTF16(w, w1, w2);
    if (i >= buflen)
      return -1;
    buf[i++] = w1;
    if (k == 2) {
      if (i >= buflen)
        return -1;
      buf[i++] = w2;
    }
    if (i >= buflen)
      return -1;
  }
  buf[i] = 0;
  return (int)i;
}

int GStringRep::Native::copyUTF16(unsigned short *buf, unsigned int buflen) const {
  if (!buf || !buflen || buflen > (unsigned int)INT_MAX)
    return -1;
  GP<GStringRep> u = toUTF8(true);
  if (!u) {
    buf[0] = 0;
    return 0;
  }
  return u->copyUTF16(buf, buflen);
}

GP<GStringRep> GStringRep::NativeToUTF8(const char *s) {
  Native tmp;
  GP<GStringRep> r = tmp.strdup(s);
  return r ? r->toUTF8() : r;
}

GP<GStringRep> GStringRep::UTF8ToNative(const char *s, EscapeMode escape) {
  UTF8 tmp;
  GP<GStringRep> r = tmp.strdup(s);
  return r ? r->toNative(escape) : r;
}

// ---- handle conversions ----

GNativeMBString GBaseString::UTF8ToNative(bool, GStringRep::EscapeMode escape) const {
  if (!rep)
    return GNativeMBString();
  return GNativeMBString(rep->toNative(escape));
}

GNativeMBString GBaseString::toNativeString(GStringRep::EscapeMode escape) const {
  if (!rep)
    return GNativeMBString();
  GNativeMBString r = UTF8ToNative(false, escape);
  if (!r.rep)
    return GNativeMBString(chars);
  return r;
}

GUTF8String GBaseString::NativeToUTF8() const {
  GP<GStringRep> r = GStringRep::NativeToUTF8(chars);
  if (r) {
    // Only a conversion that comes back to the same bytes counts.
    GP<GStringRep> back = r->toNative(GStringRep::UNKNOWN_ESCAPED);
    if (std::strcmp(back ? back->data : "", chars) == 0)
      return GUTF8String(r);
  }
  return GUTF8String();
}

GUTF8String GBaseString::toUTF8String() const {
  if (!rep)
    return GUTF8String();
  GUTF8String r = NativeToUTF8();
  if (!r.rep)
    return GUTF8String(chars);
  return r;
}

LocaleSwitch::LocaleSwitch(int cat, const char *) : category(cat) {}
LocaleSwitch::~LocaleSwitch() {}

} // namespace QUIB
