/*
 * Checks the Unicode decoder at two levels, with inputs and expected results mostly spelled as hex
 * strings that hex() turns into bytes and show() turns back for comparison. The lower level calls
 * the unicode_decode engine through run_engine and compares its text and unread bytes with fixed
 * tables or with reference(), a loop over the one-character steps. The upper level goes through
 * the GUTF8String creators: decode_fresh starts a text, decode_next continues from the state the
 * previous handle carries, and inspect reads text, kind and leftover back out. Chunks must
 * therefore be fed in order, each from the handle the last one gave. The PathSetting tests switch
 * the shared ud::avx2_forced and put it back afterwards.
 */
#include "GString.h"
#include "UnicodeDecode.h"
#include "test_hex_util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ud = QUIB::unicode_decode;
using QUIB::GP;
using QUIB::GStringRep;
using QUIB::GUTF8String;
using hex_test::hex;
using hex_test::show;
// Table rows use this type where a creator is called, since the creators take the enumeration. The
// engine functions take a plain int, and the tests pass the same numeric values to both, casting
// with Kind(kind) where a loop runs over every_kind.
typedef GStringRep::EncodingKind Kind;

namespace {

// Indexes the table by the numeric value of the kind, so the names must stand in the order of the
// enumeration. The result goes into messages and printed parameters, so a misplaced name would
// mislabel a failure without changing whether a test passes.
const char *kind_name(int kind) {
  static const char *const names[] = {"UCS4",   "UCS4_1234", "UCS4_4321", "UCS4_2143",
                                      "UCS4_3412", "UTF16",  "UTF16BE",   "UTF16LE",
                                      "UTF8",   "BYTES",     "OTHER"};
  // The range test also covers the -1 that a Decoded holds when its handle carries no decoder
  // state; it prints as "?".
  return kind >= 0 && kind <= 10 ? names[kind] : "?";
}

// Both parts are byte strings with explicit lengths, so a zero byte that heads the rest, as in 00
// 63, is kept and compared like any other.
struct Engine {
  std::string text; // what was written
  std::string rest; // the bytes from where decoding stopped
};

// Input and output in blocks of exactly their size, so that the sanitizer
// sees any read past the input or write past the bound.
Engine run_engine(int kind, const std::string &in) {
  std::unique_ptr<unsigned char[]> src(new unsigned char[in.size() + 1]);
  std::memcpy(src.get(), in.data(), in.size());
  // The bound depends on the kind and the byte count alone, before any byte is looked at, so it
  // has to hold for the worst content of that length. The check after the call compares what was
  // really written with it.
  const size_t bound = ud::output_bound(kind, in.size());
  std::unique_ptr<unsigned char[]> dst(new unsigned char[bound + 1]);
  const unsigned char *s = src.get();
  const unsigned char *e = s + in.size();
  // decode moves s forward to the first byte it did not take and returns the end of what it wrote.
  // Text length and rest both come from these two pointers, which is why s is a separate variable
  // and src still marks the beginning.
  unsigned char *end = ud::decode(kind, s, e, dst.get());
  EXPECT_LE(size_t(end - dst.get()), bound) << kind_name(kind) << " " << show(in);
  // The stop position must lie within the input, ends included: s equal to src means nothing was
  // taken, s equal to e means all was. The length e - s used for the rest relies on this.
  EXPECT_GE(s, src.get());
  EXPECT_LE(s, e);
  return {std::string(reinterpret_cast<char *>(dst.get()), size_t(end - dst.get())),
          std::string(reinterpret_cast<const char *>(s), size_t(e - s))};
}

// One decode of one input: in is the raw input, text the expected UTF-8 output and rest the input
// bytes left unread, all in hex. An empty rest means that the input was taken to its end.
struct StepCase {
  int kind;
  const char *in;
  const char *text;
  const char *rest;
};

// googletest prints a parameter through this operator, so a failing row is named by its kind and
// input bytes instead of a dump of its pointers.
std::ostream &operator<<(std::ostream &os, const StepCase &c) {
  return os << kind_name(c.kind) << " [" << c.in << "]";
}

class DecodeKind : public ::testing::TestWithParam<StepCase> {};

// Both sides pass through show, so a mismatch prints as readable hex even when the bytes are no
// valid text. Expected strings go through hex first, which makes their spacing in the table
// irrelevant to the comparison.
TEST_P(DecodeKind, TextAndStop) {
  const StepCase &c = GetParam();
  const Engine got = run_engine(c.kind, hex(c.in));
  EXPECT_EQ(show(got.text), show(hex(c.text)));
  EXPECT_EQ(show(got.rest), show(hex(c.rest)));
}

// Lead bytes decide how many bytes a character needs: E2 82 is two of three, so it stays as the
// rest, while E2 82 41 can no longer become a character and its bytes pass one by one. A lone 80
// behaves likewise: it waits at the end of the input but passes when a byte follows. Over-long
// forms are decoded and written anew: C1 81 is (1 << 6) | 1 = 0x41, and E0 9F BF is 0x7FF, hence
// DF BF.
INSTANTIATE_TEST_SUITE_P(
    Utf8, DecodeKind,
    ::testing::Values(
        StepCase{ud::UTF8, "41 C3 A9 E2 82 AC F0 9F 98 80", "41 C3 A9 E2 82 AC F0 9F 98 80", ""},
        // a cut-off character waits for the next chunk
        StepCase{ud::UTF8, "61 E2 82", "61", "E2 82"}, StepCase{ud::UTF8, "61 F0 9F 98", "61", "F0 9F 98"},
        StepCase{ud::UTF8, "41 80", "41", "80"}, StepCase{ud::UTF8, "41 C3", "41", "C3"},
        // bytes that start nothing pass through unchanged
        StepCase{ud::UTF8, "61 FF 62", "61 FF 62", ""}, StepCase{ud::UTF8, "80 41", "80 41", ""},
        StepCase{ud::UTF8, "C3 41", "C3 41", ""}, StepCase{ud::UTF8, "E2 82 41", "E2 82 41", ""},
        StepCase{ud::UTF8, "ED A0 80 41", "ED A0 80 41", ""},
        // FE and FF never make a character, but wait for a sixth byte
        StepCase{ud::UTF8, "FE 80 80 80 80 41", "FE 80 80 80 80 41", ""},
        StepCase{ud::UTF8, "41 FE 80 80 80 80", "41", "FE 80 80 80 80"},
        // over-long forms come out in their shortest form
        StepCase{ud::UTF8, "C1 81 E0 81 81 F0 80 81 81", "41 41 41", ""},
        StepCase{ud::UTF8, "F8 80 80 80 81 FC 80 80 80 81 81", "01 41", ""},
        StepCase{ud::UTF8, "E0 9F BF", "DF BF", ""},
        // long forms of values that need them are kept
        StepCase{ud::UTF8, "F4 90 80 80 F8 88 80 80 80 FD BF BF BF BF BF",
                 "F4 90 80 80 F8 88 80 80 80 FD BF BF BF BF BF", ""},
        // a NUL and an over-long NUL stop, and head the rest
        StepCase{ud::UTF8, "61 62 00 63", "61 62", "00 63"},
        StepCase{ud::UTF8, "61 C0 80 62", "61", "C0 80 62"},
        StepCase{ud::UTF8, "61 F0 80 80 80", "61", "F0 80 80 80"},
        // a six-byte form of 0 is not a NUL: its lead passes as a byte
        StepCase{ud::UTF8, "FC 80 80 80 80 80 41", "FC 80 80 80 80 80 41", ""},
        StepCase{ud::UTF8, "FC 80 80 80 80 80", "FC 80 80 80 80", "80"}));

// A high surrogate gives the upper bits and the next unit its low ten bits: D83D gives 0x10000 +
// (0x3D << 10) = 0x1F400, and DE00 adds 0x200, so the result is U+1F600. With 0041 as second unit
// the same sum gives U+1F441, with 0000 it gives U+1F400. The UTF16 row spells its units low byte
// first, so it holds where NATIVE_UTF16 is UTF16LE.
INSTANTIATE_TEST_SUITE_P(
    Utf16, DecodeKind,
    ::testing::Values(
        StepCase{ud::UTF16LE, "41 00 42 00", "41 42", ""},
        StepCase{ud::UTF16BE, "00 41 00 42", "41 42", ""},
        StepCase{ud::UTF16LE, "E9 00 AC 20 FF FF", "C3 A9 E2 82 AC EF BF BF", ""},
        StepCase{ud::UTF16BE, "00 E9 20 AC FF FF", "C3 A9 E2 82 AC EF BF BF", ""},
        StepCase{ud::UTF16LE, "3D D8 00 DE", "F0 9F 98 80", ""},
        StepCase{ud::UTF16BE, "D8 3D DE 00", "F0 9F 98 80", ""},
        StepCase{ud::UTF16, "3D D8 00 DE", "F0 9F 98 80", ""},
        // a half unit, or half a pair, waits for the next chunk
        StepCase{ud::UTF16LE, "41 00 3D D8", "41", "3D D8"},
        StepCase{ud::UTF16LE, "41 00 3D D8 00", "41", "3D D8 00"},
        StepCase{ud::UTF16LE, "41 00 42", "41", "42"},
        // a low surrogate first stops without taking anything
        StepCase{ud::UTF16LE, "41 00 00 DC 42 00", "41", "00 DC 42 00"},
        StepCase{ud::UTF16BE, "DC 00 00 42", "", "DC 00 00 42"},
        // the unit after a high surrogate is taken whatever it is
        StepCase{ud::UTF16LE, "3D D8 41 00", "F0 9F 91 81", ""},
        StepCase{ud::UTF16LE, "3D D8 00 00 42 00", "F0 9F 90 80 42", ""},
        // a zero unit stops and heads the rest
        StepCase{ud::UTF16LE, "41 00 00 00 42 00", "41", "00 00 42 00"}));

// The digits in a kind's name tell which byte of the big-endian value stands at each place. For
// 0x0001F600 the big-endian bytes are 00 01 F6 00; order 2143 stores the second, first, fourth and
// third, giving 01 00 00 F6. The plain UCS4 row is spelled low byte first, as on a little-endian
// host. A unit with fewer than four bytes stays in the rest, and so does a whole zero unit with
// all that follows it.
INSTANTIATE_TEST_SUITE_P(
    Ucs4, DecodeKind,
    ::testing::Values(
        StepCase{ud::UCS4_1234, "00 00 00 41 00 01 F6 00", "41 F0 9F 98 80", ""},
        StepCase{ud::UCS4_4321, "41 00 00 00 00 F6 01 00", "41 F0 9F 98 80", ""},
        StepCase{ud::UCS4_2143, "00 00 41 00 01 00 00 F6", "41 F0 9F 98 80", ""},
        StepCase{ud::UCS4_3412, "00 41 00 00 F6 00 00 01", "41 F0 9F 98 80", ""},
        StepCase{ud::UCS4, "41 00 00 00 00 F6 01 00", "41 F0 9F 98 80", ""},
        // no range check: large values as the encoder writes them
        StepCase{ud::UCS4_1234, "7F FF FF FF 00 11 00 00", "FD BF BF BF BF BF F4 90 80 80", ""},
        StepCase{ud::UCS4_1234, "80 00 00 00 FF FF FF 3C", "FF C3", ""},
        StepCase{ud::UCS4_1234, "00 00 00 41 00 00 00", "41", "00 00 00"},
        StepCase{ud::UCS4_4321, "41 00 00 00 00 00 00 00 42 00 00 00", "41",
                 "00 00 00 00 42 00 00 00"}));

// A byte of BYTES is the code point of the same value, so E9 becomes U+00E9 and takes two bytes of
// output, C3 A9. OTHER has no decoding at all: it takes nothing and leaves the whole input as the
// rest.
INSTANTIATE_TEST_SUITE_P(
    BytesAndOther, DecodeKind,
    ::testing::Values(
        StepCase{ud::BYTES, "E9 41 80 FF", "C3 A9 41 C2 80 C3 BF", ""},
        // the NUL is taken and dropped; what follows is the rest
        StepCase{ud::BYTES, "61 00 62", "61", "62"}, StepCase{ud::BYTES, "00 62", "", "62"},
        StepCase{ud::OTHER, "41 42 43", "", "41 42 43"}));

// The per-character steps, one at a time: what the block paths must agree
// with, wherever a run of ASCII starts or ends.
std::string reference(int kind, const std::string &in, std::string &rest) {
  // s is the first byte not yet taken; it moves on by whole steps, so at the end it marks the same
  // stop position that decode reports through its own pointer.
  const unsigned char *s = reinterpret_cast<const unsigned char *>(in.data());
  const unsigned char *e = s + in.size();
  // Room for one encoded character; the longest form seen in these tables is the six bytes of
  // 0x7FFFFFFF.
  unsigned char buf[8];
  std::string out;
  for (;;) {
    uint32_t w = 0;
    unsigned len = 0;
    // fixed_order turns the host-order kinds UTF16 and UCS4 into the concrete order they stand
    // for, so they need no case of their own. A kind without a case leaves len at 0 and ends the
    // loop at once.
    switch (ud::fixed_order(kind)) {
    case ud::UTF8:
    {
      // UTF8toUCS4 moves the pointer it is given, so it works on a copy and the distance moved is
      // the length. A distance of 0 means that it could not take a character: the input is used
      // up, cut off, or at a NUL in short or over-long form.
      const unsigned char *t = s;
      w = uint32_t(GStringRep::UTF8toUCS4(t, e));
      len = unsigned(t - s);
      break;
    }
    case ud::UTF16LE:
      len = ud::utf16_step<false>(s, e, w);
      break;
    case ud::UTF16BE:
      len = ud::utf16_step<true>(s, e, w);
      break;
    case ud::UCS4_1234:
      len = ud::ucs4_step<ud::UCS4_1234>(s, e, w);
      break;
    case ud::UCS4_4321:
      len = ud::ucs4_step<ud::UCS4_4321>(s, e, w);
      break;
    case ud::UCS4_2143:
      len = ud::ucs4_step<ud::UCS4_2143>(s, e, w);
      break;
    case ud::UCS4_3412:
      len = ud::ucs4_step<ud::UCS4_3412>(s, e, w);
      break;
    case ud::BYTES:
      // At the end of the input len stays 0, which ends the loop just as the other steps do.
      if (s < e) {
        w = *s;
        len = 1;
      }
      break;
    }
    // Length 0 is the common stop signal. It is tested before w is used, since w then holds no
    // character.
    if (!len)
      break;
    // The step is counted before the NUL test below, so for BYTES the NUL is taken but not
    // written: 61 00 62 gives the text 61 and the rest 62. With the two swapped the NUL would head
    // the rest, as it does for the other kinds.
    s += len;
    if (kind == ud::BYTES && !w)
      break;
    // UCS4toUTF8 returns the end of what it wrote, so the difference from buf is the length to
    // append.
    out.append(reinterpret_cast<char *>(buf), size_t(GStringRep::UCS4toUTF8(w, buf) - buf));
  }
  rest.assign(reinterpret_cast<const char *>(s), size_t(e - s));
  return out;
}

// Encodes code points in a kind, one unit per value (no mark).
std::string encode(int kind, const std::vector<uint32_t> &cps) {
  // Builds inputs for the tests, so its arithmetic is written out here for the UTF-16 and UCS-4
  // orders; a mistake shared with the decoder would otherwise cancel out. A code point of 0 yields
  // a zero unit, which is how the tests place a stop.
  std::string out;
  unsigned char buf[8];
  for (uint32_t c : cps) {
    switch (ud::fixed_order(kind)) {
    case ud::UTF8:
    case ud::BYTES:
      // For BYTES the cast keeps the low eight bits, so callers must not pass a value above 0xFF
      // if they want it back unchanged.
      if (kind == ud::BYTES)
        out += char(c);
      else
        out.append(reinterpret_cast<char *>(buf), size_t(GStringRep::UCS4toUTF8(c, buf) - buf));
      break;
    case ud::UTF16LE:
    case ud::UTF16BE: {
      std::vector<unsigned> units;
      // Values from 0x10000 up need a pair. For 0x1F600, (0x1F600 - 0x10000) >> 10 is 0x3D, giving
      // D83D, and 0x1F600 & 0x3FF is 0x200, giving DE00. The low half can use c directly because
      // 0x10000 has no bits among the low ten. The value must not exceed 0x10FFFF, or the first
      // unit leaves the range of high surrogates.
      if (c >= 0x10000) {
        units.push_back(0xD800 | ((c - 0x10000) >> 10));
        units.push_back(0xDC00 | (c & 0x3FF));
      } else {
        units.push_back(c);
      }
      for (unsigned u : units) {
        // The unit order is taken from fixed_order again, so a kind of UTF16 is written in the
        // same host order in which it will be decoded.
        if (ud::fixed_order(kind) == ud::UTF16BE) {
          out += char(u >> 8);
          out += char(u & 0xFF);
        } else {
          out += char(u & 0xFF);
          out += char(u >> 8);
        }
      }
      break;
    }
    default: {
      // The cast to unsigned char drops the higher bits, so each entry holds one byte of c, the
      // highest first.
      unsigned char be[4] = {(unsigned char)(c >> 24), (unsigned char)(c >> 16),
                             (unsigned char)(c >> 8), (unsigned char)c};
      // positions of the big-endian bytes in each order
      static const int order[5][4] = {
          {0, 1, 2, 3}, {0, 1, 2, 3}, {3, 2, 1, 0}, {1, 0, 3, 2}, {2, 3, 0, 1}};
      // The row is chosen by the kind's numeric value, so the rows must follow the enumeration:
      // row 3, for UCS4_2143, takes bytes 1, 0, 3, 2 and turns 00 01 F6 00 into 01 00 00 F6. Only
      // the UCS4 kinds may reach this branch, as the table has no row for others.
      const int *o = order[ud::fixed_order(kind)];
      for (int i = 0; i < 4; ++i)
        out += char(be[o[i]]);
      break;
    }
    }
  }
  return out;
}

// The kinds that decode something; OTHER is left out because it takes no bytes and encode has no
// form for it. Loops over this list skip BYTES where their texts hold values that do not fit in
// one byte.
const int every_kind[] = {ud::UCS4,    ud::UCS4_1234, ud::UCS4_4321, ud::UCS4_2143,
                          ud::UCS4_3412, ud::UTF16,   ud::UTF16BE,   ud::UTF16LE,
                          ud::UTF8,    ud::BYTES};

// A long ASCII text with one other character (or a stop) put at every
// position: the block paths must give what the single steps give.
TEST(DecodeEngine, BlockPathsAgreeWithSteps) {
  // The values cover UTF-8 lengths of two, three and four bytes, the stop at 0, and both sides of
  // the ASCII limit: 0x7F must still count as ASCII and 0x80 must not.
  const uint32_t specials[] = {0xE9, 0x3B1, 0x4E2D, 0x1F600, 0, 0x7F, 0x80};
  for (int kind : every_kind) {
    for (uint32_t special : specials) {
      // encode would cut such a value to its low byte, so 0x4E2D would silently become 0x2D and
      // test something else.
      if (kind == ud::BYTES && special > 0xFF)
        continue;
      // Moving the special character through all 70 places puts it at the start, the middle and
      // the end of a block, and in the tail after the last full block, without the test having to
      // know the block size.
      for (size_t at = 0; at < 70; ++at) {
        std::vector<uint32_t> cps;
        for (size_t i = 0; i < 70; ++i)
          cps.push_back(i == at ? special : uint32_t('a' + i % 26));
        const std::string in = encode(kind, cps);
        std::string want_rest;
        const std::string want = reference(kind, in, want_rest);
        const Engine got = run_engine(kind, in);
        // ASSERT leaves the test at the first mismatch; with this many combinations, one broken
        // block path would otherwise repeat the same failure over and over.
        ASSERT_EQ(show(got.text), show(want)) << kind_name(kind) << " special " << special
                                              << " at " << at;
        ASSERT_EQ(show(got.rest), show(want_rest)) << kind_name(kind) << " at " << at;
      }
    }
  }
}

// Whatever the bytes, the output stays inside the bound and matches the
// steps; the worst cases for the bound are high surrogates followed by
// zero units, two-byte output per byte, and six-byte values.
TEST(DecodeEngine, OutputStaysInBound) {
  // Each input stresses another ratio of output to input. In BYTES the 100 high bytes become 200;
  // in UCS4_1234 the 400 bytes of big values become 600, since each 7F FF FF FF needs six bytes;
  // in UTF16LE a pair with a zero second unit gives four bytes for four. Every input is run in
  // every kind of the list, whatever it was built for.
  std::vector<std::string> inputs;
  std::string pairs_then_zero, high_bytes, big_values, noise;
  for (int i = 0; i < 100; ++i)
    pairs_then_zero += hex("3D D8 00 00");
  for (int i = 0; i < 100; ++i)
    high_bytes += char(0x80 + i);
  for (int i = 0; i < 100; ++i)
    big_values += hex("7F FF FF FF");
  // The start value is fixed, so the noise is the same on each run and a failure can be repeated.
  uint32_t x = 12345;
  for (int i = 0; i < 4000; ++i) {
    // Unsigned arithmetic wraps modulo 2^32 by definition, which this generator relies on. The
    // byte is taken from bit 16 upwards because the low bits of such a generator repeat after
    // short periods.
    x = x * 1103515245 + 12345;
    noise += char((x >> 16) | 1); // no NUL, so decoding goes far
  }
  inputs = {pairs_then_zero, high_bytes, big_values, noise};
  for (int kind : every_kind)
    for (const std::string &in : inputs) {
      std::string want_rest;
      const std::string want = reference(kind, in, want_rest);
      const Engine got = run_engine(kind, in);
      ASSERT_EQ(show(got.text), show(want)) << kind_name(kind);
      // Comparing sizes is enough here: both rests run to the end of the same input, so equal
      // lengths mean equal bytes.
      ASSERT_EQ(got.rest.size(), want_rest.size()) << kind_name(kind);
    }
}

// Random runs of every sort of unit, through the vector paths and the
// plain ones: both must give what the single steps give.
struct Lcg {
  // The whole state of the generator. Functions that draw numbers take the Lcg by reference, so
  // each call goes on where the last one ended and the sequence depends on the seed alone.
  uint32_t x;
  // Drops the eight low bits, the least random ones, so a result has 24 bits and stays below
  // 0x1000000.
  uint32_t next() {
    x = x * 1103515245u + 12345u;
    return x >> 8;
  }
  // Gives 0 to n - 1, so n must not be 0. As next() yields 24 bits, a larger n would leave the
  // upper part of the range unreached; the largest used here is 0x1F0000.
  uint32_t below(uint32_t n) { return next() % n; }
};

// Writes one unit as it is, without checking for surrogates, so that random_input can place a lone
// half or a zero unit, which encode would not do on purpose. For 0xD83D, big gives D8 3D and
// otherwise 3D D8.
void put_unit16(std::string &out, unsigned u, bool big) {
  out += char(big ? u >> 8 : u & 0xFF);
  out += char(big ? u & 0xFF : u >> 8);
}

// With stops false, nothing in the text ends the decoding before its last
// bytes (no zero unit, lone low surrogate or over-long NUL), so long runs
// cross many blocks of the vector paths.
std::string random_input(int kind, Lcg &rng, size_t count, bool stops = true) {
  std::string out;
  const int order = ud::fixed_order(kind);
  for (size_t i = 0; i < count; ++i) {
    // A number from 0 to 99, used as a percentage: the thresholds in each branch below add up, so
    // "pick < 50" after "pick < 30" stands for 20 in a hundred.
    const uint32_t pick = rng.below(100);
    if (order == ud::UTF16LE || order == ud::UTF16BE) {
      const bool big = order == ud::UTF16BE;
      // The ranges follow the UTF-8 lengths: 0x20 to 0x7E for one byte, 0x80 to 0x7FF for two,
      // then three bytes in two parts, 0x800 to 0xD7FF and 0xE000 to 0xFFFF, so that no surrogate
      // comes out of these branches by chance.
      if (pick < 30)
        put_unit16(out, 0x20 + rng.below(0x5F), big);
      else if (pick < 50)
        put_unit16(out, 0x80 + rng.below(0x780), big);
      else if (pick < 70)
        put_unit16(out, 0x800 + rng.below(0xD000), big);
      else if (pick < 72)
        put_unit16(out, 0xE000 + rng.below(0x2000), big);
      else if (pick < 92) {
        // A proper pair: a high surrogate from D800 to DBFF, then a low one from DC00 to DFFF.
        put_unit16(out, 0xD800 + rng.below(0x400), big);
        put_unit16(out, 0xDC00 + rng.below(0x400), big);
      } else if (!stops) {
        // Without stops, a further pair takes the place of the lone halves. Even a lone high
        // surrogate must be kept out: it swallows the unit after it, so in D83D D83D DE00 the
        // first takes the second, and DE00 is left as a lone low surrogate, which stops the
        // decoding.
        put_unit16(out, 0xD800 + rng.below(0x400), big);
        put_unit16(out, 0xDC00 + rng.below(0x400), big);
      } else if (pick < 95)
        put_unit16(out, 0xD800 + rng.below(0x400), big); // alone, or before anything
      else if (pick < 98)
        put_unit16(out, 0xDC00 + rng.below(0x400), big); // alone
      else if (pick < 99)
        put_unit16(out, 0xFFFF, big);
      else
        put_unit16(out, 0, big);
    } else if (order == ud::UTF8) {
      // Pieces that are not plain characters: over-long forms, leads and trailing bytes on their
      // own, an encoded surrogate, values past 0x10FFFF and a NUL. What follows a cut-off lead in
      // the text is random, so it may or may not complete a character.
      static const char *const odd[] = {"C0 80", "C1 81", "E0 81 81", "E0 9F BF", "F0 80 80 80",
                                        "F0 8F BF BF", "F8 88 80 80 80", "FC 84 80 80 80 80",
                                        "FE", "FF", "80", "BF", "C3", "E2 82", "ED A0 80",
                                        "F4 90 80 80", "00"};
      // The same list without the three entries that decode to 0: C0 80, F0 80 80 80 and 00. Any
      // piece added here must not be a form of 0, or the long runs would end early.
      static const char *const odd_no_stop[] = {"C1 81", "E0 81 81", "E0 9F BF", "F0 8F BF BF",
                                                "F8 88 80 80 80", "FC 84 80 80 80 80", "FE",
                                                "FF", "80", "BF", "C3", "E2 82", "ED A0 80",
                                                "F4 90 80 80"};
      if (!stops && pick >= 90) {
        out += hex(odd_no_stop[rng.below(sizeof odd_no_stop / sizeof *odd_no_stop)]);
      } else if (pick < 90) {
        std::vector<uint32_t> cp(1);
        // Picks one of four UTF-8 lengths with about equal chance. The three-byte range runs from
        // 0x800 to 0xFFFF and so includes the surrogates, which come out as sequences like ED A0
        // 80 that the decoder passes on byte by byte.
        const uint32_t r = rng.below(4);
        cp[0] = r == 0 ? 0x20 + rng.below(0x5F)
                : r == 1 ? 0x80 + rng.below(0x780)
                : r == 2 ? 0x800 + rng.below(0xF800)
                         : 0x10000 + rng.below(0x100000);
        out += encode(ud::UTF8, cp);
      } else {
        out += hex(odd[rng.below(sizeof odd / sizeof *odd)]);
      }
    } else {
      uint32_t w;
      // These values go beyond Unicode on purpose, as the UCS-4 steps make no range check. The
      // fourth range ends at 0x1FFFFF, the last value with a four-byte form; the next one sets the
      // lowest bit so that it is never 0; the one after sets the top bit, above what the six-byte
      // form can hold. The last branch alone can give a zero unit, and only if stops is true.
      if (pick < 30)
        w = 0x20 + rng.below(0x5F);
      else if (pick < 50)
        w = 0x80 + rng.below(0x780);
      else if (pick < 70)
        w = 0x800 + rng.below(0xF800);
      else if (pick < 90)
        w = 0x10000 + rng.below(0x1F0000);
      else if (pick < 96)
        w = rng.next() * 977u | 1u;
      else if (pick < 99)
        w = 0x80000000u | rng.next();
      else
        w = stops ? 0 : 0x4E2D;
      out += encode(kind, std::vector<uint32_t>(1, w));
    }
  }
  return out;
}

// Text in runs of one UTF-8 length each (1 to 4 bytes), of 1 to 40
// characters: whole blocks of one length, and blocks where the length
// changes anywhere.
std::string run_input(int kind, Lcg &rng, size_t count) {
  // first and span belong together by index: class i covers first[i] up to first[i] + span[i] - 1
  // and takes i + 1 bytes in UTF-8. The third class ends at 0xD7FF, below the surrogates, and the
  // fourth at 0x10FFFF, so each value has a proper UTF-16 form.
  static const uint32_t first[] = {0x20, 0x80, 0x800, 0x10000};
  static const uint32_t span[] = {0x5F, 0x780, 0xD000, 0x100000};
  std::vector<uint32_t> cps;
  // The length is tested between runs, not inside them, so the result can have up to 39 characters
  // more than count.
  while (cps.size() < count) {
    const uint32_t cls = rng.below(4), n = 1 + rng.below(40);
    for (uint32_t i = 0; i < n; ++i)
      cps.push_back(first[cls] + rng.below(span[cls]));
  }
  return encode(kind, cps);
}

// Runs a test once with the parameter true and once with false, to cover both the vector and the
// plain code. The setting is global to the program, so the fixture has to undo it for the tests
// that run afterwards.
class PathSetting : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    // The old value must be read before the next line overwrites it. use_avx2() is also asked
    // before the assignment, so its answer does not depend on the value written here.
    saved = ud::avx2_forced;
    // The condition groups as (use_avx2() && GetParam()) ? 1 : 0. Where use_avx2() says no, both
    // instances set 0 and take the plain path, so the one named Vector still passes without
    // testing vector code.
    ud::avx2_forced = ud::use_avx2() && GetParam() ? 1 : 0;
  }
  // Restoring here rather than at the end of the test body matters because a failed ASSERT returns
  // from the body early, while googletest still calls TearDown.
  void TearDown() override { ud::avx2_forced = saved; }
  int saved = -1;
};

