// Encoding conversions: coders, whole-string conversions, handle fallbacks.
#include "test_gstring_util.h"

#include <sys/resource.h>

#include <climits>
#include <cstdio>
#include <clocale>
#include <locale.h>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace gstring_test;
using QUIB::GNativeMBString;
using QUIB::GUTF8String;
using QUIB::LocaleSwitch;

namespace {

// Checks text conversion between UTF-8, UTF-16 and the locale's encoding, from single characters
// up to string handles. Tables drive the coders, the whole-string conversions, validity and UTF-16
// copies; further tests cover refusals, handle fallbacks and buffer size. The last part compares
// the conversions with two simple models that call the C library for one character at a time,
// across changes of locale and in two threads. Native results depend on the current locale, so a
// scope object or uselocale must select it before the conversion runs.
typedef GStringRep::UTF8 U8;
typedef GStringRep::Native Nat;

// ---- one-character coders ----

struct DecodeCase {
  std::string in;
  // 0 when there is no character to take: at the end, at a NUL, or when the text stops inside a
  // character. A byte that cannot be decoded gives 0xFFFFFFFF minus the byte.
  unsigned long want;
  // 0 goes with a value of 0; an undecodable byte is stepped over alone, so this is 1 for it.
  int advance;
};

// GoogleTest finds this overload by the argument's type and uses it to show the parameter, so raw
// bytes do not reach the test output.
void PrintTo(const DecodeCase &c, std::ostream *os) { *os << escaped(c.in); }

class GStringDecodeUTF8 : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(GStringDecodeUTF8, OneCharacter) {
  const DecodeCase &c = GetParam();
  const unsigned char *start = reinterpret_cast<const unsigned char *>(c.in.data());
  // The first form moves this pointer itself, while the second leaves its start alone and returns
  // the distance. Both must agree.
  const unsigned char *s = start;
  EXPECT_EQ(GStringRep::UTF8toUCS4(s, start + c.in.size()), c.want);
  EXPECT_EQ(s - start, c.advance);
  // A starting value that no row expects, so a call that leaves w unwritten is noticed.
  unsigned long w = 12345;
  EXPECT_EQ(GStringRep::UTF8toUCS4(w, start, start + c.in.size()), c.advance);
  EXPECT_EQ(w, c.want);
}

// C3 A9 decodes as (3 << 6) | 0x29 = 0xE9. C3 before "A" cannot be decoded and gives 0xFFFFFFFF -
// 0xC3 = 0xFFFFFF3C, but C3 at the end counts as cut off and gives 0. Literals are split before a
// letter such as A because a hex escape would otherwise swallow it as another digit.
INSTANTIATE_TEST_SUITE_P(
    Table, GStringDecodeUTF8,
    ::testing::Values(
        DecodeCase{"", 0, 0}, DecodeCase{std::string("\0A", 2), 0, 0}, DecodeCase{"A", 0x41, 1},
        DecodeCase{"\xC3\xA9", 0xE9, 2}, DecodeCase{"\xC3", 0, 0},
        DecodeCase{"\xC3" "A", 0xFFFFFF3C, 1}, DecodeCase{"\x80" "A", 0xFFFFFF7F, 1},
        DecodeCase{"\x80", 0, 0}, DecodeCase{"\xFF", 0, 0}, DecodeCase{"\xC0\x80", 0, 0},
        DecodeCase{"\xE0\x80\x80", 0, 0}, DecodeCase{"\xF0\x80\x80\x80", 0, 0},
        DecodeCase{"\xF8\x80\x80\x80\x80", 0, 0},
        DecodeCase{"\xFC\x80\x80\x80\x80\x80", 0xFFFFFF03, 1},
        DecodeCase{"\xF4\x90\x80\x80", 0x110000, 4}, DecodeCase{"\xE2\x82\xAC", 0x20AC, 3},
        DecodeCase{"\xE2\x82", 0, 0}, DecodeCase{"\xE2\x82" "A", 0xFFFFFF1D, 1},
        DecodeCase{"\xE2" "A\xAC", 0xFFFFFF1D, 1}, DecodeCase{"\xC1\xBF", 0x7F, 2},
        DecodeCase{"\xED\xA0\x80", 0xD800, 3}, DecodeCase{"\xF8\x88\x80\x80\x80", 0x200000, 5},
        DecodeCase{"\xFD\xBF\xBF\xBF\xBF\xBF", 0x7FFFFFFF, 6},
        DecodeCase{"\xFE\x80\x80\x80\x80" "A", 0xFFFFFF01, 1},
        DecodeCase{"\xFE\x80\x80\x80\x80", 0, 0}, DecodeCase{"\xFF\x80\x80\x80\x80\x80", 0xFFFFFF00, 1},
        DecodeCase{"\xFE\x80" "A\x80\x80\x80", 0xFFFFFF01, 1},
        DecodeCase{"\xFE\x80", 0, 0}));

struct EncodeCase {
  unsigned long w;
  std::string want;
};

void PrintTo(const EncodeCase &c, std::ostream *os) { *os << std::hex << c.w; }

class GStringEncodeUTF8 : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(GStringEncodeUTF8, OneValue) {
  const EncodeCase &c = GetParam();
  unsigned char buf[16];
  // The filler makes a stray write after the last byte visible, such as a terminating NUL.
  std::memset(buf, 0xAA, sizeof(buf));
  unsigned char *end = GStringRep::UCS4toUTF8(c.w, buf);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), (size_t)(end - buf)), c.want);
  EXPECT_EQ(buf[end - buf], 0xAA); // no terminator
}

// Values above 0x7FFFFFFF are complements and turn back into their single byte: 0xFFFFFF3C becomes
// C3, and 0xFFFFFFFF becomes a zero byte. An ordinary value such as 0x20AC is spread over E2 82
// AC.
INSTANTIATE_TEST_SUITE_P(
    Table, GStringEncodeUTF8,
    ::testing::Values(EncodeCase{0x41, "A"}, EncodeCase{0x7F, "\x7F"}, EncodeCase{0x80, "\xC2\x80"},
                      EncodeCase{0xE9, "\xC3\xA9"}, EncodeCase{0x7FF, "\xDF\xBF"},
                      EncodeCase{0x800, "\xE0\xA0\x80"}, EncodeCase{0x20AC, "\xE2\x82\xAC"},
                      EncodeCase{0xFFFF, "\xEF\xBF\xBF"}, EncodeCase{0x10000, "\xF0\x90\x80\x80"},
                      EncodeCase{0x110000, "\xF4\x90\x80\x80"},
                      EncodeCase{0x200000, "\xF8\x88\x80\x80\x80"},
                      EncodeCase{0x3FFFFFF, "\xFB\xBF\xBF\xBF\xBF"},
                      EncodeCase{0x7FFFFFFF, "\xFD\xBF\xBF\xBF\xBF\xBF"},
                      EncodeCase{0xFFFFFF3C, "\xC3"}, EncodeCase{0xFFFFFF00, "\xFF"},
                      EncodeCase{0xFFFFFFFF, std::string(1, 0)}));

