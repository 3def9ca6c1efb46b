// Decoding of byte buffers into UTF-8 text.
#include "UnicodeDecode.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace QUIB {
namespace unicode_decode {

namespace {

// Runs of ASCII go through 16 bytes at a time; the scalar loops take the
// rest.  Every block store stays inside output_bound: the output of a kind
// never runs ahead of its input by more than the bound allows.

#ifdef __SSE2__
// Bit i set when byte i of v is 0 or above 0x7F.
inline int non_ascii_mask(__m128i v) {
  return _mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, _mm_setzero_si128())));
}
#endif

// UTF-8 comes out as it goes in, except for over-long forms, which are
// written in their shortest form, and the stop at a NUL or a cut-off end.
unsigned char *decode_utf8(const unsigned char *&sp, const unsigned char *e,
                           unsigned char *out) {
  static const uint32_t shortest[7] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
  const unsigned char *s = sp;
  for (;;) {
#ifdef __SSE2__
    while (e - s >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(out), v);
      const int bad = non_ascii_mask(v);
      if (bad) {
        const int k = __builtin_ctz(bad);
        s += k;
        out += k;
        break;
      }
      s += 16;
      out += 16;
    }
#endif
    if (s >= e)
      break;
    const unsigned b = *s;
    if (b < 0x80) {
      if (!b)
        break;
      *out++ = (unsigned char)b;
      ++s;
      continue;
    }
    // The common well-formed two- and three-byte characters are copied.
    if (b >= 0xC2 && b < 0xE0 && e - s >= 2 && (s[1] & 0xC0) == 0x80) {
      out[0] = (unsigned char)b;
      out[1] = s[1];
      out += 2;
      s += 2;
      continue;
    }
    if ((b & 0xF0) == 0xE0 && e - s >= 3 && (s[1] & 0xC0) == 0x80 &&
        (s[2] & 0xC0) == 0x80 && (b != 0xE0 || s[1] >= 0xA0)) {
      out[0] = (unsigned char)b;
      out[1] = s[1];
      out[2] = s[2];
      out += 3;
      s += 3;
      continue;
    }
    uint32_t w;
    const unsigned len = utf8_step(s, e, w);
    if (!len)
      break;
    if (len >= 2 && w >= shortest[len]) {
      for (unsigned i = 0; i < len; ++i)
        out[i] = s[i];
      out += len;
    } else {
      out = utf8_put(w, out);
    }
    s += len;
  }
  sp = s;
  return out;
}

template <bool BigEndian>
unsigned char *decode_utf16(const unsigned char *&sp, const unsigned char *e,
                            unsigned char *out) {
  const unsigned char *s = sp;
  for (;;) {
#ifdef __SSE2__
    while (e - s >= 32) {
      __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
      __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 16));
      if (BigEndian) {
        v0 = _mm_or_si128(_mm_slli_epi16(v0, 8), _mm_srli_epi16(v0, 8));
        v1 = _mm_or_si128(_mm_slli_epi16(v1, 8), _mm_srli_epi16(v1, 8));
      }
      // Units from 0x80 up pack to 0xFF or to 0 (from 0x8000), so either
      // way they show as not ASCII.
      const __m128i p = _mm_packus_epi16(v0, v1);
      _mm_storeu_si128(reinterpret_cast<__m128i *>(out), p);
      const int bad = non_ascii_mask(p);
      if (bad) {
        const int k = __builtin_ctz(bad);
        s += 2 * k;
        out += k;
        break;
      }
      s += 32;
      out += 16;
    }
#endif
    if (e - s < 2)
      break;
    const unsigned c = utf16_unit<BigEndian>(s);
    if (c < 0x80) {
      if (!c)
        break;
      *out++ = (unsigned char)c;
      s += 2;
    } else if (c < 0x800) {
      out[0] = (unsigned char)(0xC0 | (c >> 6));
      out[1] = (unsigned char)(0x80 | (c & 0x3F));
      out += 2;
      s += 2;
    } else if (c < 0xD800 || c > 0xDFFF) {
      out[0] = (unsigned char)(0xE0 | (c >> 12));
      out[1] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
      out[2] = (unsigned char)(0x80 | (c & 0x3F));
      out += 3;
      s += 2;
    } else {
      // A low surrogate first, or a pair cut off by the end, stops here.
      if (c >= 0xDC00 || e - s < 4)
        break;
      const unsigned u = utf16_unit<BigEndian>(s + 2);
      const uint32_t w = (((c & 0x3FF) << 10) | (u & 0x3FF)) + 0x10000;
      out[0] = (unsigned char)(0xF0 | (w >> 18));
      out[1] = (unsigned char)(0x80 | ((w >> 12) & 0x3F));
      out[2] = (unsigned char)(0x80 | ((w >> 6) & 0x3F));
      out[3] = (unsigned char)(0x80 | (w & 0x3F));
      out += 4;
      s += 4;
    }
  }
  sp = s;
  return out;
}