TEST_P(PathSetting, RandomRunsAgreeWithSteps) {
  for (int kind : every_kind) {
    // In random_input the BYTES kind would fall into the UCS-4 branch, where encode keeps a single
    // low byte of each value.
    if (kind == ud::BYTES)
      continue;
    // The seed depends on the kind but not on the parameter, so Vector and Plain decode exactly
    // the same inputs, and a failing round can be repeated from its number.
    Lcg rng{uint32_t(kind) * 7919u + 1u};
    for (int round = 0; round < 300; ++round) {
      // Between 1 and 120 pieces: short inputs may never fill a block, longer ones cross several
      // or end in the middle of one.
      const std::string in = random_input(kind, rng, 1 + rng.below(120));
      std::string want_rest;
      const std::string want = reference(kind, in, want_rest);
      const Engine got = run_engine(kind, in);
      ASSERT_EQ(show(got.text), show(want)) << kind_name(kind) << " round " << round << " in "
                                            << show(in);
      ASSERT_EQ(show(got.rest), show(want_rest)) << kind_name(kind) << " round " << round;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, PathSetting, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return std::string(info.param ? "Vector" : "Plain");
                         });

// kind_before is what the caller asked for and kind_after what the mark turned it into; skipped is
// the length of the mark in bytes, with 0 meaning that no mark was found and the kind must stay as
// it was.
struct MarkCase {
  const char *in;
  int kind_before;
  int kind_after;
  size_t skipped;
};

std::ostream &operator<<(std::ostream &os, const MarkCase &c) {
  return os << "[" << c.in << "] " << kind_name(c.kind_before);
}

class ByteOrderMark : public ::testing::TestWithParam<MarkCase> {};

TEST_P(ByteOrderMark, SkipsAndSetsKind) {
  const MarkCase &c = GetParam();
  const std::string in = hex(c.in);
  const unsigned char *p = reinterpret_cast<const unsigned char *>(in.data());
  size_t n = in.size();
  int kind = c.kind_before;
  // skip_mark reports in three ways that must agree: it returns the position after the mark,
  // lowers n by the same number of bytes and replaces kind. The checks below compare each with the
  // one expected length and kind.
  const unsigned char *after = ud::skip_mark(p, n, kind);
  EXPECT_EQ(size_t(after - p), c.skipped) << c.in;
  EXPECT_EQ(n, in.size() - c.skipped) << c.in;
  EXPECT_EQ(kind, c.kind_after) << c.in;
}

// Longer marks win over shorter ones: FF FE 00 00 is the four-byte mark of UCS4_4321, not the
// UTF16LE mark before a zero unit, and FE FF 00 00 is UCS4_3412. With one byte less, FE FF 00 can
// only be the UTF16BE mark. A cut-off mark such as EF BB, or one that is not at the very start,
// changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, ByteOrderMark,
    ::testing::Values(MarkCase{"EF BB BF 41", ud::BYTES, ud::UTF8, 3},
                      MarkCase{"EF BB BF", ud::OTHER, ud::UTF8, 3},
                      MarkCase{"EF BB", ud::UTF16, ud::UTF16, 0},
                      MarkCase{"00 00 FE FF", ud::UTF8, ud::UCS4_1234, 4},
                      MarkCase{"00 00 FF FE 41", ud::UTF8, ud::UCS4_2143, 4},
                      MarkCase{"FE FF 00 00", ud::UTF8, ud::UCS4_3412, 4},
                      MarkCase{"FE FF 00 41", ud::UCS4, ud::UTF16BE, 2},
                      MarkCase{"FE FF 00", ud::UTF8, ud::UTF16BE, 2},
                      MarkCase{"FE FF", ud::OTHER, ud::UTF16BE, 2},
                      MarkCase{"FF FE 00 00 41", ud::UTF8, ud::UCS4_4321, 4},
                      MarkCase{"FF FE 41 00", ud::BYTES, ud::UTF16LE, 2},
                      MarkCase{"FF FE", ud::UTF8, ud::UTF16LE, 2},
                      MarkCase{"FF", ud::UTF8, ud::UTF8, 0},
                      MarkCase{"00 00 FE", ud::UTF8, ud::UTF8, 0},
                      MarkCase{"41 FE FF", ud::UTF8, ud::UTF8, 0}));

