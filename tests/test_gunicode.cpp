#include "UnicodeDecode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ud = QUIB::unicode_decode;

namespace {

// "41 00 3D D8" -> the four bytes.
std::string hex(const char *text) {
  std::string out;
  unsigned v = 0;
  int digits = 0;
  for (const char *p = text;; ++p) {
    const char c = *p;
    if (c >= '0' && c <= '9') {
      v = v * 16 + unsigned(c - '0');
      ++digits;
    } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
      v = v * 16 + unsigned((c | 0x20) - 'a' + 10);
      ++digits;
    } else {
      if (digits)
        out += char(v);
      v = 0;
      digits = 0;
      if (!c)
        break;
    }
  }
  return out;
}

std::string show(const std::string &s) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (!out.empty())
      out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

const char *kind_name(int kind) {
  static const char *const names[] = {"UCS4",   "UCS4_1234", "UCS4_4321", "UCS4_2143",
                                      "UCS4_3412", "UTF16",  "UTF16BE",   "UTF16LE",
                                      "UTF8",   "BYTES",     "OTHER"};
  return kind >= 0 && kind <= 10 ? names[kind] : "?";
}

struct Engine {
  std::string text; // what was written
  std::string rest; // the bytes from where decoding stopped
};

// Input and output in blocks of exactly their size, so that the sanitizer
// sees any read past the input or write past the bound.
Engine run_engine(int kind, const std::string &in) {
  std::unique_ptr<unsigned char[]> src(new unsigned char[in.size() + 1]);
  std::memcpy(src.get(), in.data(), in.size());
  const size_t bound = ud::output_bound(kind, in.size());
  std::unique_ptr<unsigned char[]> dst(new unsigned char[bound + 1]);
  const unsigned char *s = src.get();
  const unsigned char *e = s + in.size();
  unsigned char *end = ud::decode(kind, s, e, dst.get());
  EXPECT_LE(size_t(end - dst.get()), bound) << kind_name(kind) << " " << show(in);
  EXPECT_GE(s, src.get());
  EXPECT_LE(s, e);
  return {std::string(reinterpret_cast<char *>(dst.get()), size_t(end - dst.get())),
          std::string(reinterpret_cast<const char *>(s), size_t(e - s))};
}

struct StepCase {
  int kind;
  const char *in;
  const char *text;
  const char *rest;
};

std::ostream &operator<<(std::ostream &os, const StepCase &c) {
  return os << kind_name(c.kind) << " [" << c.in << "]";
}

class DecodeKind : public ::testing::TestWithParam<StepCase> {};

TEST_P(DecodeKind, TextAndStop) {
  const StepCase &c = GetParam();
  const Engine got = run_engine(c.kind, hex(c.in));
  EXPECT_EQ(show(got.text), show(hex(c.text)));
  EXPECT_EQ(show(got.rest), show(hex(c.rest)));
}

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
  const unsigned char *s = reinterpret_cast<const unsigned char *>(in.data());
  const unsigned char *e = s + in.size();
  unsigned char buf[8];
  std::string out;
  for (;;) {
    uint32_t w = 0;
    unsigned len = 0;
    switch (ud::fixed_order(kind)) {
    case ud::UTF8:
      len = ud::utf8_step(s, e, w);
      break;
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
      if (s < e) {
        w = *s;
        len = 1;
      }
      break;
    }
    if (!len)
      break;
    s += len;
    if (kind == ud::BYTES && !w)
      break;
    out.append(reinterpret_cast<char *>(buf), size_t(ud::utf8_put(w, buf) - buf));
  }
  rest.assign(reinterpret_cast<const char *>(s), size_t(e - s));
  return out;
}

// Encodes code points in a kind, one unit per value (no mark).
std::string encode(int kind, const std::vector<uint32_t> &cps) {
  std::string out;
  unsigned char buf[8];
  for (uint32_t c : cps) {
    switch (ud::fixed_order(kind)) {
    case ud::UTF8:
    case ud::BYTES:
      if (kind == ud::BYTES)
        out += char(c);
      else
        out.append(reinterpret_cast<char *>(buf), size_t(ud::utf8_put(c, buf) - buf));
      break;
    case ud::UTF16LE:
    case ud::UTF16BE: {
      std::vector<unsigned> units;
      if (c >= 0x10000) {
        units.push_back(0xD800 | ((c - 0x10000) >> 10));
        units.push_back(0xDC00 | (c & 0x3FF));
      } else {
        units.push_back(c);
      }
      for (unsigned u : units) {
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
      unsigned char be[4] = {(unsigned char)(c >> 24), (unsigned char)(c >> 16),
                             (unsigned char)(c >> 8), (unsigned char)c};
      // positions of the big-endian bytes in each order
      static const int order[5][4] = {
          {0, 1, 2, 3}, {0, 1, 2, 3}, {3, 2, 1, 0}, {1, 0, 3, 2}, {2, 3, 0, 1}};
      const int *o = order[ud::fixed_order(kind)];
      for (int i = 0; i < 4; ++i)
        out += char(be[o[i]]);
      break;
    }
    }
  }
  return out;
}

const int every_kind[] = {ud::UCS4,    ud::UCS4_1234, ud::UCS4_4321, ud::UCS4_2143,
                          ud::UCS4_3412, ud::UTF16,   ud::UTF16BE,   ud::UTF16LE,
                          ud::UTF8,    ud::BYTES};

// A long ASCII text with one other character (or a stop) put at every
// position: the block paths must give what the single steps give.
TEST(DecodeEngine, BlockPathsAgreeWithSteps) {
  const uint32_t specials[] = {0xE9, 0x3B1, 0x4E2D, 0x1F600, 0, 0x7F, 0x80};
  for (int kind : every_kind) {
    for (uint32_t special : specials) {
      if (kind == ud::BYTES && special > 0xFF)
        continue;
      for (size_t at = 0; at < 70; ++at) {
        std::vector<uint32_t> cps;
        for (size_t i = 0; i < 70; ++i)
          cps.push_back(i == at ? special : uint32_t('a' + i % 26));
        const std::string in = encode(kind, cps);
        std::string want_rest;
        const std::string want = reference(kind, in, want_rest);
        const Engine got = run_engine(kind, in);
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
  std::vector<std::string> inputs;
  std::string pairs_then_zero, high_bytes, big_values, noise;
  for (int i = 0; i < 100; ++i)
    pairs_then_zero += hex("3D D8 00 00");
  for (int i = 0; i < 100; ++i)
    high_bytes += char(0x80 + i);
  for (int i = 0; i < 100; ++i)
    big_values += hex("7F FF FF FF");
  uint32_t x = 12345;
  for (int i = 0; i < 4000; ++i) {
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
      ASSERT_EQ(got.rest.size(), want_rest.size()) << kind_name(kind);
    }
}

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
  const unsigned char *after = ud::skip_mark(p, n, kind);
  EXPECT_EQ(size_t(after - p), c.skipped) << c.in;
  EXPECT_EQ(n, in.size() - c.skipped) << c.in;
  EXPECT_EQ(kind, c.kind_after) << c.in;
}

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

} // namespace
