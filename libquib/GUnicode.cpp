// Decoding of byte buffers into UTF-8 text.
#include "GString.h"
#include "UnicodeDecode.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define QUIB_DECODE_AVX2 1
#include <immintrin.h>
#endif
#endif

namespace QUIB {
namespace unicode_decode {

namespace {

// Each kind has one loop: blocks of 16 to 64 bytes where the text allows,
// the per-character steps for the rest and for the last bytes.  The block
// stores may write past the text decoded so far, but never past
// output_bound: they run only while enough input is left that its bound
// covers them.

#ifdef __SSE2__
// Bit i set when byte i of v is 0 or above 0x7F.
inline int non_ascii_mask(__m128i v) {
  return _mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, _mm_setzero_si128())));
}

// Copies the 16 bytes v that stand at s to out, and moves both on past
// them, or only up to the first byte flagged in mask; true when none was.
inline bool pass_bytes(__m128i v, int mask, const unsigned char *&s, unsigned char *&out) {
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out), v);
  const int k = mask ? __builtin_ctz(mask) : 16;
  s += k;
  out += k;
  return !mask;
}

// a where m is set, else b.
inline __m128i blend(__m128i m, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
}

// The UTF-8 forms of four values from 1 to 0x1FFFFF in 32-bit lanes, first
// byte lowest, and in len each lane's byte count.  Every form is built and
// the right one picked per lane, so a run of mixed lengths costs no branch
// per character.
inline __m128i utf8_lanes(__m128i w, __m128i &len) {
  const __m128i low6 = _mm_set1_epi32(0x3F), cont = _mm_set1_epi32(0x80);
  const __m128i m2 = _mm_cmpgt_epi32(w, _mm_set1_epi32(0x7F));
  const __m128i m3 = _mm_cmpgt_epi32(w, _mm_set1_epi32(0x7FF));
  const __m128i t0 = _mm_or_si128(_mm_and_si128(w, low6), cont);
  const __m128i t1 = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(w, 6), low6), cont);
  const __m128i two = _mm_or_si128(_mm_or_si128(_mm_srli_epi32(w, 6), _mm_set1_epi32(0xC0)),
                                   _mm_slli_epi32(t0, 8));
  const __m128i three =
      _mm_or_si128(_mm_or_si128(_mm_srli_epi32(w, 12), _mm_set1_epi32(0xE0)),
                   _mm_or_si128(_mm_slli_epi32(t1, 8), _mm_slli_epi32(t0, 16)));
  __m128i r = blend(m3, three, blend(m2, two, w));
  const __m128i m4 = _mm_cmpgt_epi32(w, _mm_set1_epi32(0xFFFF));
  const __m128i t2 = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(w, 12), low6), cont);
  const __m128i four = _mm_or_si128(
      _mm_or_si128(_mm_srli_epi32(w, 18), _mm_set1_epi32(0xF0)),
      _mm_or_si128(_mm_slli_epi32(t2, 8),
                   _mm_or_si128(_mm_slli_epi32(t1, 16), _mm_slli_epi32(t0, 24))));
  r = blend(m4, four, r);
  // The masks are -1 where set.
  len = _mm_sub_epi32(_mm_sub_epi32(_mm_sub_epi32(_mm_set1_epi32(1), m2), m3), m4);
  return r;
}

// Writes the forms of eight lanes (r0 the first four) one after the other.
// Without a byte shuffle they are packed by plain 4-byte stores, each
// moving on by its lane's length; so 4 bytes from the end of the last one
// are written, which the callers' bounds allow.  Lanes of length 0 write
// nothing that stays.  (The stores put the lowest byte first: this path
// is for little-endian processors only.)
inline unsigned char *put_lanes(__m128i r0, __m128i r1, __m128i len0, __m128i len1,
                                unsigned char *out) {
  alignas(16) uint32_t forms[8], lens[8];
  _mm_store_si128(reinterpret_cast<__m128i *>(forms), r0);
  _mm_store_si128(reinterpret_cast<__m128i *>(forms + 4), r1);
  _mm_store_si128(reinterpret_cast<__m128i *>(lens), len0);
  _mm_store_si128(reinterpret_cast<__m128i *>(lens + 4), len1);
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) {
    std::memcpy(out, forms + i, 4);
    out += lens[i];
  }
  return out;
}

// Four 3-byte forms in 32-bit lanes closed up into the first 12 bytes:
// the odd lanes moved down a byte in each 64-bit half, then the upper half
// two bytes.
inline __m128i close_up3(__m128i forms) {
  const __m128i low32 = _mm_set_epi32(0, -1, 0, -1), low64 = _mm_set_epi32(0, 0, -1, -1);
  const __m128i halves = _mm_or_si128(_mm_and_si128(forms, low32),
                                      _mm_srli_epi64(_mm_andnot_si128(low32, forms), 8));
  return _mm_or_si128(_mm_and_si128(halves, low64),
                      _mm_srli_si128(_mm_andnot_si128(low64, halves), 2));
}