// A first unit counts as zero only when all its bytes are there: 00 alone is half a UTF-16 unit
// and could still become 00 41. In UTF16LE the bytes 00 41 are the unit 0x4100, so a leading zero
// byte is not enough either.
TEST(DecodeEngine, ZeroFirstUnitIsWholeUnitOnly) {
  const struct {
    int kind;
    const char *in;
    bool zero;
  } cases[] = {
      {ud::UTF8, "00 41", true},         {ud::BYTES, "00", true},
      {ud::UTF8, "41 00", false},        {ud::UTF16LE, "00 00", true},
      {ud::UTF16BE, "00", false},        {ud::UTF16LE, "00 41", false},
      {ud::UCS4_1234, "00 00 00 00", true}, {ud::UCS4_3412, "00 00 00", false},
      {ud::UCS4_4321, "00 00 00 41", false},
  };
  for (const auto &c : cases) {
    const std::string in = hex(c.in);
    EXPECT_EQ(ud::starts_with_zero_unit(c.kind, reinterpret_cast<const unsigned char *>(in.data()),
                                        in.size()),
              c.zero)
        << kind_name(c.kind) << " " << c.in;
  }
}

// The match is on the whole name, so a trailing blank gives OTHER, and "UCS2" is known while
// "UCS-2" is not. A null or empty name also gives OTHER. Names reach this function in upper case;
// the creators accept other spellings, as NamesMapToKinds checks.
TEST(DecodeEngine, KindFromUpperCaseName) {
  const struct {
    const char *name;
    int kind;
  } cases[] = {{"UTF8", ud::UTF8},   {"UTF-8", ud::UTF8},   {"UTF16", ud::UTF16},
               {"UTF-16", ud::UTF16}, {"UCS2", ud::UTF16},  {"UCS4", ud::UCS4},
               {"UCS-4", ud::UCS4},   {"UCS-2", ud::OTHER}, {"ISO-8859-1", ud::OTHER},
               {"UTF-8 ", ud::OTHER}, {"", ud::OTHER},      {nullptr, ud::OTHER}};
  for (const auto &c : cases)
    EXPECT_EQ(ud::kind_from_name(c.name), c.kind) << (c.name ? c.name : "(null)");
}