TEST(GStringCoders, UndecodableBytesSurviveDecodeAndEncode) {
  for (int b = 0x80; b <= 0xFF; ++b) {
    // The "A" keeps the byte from being the last one, where it would count as cut off and decode
    // to 0.
    const unsigned char in[2] = {(unsigned char)b, 'A'};
    const unsigned char *s = in;
    const unsigned long w = GStringRep::UTF8toUCS4(s, in + 2);
    // The longest form, six bytes, ends at 0x7FFFFFFF, so a complement can never be mistaken for a
    // decoded character.
    ASSERT_GT(w, 0x7FFFFFFFul) << b;
    EXPECT_LE(w, 0xFFFFFFFFul) << b;
    unsigned char out[8];
    EXPECT_EQ(GStringRep::UCS4toUTF8(w, out), out + 1);
    EXPECT_EQ(out[0], b);
  }
}

TEST(GStringCoders, SplitIntoUTF16) {
  // Both start at 1 so that the zero expected in the second unit of a one-unit result must really
  // be written.
  unsigned short a = 1, b = 1;
  EXPECT_EQ(GStringRep::UCS4toUTF16(0x41, a, b), 1);
  EXPECT_EQ(a, 0x41);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(GStringRep::UCS4toUTF16(0xFFFF, a, b), 1);
  EXPECT_EQ(a, 0xFFFF);
  // 0x1F600 - 0x10000 = 0xF600; its upper ten bits are 0x3D and its lower ten 0x200, which gives
  // 0xD83D and 0xDE00.
  EXPECT_EQ(GStringRep::UCS4toUTF16(0x1F600, a, b), 2);
  EXPECT_EQ(a, 0xD83D);
  EXPECT_EQ(b, 0xDE00);
  EXPECT_EQ(GStringRep::UCS4toUTF16(0x10FFFF, a, b), 2);
  EXPECT_EQ(a, 0xDBFF);
  EXPECT_EQ(b, 0xDFFF);
}

struct JoinCase {
  unsigned short units[3];
  // The array may hold more units than this. With D83D DE00 and a count of 1 the second unit is
  // out of reach, so the pair is cut off and nothing is used.
  int count; // units before the end
  unsigned long want;
  int used;
};

void PrintTo(const JoinCase &c, std::ostream *os) { *os << std::hex << c.units[0] << " " << c.units[1] << " /" << std::dec << c.count; }

class GStringJoinUTF16 : public ::testing::TestWithParam<JoinCase> {};

TEST_P(GStringJoinUTF16, FromUnits) {
  const JoinCase &c = GetParam();
  unsigned long w = 777;
  EXPECT_EQ(GStringRep::UTF16toUCS4(w, c.units, c.units + c.count), c.used);
  EXPECT_EQ(w, c.want);
}

INSTANTIATE_TEST_SUITE_P(Table, GStringJoinUTF16,
                         ::testing::Values(JoinCase{{0x41, 0, 0}, 1, 0x41, 1},
                                           JoinCase{{0x41, 0, 0}, 0, 0, 0},
                                           JoinCase{{0, 0, 0}, 1, 0, 0},
                                           JoinCase{{0xD83D, 0xDE00, 0}, 2, 0x1F600, 2},
                                           JoinCase{{0xD83D, 0xDE00, 0}, 1, 0, 0},
                                           JoinCase{{0xDC00, 0x41, 0}, 2, 0, 0},
                                           JoinCase{{0xD83D, 0x41, 0}, 2, 0x1F441, 2}));

// The result is the address after the last byte written, with a NUL placed there. A character the
// locale lacks returns the start of the buffer and leaves an empty string.
TEST(GStringCoders, UCS4toNativeWritesWholeCodePoints) {
  unsigned char buf[16];
  mbstate_t st;
  {
    LocaleScope loc("C.UTF-8");
    ASSERT_TRUE(loc.ok);
    // All zero bytes are the initial conversion state, which the multibyte functions need before
    // their first call.
    std::memset(&st, 0, sizeof(st));
    unsigned char *end = GStringRep::UCS4toNative(0xE9, buf, &st);
    EXPECT_EQ(end, buf + 2);
    EXPECT_EQ(std::string((char *)buf), "\xC3\xA9");
    end = GStringRep::UCS4toNative(0x1F600, buf, &st);
    EXPECT_EQ(end, buf + 4);
    EXPECT_EQ(std::string((char *)buf), "\xF0\x9F\x98\x80");
    // Surrogates and complement values are not characters of the locale.
    EXPECT_EQ(GStringRep::UCS4toNative(0xD83D, buf, &st), buf);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(GStringRep::UCS4toNative(0xFFFFFF3C, buf, &st), buf);
    EXPECT_EQ(buf[0], 0);
  }
  {
    LocaleScope loc("C");
    ASSERT_TRUE(loc.ok);
    std::memset(&st, 0, sizeof(st));
    // Put there so that the check for 0 below shows that a refused character really clears the
    // buffer.
    buf[0] = 'x';
    EXPECT_EQ(GStringRep::UCS4toNative(0xE9, buf, &st), buf);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(GStringRep::UCS4toNative('A', buf, &st), buf + 1);
    EXPECT_EQ(std::string((char *)buf), "A");
    // On native text putUCS4 follows the locale, so 0xE9 is refused here just as in the static
    // call.
    GP<GStringRep> n = Nat::create("x");
    EXPECT_EQ(n->putUCS4('B', buf, &st), buf + 1);
    EXPECT_EQ(n->putUCS4(0xE9, buf, &st), buf);
  }
  // UTF-8 text needs neither a locale nor a conversion state, hence the null pointer and no scope
  // around it.
  GP<GStringRep> u = U8::create("x");
  EXPECT_EQ(u->putUCS4(0xE9, buf, nullptr), buf + 2);
}