// Eight values of 1 to 0xFFFF in 16-bit lanes as UTF-8.  The common case
// of text within the first plane is worked on 16-bit lanes, eight at once,
// and widened to one 32-bit form per value only for blocks of mixed
// lengths.  Up to 28 bytes from out are written: the callers leave at least
// 48 bytes of the bound (8 UCS-4 values or 16 UTF-16 units) from out.
inline unsigned char *put_bmp_lanes(__m128i c, unsigned char *out) {
  const __m128i zero = _mm_setzero_si128(), low6 = _mm_set1_epi16(0x3F);
  const __m128i cont = _mm_set1_epi16(0x80);
  // -1 where the value needs fewer than two, fewer than three bytes.
  const __m128i n2 = _mm_cmpeq_epi16(_mm_and_si128(c, _mm_set1_epi16(short(0xFF80))), zero);
  const __m128i n3 = _mm_cmpeq_epi16(_mm_and_si128(c, _mm_set1_epi16(short(0xF800))), zero);
  const __m128i last = _mm_or_si128(_mm_and_si128(c, low6), cont);
  const __m128i mid3 = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(c, 6), low6), cont);
  const __m128i lead2 = _mm_or_si128(_mm_srli_epi16(c, 6), _mm_set1_epi16(0xC0));
  const __m128i lead3 = _mm_or_si128(_mm_srli_epi16(c, 12), _mm_set1_epi16(0xE0));
  // First and second byte in one 16-bit lane; the third alone.
  const __m128i lead = blend(n3, blend(n2, c, lead2), lead3);
  const __m128i first2 = _mm_or_si128(lead, _mm_slli_epi16(blend(n3, last, mid3), 8));
  const int short_mask = _mm_movemask_epi8(n3);
  if (short_mask == 0xFFFF && !_mm_movemask_epi8(n2)) {
    // All of two bytes (Greek, Cyrillic, Hebrew, Arabic words): already
    // side by side.
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), first2);
    return out + 16;
  }
  const __m128i forms0 = _mm_unpacklo_epi16(first2, last);
  const __m128i forms1 = _mm_unpackhi_epi16(first2, last);
  if (!short_mask) {
    // All of three bytes (runs of CJK text): 24 bytes in two stores of 16.
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), close_up3(forms0));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 12), close_up3(forms1));
    return out + 24;
  }
  const __m128i len = _mm_add_epi16(_mm_set1_epi16(3), _mm_add_epi16(n2, n3));
  return put_lanes(forms0, forms1, _mm_unpacklo_epi16(len, zero), _mm_unpackhi_epi16(len, zero),
                   out);
}

#endif

// Writes c (1 to 0xFFFF, not a surrogate) as UTF-8 without branching on its
// length; p has room for 3 bytes.  Returns the length.
inline unsigned put_bmp(uint32_t c, unsigned char *p) {
  const unsigned len = 1 + (c >= 0x80) + (c >= 0x800);
  const unsigned top = 6 * (len - 1);
  static const unsigned char lead[4] = {0, 0, 0xC0, 0xE0};
  p[0] = (unsigned char)(lead[len] | (c >> top));
  p[1] = (unsigned char)(0x80 | ((c >> ((top - 6) & 31)) & 0x3F));
  p[2] = (unsigned char)(0x80 | (c & 0x3F));
  return len;
}

// The same for 1 to 0x1FFFFF; p has room for 4 bytes.
inline unsigned put_upto4(uint32_t c, unsigned char *p) {
  const unsigned len = 1 + (c >= 0x80) + (c >= 0x800) + (c >= 0x10000);
  const unsigned top = 6 * (len - 1);
  static const unsigned char lead[5] = {0, 0, 0xC0, 0xE0, 0xF0};
  p[0] = (unsigned char)(lead[len] | (c >> top));
  p[1] = (unsigned char)(0x80 | ((c >> ((top - 6) & 31)) & 0x3F));
  p[2] = (unsigned char)(0x80 | ((c >> ((top - 12) & 31)) & 0x3F));
  p[3] = (unsigned char)(0x80 | (c & 0x3F));
  return len;
}

// UTF-8 comes out as it goes in, except for over-long forms, which are
// written in their shortest form, and the stop at a NUL or a cut-off end.
// Every byte that is not a continuation byte starts a step, so a block can
// be copied as it is up to the first byte that may stop the decoding or
// lead an over-long form: a NUL, C0, C1, E0 before 80-9F, F0 before 80-8F,
// F8 and FC.  A cut-off end matters only in the last bytes, which go one
// step at a time.
unsigned char *decode_utf8(const unsigned char *&sp, const unsigned char *e,
                           unsigned char *out) {
  static const uint32_t shortest[7] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
  const unsigned char *s = sp;
  for (;;) {
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    while (e - s >= 32) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 1));
      const __m128i at_most = _mm_min_epu8(next, _mm_set1_epi8(char(0x9F)));
      const __m128i below_a0 = _mm_cmpeq_epi8(at_most, next);
      const __m128i below_90 = _mm_cmpeq_epi8(_mm_min_epu8(next, _mm_set1_epi8(char(0x8F))), next);
      __m128i stop = _mm_cmpeq_epi8(v, zero);
      stop = _mm_or_si128(stop, _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(char(0xFE))),
                                               _mm_set1_epi8(char(0xC0))));
      stop = _mm_or_si128(stop, _mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(char(0xE0))), below_a0));
      stop = _mm_or_si128(stop, _mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(char(0xF0))), below_90));
      stop = _mm_or_si128(stop, _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(char(0xFB))),
                                               _mm_set1_epi8(char(0xF8))));
      if (!pass_bytes(v, _mm_movemask_epi8(stop), s, out))
        break;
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
    const unsigned char *t = s;
    const unsigned long w = GStringRep::UTF8toUCS4(t, e);
    const size_t len = size_t(t - s);
    if (!len)
      break;
    if (len >= 2 && w >= shortest[len]) {
      for (size_t i = 0; i < len; ++i)
        out[i] = s[i];
      out += len;
    } else {
      out = GStringRep::UCS4toUTF8(w, out);
    }
    s += len;
  }
  sp = s;
  return out;
}

// Unit by unit, for up to 8 units: a block with a zero unit or a
// surrogate, and the tail.  False when decoding stops.
template <bool BigEndian>
inline bool utf16_units(const unsigned char *&s, const unsigned char *e, unsigned char *&out) {
  for (int i = 0; i < 8; ++i) {
    if (e - s < 2)
      return false;
    const unsigned c = utf16_unit<BigEndian>(s);
    if (c && (c & 0xF800) != 0xD800) {
      out += put_bmp(c, out);
      s += 2;
      continue;
    }
    // A zero unit, a low surrogate first, or a pair cut off by the end
    // stops here.
    if (!c || c >= 0xDC00 || e - s < 4)
      return false;
    const unsigned u = utf16_unit<BigEndian>(s + 2);
    out += put_upto4((((c & 0x3FF) << 10) | (u & 0x3FF)) + 0x10000, out);
    s += 4;
  }
  return true;
}

// Value by value, for up to 16 values.  False when decoding stops.
template <int Kind>
inline bool ucs4_values(const unsigned char *&s, const unsigned char *e, unsigned char *&out) {
  for (int i = 0; i < 16; ++i) {
    if (e - s < 4)
      return false;
    const uint32_t w = ucs4_value<Kind>(s);
    if (w - 1 < 0x1FFFFF) {
      out += put_upto4(w, out);
    } else {
      if (!w)
        return false;
      out = GStringRep::UCS4toUTF8(w, out);
    }
    s += 4;
  }
  return true;
}