// ---------------------------------------------------------------------------
// Decoded texts through the creators and the handles.

// What a handle holds: its bytes, and the decoder state it carries.
struct Decoded {
  // The defaults describe a plain text: without a carrier the kind stays -1, which no real kind
  // uses, and the leftover stays empty.
  std::string text;
  bool carrier = false; // its representation is a decoded text
  int kind = -1;
  std::string leftover;
};

Decoded inspect(const GUTF8String &s) {
  Decoded d;
  // The length is passed explicitly, so the copy does not depend on a terminating zero.
  d.text.assign(static_cast<const char *>(s), size_t(s.length()));
  // A text made by a decoder gives its state here, and a plain text gives null. That difference is
  // what carrier records, even when the decoded text is empty.
  const GP<GStringRep::Unicode> u = s.getLeftover();
  d.carrier = !!u;
  if (u) {
    d.kind = u->encoding_kind;
    // The pointer may be null when no bytes are kept, and a std::string must not be assigned from
    // a null pointer, so the bytes are copied only when there are some.
    if (u->leftover)
      d.leftover.assign(reinterpret_cast<const char *>(u->leftover), size_t(u->gleftover));
  }
  return d;
}

// Starts a new text: the creator looks for a byte order mark first, and the mark overrides the
// kind given here.
GUTF8String decode_fresh(const std::string &bytes, Kind kind) {
  return GUTF8String::create(bytes.data(), (unsigned)bytes.size(), kind);
}

// Continues from the state of prev: its leftover bytes come before the new ones and its kind
// applies, with no search for a mark. prev keeps its own state, so a test may continue several
// times from the same handle. The result holds the new characters alone, which is why callers add
// up the texts themselves.
GUTF8String decode_next(const GUTF8String &prev, const std::string &bytes) {
  return GUTF8String::create(bytes.data(), (unsigned)bytes.size(), prev.getLeftover());
}

// Long texts without a stop, of mixed units or in runs of one length, whole
// and fed in chunks of random sizes (so that chunks end inside characters
// and pairs anywhere in a block): the same text and the same bytes kept as
// the single steps give.
TEST_P(PathSetting, LongRunsWholeAndInChunks) {
  for (int kind : every_kind) {
    if (kind == ud::BYTES)
      continue;
    Lcg rng{uint32_t(kind) * 104729u + 7u};
    for (int round = 0; round < 80; ++round) {
      // From 200 to 1499 pieces. As each gives at least one byte, the input is longer than the
      // first chunk below, which is at most 79 bytes.
      const size_t count = 200 + rng.below(1300);
      const std::string in =
          round % 2 ? run_input(kind, rng, count) : random_input(kind, rng, count, false);
      std::string want_rest;
      const std::string want = reference(kind, in, want_rest);
      // Guards the test itself: the rest may be no more than an unfinished last character. A
      // larger rest would mean that the input stopped early, and most of the text would go
      // untested; the chunks could not match either, since a stuck decoder does not keep all the
      // bytes.
      ASSERT_LE(want_rest.size(), 6u) << kind_name(kind) << " round " << round;
      const Engine got = run_engine(kind, in);
      ASSERT_EQ(show(got.text), show(want)) << kind_name(kind) << " round " << round << " in "
                                            << show(in);
      ASSERT_EQ(show(got.rest), show(want_rest)) << kind_name(kind) << " round " << round;

      // From 0 to 79, so the first chunk may be empty. The continuation then starts from a handle
      // that has a kind but no text and no leftover.
      size_t at = rng.below(80);
      GUTF8String cur = decode_fresh(in.substr(0, at), Kind(kind));
      std::string all = inspect(cur).text;
      while (at < in.size()) {
        // Draws the limit first, 9 or 300 with about equal chance, and then the size from 1 up to
        // that limit. Small chunks cut inside characters often, large ones reach the block paths
        // with a leftover in front. The size is never 0, so the loop comes to its end.
        const size_t size = 1 + rng.below(rng.below(2) ? 9 : 300);
        cur = decode_next(cur, in.substr(at, size));
        all += inspect(cur).text;
        // at may pass the end of the input with the last chunk; substr has shortened that chunk,
        // and the loop condition stops there.
        at += size;
      }
      ASSERT_EQ(show(all), show(want)) << kind_name(kind) << " round " << round;
      ASSERT_EQ(show(inspect(cur).leftover), show(want_rest)) << kind_name(kind) << " round "
                                                               << round;
    }
  }
}

// Like StepCase, but for a text built by the creator: kind_after can differ from kind because of a
// mark, and leftover is what the handle keeps, which is not in each case all that the engine left
// unread.
struct FreshCase {
  Kind kind;
  const char *in;
  const char *text;
  Kind kind_after;
  const char *leftover;
};

std::ostream &operator<<(std::ostream &os, const FreshCase &c) {
  return os << kind_name(c.kind) << " [" << c.in << "]";
}

class DecodeFresh : public ::testing::TestWithParam<FreshCase> {};

// The result must carry decoder state even if its text is empty, or a following chunk would have
// neither kind nor leftover to go on from.
TEST_P(DecodeFresh, TextKindAndLeftover) {
  const FreshCase &c = GetParam();
  const Decoded d = inspect(decode_fresh(hex(c.in), c.kind));
  EXPECT_TRUE(d.carrier);
  EXPECT_EQ(show(d.text), show(hex(c.text)));
  EXPECT_EQ(d.kind, c.kind_after) << kind_name(d.kind);
  EXPECT_EQ(show(d.leftover), show(hex(c.leftover)));
}