// ---- UTF-8 to the locale's encoding ----

struct ToNativeCase {
  const char *locale;
  std::string in;
  GStringRep::EscapeMode mode;
  std::string want;
};

void PrintTo(const ToNativeCase &c, std::ostream *os) { *os << c.locale << " " << escaped(c.in) << " mode " << (int)c.mode; }

class GStringToNative : public ::testing::TestWithParam<ToNativeCase> {};

TEST_P(GStringToNative, Converts) {
  const ToNativeCase &c = GetParam();
  LocaleScope loc(c.locale);
  ASSERT_TRUE(loc.ok);
  GP<GStringRep> r = U8::create(c.in.c_str());
  ASSERT_TRUE(r);
  GP<GStringRep> n = r->toNative(c.mode);
  // A null result reads as "", so a refused conversion and an empty one look alike here; the kind
  // can only be checked when there is a result.
  EXPECT_EQ(bytes(n), c.want);
  if (n) {
    EXPECT_TRUE(n->isNative());
  }
}

const GStringRep::EscapeMode UNK = GStringRep::UNKNOWN_ESCAPED;
const GStringRep::EscapeMode ENT = GStringRep::ENTITY_ESCAPED;
const GStringRep::EscapeMode NEV = GStringRep::NEVER_ESCAPED;

// Where the locale lacks a character, ENT writes its decimal value, so C3 A9 becomes &#233;, while
// UNK and NEV give up the whole text. An undecodable 0x80 counts as 0xFFFFFF7F and becomes
// &#4294967167;. A cut-off character or an over-long NUL is no refusal: in each mode the text
// before it is kept.
INSTANTIATE_TEST_SUITE_P(
    Table, GStringToNative,
    ::testing::Values(
        ToNativeCase{"C", "plain", UNK, "plain"},
        ToNativeCase{"C", "caf\xC3\xA9!", NEV, ""}, ToNativeCase{"C", "caf\xC3\xA9!", UNK, ""},
        ToNativeCase{"C", "caf\xC3\xA9!", ENT, "caf&#233;!"},
        ToNativeCase{"C", "\xF0\x9F\x98\x80", ENT, "&#128512;"},
        ToNativeCase{"C", "a\x80" "b", ENT, "a&#4294967167;b"},
        ToNativeCase{"C", "ab\xC3", ENT, "ab"}, ToNativeCase{"C", "ab\xC3", NEV, "ab"},
        ToNativeCase{"C", "ab\xC0\x80" "cd", NEV, "ab"},
        ToNativeCase{"C", "\xC3", ENT, ""},
        // Written as no bytes at all, so not held: escaped or refused.
        ToNativeCase{"C", "a\xF3\xA0\x80\x81" "b", ENT, "a&#917505;b"},
        ToNativeCase{"C", "a\xF3\xA0\x80\x81" "b", NEV, ""},
        ToNativeCase{"C.UTF-8", "a\xF3\xA0\x80\x81" "b", NEV, "a\xF3\xA0\x80\x81" "b"},
        ToNativeCase{"C.UTF-8", "caf\xC3\xA9!", NEV, "caf\xC3\xA9!"},
        ToNativeCase{"C.UTF-8", "\xF0\x9F\x98\x80", NEV, "\xF0\x9F\x98\x80"},
        ToNativeCase{"C.UTF-8", "a\x80" "b", NEV, ""},
        ToNativeCase{"C.UTF-8", "a\x80" "b", ENT, "a&#4294967167;b"},
        ToNativeCase{"C.UTF-8", "\xFF" "z", ENT, "&#4294967040;z"},
        ToNativeCase{"C.UTF-8", "\xED\xA0\x80", ENT, "&#55296;"},
        ToNativeCase{"C.UTF-8", "\xC1\xBF", NEV, "\x7F"},
        ToNativeCase{"C.UTF-8", "x\xE2\x82", NEV, "x"}));

TEST(GStringToNativeBuffer, ReferencesLongerThanTheirBytesFit) {
  // Every byte below becomes a thirteen-byte reference.
  LocaleScope loc("C.UTF-8");
  ASSERT_TRUE(loc.ok);
  for (size_t n : {1u, 12u, 13u, 100u, 200u, 5000u}) {
    // The closing "A" is needed because a final 0x80 would count as cut off and end the text, so
    // the last reference would be missing.
    std::string in(n, '\x80');
    in += 'A';
    GP<GStringRep> r = U8::create(in.c_str())->toNative(ENT);
    std::string want;
    for (size_t i = 0; i < n; ++i)
      want += "&#4294967167;";
    want += 'A';
    EXPECT_EQ(bytes(r), want) << n;
  }
}

// Address space in use by this process, in bytes.
[[maybe_unused]] size_t mapped_bytes() {
  std::FILE *f = std::fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  if (f) {
    // The first number in this file is the process's total mapped size in pages. If it cannot be
    // read the result is 0.
    if (std::fscanf(f, "%lu", &pages) != 1)
      pages = 0;
    std::fclose(f);
  }
  return (size_t)pages * (size_t)sysconf(_SC_PAGESIZE);
}

TEST(GStringToNativeBuffer, RoomFollowsTheTextNotTheBlock) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit does not mix with the address sanitizer";
#else
  // A 256 MB block holding a short text, as a writable buffer filled with
  // less than its size leaves it: converting it needs room for the text,
  // not thirteen times the block.
  EXPECT_EXIT(
      {
        std::setlocale(LC_ALL, "C");
        GP<GStringRep> r = GStringRep::create<U8>(1u << 28);
        std::memcpy(r->data, "ab\xC3\xA9", 5);
        struct rlimit lim;
        lim.rlim_cur = lim.rlim_max = mapped_bytes() + ((size_t)1 << 30);
        if (setrlimit(RLIMIT_AS, &lim) != 0)
          _exit(3);
        int code = 2;
        try {
          // Exit code 0 means the right text, 1 a wrong one, 2 an exception such as a failed
          // allocation, and 3 that the limit could not be set. Thirteen times 256 MB is 3.25 GB,
          // well over the extra 1 GB allowed. The limit binds only the child process in which the
          // statement runs.
          code = bytes(r->toNative(ENT)) == "ab&#233;" ? 0 : 1;
        } catch (...) {
        }
        _exit(code);
      },
      ::testing::ExitedWithCode(0), "");
#endif
}