template <bool BigEndian>
unsigned char *decode_utf16(const unsigned char *&sp, const unsigned char *e,
                            unsigned char *out) {
  const unsigned char *s = sp;
  for (;;) {
#ifdef __SSE2__
    // Blocks of 8 units, while at least 8 more follow: the unit after the
    // block can finish a pair that its last unit begins, and the stores of
    // put_lanes stay inside the bound.  ASCII is packed; other text within
    // the first plane goes through 16-bit lanes, and pairs through 32-bit
    // ones.
    const __m128i zero = _mm_setzero_si128();
    const __m128i top6 = _mm_set1_epi16(short(0xFC00));
    while (e - s >= 32) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
      if (BigEndian)
        v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
      // Units from 0x80 up pack to 0xFF or to 0 (from 0x8000), so either
      // way they show as not ASCII.
      const __m128i packed = _mm_packus_epi16(v, v);
      if (!(non_ascii_mask(packed) & 0xFF)) {
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out), packed);
        s += 16;
        out += 8;
        continue;
      }
      const __m128i zeros = _mm_cmpeq_epi16(v, zero);
      const __m128i surrogates = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(short(0xF800))),
                                                 _mm_set1_epi16(short(0xD800)));
      if (!_mm_movemask_epi8(_mm_or_si128(zeros, surrogates))) {
        out = put_bmp_lanes(v, out);
        s += 16;
        continue;
      }
      // Surrogates are taken here only in proper pairs: a zero unit, a low
      // surrogate not after a high one, or a high one before anything but
      // a low one go to the single steps.  The unit after the block counts
      // as the last one's successor.
      const __m128i next =
          _mm_insert_epi16(_mm_srli_si128(v, 2), int(utf16_unit<BigEndian>(s + 16)), 7);
      const __m128i highs = _mm_cmpeq_epi16(_mm_and_si128(v, top6), _mm_set1_epi16(short(0xD800)));
      const __m128i lows = _mm_cmpeq_epi16(_mm_and_si128(v, top6), _mm_set1_epi16(short(0xDC00)));
      const __m128i next_lows =
          _mm_cmpeq_epi16(_mm_and_si128(next, top6), _mm_set1_epi16(short(0xDC00)));
      const __m128i odd =
          _mm_or_si128(zeros, _mm_or_si128(_mm_andnot_si128(next_lows, highs),
                                           _mm_andnot_si128(_mm_slli_si128(highs, 2), lows)));
      if (_mm_movemask_epi8(odd))
        break;
      // A high surrogate's lane takes the whole pair, and the low one's lane
      // is left empty; a pair begun in the last lane ends after the block.
      const __m128i bits = _mm_set1_epi32(0x3FF), plane1 = _mm_set1_epi32(0x10000);
      const __m128i c0 = _mm_unpacklo_epi16(v, zero), c1 = _mm_unpackhi_epi16(v, zero);
      const __m128i n0 = _mm_unpacklo_epi16(next, zero), n1 = _mm_unpackhi_epi16(next, zero);
      const __m128i p0 = _mm_add_epi32(
          _mm_or_si128(_mm_slli_epi32(_mm_and_si128(c0, bits), 10), _mm_and_si128(n0, bits)),
          plane1);
      const __m128i p1 = _mm_add_epi32(
          _mm_or_si128(_mm_slli_epi32(_mm_and_si128(c1, bits), 10), _mm_and_si128(n1, bits)),
          plane1);
      __m128i len0, len1;
      const __m128i r0 = utf8_lanes(blend(_mm_unpacklo_epi16(highs, highs), p0, c0), len0);
      const __m128i r1 = utf8_lanes(blend(_mm_unpackhi_epi16(highs, highs), p1, c1), len1);
      len0 = _mm_andnot_si128(_mm_unpacklo_epi16(lows, lows), len0);
      len1 = _mm_andnot_si128(_mm_unpackhi_epi16(lows, lows), len1);
      s += _mm_movemask_epi8(highs) & 0x8000 ? 18 : 16;
      out = put_lanes(r0, r1, len0, len1, out);
    }
#endif
    if (!utf16_units<BigEndian>(s, e, out))
      break;
  }
  sp = s;
  return out;
}

#ifdef __SSE2__
// Four UCS-4 values of the kind as they lie in memory, turned to the
// processor's order (least significant byte first) with 16-bit shifts and
// word shuffles.
template <int Kind> inline __m128i lsb_first(__m128i v) {
  enum { b0 = ucs4_order<Kind>::b0 };
  if (b0 & 1) // each 16-bit half has its bytes the other way round
    v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
  if (b0 >= 2) { // the more significant half comes first
    v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
    v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
  }
  return v;
}
#endif

template <int Kind>
unsigned char *decode_ucs4(const unsigned char *&sp, const unsigned char *e,
                           unsigned char *out) {
  const unsigned char *s = sp;
  for (;;) {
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
    // Blocks of 8 values from 1 to 0x1FFFFF, for as long as 32 values; a
    // value out of that range, and the tail, go one by one.  At least 8
    // values are in hand, so the stores of put_lanes stay in the bound.
    const __m128i too_big = _mm_set1_epi32(int(0xFFE00000u));
    bool one_by_one = true;
    for (int block = 0; block < 4 && e - s >= 32; ++block) {
      const __m128i v0 =
          lsb_first<Kind>(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s)));
      const __m128i v1 =
          lsb_first<Kind>(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 16)));
      const __m128i above_bmp = _mm_set1_epi32(int(0xFFFF0000u));
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(_mm_or_si128(v0, v1), above_bmp),
                                            zero)) == 0xFFFF) {
        // Within the first plane: narrowed to 16 bits (packs saturates as
        // signed, so the values are shifted down by 0x8000 around it) and
        // written as UTF-16 text would be.
        const __m128i bias = _mm_set1_epi32(0x8000);
        const __m128i c = _mm_add_epi16(
            _mm_packs_epi32(_mm_sub_epi32(v0, bias), _mm_sub_epi32(v1, bias)),
            _mm_set1_epi16(short(0x8000)));
        const __m128i packed = _mm_packus_epi16(c, c);
        if (!(non_ascii_mask(packed) & 0xFF)) {
          _mm_storel_epi64(reinterpret_cast<__m128i *>(out), packed);
          out += 8;
        } else {
          if (_mm_movemask_epi8(_mm_cmpeq_epi16(c, zero)))
            break;
          out = put_bmp_lanes(c, out);
        }
      } else {
        const __m128i zeros = _mm_or_si128(_mm_cmpeq_epi32(v0, zero), _mm_cmpeq_epi32(v1, zero));
        const __m128i in_range =
            _mm_and_si128(_mm_cmpeq_epi32(_mm_and_si128(v0, too_big), zero),
                          _mm_cmpeq_epi32(_mm_and_si128(v1, too_big), zero));
        if (_mm_movemask_epi8(zeros) || _mm_movemask_epi8(in_range) != 0xFFFF)
          break;
        __m128i len0, len1;
        const __m128i r0 = utf8_lanes(v0, len0), r1 = utf8_lanes(v1, len1);
        out = put_lanes(r0, r1, len0, len1, out);
      }
      s += 32;
      one_by_one = false;
    }
    if (one_by_one && !ucs4_values<Kind>(s, e, out))
      break;