// The kind asked for applies when there is no complete mark at the start. In the last row EF BB is
// merely the beginning of one, so it is treated as UTF-8 text and waits as an unfinished
// character.
INSTANTIATE_TEST_SUITE_P(
    Marks, DecodeFresh,
    ::testing::Values(
        FreshCase{GStringRep::ENC_UTF8, "EF BB BF 41", "41", GStringRep::ENC_UTF8, ""},
        // a mark sets the kind whatever was asked for
        FreshCase{GStringRep::ENC_UTF8, "FF FE 41 00 42 00", "41 42", GStringRep::ENC_UTF16LE, ""},
        FreshCase{GStringRep::ENC_BYTES, "FF FE 41 00 42 00", "41 42", GStringRep::ENC_UTF16LE, ""},
        FreshCase{GStringRep::ENC_OTHER, "FF FE 41 00 42 00", "41 42", GStringRep::ENC_UTF16LE, ""},
        FreshCase{GStringRep::ENC_UCS4_1234, "FF FE 41 00", "41", GStringRep::ENC_UTF16LE, ""},
        FreshCase{GStringRep::ENC_UTF8, "FE FF 00 41", "41", GStringRep::ENC_UTF16BE, ""},
        FreshCase{GStringRep::ENC_UTF8, "FF FE 00 00 41 00 00 00", "41", GStringRep::ENC_UCS4_4321, ""},
        FreshCase{GStringRep::ENC_UTF8, "00 00 FE FF 00 00 00 41", "41", GStringRep::ENC_UCS4_1234, ""},
        FreshCase{GStringRep::ENC_UTF8, "00 00 FF FE 00 00 41 00", "41", GStringRep::ENC_UCS4_2143, ""},
        FreshCase{GStringRep::ENC_UTF8, "FE FF 00 00 00 41 00 00", "41", GStringRep::ENC_UCS4_3412, ""},
        // only a mark: an empty text that carries its kind
        FreshCase{GStringRep::ENC_UTF8, "FF FE", "", GStringRep::ENC_UTF16LE, ""},
        FreshCase{GStringRep::ENC_UTF8, "EF BB", "", GStringRep::ENC_UTF8, "EF BB"}));

// A zero unit is handled by its place. After some text it stays in the leftover with what follows,
// so 61 62 00 63 keeps 00 63; as the first unit it makes the creator keep nothing, so 00 41 leaves
// an empty leftover. BYTES differs in that the NUL itself is taken, so 61 00 62 keeps 62 alone.
INSTANTIATE_TEST_SUITE_P(
    Stops, DecodeFresh,
    ::testing::Values(
        FreshCase{GStringRep::ENC_UTF16LE, "41 00 3D D8", "41", GStringRep::ENC_UTF16LE, "3D D8"},
        FreshCase{GStringRep::ENC_UTF8, "61 E2 82", "61", GStringRep::ENC_UTF8, "E2 82"},
        FreshCase{GStringRep::ENC_UTF8, "61 FF 62", "61 FF 62", GStringRep::ENC_UTF8, ""},
        FreshCase{GStringRep::ENC_BYTES, "E9", "C3 A9", GStringRep::ENC_BYTES, ""},
        FreshCase{GStringRep::ENC_BYTES, "61 00 62", "61", GStringRep::ENC_BYTES, "62"},
        FreshCase{GStringRep::ENC_UTF8, "61 62 00 63", "61 62", GStringRep::ENC_UTF8, "00 63"},
        FreshCase{GStringRep::ENC_UCS4_1234, "00 00 00 41 00 00 00", "41", GStringRep::ENC_UCS4_1234,
                  "00 00 00"},
        // nothing is decoded, and nothing kept
        FreshCase{GStringRep::ENC_OTHER, "41 42 43", "", GStringRep::ENC_OTHER, ""},
        FreshCase{GStringRep::ENC_UTF16BE, "", "", GStringRep::ENC_UTF16BE, ""},
        FreshCase{GStringRep::ENC_UTF16LE, "00 00 41 00", "", GStringRep::ENC_UTF16LE, ""},
        FreshCase{GStringRep::ENC_UCS4_3412, "00 00 00 00 00 41 00 00", "", GStringRep::ENC_UCS4_3412, ""},
        FreshCase{GStringRep::ENC_UTF8, "00 41", "", GStringRep::ENC_UTF8, ""},
        FreshCase{GStringRep::ENC_BYTES, "00 41", "", GStringRep::ENC_BYTES, ""},
        // half a zero unit is not a whole unit yet
        FreshCase{GStringRep::ENC_UTF16LE, "00", "", GStringRep::ENC_UTF16LE, "00"}));

// With a null buffer the count of 5 must not lead to any read: the result is an empty text that
// still knows its kind.
TEST(DecodeFresh, NullBufferCarriesKind) {
  const Decoded d = inspect(GUTF8String::create(nullptr, 5, GStringRep::ENC_UTF16BE));
  EXPECT_TRUE(d.carrier);
  EXPECT_EQ(d.text, "");
  EXPECT_EQ(d.kind, GStringRep::ENC_UTF16BE);
  EXPECT_EQ(d.leftover, "");
}

// The first chunk is decoded fresh in the given kind and the others continue from it, so chunks
// needs at least one entry. kind_after and leftover describe the state after the last chunk.
struct ChainCase {
  Kind kind;
  std::vector<const char *> chunks;
  const char *text; // all the chunks' texts in a row
  Kind kind_after;
  const char *leftover;
};

std::ostream &operator<<(std::ostream &os, const ChainCase &c) {
  os << kind_name(c.kind);
  for (const char *chunk : c.chunks)
    os << " [" << chunk << "]";
  return os;
}

class DecodeChain : public ::testing::TestWithParam<ChainCase> {};

TEST_P(DecodeChain, ContinuesFromLeftover) {
  const ChainCase &c = GetParam();
  GUTF8String cur = decode_fresh(hex(c.chunks[0]), c.kind);
  std::string all = inspect(cur).text;
  // Each result replaces cur, so the state passes from chunk to chunk, and the text has to be
  // collected before the next turn overwrites it.
  for (size_t i = 1; i < c.chunks.size(); ++i) {
    cur = decode_next(cur, hex(c.chunks[i]));
    all += inspect(cur).text;
  }
  const Decoded d = inspect(cur);
  EXPECT_TRUE(d.carrier);
  EXPECT_EQ(show(all), show(hex(c.text)));
  EXPECT_EQ(d.kind, c.kind_after) << kind_name(d.kind);
  EXPECT_EQ(show(d.leftover), show(hex(c.leftover)));
}

// A row shows how leftovers merge: 41 00 3D leaves 3D, and with D8 00 DE it forms the pair 3D D8
// 00 DE. After 61 62 00 63 the merged bytes 00 63 64 65 begin with a zero unit, so that chunk
// gives nothing and the state is emptied; the next chunk, 66, decodes again. BYTES does not lose
// its data: 62 and 00 63 64 give 62 and keep 63 64.
INSTANTIATE_TEST_SUITE_P(
    Table, DecodeChain,
    ::testing::Values(
        ChainCase{GStringRep::ENC_UTF16LE, {"41 00 3D D8", "00 DE"}, "41 F0 9F 98 80",
                  GStringRep::ENC_UTF16LE, ""},
        ChainCase{GStringRep::ENC_UTF16, {"41 00 3D", "D8 00 DE"}, "41 F0 9F 98 80",
                  GStringRep::ENC_UTF16, ""},
        ChainCase{GStringRep::ENC_UTF8, {"61 E2 82", "AC 20"}, "61 E2 82 AC 20", GStringRep::ENC_UTF8, ""},
        ChainCase{GStringRep::ENC_UTF8, {"F0", "9F", "98", "80 41"}, "F0 9F 98 80 41",
                  GStringRep::ENC_UTF8, ""},
        ChainCase{GStringRep::ENC_UCS4_2143, {"00", "00 41", "00 01 00", "00 F6"},
                  "41 F0 9F 98 80", GStringRep::ENC_UCS4_2143, ""},
        // the kind a mark chose carries on
        ChainCase{GStringRep::ENC_UTF8, {"FE FF 00 41 00", "42"}, "41 42", GStringRep::ENC_UTF16BE, ""},
        // after a zero unit the merged leftover and chunk are dropped
        ChainCase{GStringRep::ENC_UTF8, {"61 62 00 63", "64 65"}, "61 62", GStringRep::ENC_UTF8, ""},
        ChainCase{GStringRep::ENC_UTF8, {"61 62 00 63", "64 65", "66"}, "61 62 66", GStringRep::ENC_UTF8,
                  ""},
        ChainCase{GStringRep::ENC_UTF16BE, {"00 41 00", "00 00 42", "00 43"}, "41 43",
                  GStringRep::ENC_UTF16BE, ""},
        // single bytes go on after the NUL, with the bytes that followed it
        ChainCase{GStringRep::ENC_BYTES, {"61 00 62", "63"}, "61 62 63", GStringRep::ENC_BYTES, ""},
        ChainCase{GStringRep::ENC_BYTES, {"61 00 62", "00 63 64", "65"}, "61 62 63 64 65",
                  GStringRep::ENC_BYTES, ""},
        ChainCase{GStringRep::ENC_BYTES,
                  {"61 00 41 42 43 44 45 46 47 48 49 4A 4B 4C", "E9 4D"},
                  "61 41 42 43 44 45 46 47 48 49 4A 4B 4C C3 A9 4D", GStringRep::ENC_BYTES, ""},
        // no new bytes: the leftover alone is tried again
        ChainCase{GStringRep::ENC_UTF8, {"61 E2 82", ""}, "61", GStringRep::ENC_UTF8, "E2 82"},
        ChainCase{GStringRep::ENC_UTF8, {"61 80", ""}, "61", GStringRep::ENC_UTF8, "80"},
        ChainCase{GStringRep::ENC_UTF16LE, {"", ""}, "", GStringRep::ENC_UTF16LE, ""},
        ChainCase{GStringRep::ENC_OTHER, {"41", "42"}, "", GStringRep::ENC_OTHER, ""}));

// Continuing does not look for a mark: a chunk that happens to begin with
// the bytes of one is text of the current kind.
INSTANTIATE_TEST_SUITE_P(
    NoMarkWhenContinuing, DecodeChain,
    ::testing::Values(
        ChainCase{GStringRep::ENC_UTF16LE, {"41 00", "FF FE 42 00"}, "41 EF BB BF 42",
                  GStringRep::ENC_UTF16LE, ""},
        ChainCase{GStringRep::ENC_UTF16BE, {"00 41", "FF FE 00 00 00 42"}, "41 EF BF BE",
                  GStringRep::ENC_UTF16BE, "00 00 00 42"},
        ChainCase{GStringRep::ENC_UTF8, {"41", "FE FF 41 42"}, "41 FE FF 41 42", GStringRep::ENC_UTF8,
                  ""},
        ChainCase{GStringRep::ENC_UTF8, {"41", "EF BB BF 42"}, "41 EF BB BF 42", GStringRep::ENC_UTF8,
                  ""},
        ChainCase{GStringRep::ENC_UTF8, {"41 FF", "FE 00 00 42"}, "41 FF FE", GStringRep::ENC_UTF8,
                  "00 00 42"},
        ChainCase{GStringRep::ENC_UCS4_1234, {"00 00 00 41", "00 00 FE FF 00 00 00 42"},
                  "41 EF BB BF 42", GStringRep::ENC_UCS4_1234, ""}));

