// Comparison, searches, case mapping, scanners, number parsing and the
// hash of the string representations.

#include "GException.h"
#include "GString.h"
#include "test_gstring_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace QUIB;

namespace {

// Expectations that hang on the locale are placed in TEST_F cases on this fixture or on OpsUTF8.
// The same call can differ between the two: toUpperChar(0xE9) is expected to give 0xC9 under
// OpsUTF8 and 0xE9 here.
class OpsC : public gstring_test::InCLocale {};
class OpsUTF8 : public gstring_test::InUTF8Locale {};

GP<GStringRep> u8(const char *s) { return GStringRep::UTF8::create(s); }
GP<GStringRep> nat(const char *s) { return GStringRep::Native::create(s); }

// Copies by size and not up to the first NUL, so a stray zero byte inside a result makes the
// comparison fail. A null representation reads as "", which means an expected "" does not tell
// null from empty.
std::string text(const GP<GStringRep> &r) {
  return r ? std::string(r->data, static_cast<size_t>(r->size)) : std::string();
}

// Reduces a comparison result to -1, 0 or 1, so the table pins the order of two texts and not the
// magnitude returned.
int sign(int v) { return (v > 0) - (v < 0); }

// Matches on the cause text, where 0 means equal, so a GException thrown for another reason does
// not count as the expected one.
bool isBadSubscript(const GException &e) {
  return GException::compare_cause(e.cause_text(), ERR_MSG("GString.bad_subscript")) == 0;
}

// ---- comparison -----------------------------------------------------------

struct CStrCmpCase {
  const char *s1, *s2;
  // A len of -1 compares the whole texts; otherwise at most len bytes count. The want field is a
  // sign, not a raw result.
  int len, want;
};

TEST(OpsCmp, CStringsFollowTheEmptyAndPrefixRules) {
  // The limit decides the "abcd" / "abcx" rows: with 3 only "abc" is compared and the result is 0,
  // with 4 'd' meets 'x' and the result is -1. A proper prefix sorts first, yet "ab" equals "abc"
  // under a limit of 2. In the last row a signed comparison would put E9 (-23) below 'a' (97) and
  // flip the sign.
  const CStrCmpCase cases[] = {
      {"abc", "abc", -1, 0},      {"abd", "abc", -1, 1},     {"abc", "abd", -1, -1},
      {"abcd", "abcx", 3, 0},     {"abcd", "abcx", -1, -1},  {"abcd", "abcx", 4, -1},
      {"x", "y", 0, 0},           {nullptr, "", -1, 0},      {nullptr, nullptr, -1, 0},
      {"", "a", -1, -1},          {nullptr, "a", 5, -1},     {"a", nullptr, -1, 1},
      {"a", "", 3, 1},            {"", "", 0, 0},            {"ab", "abc", 2, 0},
      {"ab", "abc", -1, -1},      {"\xE9", "a", -1, 1}, // bytes compare unsigned
  };
  for (const auto &c : cases)
    EXPECT_EQ(sign(GStringRep::cmp(c.s1, c.s2, c.len)), c.want)
        << (c.s1 ? c.s1 : "(null)") << " / " << (c.s2 ? c.s2 : "(null)") << " / " << c.len;
}

TEST(OpsCmp, NullRepresentationIsTheEmptyText) {
  const GP<GStringRep> none, a = u8("a");
  EXPECT_EQ(GStringRep::cmp(none, none), 0);
  // A limit of 0 makes any pair here equal, even null against "a"; without the limit the next line
  // expects null to sort first.
  EXPECT_EQ(GStringRep::cmp(none, a, 0), 0);
  EXPECT_LT(GStringRep::cmp(none, a), 0);
  EXPECT_GT(GStringRep::cmp(a, none), 0);
  EXPECT_EQ(GStringRep::cmp(a, none, 0), 0);
  EXPECT_EQ(GStringRep::cmp(none, static_cast<const char *>(nullptr)), 0);
  EXPECT_EQ(GStringRep::cmp(none, ""), 0);
  EXPECT_LT(GStringRep::cmp(none, "a"), 0);
  EXPECT_GT(GStringRep::cmp("a", none), 0);
  EXPECT_LT(GStringRep::cmp(u8("abc"), "abd"), 0);
  EXPECT_GT(GStringRep::cmp("abd", u8("abc")), 0);
  EXPECT_EQ(u8("abcd")->cmp("abcx", 3), 0);
  EXPECT_GT(u8("b")->cmp(nat("a")), 0);
}

TEST_F(OpsUTF8, MixedKindsCompareInUTF8WhenTheNativeSideConverts) {
  // Both hold the same two bytes but differ in kind. Comparing from either side checks that the
  // result does not depend on which kind receives the call.
  const GP<GStringRep> ue = u8("\xC3\xA9"), ne = nat("\xC3\xA9");
  EXPECT_EQ(ue->cmp(ne), 0);
  EXPECT_EQ(ne->cmp(ue), 0);
  EXPECT_EQ(GStringRep::cmp(ue, ne), 0);
  EXPECT_LT(u8("a")->cmp(nat("b")), 0);
  EXPECT_GT(nat("b")->cmp(u8("a")), 0);
  EXPECT_EQ(u8("abc")->cmp(nat("abx"), 2), 0);
}

TEST_F(OpsC, MixedKindsCompareAsNativeWhenTheNativeSideDoesNotConvert) {
  // In C the byte E9 is not valid native text, so both sides compare as
  // native; the UTF-8 e-acute cannot be held by C and compares as empty.
  const GP<GStringRep> bad = nat("\xE9");
  // The order comes from unsigned bytes: 'a' is 61 hex and so sorts below E9. In the UTF-8 e-acute
  // lines the left text counts as empty, which sorts below any non-empty text.
  EXPECT_LT(u8("abc")->cmp(bad), 0);
  EXPECT_GT(bad->cmp(u8("abc")), 0);
  EXPECT_LT(u8("\xC3\xA9")->cmp(bad), 0);
  EXPECT_GT(bad->cmp(u8("\xC3\xA9")), 0);
  EXPECT_EQ(u8("abc")->cmp(nat("abc")), 0);
}

// ---- searches --------------------------------------------------------------

enum SearchOp { CHR, SUB, RCHR, RSUB, SET, RSET };

struct SearchCase {
  SearchOp op;
  // For CHR and RCHR an empty arg passes the NUL, which is found at the terminator: position 5 in
  // "hello".
  const char *arg; // the char is arg[0]
  // A negative from counts back from the end of the text, and a want of -1 means not found. In the
  // throwing test below want is not looked at.
  int from, want;
};

int runSearch(const GStringRep &r, const SearchCase &c) {
  switch (c.op) {
  case CHR: return r.search(c.arg[0], c.from);
  case SUB: return r.search(c.arg, c.from);
  case RCHR: return r.rsearch(c.arg[0], c.from);
  case RSUB: return r.rsearch(c.arg, c.from);
  case SET: return r.contains(c.arg, c.from);
  case RSET: return r.rcontains(c.arg, c.from);
  }
  // No search result is expected to be -2, so an op without a case would fail its table row
  // instead of passing as "not found".
  return -2;
}

TEST(OpsSearch, PositionsOnHello) {
  // For the backward searches from is a lower bound and not the place to start walking back. RCHR
  // "l" from 0 gives 3, but from 4 it gives -1 because the last 'l' lies before the bound. A
  // negative from is resolved first: SUB "lo" from -2 starts at 5 - 2 = 3 and matches there. The
  // set searches return the position of a byte that occurs in arg, so SET "ol" gives 2, the first
  // 'l'.
  const SearchCase cases[] = {
      {CHR, "l", 0, 2},     {CHR, "l", 3, 3},      {CHR, "l", 4, -1},   {CHR, "l", 10, -1},
      {CHR, "l", -10, -1},  {CHR, "o", -1, 4},     {CHR, "", 0, 5},     {CHR, "z", 0, -1},
      {CHR, "h", 5, -1},    {SUB, "lo", -2, 3},    {SUB, "ll", 0, 2},   {SUB, "hello", 0, 0},
      {SUB, "x", 0, -1},    {SUB, "l", 5, -1},     {SUB, "", 1, 1},     {SUB, "lo", 4, -1},
      {RCHR, "l", 0, 3},    {RCHR, "l", 4, -1},    {RCHR, "h", 0, 0},   {RCHR, "h", 1, -1},
      {RCHR, "", 0, 5},     {RCHR, "l", -2, 3},    {RSUB, "l", 0, 3},   {RSUB, "l", -3, 3},
      {RSUB, "he", 1, -1},  {RSUB, "hello", 0, 0}, {RSUB, "lx", 0, -1}, {RSUB, "hellos", 0, -1},
      {SET, "xyz", 0, -1},  {SET, "ol", 0, 2},     {SET, "ol", 3, 3},   {SET, "", 0, -1},
      {SET, "h", 1, -1},    {SET, "o", 9, -1},     {RSET, "eh", 0, 1},  {RSET, "lh", 0, 3},
      {RSET, "xyz", 0, -1}, {RSET, "", 0, -1},     {RSET, "h", 1, -1},  {RSET, "ho", -2, 4},
  };
  const GP<GStringRep> r = u8("hello");
  for (const auto &c : cases)
    EXPECT_EQ(runSearch(*r, c), c.want) << c.op << " '" << c.arg << "' from " << c.from;
}

TEST(OpsSearch, NullArgumentsAreEmpty) {
  const GP<GStringRep> r = u8("hello");
  const char *none = nullptr;
  EXPECT_EQ(r->contains(none), -1);
  EXPECT_EQ(r->rcontains(none), -1);
  // An empty pattern matches where the forward search starts, hence 1; the backward search gives
  // the last byte, 4. The set searches above have no byte to look for and find nothing.
  EXPECT_EQ(r->search(none, 1), 1);
  EXPECT_EQ(r->rsearch(none, 1), 4);
}

TEST(OpsSearch, BackwardSubstringMatchesMayOverlap) {
  // Matches of "aa" start at 0 and 1, and the second overlaps the first. A search that resumed
  // after the whole match would stop at 0. In "abababa" the matches are at 0, 2 and 4, and from 5
  // just "ba" is left.
  EXPECT_EQ(u8("aaa")->rsearch("aa"), 1);
  EXPECT_EQ(u8("abababa")->rsearch("aba"), 4);
  EXPECT_EQ(u8("abababa")->rsearch("aba", 5), -1);
  EXPECT_EQ(u8("xabcabc")->rsearch("abc", 1), 4);
}

TEST(OpsSearch, EmptySubstringLastMatchesAtTheLastByte) {
  // Each restart steps one byte past the last match; an empty pattern
  // matches everywhere a forward search may start, and none starts at the
  // terminator.
  EXPECT_EQ(u8("abc")->rsearch(""), 2);
  EXPECT_EQ(u8("abc")->rsearch("", 1), 2);
  EXPECT_EQ(u8("abc")->rsearch("", 3), -1);
  EXPECT_EQ(u8("abc")->search("", 2), 2);
  EXPECT_EQ(u8("abc")->search("", 3), -1);
}

TEST(OpsSearch, SearchesStopAtAnInnerNul) {
  const GP<GStringRep> r = u8("ab")->resizedCopy(5); // "ab" and three NULs
  ASSERT_EQ(r->size, 5);
  // Finds the first padding NUL at 2, not the terminator at 5. The size is still 5, which is why
  // the empty pattern two lines below is last found at 4.
  EXPECT_EQ(r->search('\0'), 2);
  EXPECT_EQ(r->rsearch('b'), 1);
  EXPECT_EQ(r->rsearch(""), 4);
  EXPECT_EQ(r->rcontains("ab"), 1);
  EXPECT_EQ(r->search("b", 3), -1);
}

TEST(OpsSearch, StillNegativeStartThrowsExceptForTheCharSearch) {
  const GP<GStringRep> r = u8("hello");
  // Each from stays negative after the size 5 is added: -10 gives -5 and -6 gives -1. The forward
  // character search is left out because it returns -1 for such a start, as the last line of the
  // test checks.
  const SearchCase cases[] = {
      {SUB, "l", -10, 0}, {RCHR, "l", -6, 0}, {RSUB, "l", -10, 0},
      {SET, "l", -10, 0}, {RSET, "l", -10, 0},
  };
  for (const auto &c : cases) {
    try {
      runSearch(*r, c);
      // Reached only when the search returns normally. The failure is not fatal, so the remaining
      // ops are still tried.
      ADD_FAILURE() << "no throw for op " << c.op;
    } catch (const GException &e) {
      EXPECT_TRUE(isBadSubscript(e)) << e.cause_text();
    }
  }
  EXPECT_EQ(r->search('l', -6), -1);
}

// ---- character classes -----------------------------------------------------

struct ClassCase {
  unsigned long w;
  bool space, upper, lower;
  // The expected results of toUpperChar and toLowerChar; a character without a counterpart maps to
  // itself.
  unsigned long up, down;
};

TEST_F(OpsUTF8, CharacterClasses) {
  // Values above 0xFFFF are expected to pass all three class tests and to map to themselves. The
  // case mapping relies on the same answer: a character that already counts as upper and lower
  // case is left alone. The last value, 0xFFFFFF7F, is the 32-bit complement of the byte 0x80, the
  // form in which an undecodable byte travels.
  const ClassCase cases[] = {
      {0x20, true, false, false, 0x20, 0x20},
      {0x09, true, false, false, 0x09, 0x09},
      {0x0A, true, false, false, 0x0A, 0x0A},
      {0x0D, true, false, false, 0x0D, 0x0D},
      {'a', false, false, true, 'A', 'a'},
      {'A', false, true, false, 'A', 'a'},
      {0xE9, false, false, true, 0xC9, 0xE9},
      {0xC9, false, true, false, 0xC9, 0xE9},
      {0x3000, true, false, false, 0x3000, 0x3000},
      {0xA0, false, false, false, 0xA0, 0xA0},
      // Above 0xFFFF the classes are not consulted, though glibc could map.
      {0x10428, true, true, true, 0x10428, 0x10428},
      {0x10400, true, true, true, 0x10400, 0x10400},
      {0xFFFFFF7FUL, true, true, true, 0xFFFFFF7FUL, 0xFFFFFF7FUL},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(GStringRep::isSpaceChar(c.w), c.space) << std::hex << c.w;
    EXPECT_EQ(GStringRep::isUpperChar(c.w), c.upper) << std::hex << c.w;
    EXPECT_EQ(GStringRep::isLowerChar(c.w), c.lower) << std::hex << c.w;
    EXPECT_EQ(GStringRep::toUpperChar(c.w), c.up) << std::hex << c.w;
    EXPECT_EQ(GStringRep::toLowerChar(c.w), c.down) << std::hex << c.w;
  }
}

TEST_F(OpsC, CharacterClassesOfTheCLocaleAreASCII) {
  EXPECT_EQ(GStringRep::toUpperChar(0xE9), 0xE9u);
  EXPECT_FALSE(GStringRep::isLowerChar(0xE9));
  EXPECT_FALSE(GStringRep::isSpaceChar(0x3000));
  EXPECT_TRUE(GStringRep::isSpaceChar(13));
}

// ---- case mapping ----------------------------------------------------------

struct CaseCase {
  const char *in, *up, *down;
};

TEST_F(OpsUTF8, CaseMappingOfUTF8Text) {
  // The literals are split after some escapes because a hex escape takes in every hex digit that
  // follows: "\x80b" would be read as one escape, not as the byte 80 and the letter b.
  const CaseCase cases[] = {
      {"abc", "ABC", "abc"},
      {"aBc", "ABC", "abc"},
      {"a\x80"
       "b",
       "A\x80"
       "B",
       "a\x80"
       "b"},                                    // an undecodable byte is kept
      {"a\xC0\x80"
       "b",
       "A", "a"},                               // an over-long NUL ends the text
      {"ab\xC3", "AB", "ab"},                   // so does a cut-off character
      {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},
      {"\xC3\xBF", "\xC5\xB8", "\xC3\xBF"},     // grows: U+00FF to U+0178
      {"\xC4\xB1x", "IX", "\xC4\xB1x"},         // shrinks: dotless i to I
      {"a\xF0\x90\x90\xA8", "A\xF0\x90\x90\xA8", "a\xF0\x90\x90\xA8"}, // kept above 0xFFFF
      {"Hello, World 1", "HELLO, WORLD 1", "hello, world 1"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(text(u8(c.in)->upcase()), c.up) << c.in;
    EXPECT_EQ(text(u8(c.in)->downcase()), c.down) << c.in;
  }
}

TEST_F(OpsUTF8, CaseMappingReturnsTheObjectWhenNothingChanges) {
  // Only a text whose every character passes the test is returned as is:
  // a digit is not upper case, so "A1" is rebuilt (with the same bytes).
  EXPECT_EQ(text(u8("A1")->upcase()), "A1");
  // The second text passes because values above 0xFFFF count as upper case. The third shows that
  // an undecodable byte between upper-case letters does not force a rebuild either.
  const char *same_up[] = {"ABC", "\xF0\x90\x90\xA8", "\xC3\x89\x80X"};
  for (const char *s : same_up) {
    const GP<GStringRep> r = u8(s);
    // This compares the objects and not their bytes, so a rebuilt text with the same content would
    // fail here.
    EXPECT_EQ(r->upcase(), r) << s;
  }
  const GP<GStringRep> r = u8("abc");
  EXPECT_EQ(r->downcase(), r);
  const GP<GStringRep> n = nat("ABC");
  EXPECT_EQ(n->upcase(), n);
}

TEST_F(OpsUTF8, CaseMappingOfLongTextsGrowsItsBuffer) {
  std::string in, up;
  // Each round adds three bytes to both strings, so 2100 bytes go in and 2100 are expected out.
  // Mixing two-byte and one-byte characters puts character boundaries at uneven offsets.
  for (int i = 0; i < 700; ++i) {
    in += "\xC3\xBF" "a";
    up += "\xC5\xB8" "A";
  }
  const GP<GStringRep> r = u8(in.c_str())->upcase();
  EXPECT_EQ(text(r), up);
  EXPECT_TRUE(r->isUTF8());
}

TEST_F(OpsUTF8, CaseMappingKeepsTheKind) {
  const GP<GStringRep> n = nat("\xC3\xA9x")->upcase();
  // Must be fatal, since the next line dereferences n.
  ASSERT_TRUE(n);
  EXPECT_TRUE(n->isNative());
  EXPECT_EQ(text(n), "\xC3\x89X");
  EXPECT_EQ(text(nat("\xC3\xBF")->upcase()), "\xC5\xB8");
}

TEST_F(OpsC, CaseMappingInTheCLocale) {
  // C cannot class e-acute: it is mapped to itself, into a fresh copy.
  EXPECT_EQ(text(u8("\xC3\xA9")->upcase()), "\xC3\xA9");
  // A byte invalid in the locale reads as 0 and ends a native result.
  EXPECT_EQ(text(nat("a\xE9"
                     "b")
                     ->upcase()),
            "A");
}

// mapCase takes a test that is true for characters to be left as they are, and a mapping for the
// others. In "banana" each 'a' fails the test and becomes 'b', which gives "bbnbnb".
bool notA(unsigned long w) { return w != 'a'; }
unsigned long aToB(unsigned long w) { return w == 'a' ? 'b' : w; }

TEST(OpsCase, MapCaseWithOwnTestAndMapping) {
  EXPECT_EQ(text(u8("banana")->mapCase(notA, aToB)), "bbnbnb");
  // Every character passes the test, so the mapping has nothing to do and the same object comes
  // back.
  const GP<GStringRep> r = u8("xyz");
  EXPECT_EQ(r->mapCase(notA, aToB), r);
}

// ---- scanners --------------------------------------------------------------

enum ScanOp { NONSPACE, SPACE, TRAILING, CHAREND };

struct ScanCase {
  ScanOp op;
  const char *in;
  // The range runs from from over len bytes, and a len of -1 reaches to the end of the text. The
  // want field is an offset from the start of the text, not of the range. CHAREND does not use
  // len.
  int from, len, want;
};

int runScan(const GStringRep &r, const ScanCase &c) {
  switch (c.op) {
  case NONSPACE: return r.firstNonSpace(c.from, c.len);
  case SPACE: return r.firstSpace(c.from, c.len);
  case TRAILING: return r.trailingSpaceStart(c.from, c.len);
  case CHAREND: return r.charEnd(c.from);
  }
  return -2;
}

TEST_F(OpsUTF8, ScannersOnUTF8Text) {
  // Starts outside the text are clamped: -5 acts as 0, and 10 on a four-byte text gives 4. When
  // nothing stops a scan it returns the end of the range, so three blanks with a len of 2 give 2.
  // TRAILING gives the offset where the closing white space begins: the range "ab  " of "ab  cd"
  // gives 2. In "a", U+3000, "bc" with a len of 2 the range ends inside U+3000, which is read
  // whole and counts as white space, so the result is 1.
  const ScanCase cases[] = {
      {NONSPACE, "   x", 0, -1, 3},
      {NONSPACE, "   x", 0, 2, 2},
      {NONSPACE, "   x", 1, -1, 3},
      {NONSPACE, "   x", 10, -1, 4},
      {NONSPACE, "   x", -5, -1, 3}, // before the text: from its start
      {NONSPACE, "   x", 0, 1000, 3},
      {NONSPACE, "\t\r\n x", 0, -1, 4},
      {NONSPACE, "\xE3\x80\x80x", 0, -1, 3},         // U+3000
      {NONSPACE, "\xF0\x9F\x98\x80x", 0, -1, 4},     // passed over above 0xFFFF
      {NONSPACE, " \x80x", 0, -1, 2},                // and over undecodable bytes
      {NONSPACE, "  ", 0, -1, 2},
      {SPACE, "ab cd", 0, -1, 2},
      {SPACE, "abcd", 0, -1, 4},
      {SPACE, "ab cd", 0, 1, 1},
      {SPACE, "ab cd", 0, 100, 2},
      {SPACE, "ab cd", 3, -1, 5},
      {SPACE, "\xF0\x9F\x98\x80 x", 0, -1, 4},
      {SPACE, "ab\xE3\x80\x80", 0, -1, 2},
      {SPACE, "ab\xC3", 0, -1, 2},                   // a cut-off character stops
      {TRAILING, "x  ", 0, -1, 1},
      {TRAILING, "   ", 0, -1, 3},
      {TRAILING, "x", 0, -1, 1},
      {TRAILING, "a b  ", 0, -1, 3},
      {TRAILING, "ab  cd", 0, 4, 2},
      {TRAILING, "ab  cd", 2, 2, 4},                 // all white space: the range's end
      {TRAILING, "  x", -3, -1, 3},
      {TRAILING, "x  ", 0, 100, 1},
      {TRAILING, "x  ", 5, -1, 3},
      {TRAILING, "x\xC0\x80  ", 0, -1, 1},
      // A character cut by the end of the range is read whole; what lies
      // past the range is never taken for its trailing white space.
      {TRAILING, "\xE3\x80\x80" "abc", 0, 1, 1},
      {TRAILING, "\xF0\x9F\x98\x80" "ab", 0, 2, 2},
      {TRAILING, "a\xE3\x80\x80" "bc", 0, 2, 1},
      {CHAREND, "\xC3\xA9", 0, 0, 2},
      {CHAREND, "a\xC3\xA9", 1, 0, 3},
      {CHAREND, "\xF0\x9F\x98\x80", 0, 0, 4},
      {CHAREND, "ab", 5, 0, 2},
      {CHAREND, "ab", -1, 0, 1},
      {CHAREND, "ab\xC3", 2, 0, 2},
      {CHAREND, "\x80"
                "a",
       0, 0, 1},
  };
  for (const auto &c : cases)
    EXPECT_EQ(runScan(*u8(c.in), c), c.want)
        << c.op << " '" << c.in << "' " << c.from << " " << c.len;
}

TEST_F(OpsUTF8, ScannersOnNativeText) {
  EXPECT_EQ(nat("\xE3\x80\x80x")->firstNonSpace(), 3);
  EXPECT_EQ(nat("x\xC3\xA9 y")->firstSpace(), 3);
  EXPECT_EQ(nat("\xC3\xA9")->charEnd(0), 2);
  EXPECT_EQ(nat("x\xE3\x80\x80")->trailingSpaceStart(), 1);
  // The range ends inside U+3000 and holds nothing but white space, so its end, 2, is returned,
  // just as for UTF-8 text.
  EXPECT_EQ(nat("\xE3\x80\x80" "x")->trailingSpaceStart(0, 2), 2);
}

// Tests the ASCII digits directly, so the flag results below do not rest on the locale's character
// classes.
bool isDigit(unsigned long w) { return w >= '0' && w <= '9'; }

TEST_F(OpsUTF8, SkipAndStepOverTypeHaveOppositeFlags) {
  // skipOverType passes over characters while the test agrees with the flag, whereas stepOverType
  // below moves over one character when the test differs from it. With true, the first stops at
  // 'a' in "123abc", and the second stays on '1' but moves past 'a'.
  EXPECT_EQ(u8("123abc")->skipOverType(isDigit, 0, -1, true), 3);
  EXPECT_EQ(u8("abc1")->skipOverType(isDigit, 0, -1, false), 3);
  EXPECT_EQ(u8("123")->skipOverType(isDigit, 1, 1, true), 2);
  EXPECT_EQ(u8("12")->skipOverType(isDigit, 7, -1, true), 2);
  // The four-byte character is not a digit but is passed over, being above 0xFFFF; the digit
  // follows, so the scan stops at 4 + 1 = 5.
  EXPECT_EQ(u8("\xF0\x9F\x98\x80" "1a")->skipOverType(isDigit, 0, -1, true), 5);

  const GP<GStringRep> r = u8("1a\xF0\x9F\x98\x80");
  const char *d = r->data;
  EXPECT_EQ(r->stepOverType(isDigit, d, false), d + 1);
  EXPECT_EQ(r->stepOverType(isDigit, d, true), d);
  EXPECT_EQ(r->stepOverType(isDigit, d + 1, false), d + 1);
  EXPECT_EQ(r->stepOverType(isDigit, d + 1, true), d + 2);
  EXPECT_EQ(r->stepOverType(isDigit, d + 2, true), d + 6);
  // The text takes six bytes, so d + 6 is the terminator, which is not stepped over. The pointer
  // in the next line lies beyond it and comes back unchanged.
  EXPECT_EQ(r->stepOverType(isDigit, d + 6, false), d + 6);
  EXPECT_EQ(r->stepOverType(isDigit, d + 7, false), d + 7); // past the block
}

// ---- numbers ---------------------------------------------------------------

struct LongCase {
  const char *in;
  int pos, base;
  long want;
  // The offset in the whole text where parsing stopped, not a count of digits.
  int end;
};

TEST_F(OpsC, UTF8NumbersSkipSpacesThenParse) {
  // The skipped white space stays skipped even when no number follows: "  " ends at 2, and "  42"
  // with base 1 also ends at 2. A pos past the text gives 0 and an end equal to the size. Base 0
  // takes the base from the prefix, so "0x1A" is 26.
  const LongCase cases[] = {
      {"  42", 0, 10, 42, 4}, {"abc", 0, 10, 0, 0},  {"  ", 0, 10, 0, 2},
      {"\t42", 0, 10, 42, 3}, {"x 42", 1, 10, 42, 4}, {"ff", 0, 16, 255, 2},
      {"-17z", 0, 10, -17, 3}, {"0x1A", 0, 0, 26, 4}, {"42", 100, 10, 0, 2},
      {"42", -5, 10, 42, 2},   {"  42", 0, 1, 0, 2}, // a bad base parses nothing
  };
  for (const auto &c : cases) {
    // No row expects -99, so a call that leaves end unwritten is caught.
    int end = -99;
    EXPECT_EQ(u8(c.in)->toLong(c.pos, end, c.base), c.want) << c.in;
    EXPECT_EQ(end, c.end) << c.in;
  }
}

TEST_F(OpsC, NativeNumbersParseFromThePositionDirectly) {
  // Here a failed parse leaves end at the start position, white space included: "  x" ends at 0,
  // whereas the UTF-8 kind would stop after the blanks.
  const LongCase cases[] = {
      {"  42", 0, 10, 42, 4}, {"  x", 0, 10, 0, 0},  {"abc", 0, 10, 0, 0},
      {"42", 100, 10, 0, 2},  {"ff", 0, 16, 255, 2}, {"a 7", 1, 10, 7, 3},
      {"7", 0, 99, 0, 0},
  };
  for (const auto &c : cases) {
    int end = -99;
    EXPECT_EQ(nat(c.in)->toLong(c.pos, end, c.base), c.want) << c.in;
    EXPECT_EQ(end, c.end) << c.in;
  }
}

TEST_F(OpsC, UnsignedRealAndIntNumbers) {
  int end = -99;
  // The value exceeds the largest signed 32-bit number, 2147483647. Two blanks and ten digits put
  // the end at 12.
  EXPECT_EQ(u8("  4000000000")->toULong(0, end, 10), 4000000000UL);
  EXPECT_EQ(end, 12);
  EXPECT_EQ(nat("ff!")->toULong(0, end, 16), 255UL);
  EXPECT_EQ(end, 2);
  // 1.5 and 2.25 are exact in binary floating point, so an exact comparison is sound here.
  EXPECT_EQ(u8("  1.5x")->toDouble(0, end), 1.5);
  EXPECT_EQ(end, 5);
  EXPECT_EQ(u8("abc")->toDouble(0, end), 0.0);
  EXPECT_EQ(end, 0);
  EXPECT_EQ(u8("2.5")->toDouble(9, end), 0.0);
  EXPECT_EQ(end, 3);
  EXPECT_EQ(nat(" 2.25")->toDouble(0, end), 2.25);
  EXPECT_EQ(end, 5);
  EXPECT_EQ(u8(" 12abc")->toInt(), 12);
  EXPECT_EQ(nat("12abc")->toInt(), 12);
  EXPECT_EQ(nat("x")->toInt(), 0);
}

// ---- hash ------------------------------------------------------------------

TEST(OpsHash, ShiftAndXorOverTheBytes) {
  EXPECT_EQ(hash(GUTF8String()), 0u);
  EXPECT_EQ(hash(GUTF8String("a")), 0x61u);
  // Each step combines the old value, the old value shifted left by 6 and the next byte by
  // exclusive or. For "ab", 0x61 shifted is 0x1840, which gives 0x1821 and, with 0x62, 0x1843. The
  // last line of the test requires equal bytes to hash alike whichever kind holds them.
  EXPECT_EQ(hash(GUTF8String("ab")), (0x61u ^ (0x61u << 6)) ^ 0x62u);
  EXPECT_EQ(hash(GUTF8String("abcdefghij")), 0x84109a4bu); // wraps at 32 bits
  EXPECT_EQ(hash(GUTF8String("\xFF")), 0xFFu);              // bytes are unsigned
  EXPECT_EQ(hash(GNativeMBString("abcdefghij")), hash(GUTF8String("abcdefghij")));
}

} // namespace