#else
    if (!ucs4_values<Kind>(s, e, out))
      break;
#endif
  }
  sp = s;
  return out;
}

// One byte is one character; a NUL is consumed and ends the decoding.
unsigned char *decode_bytes(const unsigned char *&sp, const unsigned char *e,
                            unsigned char *out) {
  const unsigned char *s = sp;
  for (;;) {
#ifdef __SSE2__
    while (e - s >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
      if (!pass_bytes(v, non_ascii_mask(v), s, out))
        break;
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

#ifdef QUIB_DECODE_AVX2
// Paths for processors with 256-bit integer vectors, chosen at run time:
// characters beyond ASCII are encoded eight at a time, one 32-bit lane
// each, and the used bytes of each half packed together with a shuffle.

#define QUIB_AVX2 __attribute__((target("avx2")))

// For each pattern of four lane lengths (length - 1, two bits a lane, the
// first lane lowest), the shuffle that packs the used bytes of four 32-bit
// lanes together, and their number.  And each byte's bits spread out to
// every other bit, to build those patterns from lane masks.
struct PackingTable {
  alignas(16) unsigned char shuffle[256][16];
  unsigned char len[256];
  unsigned short spread[256];
  constexpr PackingTable() : shuffle(), len(), spread() {
    for (int idx = 0; idx < 256; ++idx) {
      int n = 0;
      for (int lane = 0; lane < 4; ++lane) {
        const int l = ((idx >> (2 * lane)) & 3) + 1;
        for (int b = 0; b < l; ++b)
          shuffle[idx][n++] = (unsigned char)(4 * lane + b);
      }
      len[idx] = (unsigned char)n;
      for (; n < 16; ++n)
        shuffle[idx][n] = 0x80;
      unsigned short sp = 0;
      for (int bit = 0; bit < 8; ++bit)
        if (idx & (1 << bit))
          sp = (unsigned short)(sp | (1u << (2 * bit)));
      spread[idx] = sp;
    }
  }
};
constexpr PackingTable packing{};

// Packs the bytes of eight lanes r whose lengths less one are given, two
// bits a lane, by pattern; stores 32 bytes from out.  Returns the end.
QUIB_AVX2 inline unsigned char *pack_lanes(__m256i r, unsigned pattern, unsigned char *out) {
  const unsigned lo = pattern & 0xFF, hi = pattern >> 8;
  const __m256i mask = _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(packing.shuffle[lo]))),
      _mm_load_si128(reinterpret_cast<const __m128i *>(packing.shuffle[hi])), 1);
  r = _mm256_shuffle_epi8(r, mask);
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(r));
  out += packing.len[lo];
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_extracti128_si256(r, 1));
  return out + packing.len[hi];
}

// The one-, two- and three-byte forms of eight values in 32-bit lanes,
// first byte lowest; m2 and m3 tell which lanes need two and three bytes.
QUIB_AVX2 inline __m256i forms3(__m256i w, __m256i m2, __m256i m3, __m256i t0, __m256i t1) {
  const __m256i two = _mm256_or_si256(
      _mm256_or_si256(_mm256_srli_epi32(w, 6), _mm256_set1_epi32(0xC0)), _mm256_slli_epi32(t0, 8));
  const __m256i three =
      _mm256_or_si256(_mm256_or_si256(_mm256_srli_epi32(w, 12), _mm256_set1_epi32(0xE0)),
                      _mm256_or_si256(_mm256_slli_epi32(t1, 8), _mm256_slli_epi32(t0, 16)));
  return _mm256_blendv_epi8(_mm256_blendv_epi8(w, two, m2), three, m3);
}

// Eight values from 1 to 0x1FFFFF as UTF-8.
QUIB_AVX2 inline unsigned char *put8(__m256i w, unsigned char *out) {
  const __m256i low6 = _mm256_set1_epi32(0x3F), cont = _mm256_set1_epi32(0x80);
  const __m256i m2 = _mm256_cmpgt_epi32(w, _mm256_set1_epi32(0x7F));
  const __m256i m3 = _mm256_cmpgt_epi32(w, _mm256_set1_epi32(0x7FF));
  const __m256i m4 = _mm256_cmpgt_epi32(w, _mm256_set1_epi32(0xFFFF));
  const __m256i t0 = _mm256_or_si256(_mm256_and_si256(w, low6), cont);
  const __m256i t1 = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(w, 6), low6), cont);
  const __m256i t2 = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(w, 12), low6), cont);
  const __m256i four = _mm256_or_si256(
      _mm256_or_si256(_mm256_srli_epi32(w, 18), _mm256_set1_epi32(0xF0)),
      _mm256_or_si256(_mm256_slli_epi32(t2, 8),
                      _mm256_or_si256(_mm256_slli_epi32(t1, 16), _mm256_slli_epi32(t0, 24))));
  const __m256i r = _mm256_blendv_epi8(forms3(w, m2, m3, t0, t1), four, m4);
  const unsigned pattern = unsigned(packing.spread[_mm256_movemask_ps(_mm256_castsi256_ps(m2))]) +
                           packing.spread[_mm256_movemask_ps(_mm256_castsi256_ps(m3))] +
                           packing.spread[_mm256_movemask_ps(_mm256_castsi256_ps(m4))];
  return pack_lanes(r, pattern, out);
}