// Without a previous state the kind falls back to UTF-8 and there are no bytes to put in front.
// The result is a full decoder state again, so the next chunk can continue from it.
TEST(DecodeChain, NullLeftoverDecodesAsUtf8) {
  const std::string in = hex("C3 A9 E2 82");
  const Decoded d = inspect(GUTF8String::create(in.data(), (unsigned)in.size(),
                                                GP<GStringRep::Unicode>()));
  EXPECT_EQ(show(d.text), "C3 A9");
  EXPECT_EQ(d.kind, GStringRep::ENC_UTF8);
  EXPECT_EQ(show(d.leftover), "E2 82");
}

// A text in one chunk and the same text cut anywhere, or fed in chunks of
// any size, give the same characters and keep the same bytes at the end.
struct SplitText {
  Kind kind;
  std::string bytes;
};

std::vector<SplitText> split_texts() {
  // The list holds both sides of the UTF-8 length limits, 0x7FF and 0x800, and 0xFFFF next to
  // values that need a pair. It has no 0, as a zero unit makes the result depend on where the text
  // is cut. It begins with a plain letter, so no kind finds a mark in the first bytes.
  const std::vector<uint32_t> cps = {'L', 0xE9, 't', 0x3B1, 0x3C9, ' ', 0x4E2D, 0x6587,
                                     0x1F600, 'z', 0x10FFFF, 0x7FF, 0x800, 0xFFFF, '!'};
  std::vector<SplitText> texts;
  for (int kind : every_kind) {
    if (kind == ud::BYTES || kind == ud::UTF8)
      continue;
    // The tail added below leaves something undecoded in each order. In UTF16LE, 3D D8 00 is a
    // high surrogate and half a unit, so all three bytes wait; in UTF16BE, 3D D8 is a whole
    // character and just 00 waits. For UCS-4 it is three bytes of four.
    std::string b = encode(kind, cps);
    // and an unfinished character at the end
    b += ud::unit_size(kind) == 2 ? hex("3D D8 00") : hex("00 01 F6");
    texts.push_back({Kind(kind), b});
  }
  // UTF-8 with bytes that start nothing, over-long forms, a FE lead
  texts.push_back({GStringRep::ENC_UTF8,
                   encode(ud::UTF8, cps) + hex("80 41 C3 41 C1 81 E0 81 81 FE 80 80 80 80 42 "
                                                "F8 88 80 80 80 ED A0 80 F0 9F 98")});
  // Each byte is a whole character in this kind and none is 0, so nothing can be left over.
  texts.push_back({GStringRep::ENC_BYTES, hex("4C E9 74 FF 80 7F 20 41 42 43")});
  return texts;
}

TEST(DecodeSplit, EverySplitGivesTheOneShotText) {
  for (const SplitText &t : split_texts()) {
    const Decoded whole = inspect(decode_fresh(t.bytes, t.kind));
    // Makes sure that the comparison of leftovers below has bytes to compare. BYTES is exempt
    // because its text has no unfinished character.
    if (t.kind != GStringRep::ENC_BYTES) {
      ASSERT_FALSE(whole.leftover.empty()) << kind_name(t.kind);
    }
    // Both ends are included: at 0 the first chunk is empty, and at the full size the second one
    // is, so the leftover alone has to be tried again without being lost or doubled.
    for (size_t at = 0; at <= t.bytes.size(); ++at) {
      const GUTF8String first = decode_fresh(t.bytes.substr(0, at), t.kind);
      const GUTF8String second = decode_next(first, t.bytes.substr(at));
      const Decoded d = inspect(second);
      ASSERT_EQ(show(inspect(first).text + d.text), show(whole.text))
          << kind_name(t.kind) << " cut at " << at;
      ASSERT_EQ(show(d.leftover), show(whole.leftover)) << kind_name(t.kind) << " cut at " << at;
      ASSERT_EQ(d.kind, t.kind);
    }
  }
}

TEST(DecodeSplit, AnyChunkSizeGivesTheOneShotText) {
  for (const SplitText &t : split_texts()) {
    const Decoded whole = inspect(decode_fresh(t.bytes, t.kind));
    // With a size of 1 the state has to survive several chunks that complete no character; with
    // the full size there is no continuation at all and the loop below does not run.
    for (size_t size = 1; size <= t.bytes.size(); ++size) {
      GUTF8String cur = decode_fresh(t.bytes.substr(0, size), t.kind);
      std::string all = inspect(cur).text;
      for (size_t at = size; at < t.bytes.size(); at += size) {
        cur = decode_next(cur, t.bytes.substr(at, size));
        all += inspect(cur).text;
      }
      ASSERT_EQ(show(all), show(whole.text)) << kind_name(t.kind) << " chunks of " << size;
      ASSERT_EQ(show(inspect(cur).leftover), show(whole.leftover))
          << kind_name(t.kind) << " chunks of " << size;
    }
  }
}

// A long text crosses the block paths in every chunk; cut between two
// halves of a pair, it still comes out whole.
TEST(DecodeSplit, LongChunksAgreeWithOneShot) {
  // Mostly ASCII, so the fast runs are long, with a four-byte character at each multiple of 97 and
  // a three-byte one at the other multiples of 89. The two distances share no factor, so the
  // interruptions fall at changing places within a block.
  std::vector<uint32_t> cps;
  for (int i = 0; i < 3000; ++i)
    cps.push_back(i % 97 == 0 ? 0x1F600 : i % 89 == 0 ? 0x4E2D : uint32_t('a' + i % 26));
  for (int kind : every_kind) {
    if (kind == ud::BYTES)
      continue;
    const std::string bytes = encode(kind, cps);
    const Decoded whole = inspect(decode_fresh(bytes, Kind(kind)));
    // 1000 is a multiple of four and so keeps UCS-4 units whole, while 1001 and 4093 are odd and
    // cut inside the units of the two-byte and four-byte kinds, at a place that shifts with each
    // chunk.
    for (size_t size : {size_t(1000), size_t(1001), size_t(4093)}) {
      GUTF8String cur = decode_fresh(bytes.substr(0, size), Kind(kind));
      std::string all = inspect(cur).text;
      for (size_t at = size; at < bytes.size(); at += size) {
        cur = decode_next(cur, bytes.substr(at, size));
        all += inspect(cur).text;
      }
      ASSERT_EQ(all, whole.text) << kind_name(kind) << " chunks of " << size;
      // The text ends with a whole character, so nothing may be kept after the last chunk.
      ASSERT_EQ(inspect(cur).leftover, "");
    }
  }
}

// A high surrogate takes the unit after it even when that is 0, so the
// decoding goes on past a zero unit: the output must be sized for the whole
// buffer, not for the units before the first zero one.
TEST(DecodeFault, HighSurrogateBeforeZeroUnitStaysInBlock) {
  // Each pair is a high surrogate followed by a zero unit, in the byte order of the kind. lead is
  // one plain character and then the first byte of that pair, so the continued form starts with
  // half a unit in the leftover. The UTF16 row picks its bytes by NATIVE_UTF16 and so holds on
  // either byte order.
  const struct {
    Kind kind;
    const char *pair;
    const char *lead; // first chunk for the continued form
  } cases[] = {{GStringRep::ENC_UTF16LE, "3D D8 00 00", "41 00 3D"},
               {GStringRep::ENC_UTF16BE, "D8 3D 00 00", "00 41 D8"},
               {GStringRep::ENC_UTF16, ud::NATIVE_UTF16 == ud::UTF16LE ? "3D D8 00 00" : "D8 3D 00 00",
                ud::NATIVE_UTF16 == ud::UTF16LE ? "41 00 3D" : "00 41 D8"}};
  for (const auto &c : cases) {
    std::string in;
    std::string want;
    // 4096 pairs make 16384 bytes of input and as many of output. A size worked out up to the
    // first zero unit would cover one single unit of it.
    for (int i = 0; i < 4096; ++i) {
      in += hex(c.pair);
      // D83D followed by 0000 gives 0x10000 + (0x3D << 10) + 0 = 0x1F400, which is F0 9F 90 80 in
      // UTF-8.
      want += hex("F0 9F 90 80");
    }
    const Decoded d = inspect(decode_fresh(in, c.kind));
    EXPECT_EQ(d.text.size(), want.size()) << kind_name(c.kind);
    EXPECT_EQ(d.text, want) << kind_name(c.kind);
    EXPECT_EQ(d.leftover, "");

    // The same with the first surrogate carried over from a chunk before.
    const GUTF8String first = decode_fresh(hex(c.lead), c.kind);
    // The first byte of the input is left off because the leftover of the first chunk already
    // holds it; joined, the bytes are the same as in the one-shot form, so the same text is
    // expected.
    const Decoded next = inspect(decode_next(first, in.substr(1)));
    EXPECT_EQ(next.text, want) << kind_name(c.kind);
  }
}

// A stop that nothing can undo keeps only its unit: the text is lost as
// before, but the leftover does not grow with each chunk.
TEST(DecodeFault, StuckDecoderKeepsLeftoverSmall) {
  // kept is the one unit or sequence that can never be decoded: a lone low surrogate or an
  // over-long form of 0. It is compared with the output of show directly, so it must be spelled as
  // show prints it. filler is ordinary text that would decode if it were not behind the stuck
  // bytes.
  const struct {
    Kind kind;
    const char *first;
    const char *kept;
    const char *filler;
  } cases[] = {{GStringRep::ENC_UTF16LE, "41 00 00 DC 42 00", "00 DC", "42 00"},
               {GStringRep::ENC_UTF16BE, "DC 00", "DC 00", "00 42"},
               {GStringRep::ENC_UTF8, "61 C0 80 62", "C0 80", "62"},
               {GStringRep::ENC_UTF8, "61 F8 80 80 80 80 62", "F8 80 80 80 80", "62"}};
  for (const auto &c : cases) {
    GUTF8String cur = decode_fresh(hex(c.first), c.kind);
    EXPECT_EQ(show(inspect(cur).leftover), c.kept) << kind_name(c.kind);
    std::string chunk;
    for (int i = 0; i < 1000; ++i)
      chunk += hex(c.filler);
    // Each round adds 1000 fillers, so a decoder that kept all unread bytes would grow by 1000 or
    // 2000 bytes a round and copy them again each time. The leftover must be the same few bytes
    // after every round.
    for (int i = 0; i < 50; ++i) {
      cur = decode_next(cur, chunk);
      const Decoded d = inspect(cur);
      ASSERT_EQ(d.text, "") << kind_name(c.kind);
      ASSERT_EQ(show(d.leftover), c.kept) << kind_name(c.kind);
    }
  }
  // Cut off, the same bytes still wait for the rest.
  GUTF8String cur = decode_fresh(hex("61 C0"), GStringRep::ENC_UTF8);
  // C0 alone could still be followed by another byte than 80, so it counts as cut off and not as
  // stuck. Once 80 arrives, C0 80 is a form of 0 that nothing can change, and 62 63 behind it are
  // dropped.
  EXPECT_EQ(show(inspect(cur).leftover), "C0");
  cur = decode_next(cur, hex("80 62 63"));
  EXPECT_EQ(show(inspect(cur).leftover), "C0 80");
}