// Every third round adds a two-byte character, which makes 1000 * 2 + 2000 = 4000 bytes, with
// short ASCII runs between the longer forms.
TEST(GStringToNativeBuffer, LongTextConvertsWhole) {
  LocaleScope loc("C.UTF-8");
  ASSERT_TRUE(loc.ok);
  std::string in;
  for (int i = 0; i < 3000; ++i)
    in += (i % 3) ? "x" : "\xC3\xA9";
  EXPECT_EQ(bytes(U8::create(in.c_str())->toNative(NEV)), in);
}

// ---- the locale's encoding to UTF-8 ----

TEST(GStringToUTF8, NativeText) {
  {
    LocaleScope loc("C");
    ASSERT_TRUE(loc.ok);
    EXPECT_EQ(bytes(Nat::create("plain")->toUTF8()), "plain");
    EXPECT_TRUE(Nat::create("plain")->toUTF8()->isUTF8());
    // One byte the locale cannot read makes the whole result null; the valid "a" before it is not
    // returned.
    EXPECT_FALSE(Nat::create("a\xE9")->toUTF8());
  }
  {
    LocaleScope loc("C.UTF-8");
    ASSERT_TRUE(loc.ok);
    EXPECT_EQ(bytes(Nat::create("a\xC3\xA9")->toUTF8(true)), "a\xC3\xA9");
    // A whole code point beyond the basic plane, not cut to 16 bits.
    EXPECT_EQ(bytes(Nat::create("\xF0\x9F\x98\x80")->toUTF8()), "\xF0\x9F\x98\x80");
    // A cut-off character fails the conversion in this direction, whereas toNative keeps the text
    // in front of it.
    EXPECT_FALSE(Nat::create("a\xC3")->toUTF8());
    EXPECT_FALSE(Nat::create("a\x80" "b")->toUTF8());
    EXPECT_FALSE(Nat::create("\xED\xA0\x80")->toUTF8());
  }
}

TEST(GStringToUTF8, NulInsideNativeTextEmptiesTheResult) {
  GP<GStringRep> r = GStringRep::create<Nat>(3);
  // Filled by hand because a C string would end at the NUL. The stored size is 3, so the NUL
  // counts as part of the text and spoils the conversion.
  std::memcpy(r->data, "a\0b", 3);
  EXPECT_FALSE(r->toUTF8());
}

TEST(GStringConvertRefusals, AKindAskedForItself) {
  GP<GStringRep> u = U8::create("x");
  GP<GStringRep> n = Nat::create("x");
  EXPECT_EQ(thrown_id([&] { u->toUTF8(false); }), "GStringRep.UTF8ToUTF8");
  EXPECT_EQ(thrown_id([&] { u->toUTF8(); }), "GStringRep.UTF8ToUTF8");
  // With true, text that is already UTF-8 is handed back as the same representation, not as an
  // equal copy.
  EXPECT_EQ(u->toUTF8(true), u);
  // Without a mode, native text refuses; asking for ENT or NEV returns the representation itself.
  EXPECT_EQ(thrown_id([&] { n->toNative(); }), "GStringRep.NativeToNative");
  EXPECT_EQ(n->toNative(ENT), n);
  EXPECT_EQ(n->toNative(NEV), n);
  try {
    u->toUTF8(false);
  } catch (const QUIB::GException &e) {
    // The name is compared in full, so moving the source file means changing this text. The line
    // number only has to be positive, which lets the source be edited freely.
    EXPECT_STREQ(e.file_name(), "libquib/GStringConvert.cpp");
    EXPECT_GT(e.line_number(), 0);
    // Searched for rather than compared, since the recorded function name may hold more than the
    // bare name.
    EXPECT_NE(std::strstr(e.function_name(), "toUTF8"), nullptr);
  }
}

// ---- reading one character ----

TEST(GStringGetUCS4, IndexForm) {
  GP<GStringRep> r = U8::create("\xC3\xA9z");
  unsigned long w = 5;
  // The return value is the index of the next character: 0 plus the two bytes of C3 A9.
  EXPECT_EQ(r->getUCS4(w, 0), 2);
  EXPECT_EQ(w, 0xE9ul);
  EXPECT_EQ(r->getUCS4(w, 2), 3);
  EXPECT_EQ(w, (unsigned long)'z');
  EXPECT_EQ(r->getUCS4(w, 3), 3);
  EXPECT_EQ(w, 0ul);
  // An index at or past the end yields 0 and the size of the text, so stepping from index to index
  // stops there.
  EXPECT_EQ(r->getUCS4(w, 99), 3);
  EXPECT_EQ(w, 0ul);
  // A negative index is returned unchanged, with all bits of the value set.
  EXPECT_EQ(r->getUCS4(w, -1), -1);
  EXPECT_EQ(w, 0xFFFFFFFFul);
  // Inside a character: a continuation byte where a character should start.
  EXPECT_EQ(r->getUCS4(w, 1), 2);
  // The byte there is 0xA9, and 0xFFFFFFFF - 0xA9 = 0xFFFFFF56; only that byte is passed over.
  EXPECT_EQ(w, 0xFFFFFF56ul);
}

TEST(GStringGetUCS4, NativeReader) {
  {
    LocaleScope loc("C");
    ASSERT_TRUE(loc.ok);
    GP<GStringRep> r = Nat::create("\xE9" "A");
    const char *s = r->data;
    EXPECT_EQ(r->getUCS4(s), 0ul);
    EXPECT_EQ(s, r->data + 1); // an invalid byte is stepped over
    EXPECT_EQ(r->getUCS4(s), 0x41ul);
    EXPECT_EQ(s, r->data + 2);
    // The end also yields 0, as an invalid byte does. Only the pointer tells them apart: it stays
    // put at the end and moves by one after a bad byte.
    EXPECT_EQ(r->getUCS4(s), 0ul);
    EXPECT_EQ(s, r->data + 2);
  }
  {
    LocaleScope loc("C.UTF-8");
    ASSERT_TRUE(loc.ok);
    GP<GStringRep> r = Nat::create("\xC3\xA9\xF0\x9F\x98\x80");
    const char *s = r->data;
    EXPECT_EQ(r->getUCS4(s), 0xE9ul);
    EXPECT_EQ(s, r->data + 2);
    EXPECT_EQ(r->getUCS4(s), 0x1F600ul);
    EXPECT_EQ(s, r->data + 6);
    GP<GStringRep> cut = Nat::create("\xC3");
    s = cut->data;
    // Native text steps over a cut-off character too, while the UTF-8 coder does not move on one.
    EXPECT_EQ(cut->getUCS4(s), 0ul);
    EXPECT_EQ(s, cut->data + 1);
  }
}