template <int Kind>
unsigned char *decode_ucs4(const unsigned char *&sp, const unsigned char *e,
                           unsigned char *out) {
  const unsigned char *s = sp;
  for (;;) {
    unsigned scalar = 16;
#ifdef __SSE2__
    // Byte position of the least significant byte within a value.
    enum { shift = 8 * ucs4_order<Kind>::b0 };
    const __m128i keep = _mm_set1_epi32(int(~(0x7Fu << shift)));
    const __m128i zero = _mm_setzero_si128();
    while (e - s >= 64) {
      const __m128i *q = reinterpret_cast<const __m128i *>(s);
      const __m128i v0 = _mm_loadu_si128(q), v1 = _mm_loadu_si128(q + 1);
      const __m128i v2 = _mm_loadu_si128(q + 2), v3 = _mm_loadu_si128(q + 3);
      // ASCII values have no bit set outside the low seven, and are not 0.
      const __m128i high = _mm_or_si128(
          _mm_or_si128(_mm_and_si128(v0, keep), _mm_and_si128(v1, keep)),
          _mm_or_si128(_mm_and_si128(v2, keep), _mm_and_si128(v3, keep)));
      const __m128i zeros = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi32(v0, zero), _mm_cmpeq_epi32(v1, zero)),
          _mm_or_si128(_mm_cmpeq_epi32(v2, zero), _mm_cmpeq_epi32(v3, zero)));
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(high, zero)) != 0xFFFF ||
          _mm_movemask_epi8(zeros) != 0)
        break;
      const __m128i a = _mm_packs_epi32(_mm_srli_epi32(v0, shift), _mm_srli_epi32(v1, shift));
      const __m128i b = _mm_packs_epi32(_mm_srli_epi32(v2, shift), _mm_srli_epi32(v3, shift));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(a, b));
      s += 64;
      out += 16;
    }
#endif
    // A block that is not all ASCII, or the tail, goes value by value.
    for (; scalar; --scalar) {
      uint32_t w;
      if (!ucs4_step<Kind>(s, e, w)) {
        sp = s;
        return out;
      }
      s += 4;
      out = utf8_put(w, out);
    }
  }
}

// One byte is one character; a NUL is consumed and ends the decoding.
unsigned char *decode_bytes(const unsigned char *&sp, const unsigned char *e,
                            unsigned char *out) {
  const unsigned char *s = sp;
  for (;;) {
#ifdef __SSE2__
    while (e - s >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(out), v);
      const int bad = non_ascii_mask(v);
      if (bad) {
        const int k = __builtin_ctz(bad);
        s += k;
        out += k;
        break;
      }
      s += 16;
      out += 16;
    }
#endif
    if (s >= e)
      break;
    const unsigned b = *s++;
    if (b < 0x80) {
      if (!b)
        break;
      *out++ = (unsigned char)b;
    } else {
      out[0] = (unsigned char)(0xC0 | (b >> 6));
      out[1] = (unsigned char)(0x80 | (b & 0x3F));
      out += 2;
    }
  }
  sp = s;
  return out;
}

} // namespace

size_t output_bound(int kind, size_t n) {
  switch (kind) {
  case UCS4:
  case UCS4_1234:
  case UCS4_4321:
  case UCS4_2143:
  case UCS4_3412:
    return n / 4 * 6;
  case UTF16:
  case UTF16BE:
  case UTF16LE:
    return n / 2 * 3;
  case UTF8:
    return n;
  case BYTES:
    return 2 * n;
  default:
    return 0;
  }
}

bool starts_with_zero_unit(int kind, const unsigned char *p, size_t n) {
  switch (kind) {
  case UCS4:
  case UCS4_1234:
  case UCS4_4321:
  case UCS4_2143:
  case UCS4_3412:
    return n >= 4 && !p[0] && !p[1] && !p[2] && !p[3];
  case UTF16:
  case UTF16BE:
  case UTF16LE:
    return n >= 2 && !p[0] && !p[1];
  case UTF8:
  case BYTES:
    return n >= 1 && !p[0];
  default:
    return false;
  }
}

const unsigned char *skip_mark(const unsigned char *p, size_t &n, int &kind) {
  static const struct {
    unsigned char bytes[4];
    unsigned len;
    int kind;
  } marks[] = {
      {{0xEF, 0xBB, 0xBF, 0}, 3, UTF8},        {{0x00, 0x00, 0xFE, 0xFF}, 4, UCS4_1234},
      {{0x00, 0x00, 0xFF, 0xFE}, 4, UCS4_2143}, {{0xFE, 0xFF, 0x00, 0x00}, 4, UCS4_3412},
      {{0xFE, 0xFF, 0, 0}, 2, UTF16BE},        {{0xFF, 0xFE, 0x00, 0x00}, 4, UCS4_4321},
      {{0xFF, 0xFE, 0, 0}, 2, UTF16LE},
  };
  if (!p || n < 2)
    return p;
  for (const auto &m : marks) {
    if (n >= m.len && !std::memcmp(p, m.bytes, m.len)) {
      kind = m.kind;
      n -= m.len;
      return p + m.len;
    }
  }
  return p;
}

unsigned char *decode(int kind, const unsigned char *&s, const unsigned char *e,
                      unsigned char *out) {
  switch (fixed_order(kind)) {
  case UCS4_1234:
    return decode_ucs4<UCS4_1234>(s, e, out);
  case UCS4_4321:
    return decode_ucs4<UCS4_4321>(s, e, out);
  case UCS4_2143:
    return decode_ucs4<UCS4_2143>(s, e, out);
  case UCS4_3412:
    return decode_ucs4<UCS4_3412>(s, e, out);
  case UTF16BE:
    return decode_utf16<true>(s, e, out);
  case UTF16LE:
    return decode_utf16<false>(s, e, out);
  case UTF8:
    return decode_utf8(s, e, out);
  case BYTES:
    return decode_bytes(s, e, out);
  default:
    return out;
  }
}

int kind_from_name(const char *upper) {
  static const struct {
    const char *name;
    int kind;
  } names[] = {
      {"UTF8", UTF8},   {"UTF-8", UTF8}, {"UTF16", UTF16}, {"UTF-16", UTF16},
      {"UCS2", UTF16},  {"UCS4", UCS4},  {"UCS-4", UCS4},
  };
  if (upper && *upper)
    for (const auto &n : names)
      if (!std::strcmp(upper, n.name))
        return n.kind;
  return OTHER;
}

} // namespace unicode_decode
} // namespace QUIB