struct NameCase {
  const char *name;
  Kind kind;
};

// The creator taking a name must give the same text, kind and leftover as the one taking the kind
// directly. Case does not matter here, unlike a trailing blank or a hyphen in "UCS-2", which make
// the name unknown.
TEST(DecodeByName, NamesMapToKinds) {
  const NameCase cases[] = {
      {"utf-8", GStringRep::ENC_UTF8},    {"Utf8", GStringRep::ENC_UTF8},
      {"UTF16", GStringRep::ENC_UTF16},   {"utf-16", GStringRep::ENC_UTF16},
      {"ucs2", GStringRep::ENC_UTF16},    {"UCS-4", GStringRep::ENC_UCS4},
      {"ucs4", GStringRep::ENC_UCS4},     {"UCS-2", GStringRep::ENC_OTHER},
      {"", GStringRep::ENC_OTHER},        {"ISO-8859-1", GStringRep::ENC_OTHER},
      {"US-ASCII", GStringRep::ENC_OTHER}, {"utf-8 ", GStringRep::ENC_OTHER},
  };
  // The kinds read these bytes differently: UCS4_4321 finds two characters, UTF-8 stops at the
  // zero after the first, and OTHER decodes nothing. A wrong mapping thus shows in the text or
  // leftover as well as in the kind.
  const std::string in = hex("41 00 00 00 42 00 00 00");
  for (const NameCase &c : cases) {
    const Decoded by_name =
        inspect(GUTF8String::create(in.data(), (unsigned)in.size(), GUTF8String(c.name)));
    const Decoded by_kind = inspect(decode_fresh(in, c.kind));
    EXPECT_EQ(by_name.kind, c.kind) << c.name;
    EXPECT_EQ(show(by_name.text), show(by_kind.text)) << c.name;
    EXPECT_EQ(show(by_name.leftover), show(by_kind.leftover)) << c.name;
  }
  // A null name decodes nothing.
  const Decoded none = inspect(GUTF8String(
      GStringRep::Unicode::create(in.data(), (unsigned)in.size(), GP<GStringRep>())));
  EXPECT_EQ(none.kind, GStringRep::ENC_OTHER);
  EXPECT_EQ(none.text, "");
}

// A mark beats the name just as it beats a kind: the bytes after FF FE are read as UTF16LE
// although UTF-8 was asked for.
TEST(DecodeByName, FreshDecodeByNameTakesMark) {
  const std::string in = hex("FF FE 41 00");
  const Decoded d = inspect(GUTF8String::create(in.data(), (unsigned)in.size(), GUTF8String("UTF-8")));
  EXPECT_EQ(d.kind, GStringRep::ENC_UTF16LE);
  EXPECT_EQ(d.text, "A");
}

// The first call reads the bytes as UTF-16 in host order, spelled here low byte first, in spite of
// the UCS-4 kind. With an empty name the kind applies: in UTF16BE 41 00 is U+4100, hence E4 84 80.
// An unknown name is not an empty one, so "latin1" still wins over the kind and gives OTHER with
// no text.
TEST(DecodeByName, NameWinsOverKindUnlessEmpty) {
  const std::string in = hex("41 00 42 00");
  const Decoded named = inspect(GUTF8String::create(in.data(), (unsigned)in.size(),
                                                    GStringRep::ENC_UCS4_1234, GUTF8String("ucs2")));
  EXPECT_EQ(named.kind, GStringRep::ENC_UTF16);
  EXPECT_EQ(named.text, "AB");
  const Decoded unnamed = inspect(GUTF8String::create(in.data(), (unsigned)in.size(),
                                                      GStringRep::ENC_UTF16BE, GUTF8String()));
  EXPECT_EQ(unnamed.kind, GStringRep::ENC_UTF16BE);
  EXPECT_EQ(show(unnamed.text), "E4 84 80 E4 88 80");
  const Decoded other = inspect(GUTF8String::create(in.data(), (unsigned)in.size(),
                                                    GStringRep::ENC_UTF8, GUTF8String("latin1")));
  EXPECT_EQ(other.kind, GStringRep::ENC_OTHER);
  EXPECT_EQ(other.text, "");
}

// The state setters of a decoded text, seen through the next continuation.
TEST(DecodeLeftover, SettersDecideTheNextChunk) {
  // u and base refer to the same state, so what the setters change through u shows in
  // inspect(base) and in each decode_next(base, ...). The steps below build on one another and
  // must stay in this order.
  const GUTF8String base = decode_fresh(hex("41"), GStringRep::ENC_UTF8);
  const GP<GStringRep::Unicode> u = base.getLeftover();
  ASSERT_TRUE(!!u);

  const std::string pending = hex("3D D8");
  // Setting bytes together with a kind leaves no encoding name, so the kind decides: 3D D8 and the
  // next 00 DE are read as one UTF16LE pair.
  u->setLeftover(pending.data(), (unsigned)pending.size(), GStringRep::ENC_UTF16LE);
  EXPECT_TRUE(!u->encoding);
  EXPECT_EQ(show(inspect(decode_next(base, hex("00 DE"))).text), "F0 9F 98 80");

  // With a name, the kind reads ENC_OTHER but the name decides.
  const GP<GStringRep> name = GStringRep::UTF8::create("utf-16");
  const std::string half = hex("41");
  // The leftover 41 joins 00 42 00 to the units 41 00 and 42 00, which give AB on a little-endian
  // host. The new text has the kind found from the name, ENC_UTF16, while u itself keeps
  // ENC_OTHER.
  u->setLeftover(half.data(), (unsigned)half.size(), name);
  EXPECT_EQ(u->encoding_kind, GStringRep::ENC_OTHER);
  EXPECT_TRUE(u->encoding == name);
  const Decoded by_name = inspect(decode_next(base, hex("00 42 00")));
  EXPECT_EQ(by_name.text, "AB");
  EXPECT_EQ(by_name.kind, GStringRep::ENC_UTF16);

  // Copying another text's state takes its bytes and kind, not the name.
  const GUTF8String other = decode_fresh(hex("61 E2 82"), GStringRep::ENC_UTF8);
  // From here the kind says UTF-8 while the name is still "utf-16", and the next chunk shows which
  // one counts. Joined, E2 82 AC 20 are the units 0x82E2 and 0x20AC, written as E8 8B A2 and E2 82
  // AC; read as UTF-8 they would give E2 82 AC 20.
  u->setLeftover(other.getLeftover());
  EXPECT_EQ(u->encoding_kind, GStringRep::ENC_UTF8);
  EXPECT_EQ(show(inspect(base).leftover), "E2 82");
  EXPECT_TRUE(u->encoding == name);
  // ... so the name still reads them: E2 82 AC 20 as two UTF-16 units
  EXPECT_EQ(show(inspect(decode_next(base, hex("AC 20"))).text), "E8 8B A2 E2 82 AC");

  // From itself: unchanged.
  u->setLeftover(u);
  EXPECT_EQ(show(inspect(base).leftover), "E2 82");

  // From nothing: no bytes, UTF-8.
  u->setLeftover(GP<GStringRep::Unicode>());
  EXPECT_EQ(inspect(base).leftover, "");
  EXPECT_EQ(u->encoding_kind, GStringRep::ENC_UTF8);

  // A count of 0 empties the bytes.
  u->setLeftover(pending.data(), 0, GStringRep::ENC_UTF16BE);
  EXPECT_EQ(inspect(base).leftover, "");
  EXPECT_EQ(u->encoding_kind, GStringRep::ENC_UTF16BE);
  EXPECT_TRUE(!u->encoding);
}

// The decoder state lives in the representation: copies of the handle share
// it, even for an empty text; derived texts are plain and carry none.
TEST(DecodeLeftover, StateTravelsWithTheHandle) {
  // An empty text must still have a representation of its own to hold the kind; if it fell back to
  // a plain empty string, UTF16BE would be forgotten before the first chunk.
  const GUTF8String empty = GUTF8String::create(nullptr, 0, GStringRep::ENC_UTF16BE);
  const GUTF8String copy(empty);
  GUTF8String assigned;
  assigned = empty;
  EXPECT_TRUE(copy.getLeftover() == empty.getLeftover());
  // The bytes 00 41 give A only if the copy still knows the kind; as UTF-8 they would begin with a
  // NUL and give nothing.
  EXPECT_EQ(inspect(decode_next(copy, hex("00 41"))).text, "A");
  EXPECT_EQ(inspect(decode_next(assigned, hex("00 42"))).text, "B");

  // The unfinished E2 stays in the state of this text, but a part cut out of it is a new plain
  // string. Code that wants to continue decoding must keep the handle that the decoder returned.
  const GUTF8String text = decode_fresh(hex("41 42 43 E2"), GStringRep::ENC_UTF8);
  EXPECT_TRUE(!text.substr(0, 2).getLeftover());
  EXPECT_TRUE(!GUTF8String("abc").getLeftover());
  EXPECT_TRUE(!GUTF8String().getLeftover());
}

