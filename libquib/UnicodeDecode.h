// The byte-buffer decoder behind GStringRep::Unicode: one pass per buffer,
// from one of the encoding kinds into UTF-8.  Private to the library.
#ifndef QUIB_UNICODEDECODE_H
#define QUIB_UNICODEDECODE_H

#include "GString.h"

#include <cstddef>
#include <cstdint>

namespace QUIB {
namespace unicode_decode {

// The same values as GStringRep::EncodingKind.
enum Kind {
  UCS4 = 0,
  UCS4_1234,
  UCS4_4321,
  UCS4_2143,
  UCS4_3412,
  UTF16,
  UTF16BE,
  UTF16LE,
  UTF8,
  BYTES,
  OTHER
};

// One 16-bit unit, high byte first or not.
template <bool BigEndian> inline unsigned utf16_unit(const unsigned char *s) {
  return BigEndian ? (unsigned(s[0]) << 8) | s[1] : (unsigned(s[1]) << 8) | s[0];
}

// One UTF-16 character at s: its byte count (2 or 4), 0 for none (fewer
// than 2 bytes, a zero unit, a low surrogate first, a high surrogate cut off
// by e).  The unit after a high surrogate is taken whatever it is.
template <bool BigEndian>
inline unsigned utf16_step(const unsigned char *s, const unsigned char *e,
                           uint32_t &w) {
  if (e - s < 2)
    return 0;
  const unsigned c = utf16_unit<BigEndian>(s);
  if (c < 0xD800 || c > 0xDFFF) {
    w = c;
    return c ? 2 : 0;
  }
  if (c >= 0xDC00 || e - s < 4)
    return 0;
  const unsigned u = utf16_unit<BigEndian>(s + 2);
  w = (((c & 0x3FF) << 10) | (u & 0x3FF)) + 0x10000;
  return 4;
}

// The byte orders of UCS-4, as the index in the four bytes of the most
// significant byte, then the next, and so on.
template <int Kind> struct ucs4_order;
template <> struct ucs4_order<UCS4_1234> { enum { b3 = 0, b2 = 1, b1 = 2, b0 = 3 }; };
template <> struct ucs4_order<UCS4_4321> { enum { b3 = 3, b2 = 2, b1 = 1, b0 = 0 }; };
template <> struct ucs4_order<UCS4_2143> { enum { b3 = 1, b2 = 0, b1 = 3, b0 = 2 }; };
template <> struct ucs4_order<UCS4_3412> { enum { b3 = 2, b2 = 3, b1 = 0, b0 = 1 }; };

template <int Kind> inline uint32_t ucs4_value(const unsigned char *s) {
  typedef ucs4_order<Kind> o;
  return (uint32_t(s[o::b3]) << 24) | (uint32_t(s[o::b2]) << 16) |
         (uint32_t(s[o::b1]) << 8) | uint32_t(s[o::b0]);
}

// One UCS-4 value at s: 4, or 0 for fewer than 4 bytes or the value 0.
template <int Kind>
inline unsigned ucs4_step(const unsigned char *s, const unsigned char *e,
                          uint32_t &w) {
  if (e - s < 4)
    return 0;
  w = ucs4_value<Kind>(s);
  return w ? 4 : 0;
}

// The kinds in the processor's byte order.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr Kind NATIVE_UTF16 = UTF16BE, NATIVE_UCS4 = UCS4_1234;
#else
constexpr Kind NATIVE_UTF16 = UTF16LE, NATIVE_UCS4 = UCS4_4321;
#endif

// The kind that the processor-order kinds read as; other kinds unchanged.
inline int fixed_order(int kind) {
  return kind == UTF16 ? int(NATIVE_UTF16) : kind == UCS4 ? int(NATIVE_UCS4) : kind;
}

// Bytes per unit: what a whole first unit takes.
inline size_t unit_size(int kind) {
  return kind <= UCS4_3412 ? 4 : kind <= UTF16LE ? 2 : 1;
}

// Whether the block paths for 256-bit vectors run: what the processor
// offers, found on first use (no static initialiser), unless forced.
bool use_avx2();
// -1 follows the processor; 0 or 1 forces the choice (tests try the plain
// paths with it).
extern int avx2_forced;

// Room that decoding n bytes of the kind may take, terminator not counted.
size_t output_bound(int kind, size_t n);

// Whether the buffer starts with a whole unit of value 0.
bool starts_with_zero_unit(int kind, const unsigned char *p, size_t n);

// Steps over a byte-order mark at p: returns the position after it, takes
// its length off n and sets kind.  Without a mark, nothing changes.
const unsigned char *skip_mark(const unsigned char *p, size_t &n, int &kind);

// Decodes from s towards e into out (room for output_bound of the bytes),
// until the kind's step takes no character.  Leaves s where the undecoded
// bytes begin and returns the end of the output.  OTHER decodes nothing.
unsigned char *decode(int kind, const unsigned char *&s, const unsigned char *e,
                      unsigned char *out);

// How many of the bytes from a stop at s to e to keep as the leftover.
// Normally all of them.  But a stop that no later bytes can undo (a low
// surrogate first, an over-long NUL) keeps just its unit: decoding stays
// stopped all the same, without the leftover growing by every later chunk
// (and each chunk copying all of it) to the end of the input.
size_t kept_at_stop(int kind, const unsigned char *s, const unsigned char *e);

// The kind for an encoding name already taken to upper case; OTHER for an
// empty or unknown name.
int kind_from_name(const char *upper);

// Whether decoding stopped at s for good: the bytes from s to e start no
// character whatever bytes follow them (a zero unit, a low surrogate first,
// a whole over-long NUL, any byte of a kind that decodes nothing), rather
// than a character that e cuts off.  False for no bytes.
bool never_decodes(int kind, const unsigned char *s, const unsigned char *e);

// GStringRep::Unicode::create by kind and from a remainder, also telling
// how many input bytes the decoder consumed before it stopped: a skipped
// mark, the bytes of the text and, in BYTES, the NUL that ends it.  From a
// remainder the input is its leftover followed by the new bytes.  A buffer
// dropped for a zero first unit, and any input of a kind that decodes
// nothing, consume none (a mark before them excepted).
GP<GStringRep> decode_counted(const void *buf, size_t bufsize, GStringRep::EncodingKind kind,
                              size_t &consumed);
GP<GStringRep> decode_counted(const void *buf, size_t bufsize,
                              const GP<GStringRep::Unicode> &remainder, size_t &consumed);

} // namespace unicode_decode
} // namespace QUIB

#endif