// Eight UTF-16 units in 32-bit lanes, with the unit before each: a unit
// outside the surrogates as 1 to 3 bytes; a high surrogate as the first two
// bytes of its pair's four, and the low surrogate after it as the last two.
template <bool Pairs>
QUIB_AVX2 inline unsigned char *put8_utf16(__m256i c, __m256i prev, unsigned char *out) {
  const __m256i low6 = _mm256_set1_epi32(0x3F), low4 = _mm256_set1_epi32(0xF);
  const __m256i cont = _mm256_set1_epi32(0x80);
  const __m256i m2 = _mm256_cmpgt_epi32(c, _mm256_set1_epi32(0x7F));
  __m256i m3 = _mm256_cmpgt_epi32(c, _mm256_set1_epi32(0x7FF));
  const __m256i t0 = _mm256_or_si256(_mm256_and_si256(c, low6), cont);
  const __m256i t1 = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(c, 6), low6), cont);
  __m256i r = forms3(c, m2, m3, t0, t1);
  if (Pairs) {
    const __m256i sur = _mm256_cmpeq_epi32(_mm256_and_si256(c, _mm256_set1_epi32(0xF800)),
                                           _mm256_set1_epi32(0xD800));
    const __m256i high = _mm256_cmpeq_epi32(_mm256_and_si256(c, _mm256_set1_epi32(0xFC00)),
                                            _mm256_set1_epi32(0xD800));
    // The plane, 1 to 16, from the high surrogate's bits 6 to 9.
    const __m256i plane =
        _mm256_add_epi32(_mm256_and_si256(_mm256_srli_epi32(c, 6), low4), _mm256_set1_epi32(1));
    const __m256i hw = _mm256_or_si256(
        _mm256_or_si256(_mm256_srli_epi32(plane, 2), _mm256_set1_epi32(0xF0)),
        _mm256_slli_epi32(
            _mm256_or_si256(
                _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(plane, _mm256_set1_epi32(3)), 4),
                                _mm256_and_si256(_mm256_srli_epi32(c, 2), low4)),
                cont),
            8));
    const __m256i lw = _mm256_or_si256(
        _mm256_or_si256(
            _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(prev, _mm256_set1_epi32(3)), 4),
                            _mm256_and_si256(_mm256_srli_epi32(c, 6), low4)),
            cont),
        _mm256_slli_epi32(t0, 8));
    r = _mm256_blendv_epi8(r, _mm256_blendv_epi8(lw, hw, high), sur);
    m3 = _mm256_andnot_si256(sur, m3); // two bytes each
  }
  const unsigned pattern = unsigned(packing.spread[_mm256_movemask_ps(_mm256_castsi256_ps(m2))]) +
                           packing.spread[_mm256_movemask_ps(_mm256_castsi256_ps(m3))];
  return pack_lanes(r, pattern, out);
}

template <bool BigEndian>
QUIB_AVX2 unsigned char *decode_utf16_avx2(const unsigned char *&sp, const unsigned char *e,
                                           unsigned char *out) {
  const unsigned char *s = sp;
  const __m128i zero = _mm_setzero_si128();
  const __m128i swap = _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
  const __m128i top6 = _mm_set1_epi16(short(0xFC00));
  for (;;) {
    // Blocks of 8 units; at least 8 more units follow, so the stores stay
    // in bounds.
    while (e - s >= 32) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
      if (BigEndian)
        v = _mm_shuffle_epi8(v, swap);
      const __m128i packed = _mm_packus_epi16(v, v);
      if (!(non_ascii_mask(packed) & 0xFF)) {
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out), packed);
        s += 16;
        out += 8;
        continue;
      }
      // Surrogates are taken here only in whole pairs inside the block:
      // each low one right after a high one, and no high one last.
      const __m128i highs = _mm_cmpeq_epi16(_mm_and_si128(v, top6), _mm_set1_epi16(short(0xD800)));
      const __m128i lows = _mm_cmpeq_epi16(_mm_and_si128(v, top6), _mm_set1_epi16(short(0xDC00)));
      const __m128i odd = _mm_or_si128(_mm_cmpeq_epi16(v, zero),
                                       _mm_xor_si128(lows, _mm_slli_si128(highs, 2)));
      const int high_mask = _mm_movemask_epi8(highs);
      if (_mm_movemask_epi8(odd) | (high_mask & 0xC000))
        break;
      const __m256i c = _mm256_cvtepu16_epi32(v);
      if (high_mask)
        out = put8_utf16<true>(c, _mm256_cvtepu16_epi32(_mm_slli_si128(v, 2)), out);
      else
        out = put8_utf16<false>(c, c, out);
      s += 16;
    }
    if (!utf16_units<BigEndian>(s, e, out))
      break;
  }
  sp = s;
  return out;
}

