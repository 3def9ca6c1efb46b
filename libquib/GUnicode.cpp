// Decoding of byte buffers into UTF-8 text.
#include "GString.h"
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
    if (n < 2)
      return n;
    const unsigned b0 = s[0];
    if (b0 < 0xC0 || b0 >= 0xFC)
      return n;
    const size_t len = b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : b0 < 0xF8 ? 4 : 5;
    if (n < len)
      return n;
    for (size_t i = 1; i < len; ++i)
      if ((s[i] & 0xC0) != 0x80)
        return n;
    return len;
  }
  default:
    return n;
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
// the bytes, whatever stops the decoding.
GP<GStringRep> decode_parts(const unsigned char *head, size_t k, const unsigned char *body,
                            size_t n, Kind kind) {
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

GStringRep::Unicode::Unicode()
    : encoding_kind(ENC_UTF8), leftover(nullptr), gleftover(leftover, 0) {}

GStringRep::Unicode::~Unicode() {}

GP<GStringRep> GStringRep::Unicode::create(unsigned int sz) {
  return GStringRep::create<Unicode>(sz);
}

GP<GStringRep> GStringRep::Unicode::create(const void *buf, unsigned int bufsize,
                                           EncodingKind kind) {
  const unsigned char *b = static_cast<const unsigned char *>(buf);
  size_t n = b ? bufsize : 0;
  int k = kind;
  b = ud::skip_mark(b, n, k);
  return decode_parts(nullptr, 0, b, n, EncodingKind(k));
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

// Continuing never looks for a mark: where the chunks of a text happen to
// start must not change how it is read.
GP<GStringRep> GStringRep::Unicode::create(const void *buf, unsigned int bufsize,
                                           const GP<Unicode> &remainder) {
  if (!remainder)
    return create(buf, bufsize, ENC_UTF8);
  const Unicode &prev = *remainder;
  const Kind kind = prev.encoding ? kind_by_name(prev.encoding) : prev.encoding_kind;
  const size_t k = prev.leftover ? size_t(prev.gleftover) : 0;
  const unsigned char *b = static_cast<const unsigned char *>(buf);
  if (b && bufsize)
    return decode_parts(prev.leftover, k, b, bufsize, kind);
  return decode_parts(nullptr, 0, prev.leftover, k, kind);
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