// ---- validity ----

struct ValidCase {
  const char *locale;
  // Selects how the bytes are read; the UTF-8 rows do not depend on the locale named beside them.
  bool native;
  std::string in;
  bool valid;
};

void PrintTo(const ValidCase &c, std::ostream *os) { *os << c.locale << (c.native ? " native " : " utf8 ") << escaped(c.in); }

class GStringIsValid : public ::testing::TestWithParam<ValidCase> {};

TEST_P(GStringIsValid, Text) {
  const ValidCase &c = GetParam();
  LocaleScope loc(c.locale);
  ASSERT_TRUE(loc.ok);
  GP<GStringRep> r = c.native ? Nat::create(c.in.c_str()) : U8::create(c.in.c_str());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->isValid(), c.valid);
}

// UTF-8 text stays valid with undecodable bytes in it, because they survive as complements; it
// fails where decoding yields 0 before the end, as for a cut-off character or an over-long NUL.
// Native text fails on any byte the locale cannot read.
INSTANTIATE_TEST_SUITE_P(Table, GStringIsValid,
                         ::testing::Values(ValidCase{"C", false, "abc\x80" "d", true},
                                           ValidCase{"C", false, "abc\xC3", false},
                                           ValidCase{"C", false, "a\xC0\x80" "b", false},
                                           ValidCase{"C", false, "\xC3\xA9", true},
                                           ValidCase{"C", false, "\xFF\xFF" "a", true},
                                           ValidCase{"C", true, "abc", true},
                                           ValidCase{"C", true, "a\xE9", false},
                                           ValidCase{"C.UTF-8", true, "\xC3\xA9", true},
                                           ValidCase{"C.UTF-8", true, "a\xC3", false},
                                           ValidCase{"C.UTF-8", true, "\x80", false}));

TEST(GStringIsValid, NativeTextEndsAtANul) {
  LocaleScope loc("C");
  ASSERT_TRUE(loc.ok);
  GP<GStringRep> r = GStringRep::create<Nat>(3);
  // The byte after the NUL would be invalid in this locale, so a valid result shows that the check
  // stopped at the NUL. Converting such text is refused instead.
  std::memcpy(r->data, "a\0\xE9", 3);
  EXPECT_TRUE(r->isValid());
}

// ---- UTF-16 copies ----

struct CopyCase {
  std::string in;
  // Counted in units and including room for the closing 0.
  unsigned int buflen;
  // The units written without the closing 0, or -1 when text and terminator do not both fit. "A"
  // needs 2 units, so a buffer of 1 gives -1.
  int result;
  std::vector<unsigned short> units; // what the buffer starts with afterwards
};

void PrintTo(const CopyCase &c, std::ostream *os) { *os << escaped(c.in) << " into " << c.buflen; }

class GStringCopyUTF16 : public ::testing::TestWithParam<CopyCase> {};

TEST_P(GStringCopyUTF16, IntoBuffer) {
  const CopyCase &c = GetParam();
  GP<GStringRep> r = U8::create(c.in.c_str());
  ASSERT_TRUE(r);
  // One unit more than the call is told about, so that a write past the end lands on the marker.
  std::vector<unsigned short> buf(c.buflen + 1, 0xAAAA);
  EXPECT_EQ(r->copyUTF16(buf.data(), c.buflen), c.result);
  for (size_t i = 0; i < c.units.size(); ++i)
    EXPECT_EQ(buf[i], c.units[i]) << i;
  EXPECT_EQ(buf[c.buflen], 0xAAAA); // nothing past the buffer
}