template <int Kind>
QUIB_AVX2 unsigned char *decode_ucs4_avx2(const unsigned char *&sp, const unsigned char *e,
                                          unsigned char *out) {
  typedef ucs4_order<Kind> o;
  const unsigned char *s = sp;
  const __m128i zero = _mm_setzero_si128();
  // Each lane to the processor's order, least significant byte first.
  const __m128i order = _mm_setr_epi8(o::b0, o::b1, o::b2, o::b3, 4 + o::b0, 4 + o::b1,
                                      4 + o::b2, 4 + o::b3, 8 + o::b0, 8 + o::b1, 8 + o::b2,
                                      8 + o::b3, 12 + o::b0, 12 + o::b1, 12 + o::b2, 12 + o::b3);
  const __m256i order2 = _mm256_broadcastsi128_si256(order);
  const __m128i keep = _mm_set1_epi32(int(~0x7Fu));
  const __m256i too_big = _mm256_set1_epi32(int(0xFFE00000u));
  const __m256i zero2 = _mm256_setzero_si256();
  for (;;) {
    // Runs of ASCII, 16 values at a time.
    while (e - s >= 64) {
      const __m128i *q = reinterpret_cast<const __m128i *>(s);
      const __m128i v0 = _mm_shuffle_epi8(_mm_loadu_si128(q), order);
      const __m128i v1 = _mm_shuffle_epi8(_mm_loadu_si128(q + 1), order);
      const __m128i v2 = _mm_shuffle_epi8(_mm_loadu_si128(q + 2), order);
      const __m128i v3 = _mm_shuffle_epi8(_mm_loadu_si128(q + 3), order);
      const __m128i high = _mm_or_si128(
          _mm_or_si128(_mm_and_si128(v0, keep), _mm_and_si128(v1, keep)),
          _mm_or_si128(_mm_and_si128(v2, keep), _mm_and_si128(v3, keep)));
      const __m128i zeros = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi32(v0, zero), _mm_cmpeq_epi32(v1, zero)),
          _mm_or_si128(_mm_cmpeq_epi32(v2, zero), _mm_cmpeq_epi32(v3, zero)));
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(high, zero)) != 0xFFFF ||
          _mm_movemask_epi8(zeros) != 0)
        break;
      const __m128i a = _mm_packs_epi32(v0, v1), b = _mm_packs_epi32(v2, v3);
      _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(a, b));
      s += 64;
      out += 16;
    }
    // Blocks of 8 values from 1 to 0x1FFFFF, for as long as 32 values; a
    // value out of that range, and the tail, go one by one.
    bool one_by_one = true;
    for (int block = 0; block < 4 && e - s >= 32; ++block) {
      const __m256i v = _mm256_shuffle_epi8(
          _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s)), order2);
      const __m256i bad = _mm256_or_si256(
          _mm256_cmpeq_epi32(v, zero2),
          _mm256_xor_si256(_mm256_cmpeq_epi32(_mm256_and_si256(v, too_big), zero2),
                           _mm256_set1_epi32(-1)));
      if (_mm256_movemask_epi8(bad))
        break;
      out = put8(v, out);
      s += 32;
      one_by_one = false;
    }
    if (one_by_one && !ucs4_values<Kind>(s, e, out))
      break;
  }
  sp = s;
  return out;
}

#endif

} // namespace

int avx2_forced = -1;

bool use_avx2() {
  if (avx2_forced >= 0)
    return avx2_forced != 0;
#ifdef QUIB_DECODE_AVX2
  static const bool offered = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return offered;
#else
  return false;
#endif
}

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
#ifdef QUIB_DECODE_AVX2
  if (use_avx2()) {
    switch (fixed_order(kind)) {
    case UCS4_1234:
      return decode_ucs4_avx2<UCS4_1234>(s, e, out);
    case UCS4_4321:
      return decode_ucs4_avx2<UCS4_4321>(s, e, out);
    case UCS4_2143:
      return decode_ucs4_avx2<UCS4_2143>(s, e, out);
    case UCS4_3412:
      return decode_ucs4_avx2<UCS4_3412>(s, e, out);
    case UTF16BE:
      return decode_utf16_avx2<true>(s, e, out);
    case UTF16LE:
      return decode_utf16_avx2<false>(s, e, out);
    default:
      break;
    }
  }
#endif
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

// The length of a two- to five-byte UTF-8 form at s whose continuation
// bytes all stand within n; 0 for anything else.
static size_t whole_form(const unsigned char *s, size_t n) {
  if (n < 2)
    return 0;
  const unsigned b0 = s[0];
  if (b0 < 0xC0 || b0 >= 0xFC)
    return 0;
  const size_t len = b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : b0 < 0xF8 ? 4 : 5;
  if (n < len)
    return 0;
  for (size_t i = 1; i < len; ++i)
    if ((s[i] & 0xC0) != 0x80)
      return 0;
  return len;
}

size_t kept_at_stop(int kind, const unsigned char *s, const unsigned char *e) {
  const size_t n = size_t(e - s);
  switch (fixed_order(kind)) {
  case UTF16LE:
  case UTF16BE: {
    if (n < 2)
      return n;
    const unsigned c =
        fixed_order(kind) == UTF16BE ? utf16_unit<true>(s) : utf16_unit<false>(s);
    return c >= 0xDC00 && c <= 0xDFFF ? 2 : n;
  }
  case UTF8: {
    // A whole over-long NUL: a lead of a two- to five-byte form with all
    // its continuation bytes present (it decodes to 0, so it stopped).
    const size_t len = whole_form(s, n);
    return len ? len : n;
  }
  default:
    return n;
  }
}

