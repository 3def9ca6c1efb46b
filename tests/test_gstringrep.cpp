// Representations: allocation, the creators and the kinds' append.
#include "test_gstring_util.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

using namespace gstring_test;
using QUIB::GUTF8String;

namespace {

// The creator called through one of these names sets the kind of the result, whatever the kinds of
// the operands.
typedef GStringRep::UTF8 U8;
typedef GStringRep::Native Nat;

TEST(GStringRepCreate, EmptyRequestsGiveTheNullRepresentation) {
  EXPECT_FALSE(U8::create(""));
  // The cast selects the C string creator. Others take 16-bit and 32-bit pointers, and a bare
  // nullptr would fit those just as well.
  EXPECT_FALSE(U8::create((const char *)nullptr));
  EXPECT_FALSE(Nat::create(""));
  EXPECT_FALSE(U8::create("", ""));
  EXPECT_FALSE(U8::create((const char *)nullptr, (const char *)nullptr));
  EXPECT_FALSE(GStringRep::create<U8>(0));
  EXPECT_FALSE(GStringRep::create<Nat>(0));
  EXPECT_FALSE(U8::create("abc")->resizedCopy(0));
}

TEST(GStringRepCreate, AllocationIsTerminatedAndOfItsKind) {
  GP<GStringRep> u = GStringRep::create<U8>(5);
  ASSERT_TRUE(u);
  EXPECT_EQ(u->size, 5);
  // The block holds one byte more than size, and that byte is the terminator. The other bytes are
  // not checked here.
  EXPECT_EQ(u->data[5], 0);
  EXPECT_TRUE(u->isUTF8());
  EXPECT_FALSE(u->isNative());
  // The unsigned argument is a number of bytes to allocate, not a text.
  GP<GStringRep> n = Nat::create(3u);
  ASSERT_TRUE(n);
  EXPECT_TRUE(n->isNative());
  EXPECT_FALSE(n->isUTF8());
  EXPECT_EQ(n->data[3], 0);
}

TEST(GStringRepCreate, MemberCreatorsKeepTheKindOfTheObject) {
  GP<GStringRep> n = Nat::create("abc");
  // The arguments are plain bytes without a kind of their own, so the kind can come only from the
  // object the member is called on.
  EXPECT_TRUE(n->strdup("x")->isNative());
  EXPECT_TRUE(n->substr("xyz", 1, 1)->isNative());
  EXPECT_TRUE(n->concat("x", "y")->isNative());
  EXPECT_TRUE(n->withCharAt(0, 'z')->isNative());
  GP<GStringRep> u = U8::create("abc");
  EXPECT_TRUE(u->strdup("x")->isUTF8());
  EXPECT_TRUE(u->append("d")->isUTF8());
  EXPECT_TRUE(u->resizedCopy(2)->isUTF8());
}

struct SubstrCase {
  // A negative start counts from the end. A negative length sets the end to size + 1 + length: for
  // "hello", -1 keeps all five bytes, -2 gives "hell" and -6 gives nothing.
  int start, length;
  const char *want;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of SubstrCase. Without it the parameter would be printed as raw bytes.
void PrintTo(const SubstrCase &c, std::ostream *os) { *os << c.start << "," << c.length; }

class GStringRepSubstr : public ::testing::TestWithParam<SubstrCase> {};

TEST_P(GStringRepSubstr, OfHello) {
  const SubstrCase &c = GetParam();
  // For -9 the start is clamped to 0 before the length is applied, so a length of 2 still gives
  // "he". The INT_MAX and INT_MIN rows check that forming the end does not overflow, as a plain 3
  // + INT_MAX would.
  EXPECT_EQ(bytes(U8::create("hello", c.start, c.length)), c.want)
      << c.start << "," << c.length;
}

INSTANTIATE_TEST_SUITE_P(
    Table, GStringRepSubstr,
    ::testing::Values(SubstrCase{-3, -1, "llo"}, SubstrCase{1, 3, "ell"},
                      SubstrCase{4, 10, "o"}, SubstrCase{9, 2, ""}, SubstrCase{-9, 2, "he"},
                      SubstrCase{0, -2, "hell"}, SubstrCase{0, -1, "hello"},
                      SubstrCase{0, -6, ""}, SubstrCase{2, 0, ""}, SubstrCase{5, 1, ""},
                      SubstrCase{0, INT_MAX, "hello"}, SubstrCase{3, INT_MAX, "lo"},
                      SubstrCase{INT_MAX, 1, ""}, SubstrCase{INT_MIN, 1, "h"},
                      SubstrCase{0, INT_MIN, ""}));

TEST(GStringRepSubstrBounds, PositiveRangeReadsNoFurtherThanIt) {
  // Not terminated: only the requested bytes may be read.
  const char buf[3] = {'x', 'y', 'z'};
  // This holds for a start and length that are not negative. Counting from the end would need the
  // length of the text, and so a terminator.
  EXPECT_EQ(bytes(U8::create(buf, 0, 3)), "xyz");
  EXPECT_EQ(bytes(U8::create(buf, 1, 2)), "yz");
  EXPECT_EQ(bytes(U8::create(buf, 0, 0)), "");
}

TEST(GStringRepSubstrBounds, StopsAtAnEmbeddedNul) {
  const char buf[] = {'a', 'b', 0, 'c', 'd', 0};
  EXPECT_EQ(bytes(U8::create(buf, 0, 5)), "ab");
  // The text ends at index 2, so a start of 3 lies past it and 'c' and 'd' are not taken, although
  // they are inside the requested range.
  EXPECT_EQ(bytes(U8::create(buf, 3, 2)), "");
}

TEST(GStringRepAppend, NullOperandReturnsTheObjectEmptyOneACopy) {
  GP<GStringRep> r = U8::create("abc");
  EXPECT_EQ(r->append((const char *)nullptr), r);
  GP<GStringRep> copy = r->append("");
  ASSERT_TRUE(copy);
  // The bytes are equal but the object is new, so an empty operand is treated differently from a
  // null one, for which the object itself is returned.
  EXPECT_NE(copy, r);
  EXPECT_EQ(bytes(copy), "abc");
  EXPECT_EQ(bytes(r->append("de")), "abcde");
  EXPECT_EQ(r->append(GP<GStringRep>()), r);
}

TEST(GStringRepAppend, OperandOfTheOtherKindIsRefused) {
  GP<GStringRep> u = U8::create("abc");
  GP<GStringRep> n = Nat::create("def");
  // append does not convert, in contrast to the two-operand creators tested below, which accept a
  // mixed pair. The identifier tells which direction was refused.
  EXPECT_EQ(thrown_id([&] { u->append(n); }), "GStringRep.appendNativeToUTF8");
  EXPECT_EQ(thrown_id([&] { n->append(u); }), "GStringRep.appendUTF8toNative");
  EXPECT_EQ(bytes(u->append(U8::create("x"))), "abcx");
  EXPECT_EQ(bytes(n->append(Nat::create("x"))), "defx");
}

TEST(GStringRepConcat, ConvertsBothOperandsToTheKindFirst) {
  LocaleScope loc("C.UTF-8");
  // The constructor cannot fail the test itself. Going on without the requested locale would check
  // the conversions against whichever locale happens to be active.
  ASSERT_TRUE(loc.ok);
  GP<GStringRep> u = U8::create("\xC3\xA9");
  GP<GStringRep> n = Nat::create("x");
  GP<GStringRep> r = U8::create(u, n);
  EXPECT_TRUE(r->isUTF8());
  EXPECT_EQ(bytes(r), "\xC3\xA9x");
  r = Nat::create(u, n);
  EXPECT_TRUE(r->isNative());
  EXPECT_EQ(bytes(r), "\xC3\xA9x");
  EXPECT_EQ(bytes(U8::create(GP<GStringRep>(), n)), "x");
  EXPECT_FALSE(U8::create(GP<GStringRep>(), GP<GStringRep>()));
  // A UTF-8 operand of the UTF-8 kind is taken as it is.
  EXPECT_EQ(U8::create(u, GP<GStringRep>()), u);
}

TEST(GStringRepConcat, FirstOperandThatDoesNotConvertEmptiesTheResult) {
  LocaleScope loc("C");
  ASSERT_TRUE(loc.ok);
  // E9 is not valid text in the C locale, so converting this to UTF-8 gives nothing. The result
  // then depends on the position: as the first of two representations it empties the whole result,
  // as the second it just adds nothing.
  GP<GStringRep> bad = Nat::create("\xE9");
  GP<GStringRep> good = U8::create("ok");
  EXPECT_FALSE(U8::create(bad, good));
  // The other way round the converted part is simply missing.
  EXPECT_EQ(bytes(U8::create(good, bad)), "ok");
  // With a C string the C string survives.
  EXPECT_EQ(bytes(U8::create("tail", bad)), "tail");
  EXPECT_EQ(bytes(U8::create(bad, "tail")), "tail");
  EXPECT_FALSE(U8::create(bad, ""));
}

TEST(GStringRepConcat, CStringAndRepresentationPairs) {
  GP<GStringRep> r = U8::create("mid");
  EXPECT_EQ(bytes(U8::create("a", r)), "amid");
  EXPECT_EQ(bytes(U8::create(r, "z")), "midz");
  // When the other side is an empty or null C string the representation comes back as the same
  // object, with no copy made.
  EXPECT_EQ(U8::create("", r), r);
  EXPECT_EQ(U8::create(r, (const char *)nullptr), r);
  EXPECT_EQ(bytes(U8::create("a", GP<GStringRep>())), "a");
  EXPECT_EQ(bytes(U8::create(GP<GStringRep>(), "z")), "z");
  EXPECT_EQ(bytes(U8::create("ab", "cd")), "abcd");
  EXPECT_EQ(bytes(U8::create("", "cd")), "cd");
  EXPECT_EQ(bytes(U8::create("ab", (const char *)nullptr)), "ab");
}

TEST(GStringRepResizedCopy, PadsWithZerosOrCopiesToTheNul) {
  GP<GStringRep> r = U8::create("abc");
  GP<GStringRep> big = r->resizedCopy(6);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->size, 6);
  // Seven bytes are compared: "abc", three bytes of padding and the terminator. The explicit
  // length is needed because a string built from the literal alone would end at its first NUL.
  EXPECT_EQ(std::string(big->data, 7), std::string("abc\0\0\0\0", 7));
  EXPECT_EQ(bytes(r->resizedCopy(2)), "ab");
  GP<GStringRep> same = r->resizedCopy(-1);
  EXPECT_NE(same, r);
  EXPECT_EQ(bytes(same), "abc");
  // Counting to the first NUL, not to the size.
  EXPECT_EQ(bytes(big->resizedCopy(-1)), "abc");
}

struct CharAtCase {
  // An index from -3 to 3 is accepted for "abc". Negative values count from the end, and 3, the
  // position of the terminator, appends.
  int n;
  char ch;
  const char *want; // nullptr: throws
};

void PrintTo(const CharAtCase &c, std::ostream *os) { *os << c.n << " " << escaped(std::string(1, c.ch)); }

class GStringRepWithCharAt : public ::testing::TestWithParam<CharAtCase> {};

TEST_P(GStringRepWithCharAt, OnAbc) {
  const CharAtCase &c = GetParam();
  GP<GStringRep> r = U8::create("abc");
  if (!c.want) {
    // The expected failure is an exception with this identifier, so the call is wrapped for
    // thrown_id to run and catch.
    EXPECT_EQ(thrown_id([&] { r->withCharAt(c.n, c.ch); }), "GString.bad_subscript");
  } else {
    GP<GStringRep> s = r->withCharAt(c.n, c.ch);
    EXPECT_EQ(bytes(s), c.want);
    // Writing NUL at index 0 leaves no text and gives a null representation, so the size can be
    // checked just for the other rows.
    if (s) {
      EXPECT_EQ(s->size, (int)std::strlen(c.want));
    }
  }
  // The change is made in a new representation; the source has to keep its text on every path, the
  // throwing one included.
  EXPECT_EQ(bytes(r), "abc");
}

INSTANTIATE_TEST_SUITE_P(Table, GStringRepWithCharAt,
                         ::testing::Values(CharAtCase{-1, 'X', "abX"}, CharAtCase{3, 'd', "abcd"},
                                           CharAtCase{1, 0, "a"}, CharAtCase{0, 0, ""},
                                           CharAtCase{0, 'Z', "Zbc"}, CharAtCase{-3, 'A', "Abc"},
                                           CharAtCase{4, 'x', nullptr},
                                           CharAtCase{-4, 'x', nullptr},
                                           CharAtCase{INT_MIN, 'x', nullptr}));

TEST(GStringRepWithCharAt, UnchangedByteReturnsTheObject) {
  GP<GStringRep> r = U8::create("abc");
  EXPECT_EQ(r->withCharAt(1, 'b'), r);
  // The byte at the terminator is already 0, so this counts as no change and does not build a
  // copy.
  EXPECT_EQ(r->withCharAt(3, 0), r);
}

// ---- creators from 16- and 32-bit buffers ----

struct UnitsCase {
  const char *name;
  // Elements that a row leaves out are zero. A row can also place units after a terminator to show
  // that they are not read.
  unsigned short units[6];
  // The length is counted from the start of the buffer, not from start, so it acts as an end
  // index: start 1 and length 3 on "abcd" give units 1 and 2, "bc". A length of -1 reads up to the
  // zero unit.
  int start, length;
  const char *want;
};

void PrintTo(const UnitsCase &c, std::ostream *os) { *os << c.name; }

class GStringRepFromUTF16 : public ::testing::TestWithParam<UnitsCase> {};

TEST_P(GStringRepFromUTF16, ToUTF8) {
  const UnitsCase &c = GetParam();
  // In the "pair" row D83D adds 3D hex times 400 hex, or F400, to 10000, and DE00 adds 200, which
  // gives U+1F600. A surrogate that cannot be paired ends the text, and what came before it is
  // kept.
  EXPECT_EQ(bytes(U8::create(c.units, c.start, c.length)), c.want) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, GStringRepFromUTF16,
    ::testing::Values(
        UnitsCase{"pair", {0x41, 0xD83D, 0xDE00, 0}, 0, -1, "A\xF0\x9F\x98\x80"},
        UnitsCase{"lone low stops", {0x41, 0xDC00, 0x42, 0}, 0, -1, "A"},
        UnitsCase{"low first", {0xDC00, 0x41, 0}, 0, -1, ""},
        UnitsCase{"empty", {0}, 0, -1, ""},
        UnitsCase{"bmp", {0xE9, 0x20AC, 0}, 0, -1, "\xC3\xA9\xE2\x82\xAC"},
        UnitsCase{"length from buffer start", {'a', 'b', 'c', 'd', 0}, 1, 3, "bc"},
        UnitsCase{"start at end", {'a', 'b', 0}, 3, 3, ""},
        UnitsCase{"high surrogate cut by length", {0x41, 0xD83D, 0xDE00, 0}, 0, 2, "A"},
        UnitsCase{"high surrogate then any unit", {0xD83D, 0x41, 0}, 0, -1,
                  "\xF0\x9F\x91\x81"},
        UnitsCase{"high surrogate before terminator", {0x41, 0xD83D, 0, 0x42}, 0, -1, "A"},
        UnitsCase{"high surrogate before terminator, long length",
                  {0x41, 0xD83D, 0, 0xDE00}, 0, 4, "A"},
        UnitsCase{"negative start", {'a', 'b', 0}, -5, -1, "ab"}));

TEST(GStringRepFromUTF16Bounds, StartPastTheTerminatorReadsNothing) {
  // Exactly two units: anything beyond them is not the caller's.
  unsigned short *units = new unsigned short[2];
  units[0] = 'a';
  units[1] = 0;
  EXPECT_FALSE(U8::create(units, 5, 10));
  EXPECT_FALSE(U8::create(units, 2, -1));
  // A length beyond the terminator is harmless, because reading ends at the zero unit.
  EXPECT_EQ(bytes(U8::create(units, 0, 10)), "a");
  delete[] units;
  uint32_t *values = new uint32_t[2];
  values[0] = 'a';
  values[1] = 0;
  EXPECT_FALSE(U8::create(values, 5, 10));
  EXPECT_EQ(bytes(U8::create(values, 0, 10)), "a");
  delete[] values;
}

TEST(GStringRepFromUCS4, ToUTF8) {
  const uint32_t v1[] = {0x41, 0x1F600, 0};
  EXPECT_EQ(bytes(U8::create(v1, 0, -1)), "A\xF0\x9F\x98\x80");
  EXPECT_EQ(bytes(U8::create(v1, 1, -1)), "\xF0\x9F\x98\x80");
  EXPECT_EQ(bytes(U8::create(v1, 0, 1)), "A");
  // Complement values come back as the byte they stand for.
  const uint32_t v2[] = {0x41, 0xFFFFFF3C, 0x7FFFFFFF, 0};
  // 0xFFFFFF3C is the complement of C3, so that single byte is written. 0x7FFFFFFF is written in
  // the six-byte form, FD followed by five BF bytes.
  EXPECT_EQ(bytes(U8::create(v2, 0, -1)), "A\xC3\xFD\xBF\xBF\xBF\xBF\xBF");
  const uint32_t v3[] = {0};
  EXPECT_FALSE(U8::create(v3, 0, -1));
}

TEST(GStringRepFromUnits, NativeDropsWhatTheLocaleCannotHold) {
  // This array and the next hold the same characters, except that the 32-bit one also carries the
  // complement of a byte. That value is dropped in both locales, so one expected text serves both
  // arrays.
  const unsigned short u[] = {0x41, 0xE9, 0xD83D, 0xDE00, 0x42, 0};
  const uint32_t v[] = {0x41, 0xE9, 0x1F600, 0xFFFFFF3C, 0x42, 0};
  {
    LocaleScope loc("C");
    ASSERT_TRUE(loc.ok);
    GP<GStringRep> r = Nat::create(u, 0, -1);
    EXPECT_TRUE(r->isNative());
    // Characters that do not convert are left out and the rest goes on, so 'B' is kept after three
    // units that were dropped.
    EXPECT_EQ(bytes(r), "AB");
    EXPECT_EQ(bytes(Nat::create(v, 0, -1)), "AB");
    const unsigned short only[] = {0xE9, 0};
    // When every character is dropped the result is null, not an empty representation.
    EXPECT_FALSE(Nat::create(only, 0, -1));
  }
  {
    // Whole code points reach the C library, so characters beyond the
    // basic plane are kept in a UTF-8 locale.
    LocaleScope loc("C.UTF-8");
    ASSERT_TRUE(loc.ok);
    EXPECT_EQ(bytes(Nat::create(u, 0, -1)), "A\xC3\xA9\xF0\x9F\x98\x80" "B");
    EXPECT_EQ(bytes(Nat::create(v, 0, -1)), "A\xC3\xA9\xF0\x9F\x98\x80" "B");
  }
}

TEST(GStringRepFromUnits, ScratchRoomFollowsTheLocaleEncoding) {
  // Four bytes for one UTF-16 unit, more than the UTF-8 form needs.
  WideLocale wide;
  WideLocaleScope loc(wide);
  if (!loc.ok)
    GTEST_SKIP() << "no four-byte locale could be built";
  // The character is U+00A5, two bytes in UTF-8 but four here, so 2000 units need 8000 bytes.
  // Scratch room reckoned from the UTF-8 length would be half of what is written.
  for (size_t n : {1u, 7u, 8u, 64u, 2000u}) {
    std::vector<unsigned short> units(n, 0xA5);
    // The length passed below is -1, so the buffer has to carry its own zero unit; the same goes
    // for the 32-bit one.
    units.push_back(0);
    std::string want;
    for (size_t i = 0; i < n; ++i)
      want += "\x81\x30\x84\x36";
    EXPECT_EQ(bytes(Nat::create(units.data(), 0, -1)), want) << n;
    std::vector<uint32_t> values(n, 0xA5);
    values.push_back(0);
    EXPECT_EQ(bytes(Nat::create(values.data(), 0, -1)), want) << n;
  }
  // And back: the four-byte form is one character.
  EXPECT_EQ(bytes(Nat::create("\x81\x30\x84\x36" "a")->toUTF8()), "\xC2\xA5" "a");
  EXPECT_EQ(bytes(U8::create("\xC2\xA5" "a")->toNative(GStringRep::NEVER_ESCAPED)),
            "\x81\x30\x84\x36" "a");
  // What no locale holds still becomes a reference.
  EXPECT_EQ(bytes(U8::create("\xC2\xA5\x80" "a")->toNative(GStringRep::ENTITY_ESCAPED)),
            "\x81\x30\x84\x36&#4294967167;a");
  // With NEVER_ESCAPED one character that does not convert empties the whole result, whereas the
  // creators from units drop just that character. The number in the reference above is 0xFFFFFF7F,
  // the complement of the byte 80.
  EXPECT_FALSE(U8::create("\xC2\xA5\x80" "a")->toNative(GStringRep::NEVER_ESCAPED));
}

TEST(GStringRepKinds, ToKindOfThis) {
  LocaleScope loc("C.UTF-8");
  ASSERT_TRUE(loc.ok);
  GP<GStringRep> u = U8::create("\xC3\xA9");
  GP<GStringRep> n = Nat::create("\xC3\xA9");
  // A representation that is already of the right kind comes back as the same object; the other
  // kind goes through a conversion in the current locale.
  EXPECT_EQ(u->toKindOfThis(u), u);
  EXPECT_EQ(n->toKindOfThis(n), n);
  GP<GStringRep> c = u->toKindOfThis(n);
  EXPECT_TRUE(c->isUTF8());
  EXPECT_EQ(bytes(c), "\xC3\xA9");
  c = n->toKindOfThis(u);
  EXPECT_TRUE(c->isNative());
  EXPECT_EQ(bytes(c), "\xC3\xA9");
  EXPECT_FALSE(u->toKindOfThis(GP<GStringRep>()));
}

TEST(GStringRepKinds, NonConvertingSlotsOfTheBase) {
  GP<GStringRep> u = U8::create("x");
  EXPECT_FALSE(u->getLeftover());
  // On a plain UTF-8 representation these calls have no effect: no leftover appears afterwards and
  // the text keeps its bytes.
  u->setLeftover("ab", 2, GStringRep::ENC_UTF16);
  u->setLeftover("ab", 2, GP<GStringRep>());
  u->setLeftover(GP<GStringRep::Unicode>());
  EXPECT_FALSE(u->getLeftover());
  EXPECT_EQ(bytes(u), "x");
}

} // namespace