// A complement is stored as a surrogate pair holding ten bits in each half, so 0x80 becomes DBBF
// DF7F and "a", 0x80, "b" takes 4 units. When room runs out the units that fit are still written,
// even the first half of a pair.
INSTANTIATE_TEST_SUITE_P(
    Table, GStringCopyUTF16,
    ::testing::Values(CopyCase{"A", 1, -1, {0x41}}, CopyCase{"A", 2, 1, {0x41, 0}},
                      CopyCase{"\xF0\x9F\x98\x80", 3, 2, {0xD83D, 0xDE00, 0}},
                      CopyCase{"\xF0\x9F\x98\x80", 2, -1, {0xD83D, 0xDE00}},
                      CopyCase{"\xF0\x9F\x98\x80", 1, -1, {0xD83D}},
                      CopyCase{"a\xC3\xA9", 8, 2, {0x61, 0xE9, 0}},
                      CopyCase{"a\x80" "b", 8, 4, {0x61, 0xDBBF, 0xDF7F, 0x62, 0}},
                      CopyCase{"ab\xC3", 8, 2, {0x61, 0x62, 0}},
                      CopyCase{"\xC0\x80" "ab", 8, 0, {0}},
                      // Forms of two and three bytes, over-long ones and
                      // surrogates among them, are one unit each; an
                      // over-long NUL ends the text.
                      CopyCase{"\xE2\x82\xAC\xC1\xBF\xED\xA0\x80\xE0\x81\x81" "b", 8, 5,
                               {0x20AC, 0x7F, 0xD800, 0x41, 'b', 0}},
                      CopyCase{"\xE2\x82\xAC\xCE\xB1", 2, -1, {0x20AC, 0x3B1}},
                      CopyCase{"a\xE0\x80\x80" "b", 8, 1, {0x61, 0}},
                      CopyCase{"a\xE2\x82", 8, 1, {0x61, 0}},
                      CopyCase{"\xE2\x82" "a", 8, 5, {0xDBBF, 0xDF1D, 0xDBBF, 0xDF7D, 'a', 0}},
                      // Runs of ASCII longer than eight bytes: whole, cut by
                      // the room, and ended by a longer form.
                      CopyCase{"abcdefghijklmnopq", 18, 17,
                               {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm',
                                'n', 'o', 'p', 'q', 0}},
                      CopyCase{"abcdefghijklmnopq", 10, -1,
                               {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'}},
                      CopyCase{"abcdefghijklmnopqrst", 16, -1,
                               {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm',
                                'n', 'o', 'p'}},
                      CopyCase{"abcdefghijklmnopq", 17, -1,
                               {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm',
                                'n', 'o', 'p', 'q'}},
                      CopyCase{"abcdefg\xC3\xA9" "hijklmnop\x80" "q", 32, 20,
                               {'a', 'b', 'c', 'd', 'e', 'f', 'g', 0xE9, 'h', 'i', 'j', 'k',
                                'l', 'm', 'n', 'o', 'p', 0xDBBF, 0xDF7F, 'q', 0}},
                      CopyCase{"abcdefghij\xC3\xA9" "klmnopqrstuvwxyz", 40, 27,
                               {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 0xE9, 'k',
                                'l', 'm', 'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v', 'w',
                                'x', 'y', 'z', 0}}));

TEST(GStringCopyUTF16Args, MissingOrNegativeBuffer) {
  GP<GStringRep> r = U8::create("abc");
  unsigned short buf[4] = {7, 7, 7, 7};
  EXPECT_EQ(r->copyUTF16(nullptr, 4), -1);
  EXPECT_EQ(r->copyUTF16(buf, 0), -1);
  EXPECT_EQ(buf[0], 7);
  // A negative length handed down as unsigned names no buffer.
  EXPECT_EQ(r->copyUTF16(buf, (unsigned int)-1), -1);
  EXPECT_EQ(r->copyUTF16(buf, (unsigned int)INT_MIN), -1);
  EXPECT_EQ(buf[0], 7);
  GP<GStringRep> n = Nat::create("abc");
  EXPECT_EQ(n->copyUTF16(buf, (unsigned int)-1), -1);
  EXPECT_EQ(n->copyUTF16(nullptr, 4), -1);
  EXPECT_EQ(buf[0], 7);
}

TEST(GStringCopyUTF16Args, NativeTextCopiesItsConversion) {
  LocaleScope loc("C.UTF-8");
  ASSERT_TRUE(loc.ok);
  unsigned short buf[4] = {7, 7, 7, 7};
  EXPECT_EQ(Nat::create("\xC3\xA9")->copyUTF16(buf, 4), 1);
  EXPECT_EQ(buf[0], 0xE9);
  EXPECT_EQ(buf[1], 0);
  // Reset so that the 0 expected after the failed conversion is known to come from the second
  // call.
  buf[0] = 7;
  // Text that cannot be converted copies as an empty one: the result is 0, not -1, and the
  // terminator is written.
  EXPECT_EQ(Nat::create("\xC3")->copyUTF16(buf, 4), 0);
  EXPECT_EQ(buf[0], 0);
}

// ---- static C-string conversions ----

TEST(GStringConvertStatics, CStrings) {
  LocaleScope loc("C.UTF-8");
  ASSERT_TRUE(loc.ok);
  GP<GStringRep> u = GStringRep::NativeToUTF8("a\xC3\xA9");
  ASSERT_TRUE(u);
  EXPECT_TRUE(u->isUTF8());
  EXPECT_EQ(bytes(u), "a\xC3\xA9");
  EXPECT_FALSE(GStringRep::NativeToUTF8(""));
  EXPECT_FALSE(GStringRep::NativeToUTF8(nullptr));
  GP<GStringRep> n = GStringRep::UTF8ToNative("a\x80", ENT);
  ASSERT_TRUE(n);
  EXPECT_TRUE(n->isNative());
  // ENT does not help here: the last byte counts as cut off, so the text simply ends before it. In
  // the next check a "b" follows, which makes the same byte undecodable and the default mode
  // refuse it.
  EXPECT_EQ(bytes(n), "a");
  EXPECT_FALSE(GStringRep::UTF8ToNative("a\x80" "b"));
  EXPECT_FALSE(GStringRep::UTF8ToNative(nullptr));
}

// ---- handle conversions ----

TEST(GStringHandleConvert, ToUTF8StringFallsBackToTheBytes) {
  LocaleScope loc("C");
  ASSERT_TRUE(loc.ok);
  GNativeMBString bad("a\xE9");
  // The plain conversion reports failure as an empty string; toUTF8String keeps the original bytes
  // instead and marks them as UTF-8.
  EXPECT_EQ(bytes(bad.NativeToUTF8()), "");
  GUTF8String u = bad.toUTF8String();
  EXPECT_EQ(bytes(u), "a\xE9");
  EXPECT_TRUE(RepPeek::of(u)->isUTF8());
  GNativeMBString good("plain");
  EXPECT_EQ(bytes(good.toUTF8String()), "plain");
  EXPECT_TRUE(RepPeek::of(good.toUTF8String())->isUTF8());
  EXPECT_EQ(bytes(GNativeMBString().toUTF8String()), "");
}

TEST(GStringHandleConvert, ToNativeStringFallsBackExceptWithReferences) {
  LocaleScope loc("C");
  ASSERT_TRUE(loc.ok);
  GUTF8String u("caf\xC3\xA9");
  GNativeMBString n = u.toNativeString();
  // The C locale has no such character, so the UTF-8 bytes are kept as they are under the native
  // kind.
  EXPECT_EQ(bytes(n), "caf\xC3\xA9");
  EXPECT_TRUE(RepPeek::of(n)->isNative());
  EXPECT_EQ(bytes(u.toNativeString(ENT)), "caf&#233;");
  // UTF8ToNative has no such fallback, so a refusal stays visible as an empty string.
  EXPECT_EQ(bytes(u.UTF8ToNative(false, NEV)), "");
  EXPECT_EQ(bytes(u.UTF8ToNative(false, ENT)), "caf&#233;");
  // A text that starts with a cut-off character converts to nothing at all.
  EXPECT_EQ(bytes(GUTF8String("\xC3").toNativeString(ENT)), "\xC3");
  EXPECT_EQ(bytes(GUTF8String().toNativeString()), "");
}

TEST(GStringHandleConvert, UTF8LocaleConverts) {
  LocaleScope loc("C.UTF-8");
  ASSERT_TRUE(loc.ok);
  GNativeMBString n("\xC3\xA9t\xC3\xA9");
  GUTF8String u = n.toUTF8String();
  EXPECT_EQ(bytes(u), "\xC3\xA9t\xC3\xA9");
  EXPECT_TRUE(RepPeek::of(u)->isUTF8());
  GNativeMBString back = u.toNativeString();
  EXPECT_TRUE(RepPeek::of(back)->isNative());
  EXPECT_EQ(bytes(back), "\xC3\xA9t\xC3\xA9");
  // A native handle with references asked for is itself.
  EXPECT_EQ(RepPeek::of(n.toNativeString(ENT)), RepPeek::of(n));
  // The handle call passes on the refusal of the representation when no mode is given.
  EXPECT_EQ(thrown_id([&] { n.toNativeString(); }), "GStringRep.NativeToNative");
}

TEST(GStringLocaleSwitch, ChangesNothing) {
  LocaleScope loc("C");
  ASSERT_TRUE(loc.ok);
  // Copied into a string because a later setlocale call may reuse the memory it returns.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  {
    LocaleSwitch s(LC_NUMERIC, "C.UTF-8");
    EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), before);
  }
  EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), before);
}

} // namespace