TEST(DecodeSteps, OneCharacterEach) {
  // A step takes one character, moves the pointer past it and returns its value. It returns 0 and
  // leaves the pointer alone when there is no whole character, on a lone low surrogate and on a
  // zero unit.
  typedef unsigned long (*Step)(const unsigned char *&, const unsigned char *);
  const Step utf16_native = ud::NATIVE_UTF16 == ud::UTF16LE ? GStringRep::Unicode::decodeUTF16LE
                                                            : GStringRep::Unicode::decodeUTF16BE;
  const struct {
    const char *name;
    Step step;
    // Rows that set this do not use value and taken, which are 0 there: the expected result
    // depends on the host's byte order, so it is taken from the fixed-order step instead.
    Step same_as; // null, or a step that must agree
    const char *in;
    unsigned long value;
    size_t taken;
  } cases[] = {
      {"UTF16BE", GStringRep::Unicode::decodeUTF16BE, nullptr, "D8 3D DE 00", 0x1F600, 4},
      {"UTF16BE", GStringRep::Unicode::decodeUTF16BE, nullptr, "00 E9", 0xE9, 2},
      {"UTF16BE", GStringRep::Unicode::decodeUTF16BE, nullptr, "DC 00 00 41", 0, 0},
      {"UTF16LE", GStringRep::Unicode::decodeUTF16LE, nullptr, "3D D8", 0, 0},
      {"UTF16LE", GStringRep::Unicode::decodeUTF16LE, nullptr, "3D D8 00 00", 0x1F400, 4},
      {"UTF16LE", GStringRep::Unicode::decodeUTF16LE, nullptr, "00 00", 0, 0},
      {"UTF16LE", GStringRep::Unicode::decodeUTF16LE, nullptr, "41", 0, 0},
      {"UTF16", GStringRep::Unicode::decodeUTF16, utf16_native, "3D D8 00 DE", 0, 0},
      {"UTF16", GStringRep::Unicode::decodeUTF16, utf16_native, "41 00 42 00", 0, 0},
      {"UCS4_1234", GStringRep::Unicode::decodeUCS4_1234, nullptr, "00 01 F6 00", 0x1F600, 4},
      {"UCS4_4321", GStringRep::Unicode::decodeUCS4_4321, nullptr, "00 F6 01 00", 0x1F600, 4},
      {"UCS4_2143", GStringRep::Unicode::decodeUCS4_2143, nullptr, "01 00 00 F6", 0x1F600, 4},
      {"UCS4_3412", GStringRep::Unicode::decodeUCS4_3412, nullptr, "F6 00 00 01", 0x1F600, 4},
      {"UCS4_1234", GStringRep::Unicode::decodeUCS4_1234, nullptr, "FF FF FF FF", 0xFFFFFFFF, 4},
      {"UCS4_1234", GStringRep::Unicode::decodeUCS4_1234, nullptr, "00 00 00 00", 0, 0},
      {"UCS4_3412", GStringRep::Unicode::decodeUCS4_3412, nullptr, "00 41 00", 0, 0},
  };
  for (const auto &c : cases) {
    const std::string in = hex(c.in);
    const unsigned char *b = reinterpret_cast<const unsigned char *>(in.data());
    const unsigned char *s = b;
    const unsigned long w = c.step(s, b + in.size());
    if (c.same_as) {
      // The second step starts from b again, on a pointer of its own, so that both the value and
      // the distance moved can be compared.
      const unsigned char *t = b;
      EXPECT_EQ(w, c.same_as(t, b + in.size())) << c.name << " " << c.in;
      EXPECT_EQ(s, t) << c.name << " " << c.in;
    } else {
      EXPECT_EQ(w, c.value) << c.name << " " << c.in;
      EXPECT_EQ(size_t(s - b), c.taken) << c.name << " " << c.in;
    }
  }
}

// The position is passed by value, so b stays put and the result is the new position, while n and
// kind are changed in place. Here 4 of the 8 bytes are the mark and 4 remain.
TEST(DecodeSteps, SkipByteOrderMark) {
  const std::string in = hex("FF FE 00 00 41 00 00 00");
  const unsigned char *b = reinterpret_cast<const unsigned char *>(in.data());
  unsigned int n = (unsigned)in.size();
  GStringRep::EncodingKind kind = GStringRep::ENC_BYTES;
  EXPECT_EQ(GStringRep::Unicode::skipByteOrderMark(b, n, kind), b + 4);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(kind, GStringRep::ENC_UCS4_4321);

  // The bytes 41 00 are no mark, so the call must return the same position and leave count and
  // kind alone.
  n = 2;
  kind = GStringRep::ENC_UTF8;
  EXPECT_EQ(GStringRep::Unicode::skipByteOrderMark(b + 4, n, kind), b + 4);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(kind, GStringRep::ENC_UTF8);

  n = 4;
  // A null pointer is returned as it is, and the count of 4 must not be taken as a reason to read.
  EXPECT_EQ(GStringRep::Unicode::skipByteOrderMark(nullptr, n, kind), nullptr);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(kind, GStringRep::ENC_UTF8);
}

// How many input bytes a decode took before it stopped, for a caller that
// must tell where undecodable bytes begin: the leftover may be trimmed to a
// stuck unit, or dropped with a zero first unit, so its length cannot say.
struct CountCase {
  Kind kind;
  const char *leftover; // set on a fresh text first when not null
  const char *in;
  size_t consumed;
};

// EF BB BF 41 00 gives 4, three bytes of mark and one letter. With the leftover E2 82, the input
// AC 00 41 gives 3, since the character is finished before the NUL. BYTES takes its NUL, so 61 00
// 62 gives 2. Bytes that wait for more are not counted: E2 82 with no new input gives 0.
TEST(DecodeCount, ConsumedBeforeTheStop) {
  static const CountCase cases[] = {
      {GStringRep::ENC_UTF8, nullptr, "61 62 00 63", 2},
      {GStringRep::ENC_UTF8, nullptr, "61 C0 80 62 63", 1},
      {GStringRep::ENC_UTF8, nullptr, "00 61", 0},
      {GStringRep::ENC_UTF8, nullptr, "61 E2 82", 1},
      {GStringRep::ENC_UTF8, nullptr, "EF BB BF 41 00", 4},
      {GStringRep::ENC_UTF8, nullptr, "EF BB BF 00 41", 3},
      {GStringRep::ENC_UTF8, nullptr, "EF BB BF", 3},
      {GStringRep::ENC_UTF16LE, nullptr, "41 00 3D D8", 2},
      {GStringRep::ENC_UTF16LE, nullptr, "41 00 00 DC 42 00", 2},
      {GStringRep::ENC_UTF16LE, nullptr, "00 00 41 00", 0},
      {GStringRep::ENC_UTF8, nullptr, "FF FE 00 00 41 00 00 00", 8},
      {GStringRep::ENC_UCS4_1234, nullptr, "00 00 00 41 00 00", 4},
      {GStringRep::ENC_BYTES, nullptr, "61 00 62", 2},
      {GStringRep::ENC_OTHER, nullptr, "61 62", 0},
      // continuing: the leftover counts as the input's first bytes
      {GStringRep::ENC_UTF8, "E2 82", "AC 20 00", 4},
      {GStringRep::ENC_UTF8, "E2 82", "AC 00 41", 3},
      {GStringRep::ENC_UTF8, "E2 82", "AC 41 42 43 44 45 46 47 48 49 4A 00 4B", 13},
      {GStringRep::ENC_UTF8, "41 42 43 44 45 46 47 48 49 4A", "4B 00", 11},
      {GStringRep::ENC_UTF8, "00 41", "42", 0},
      {GStringRep::ENC_UTF16BE, "D8 3D", "DE 00 00 00", 4},
      {GStringRep::ENC_UTF8, "E2 82", "", 0},
  };
  for (const CountCase &c : cases) {
    const std::string in = hex(c.in);
    // A value that no row expects, so a call that failed to set the count cannot pass by accident.
    size_t consumed = 99;
    GP<GStringRep> text;
    if (c.leftover) {
      const std::string left = hex(c.leftover);
      // An empty text serves as the carrier; setLeftover then gives it the bytes, as if an earlier
      // chunk had left them. It is used twice below, so decode_counted has to leave it unchanged
      // for the comparison to mean anything.
      GP<GStringRep> prev = GStringRep::Unicode::create(nullptr, 0, c.kind);
      prev->setLeftover(left.data(), (unsigned)left.size(), c.kind);
      text = ud::decode_counted(in.data(), in.size(), prev->getLeftover(), consumed);
      // the same text as the creator gives
      EXPECT_EQ(show(inspect(GUTF8String(text)).text),
                show(inspect(decode_next(GUTF8String(prev), in)).text));
    } else {
      text = ud::decode_counted(in.data(), in.size(), c.kind, consumed);
      EXPECT_EQ(show(inspect(GUTF8String(text)).text), show(inspect(decode_fresh(in, c.kind)).text));
    }
    EXPECT_EQ(consumed, c.consumed) << kind_name(c.kind) << " [" << (c.leftover ? c.leftover : "")
                                    << "] [" << c.in << "]";
  }
}

// Stuck means that no further bytes could turn the beginning into a character, as with C0 80 or a
// low surrogate first. Cut off means that they still could: C0 may get another second byte, and a
// lone 80 passes once something follows. Empty input is never stuck, even for OTHER, which is
// stuck on any byte. For BYTES a NUL is taken and dropped, so it does not block.
TEST(DecodeCount, NeverDecodesTellsStuckFromCutOff) {
  static const struct {
    Kind kind;
    const char *in;
    bool stuck;
  } cases[] = {
      {GStringRep::ENC_UTF8, "", false},
      {GStringRep::ENC_UTF8, "00", true},
      {GStringRep::ENC_UTF8, "00 41", true},
      {GStringRep::ENC_UTF8, "C0 80", true},
      {GStringRep::ENC_UTF8, "E0 80 80 41", true},
      {GStringRep::ENC_UTF8, "F8 80 80 80 80", true},
      {GStringRep::ENC_UTF8, "C0", false},
      {GStringRep::ENC_UTF8, "E0 80", false},
      {GStringRep::ENC_UTF8, "E2 82", false},
      {GStringRep::ENC_UTF8, "80", false},
      {GStringRep::ENC_UTF8, "FC 80 80 80 80", false},
      {GStringRep::ENC_UTF8, "FE 80", false},
      {GStringRep::ENC_UTF16LE, "00 00", true},
      {GStringRep::ENC_UTF16LE, "00 DC 41 00", true},
      {GStringRep::ENC_UTF16LE, "3D D8 00", false},
      {GStringRep::ENC_UTF16LE, "41", false},
      {GStringRep::ENC_UTF16BE, "DC 00", true},
      {GStringRep::ENC_UTF16BE, "D8 3D", false},
      {GStringRep::ENC_UTF16, "00 DC", true},
      {GStringRep::ENC_UCS4_3412, "00 00 00 00", true},
      {GStringRep::ENC_UCS4, "00 00 00", false},
      {GStringRep::ENC_BYTES, "00", false},
      {GStringRep::ENC_OTHER, "41", true},
      {GStringRep::ENC_OTHER, "", false},
  };
  for (const auto &c : cases) {
    const std::string in = hex(c.in);
    const unsigned char *p = reinterpret_cast<const unsigned char *>(in.data());
    EXPECT_EQ(ud::never_decodes(c.kind, p, p + in.size()), c.stuck)
        << kind_name(c.kind) << " [" << c.in << "]";
  }
}

} // namespace