bool never_decodes(int kind, const unsigned char *s, const unsigned char *e) {
  const size_t n = size_t(e - s);
  if (!n)
    return false;
  switch (fixed_order(kind)) {
  case UCS4_1234:
  case UCS4_4321:
  case UCS4_2143:
  case UCS4_3412:
    return n >= 4; // a whole unit stops only as 0
  case UTF16LE:
  case UTF16BE: {
    if (n < 2)
      return false;
    const unsigned c =
        fixed_order(kind) == UTF16BE ? utf16_unit<true>(s) : utf16_unit<false>(s);
    return !c || (c >= 0xDC00 && c <= 0xDFFF); // a pair cut off by e is not
  }
  case UTF8: {
    // A NUL, or a lead with all the continuation bytes of its two- to
    // five-byte form (which stops only as an over-long NUL); anything
    // shorter is a character cut off by e.
    return !s[0] || whole_form(s, n) != 0;
  }
  case BYTES:
    return false; // every byte is taken, a NUL too
  default:
    return true; // nothing is ever decoded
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

// ---------------------------------------------------------------------------
// GStringRep::Unicode: decoded text that carries the decoder's state.

namespace QUIB {

namespace ud = unicode_decode;

namespace {

typedef GStringRep::EncodingKind Kind;

// A leftover of at most this many bytes is joined with the start of the
// next chunk in a small block; a longer one is copied with the whole chunk.
const size_t small_leftover = 8;

// A new decoded text whose data block has room for cap bytes and a
// terminator; it holds no text yet.
GStringRep::Unicode *new_text(GP<GStringRep> &holder, size_t cap, Kind kind) {
  GStringRep::Unicode *u = new GStringRep::Unicode;
  holder = u; // frees the object if the block cannot be had
  u->data = static_cast<char *>(::operator new(cap + 1));
  u->data[0] = 0;
  u->encoding_kind = kind;
  return u;
}

// The empty decoded text: no bytes, no leftover, only the kind.
GP<GStringRep> empty_text(Kind kind) {
  GP<GStringRep> r;
  new_text(r, 0, kind)->size = 0;
  return r;
}

// The leftover becomes a copy of the n1 bytes at p1 followed by the n2 at p2.
void keep_leftover(GStringRep::Unicode *u, const unsigned char *p1, size_t n1,
                   const unsigned char *p2, size_t n2) {
  if (!n1 && !n2) {
    u->gleftover.resize(0);
    return;
  }
  unsigned char *block = static_cast<unsigned char *>(::operator new(n1 + n2));
  if (n1)
    std::memcpy(block, p1, n1);
  if (n2)
    std::memcpy(block + n1, p2, n2);
  u->gleftover.replace(block, n1 + n2);
}

// The bytes to keep from a stop at s, when avail bytes are at hand there and
// tail bytes follow the stop in all.
size_t kept(Kind kind, const unsigned char *s, size_t avail, size_t tail) {
  const size_t k = ud::kept_at_stop(kind, s, s + avail);
  return k < avail ? k : tail;
}

// Decodes the k bytes at head followed by the n bytes at body as one buffer
// of the kind, with no look for a mark.  The output block is sized from all
// the bytes, whatever stops the decoding.  consumed becomes the number of
// those bytes taken before the decoding stopped.
GP<GStringRep> decode_parts(const unsigned char *head, size_t k, const unsigned char *body,
                            size_t n, Kind kind, size_t &consumed) {
  consumed = 0;
  if (!head)
    k = 0;
  if (!body)
    n = 0;
  const size_t total = k + n;
  if (!total || kind == GStringRep::ENC_OTHER)
    return empty_text(kind);
  unsigned char first[4];
  const size_t nfirst = total < 4 ? total : 4;
  for (size_t i = 0; i < nfirst; ++i)
    first[i] = i < k ? head[i] : body[i - k];
  if (ud::starts_with_zero_unit(kind, first, nfirst))
    return empty_text(kind);

  const size_t bound = ud::output_bound(kind, total);
  GP<GStringRep> result;
  GStringRep::Unicode *u = new_text(result, bound, kind);
  unsigned char *const out = reinterpret_cast<unsigned char *>(u->data);
  unsigned char *end = out;

  if (k == 0) {
    const unsigned char *s = body;
    end = ud::decode(kind, s, body + n, out);
    consumed = size_t(s - body);
    const size_t tail = size_t(body + n - s);
    keep_leftover(u, s, kept(kind, s, tail, tail), nullptr, 0);
  } else if (k <= small_leftover) {
    // The character cut at the end of the last chunk is finished in a
    // small block; the rest of the chunk is decoded where it lies.
    unsigned char stage[2 * small_leftover];
    const size_t m = n < small_leftover ? n : small_leftover;
    std::memcpy(stage, head, k);
    if (m)
      std::memcpy(stage + k, body, m);
    const unsigned char *s = stage;
    end = ud::decode(kind, s, stage + k + m, out);
    const size_t at = size_t(s - stage);
    consumed = at;
    const bool nul_taken = kind == GStringRep::ENC_BYTES && at && !stage[at - 1];
    if (at < k || nul_taken || m == n) {
      // Stopped for good: what follows the stop is the leftover.
      const size_t tail = total - at;
      const size_t keep = kept(kind, s, k + m - at, tail);
      if (at < k)
        keep_leftover(u, stage + at, keep < k - at ? keep : k - at, body,
                      keep > k - at ? keep - (k - at) : 0);
      else
        keep_leftover(u, body + (at - k), keep, nullptr, 0);
    } else {
      const unsigned char *t = body + (at - k);
      end = ud::decode(kind, t, body + n, end);
      consumed = k + size_t(t - body);
      const size_t tail = size_t(body + n - t);
      keep_leftover(u, t, kept(kind, t, tail, tail), nullptr, 0);
    }
  } else {
    unsigned char *merged;
    GBuffer<unsigned char> gmerged(merged, total);
    std::memcpy(merged, head, k);
    std::memcpy(merged + k, body, n);
    const unsigned char *s = merged;
    end = ud::decode(kind, s, merged + total, out);
    consumed = size_t(s - merged);
    const size_t tail = size_t(merged + total - s);
    keep_leftover(u, s, kept(kind, s, tail, tail), nullptr, 0);
  }

  const size_t len = size_t(end - out);
  // A block much larger than its text (ASCII read from 16- or 32-bit units)
  // is given up for one of the right size; otherwise the text stays where
  // it was decoded.
  if (bound - len > len / 8 + 64) {
    char *fitted = static_cast<char *>(::operator new(len + 1));
    std::memcpy(fitted, u->data, len);
    ::operator delete(u->data);
    u->data = fitted;
  }
  u->size = int(len);
  u->data[len] = 0;
  return result;
}

// The kind an encoding name stands for; ENC_OTHER for none or an unknown one.
Kind kind_by_name(const GP<GStringRep> &name) {
  if (!name || name->size <= 0)
    return GStringRep::ENC_OTHER;
  const GP<GStringRep> upper = name->upcase();
  return Kind(ud::kind_from_name(upper ? upper->data : nullptr));
}

template <class Step>
unsigned long take(const unsigned char *&s, const unsigned char *e, Step step) {
  uint32_t w;
  const unsigned len = step(s, e, w);
  if (!len)
    return 0;
  s += len;
  return w;
}

} // namespace

namespace unicode_decode {

GP<GStringRep> decode_counted(const void *buf, size_t bufsize, GStringRep::EncodingKind kind,
                              size_t &consumed) {
  const unsigned char *const start = static_cast<const unsigned char *>(buf);
  size_t n = start ? bufsize : 0;
  int k = kind;
  const unsigned char *b = skip_mark(start, n, k);
  GP<GStringRep> text =
      decode_parts(nullptr, 0, b, n, GStringRep::EncodingKind(k), consumed);
  consumed += size_t(b - start); // the mark
  return text;
}

// Continuing never looks for a mark: where the chunks of a text happen to
// start must not change how it is read.
GP<GStringRep> decode_counted(const void *buf, size_t bufsize,
                              const GP<GStringRep::Unicode> &remainder, size_t &consumed) {
  if (!remainder)
    return decode_counted(buf, bufsize, GStringRep::ENC_UTF8, consumed);
  const GStringRep::Unicode &prev = *remainder;
  const GStringRep::EncodingKind kind =
      prev.encoding ? kind_by_name(prev.encoding) : prev.encoding_kind;
  const size_t k = prev.leftover ? size_t(prev.gleftover) : 0;
  const unsigned char *b = static_cast<const unsigned char *>(buf);
  if (b && bufsize)
    return decode_parts(prev.leftover, k, b, bufsize, kind, consumed);
  return decode_parts(nullptr, 0, prev.leftover, k, kind, consumed);
}

} // namespace unicode_decode

GStringRep::Unicode::Unicode()
    : encoding_kind(ENC_UTF8), leftover(nullptr), gleftover(leftover, 0) {}

GStringRep::Unicode::~Unicode() {}

GP<GStringRep> GStringRep::Unicode::create(unsigned int sz) {
  return GStringRep::create<Unicode>(sz);
}

GP<GStringRep> GStringRep::Unicode::create(const void *buf, unsigned int bufsize,
                                           EncodingKind kind) {
  size_t consumed;
  return ud::decode_counted(buf, bufsize, kind, consumed);
}

GP<GStringRep> GStringRep::Unicode::create(const void *buf, unsigned int bufsize,
                                           const GP<GStringRep> &encoding) {
  return create(buf, bufsize, kind_by_name(encoding));
}

GP<GStringRep> GStringRep::Unicode::create(const void *buf, unsigned int bufsize,
                                           EncodingKind kind,
                                           const GP<GStringRep> &encoding) {
  if (encoding && encoding->size > 0)
    return create(buf, bufsize, encoding);
  return create(buf, bufsize, kind);
}

GP<GStringRep> GStringRep::Unicode::create(const void *buf, unsigned int bufsize,
                                           const GP<Unicode> &remainder) {
  size_t consumed;
  return ud::decode_counted(buf, bufsize, remainder, consumed);
}

void GStringRep::Unicode::setLeftover(const void *buf, unsigned int bufsize,
                                      EncodingKind kind) {
  keep_leftover(this, static_cast<const unsigned char *>(buf), buf ? bufsize : 0, nullptr, 0);
  encoding_kind = kind;
  encoding = GP<GStringRep>();
}

void GStringRep::Unicode::setLeftover(const void *buf, unsigned int bufsize,
                                      const GP<GStringRep> &xencoding) {
  keep_leftover(this, static_cast<const unsigned char *>(buf), buf ? bufsize : 0, nullptr, 0);
  encoding = xencoding;
  encoding_kind = ENC_OTHER;
}

void GStringRep::Unicode::setLeftover(const GP<Unicode> &remainder) {
  if (!remainder) {
    gleftover.resize(0);
    encoding_kind = ENC_UTF8;
    return;
  }
  keep_leftover(this, remainder->leftover, remainder->leftover ? size_t(remainder->gleftover) : 0,
                nullptr, 0);
  encoding_kind = remainder->encoding_kind;
}

GP<GStringRep::Unicode> GStringRep::Unicode::getLeftover() const {
  return GP<Unicode>(const_cast<Unicode *>(this));
}

unsigned long GStringRep::Unicode::decodeUTF16(const unsigned char *&s, const unsigned char *eptr) {
  return take(s, eptr, ud::utf16_step<int(ud::NATIVE_UTF16) == int(ud::UTF16BE)>);
}

unsigned long GStringRep::Unicode::decodeUTF16BE(const unsigned char *&s,
                                                 const unsigned char *eptr) {
  return take(s, eptr, ud::utf16_step<true>);
}

unsigned long GStringRep::Unicode::decodeUTF16LE(const unsigned char *&s,
                                                 const unsigned char *eptr) {
  return take(s, eptr, ud::utf16_step<false>);
}

unsigned long GStringRep::Unicode::decodeUCS4_1234(const unsigned char *&s,
                                                   const unsigned char *eptr) {
  return take(s, eptr, ud::ucs4_step<ud::UCS4_1234>);
}

unsigned long GStringRep::Unicode::decodeUCS4_4321(const unsigned char *&s,
                                                   const unsigned char *eptr) {
  return take(s, eptr, ud::ucs4_step<ud::UCS4_4321>);
}

unsigned long GStringRep::Unicode::decodeUCS4_2143(const unsigned char *&s,
                                                   const unsigned char *eptr) {
  return take(s, eptr, ud::ucs4_step<ud::UCS4_2143>);
}

unsigned long GStringRep::Unicode::decodeUCS4_3412(const unsigned char *&s,
                                                   const unsigned char *eptr) {
  return take(s, eptr, ud::ucs4_step<ud::UCS4_3412>);
}

const unsigned char *GStringRep::Unicode::skipByteOrderMark(const unsigned char *buf,
                                                            unsigned int &bufsize,
                                                            EncodingKind &kind) {
  size_t n = buf ? bufsize : 0;
  int k = kind;
  const unsigned char *p = ud::skip_mark(buf, n, k);
  if (p != buf) {
    bufsize = (unsigned int)n;
    kind = EncodingKind(k);
  }
  return p;
}

// ---------------------------------------------------------------------------
// The handles' decoding creators.

GUTF8String GUTF8String::create(const void *buf, unsigned int bufsize,
                                GStringRep::EncodingKind kind) {
  return GUTF8String(GStringRep::Unicode::create(buf, bufsize, kind));
}

GUTF8String GUTF8String::create(const void *buf, unsigned int bufsize,
                                const GP<GStringRep::Unicode> &remainder) {
  return GUTF8String(GStringRep::Unicode::create(buf, bufsize, remainder));
}

GUTF8String GUTF8String::create(const void *buf, unsigned int bufsize,
                                const GUTF8String &encoding) {
  return GUTF8String(GStringRep::Unicode::create(buf, bufsize, encoding.rep));
}

GUTF8String GUTF8String::create(const void *buf, unsigned int bufsize,
                                GStringRep::EncodingKind kind, const GUTF8String &encoding) {
  return GUTF8String(GStringRep::Unicode::create(buf, bufsize, kind, encoding.rep));
}

} // namespace QUIB