namespace {

TEST(GStringToNativeLocales, FollowsEachChangeOfLocale) {
  GP<GStringRep> r = GStringRep::UTF8::create("x\xC3\xA9");
  // The second round enters C again after other locales, so anything remembered from the locale
  // before would give a wrong result.
  for (int round = 0; round < 2; ++round) {
    {
      LocaleScope loc("C");
      ASSERT_TRUE(loc.ok);
      EXPECT_FALSE(r->toNative(GStringRep::NEVER_ESCAPED));
      EXPECT_FALSE(GStringRep::Native::create("x\xC3\xA9")->toUTF8());
    }
    {
      LocaleScope loc("C.UTF-8");
      ASSERT_TRUE(loc.ok);
      EXPECT_EQ(bytes(r->toNative(GStringRep::NEVER_ESCAPED)), "x\xC3\xA9");
      EXPECT_EQ(bytes(GStringRep::Native::create("x\xC3\xA9")->toUTF8()), "x\xC3\xA9");
    }
    {
      WideLocale wide;
      // Declared after the built locale and so destroyed first: the old locale is back before the
      // locale's directory is removed.
      WideLocaleScope loc(wide);
      // The locale has to be built by localedef, so this part is left out where that does not
      // work.
      if (loc.ok) {
        EXPECT_EQ(bytes(r->toNative(GStringRep::NEVER_ESCAPED)), "x\xA8\xA6");
      }
    }
  }
}

} // namespace

// ---- the shortcuts against the plain per-character conversion ----
//
// The conversions copy ASCII runs and encode directly in UTF-8 and ASCII
// locales; the models below go through the C library one character at a
// time, as a locale with no shortcut does, and must give the same bytes.