namespace {

// Text decoded from a buffer carries the decoder's state; nothing made
// from it does.
TEST(GStringRepFromDecoded, DerivedTextsArePlainUTF8) {
  // E2 opens a three-byte character and 82 is its second byte, so the buffer ends one byte short.
  // The two bytes are held as leftover and the text is just "abc".
  GP<GStringRep> d = GStringRep::Unicode::create("abc\xE2\x82", 5, GStringRep::ENC_UTF8);
  ASSERT_TRUE(d);
  // Without a leftover in the source, the loop below would pass and prove nothing.
  ASSERT_TRUE(d->getLeftover());
  EXPECT_EQ(bytes(d), "abc");
  // Covers the members called on the decoded text as well as the creators that take it as first,
  // second or both operands.
  const GP<GStringRep> made[] = {d->strdup("x"),         d->substr("xyz", 0, -1),
                                 d->append("z"),         d->concat("p", "q"),
                                 d->resizedCopy(2),      d->withCharAt(0, 'X'),
                                 U8::create(d, "tail"),  U8::create("head", d),
                                 U8::create(d, d),       d->append(U8::create("w"))};
  for (const GP<GStringRep> &r : made) {
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->isUTF8());
    EXPECT_FALSE(r->getLeftover()) << bytes(r);
  }
  EXPECT_EQ(bytes(U8::create(d, d)), "abcabc");
  // With a null second operand nothing new is made: the decoded object itself comes back, which is
  // why this case is not in the array above.
  EXPECT_EQ(U8::create(d, GP<GStringRep>()), d);
}

TEST(GStringRepFromDecoded, CountsAsUTF8ForTheNativeKind) {
  LocaleScope loc("C");
  ASSERT_TRUE(loc.ok);
  GP<GStringRep> d = GStringRep::Unicode::create("abc", 3, GStringRep::ENC_UTF8);
  GP<GStringRep> n = Nat::create("n");
  EXPECT_EQ(thrown_id([&] { n->append(d); }), "GStringRep.appendUTF8toNative");
  // The same pair that append refuses is accepted here, since the creator converts d to native
  // first; "abc" is ASCII and converts in the C locale.
  GP<GStringRep> joined = Nat::create(n, d);
  EXPECT_TRUE(joined->isNative());
  EXPECT_EQ(bytes(joined), "nabc");
  EXPECT_EQ(thrown_id([&] { d->append(n); }), "GStringRep.appendNativeToUTF8");
}

} // namespace