namespace {

const GStringRep::EscapeMode kModes[] = {GStringRep::UNKNOWN_ESCAPED,
                                         GStringRep::ENTITY_ESCAPED,
                                         GStringRep::NEVER_ESCAPED};

// UTF-8 text to the locale's encoding, one wcrtomb call per character.
std::string model_to_native(const std::string &in, GStringRep::EscapeMode mode) {
  const unsigned char *s = reinterpret_cast<const unsigned char *>(in.data());
  const unsigned char *const e = s + in.size();
  mbstate_t ps;
  std::memset(&ps, 0, sizeof(ps));
  std::string out;
  while (s < e && *s) {
    const unsigned long w = GStringRep::UTF8toUCS4(s, e);
    // The coder does not move the pointer when it returns 0, so going on would loop for ever. The
    // text gathered so far is the result.
    if (!w)
      break;
    char buf[MB_LEN_MAX];
    // Complements stand for undecodable bytes and are not characters, so they fail without asking
    // the C library.
    const size_t r = w > 0x7FFFFFFF ? (size_t)-1 : wcrtomb(buf, (wchar_t)w, &ps);
    // No bytes at all counts as not held: the C library skips some
    // characters (language tags) in encodings that lack them.
    if (r == (size_t)-1 || r == 0) {
      // One refused character empties the whole result, as in the conversion being checked.
      if (mode != GStringRep::ENTITY_ESCAPED)
        return "";
      out += "&#" + std::to_string(w) + ";";
    } else {
      out.append(buf, r);
    }
  }
  return out;
}

// Native text to UTF-8, one mbrtowc call per character.
std::string model_to_utf8(const std::string &in) {
  const char *s = in.data();
  size_t n = in.size();
  mbstate_t ps;
  std::memset(&ps, 0, sizeof(ps));
  std::string out;
  while (n) {
    wchar_t wc = 0;
    const size_t k = mbrtowc(&wc, s, n, &ps);
    // Errors come back as (size_t)-1 and cut-off characters as (size_t)-2. Both are far larger
    // than n, so a single comparison catches them.
    if (k > n || k == 0 || (wc >= 0xD800 && wc <= 0xDFFF))
      return ""; // invalid, cut off, a NUL, or half a pair
    s += k;
    n -= k;
    unsigned char buf[8];
    out.append(reinterpret_cast<char *>(buf),
               (size_t)(GStringRep::UCS4toUTF8((unsigned long)wc, buf) - buf));
  }
  return out;
}

// A representation of exactly these bytes, NULs included.
template <class K> GP<GStringRep> rep_of(const std::string &b) {
  GP<GStringRep> r = GStringRep::create<K>((unsigned int)b.size());
  // No representation may come back for an empty text, and then there is nothing to copy.
  if (r)
    std::memcpy(r->data, b.data(), b.size());
  return r;
}

// Built once, on the first call. Texts with a NUL inside are given with their length, as they
// would otherwise end there.
const std::vector<std::string> &tricky_texts() {
  static const std::vector<std::string> texts = {
      "", "A", "plain ascii run", std::string("a\0b", 3), std::string("\0", 1),
      "\xC3\xA9", "caf\xC3\xA9 au lait", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
      "x\xF0\x9F\x98\x80y", "\xEF\xBF\xBF", "\xEF\xBF\xBE", "\xC2\x80", "\x7F",
      // surrogate values
      "\xED\xA0\x80", "a\xED\xBF\xBF" "b", "\xED\xA0\xBD\xED\xB8\x80",
      // above 0x10FFFF, up to the largest six-byte value
      "\xF4\x90\x80\x80", "\xF7\xBF\xBF\xBF", "\xF8\x88\x80\x80\x80",
      "\xFB\xBF\xBF\xBF\xBF", "\xFC\x84\x80\x80\x80\x80", "\xFD\xBF\xBF\xBF\xBF\xBF",
      // undecodable bytes (complement values)
      "\x80" "A", "a\x80" "b", "\xFF" "z", "\xFE\x80\x80\x80\x80" "A", "\xC3" "A",
      "\xE2\x82" "A", "\xFC\x80\x80\x80\x80\x80" "x", "\xF5\x80" "A",
      // over-long forms
      "\xC1\xBF", "\xE0\x80\xAF" "x", "a\xC0\x80" "b", "\xE0\x80\x80", "\xF8\x80\x80\x80\x80",
      // cut off at the end
      "\xC3", "ab\xC3", "x\xE2\x82", "y\xF0\x9F\x98", "\x80", "\xFF", "\xFE\x80\x80\x80\x80",
      // NUL in the middle
      std::string("\xC3\xA9\0\xC3\xA9", 5), std::string("a\x80\0" "b", 4),
      // a language tag, which the C library skips in encodings without it
      "a\xF3\xA0\x80\x81" "b",
      // single bytes of other encodings
      "\xE9", "a\xE9" "b", "\x81\x30\x84\x36", "\xA8\xA6", "\x81", "\xC2\xA5" "a",
  };
  return texts;
}

const char *const kLocales[] = {"C", "C.UTF-8", "POSIX", "C.UTF-8", "C", "C.UTF-8"};

void expect_paths_agree(const char *where) {
  for (const std::string &t : tricky_texts()) {
    const GP<GStringRep> u = rep_of<GStringRep::UTF8>(t);
    // A missing representation stands for the empty text, which both directions must turn into "".
    for (GStringRep::EscapeMode m : kModes)
      EXPECT_EQ(u ? bytes(u->toNative(m)) : "", model_to_native(t, m))
          << where << " " << escaped(t) << " mode " << (int)m;
    // The same bytes are read again as native text, so most of them are invalid in at least one of
    // the locales.
    const GP<GStringRep> n = rep_of<GStringRep::Native>(t);
    EXPECT_EQ(n ? bytes(n->toUTF8()) : "", model_to_utf8(t)) << where << " " << escaped(t);
  }
}

TEST(GStringConvertPaths, TrickyTextsAcrossChangesOfLocale) {
  // One thread, the locale changed between conversions, back and forth.
  WideLocale wide;
  for (int round = 0; round < 2; ++round) {
    for (const char *name : kLocales) {
      LocaleScope loc(name);
      ASSERT_TRUE(loc.ok) << name;
      expect_paths_agree(name);
    }
    // The scope ends with each round, so the next one starts from the original locale again and
    // not from the wide one.
    WideLocaleScope loc(wide);
    if (loc.ok)
      expect_paths_agree("wide");
  }
}

TEST(GStringConvertPaths, EveryCodePointAndComplement) {
  // All of Unicode plus values beyond it, between ASCII letters, as one
  // text: whatever a locale holds, refuses or escapes must match.
  std::string in;
  unsigned char buf[8];
  auto add = [&](unsigned long w) {
    in.append(reinterpret_cast<char *>(buf), (size_t)(GStringRep::UCS4toUTF8(w, buf) - buf));
    // Since ASCII letters follow every 61st value, the text switches again and again between short
    // runs and longer forms.
    if (w % 61 == 0)
      in += "ab";
  };
  // Starts at 1 because a zero would end the text. The surrogate values are included on purpose:
  // they must be refused or escaped alike.
  for (unsigned long w = 1; w <= 0x10FFFF; ++w)
    add(w);
  for (unsigned long w : {0x110000ul, 0x1FFFFFul, 0x200000ul, 0x3FFFFFFul, 0x4000000ul,
                          0x7FFFFFFFul})
    add(w);
  // The "q" after each byte keeps it from joining the next byte into a character, or from being
  // cut off at the end.
  for (int b = 0x80; b <= 0xFF; ++b) {
    in += (char)b;
    in += 'q';
  }
  const GP<GStringRep> u = GStringRep::UTF8::create(in.c_str());
  auto check = [&](const char *name) {
    for (GStringRep::EscapeMode m : kModes) {
      const std::string got = bytes(u->toNative(m));
      // Compared as a plain condition, so that a failure does not print several megabytes of text.
      EXPECT_TRUE(got == model_to_native(in, m)) << name << " mode " << (int)m;
    }
    // Only the mode with references gives a full native text in each locale; the others return
    // nothing once a single character is refused.
    const std::string native = model_to_native(in, GStringRep::ENTITY_ESCAPED);
    EXPECT_TRUE(bytes(rep_of<GStringRep::Native>(native)->toUTF8()) == model_to_utf8(native))
        << name;
  };
  for (const char *name : {"C.UTF-8", "C"}) {
    LocaleScope loc(name);
    ASSERT_TRUE(loc.ok);
    check(name);
  }
  // A locale with no shortcut at all.
  WideLocale wide;
  WideLocaleScope loc(wide);
  if (loc.ok)
    check("wide");
}

TEST(GStringConvertPaths, EachThreadFollowsItsOwnLocale) {
  // What a thread has learnt of its locale must not leak into another
  // thread converting at the same time in a different one.
  locale_t utf8 = newlocale(LC_ALL_MASK, "C.UTF-8", (locale_t)0);
  locale_t ascii = newlocale(LC_ALL_MASK, "C", (locale_t)0);
  ASSERT_TRUE(utf8 != (locale_t)0 && ascii != (locale_t)0);
  const GP<GStringRep> text = GStringRep::UTF8::create("caf\xC3\xA9 \xF0\x9F\x98\x80");
  const GP<GStringRep> native = GStringRep::Native::create("caf\xC3\xA9");
  struct Run {
    locale_t loc;
    std::string want_native, want_utf8;
    int wrong = 0;
  } runs[2] = {{utf8, "caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9"},
               {ascii, "caf&#233; &#128512;", ""}};
  auto work = [&](Run *r) {
    // uselocale changes the locale of the calling thread only, while setlocale would change it for
    // both threads at once.
    const locale_t old = uselocale(r->loc);
    for (int i = 0; i < 2000; ++i) {
      if (bytes(text->toNative(GStringRep::ENTITY_ESCAPED)) != r->want_native)
        ++r->wrong;
      if (bytes(native->toUTF8()) != r->want_utf8)
        ++r->wrong;
    }
    // The thread must let go of the locale object before it is freed below.
    uselocale(old);
  };
  std::thread a(work, &runs[0]);
  std::thread b(work, &runs[1]);
  // Each thread counts in its own Run, so the counters need no lock as long as they are read after
  // both joins.
  a.join();
  b.join();
  EXPECT_EQ(runs[0].wrong, 0);
  EXPECT_EQ(runs[1].wrong, 0);
  freelocale(utf8);
  freelocale(ascii);
}

} // namespace
