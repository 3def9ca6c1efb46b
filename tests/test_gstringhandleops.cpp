// The string handles' operations: appending and concatenation with the
// kind of every result, comparison operators, searches and scanners, number
// reading, case mapping and the accessors, the empty handle included.

#include "GException.h"
#include "GString.h"
#include "test_gstring_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>

using namespace QUIB;

namespace {

// Under the C locale \xE9 cannot be decoded and an accented letter cannot be made native, so these
// tests can show conversions that fail. Tests that need such conversions to succeed use the UTF-8
// fixture.
class HandleOpsC : public gstring_test::InCLocale {};
class HandleOpsUTF8 : public gstring_test::InUTF8Locale {};

// Takes the size from length() and not from the terminator, so a wrong length shows up as a
// mismatch even if the bytes are right.
std::string str(const GBaseString &s) {
  return std::string(static_cast<const char *>(s), static_cast<size_t>(s.length()));
}

// The temporary handle is gone when this returns, but the pointer stays good: an empty handle owns
// no text and hands out the address common to all of them.
const char *shared_empty() { return GUTF8String(); }

// ---- appending -------------------------------------------------------------

TEST_F(HandleOpsC, AppendToUTF8Text) {
  GUTF8String s("abc");
  s += 'd';
  EXPECT_EQ(str(s), "abcd");
  s = "abc";
  // A NUL adds nothing; it does not become a stored byte that would make the length 4.
  s += '\0';
  EXPECT_EQ(str(s), "abc");
  s += static_cast<const char *>(nullptr);
  EXPECT_EQ(str(s), "abc");
  s += "";
  EXPECT_EQ(str(s), "abc");
  s += "\xE9x"; // unchecked bytes
  EXPECT_EQ(str(s), "abc\xE9x");
  s = "abc";
  s += GUTF8String("de");
  EXPECT_EQ(str(s), "abcde");
  s += GUTF8String();
  EXPECT_EQ(str(s), "abcde");
  // Native bytes C cannot decode contribute nothing.
  s = "abc";
  // The operand cannot be converted, so it counts as empty, and the text already there is kept.
  // Compare the raw C string above, whose \xE9 went in unchecked.
  s += GNativeMBString("\xE9");
  EXPECT_EQ(str(s), "abc");
  s += GNativeMBString("xy");
  EXPECT_EQ(str(s), "abcxy");
}

TEST_F(HandleOpsC, AppendToAnEmptyHandle) {
  GUTF8String s;
  s += '\0';
  EXPECT_EQ(s.length(), 0);
  // Appending nothing must not create a representation, so the handle still gives the shared empty
  // pointer.
  EXPECT_EQ(static_cast<const char *>(s), shared_empty());
  s += 'd';
  EXPECT_EQ(str(s), "d");

  GNativeMBString n;
  n += "";
  EXPECT_EQ(static_cast<const char *>(n), shared_empty());
  n += GUTF8String("\xC3\xA9"); // C cannot hold it
  EXPECT_EQ(n.length(), 0);
  // A failed append leaves the handle usable: the next text that converts is simply added.
  n += GUTF8String("ok");
  EXPECT_EQ(str(n), "ok");
  n += 'z';
  EXPECT_EQ(str(n), "okz");
}

TEST_F(HandleOpsUTF8, AppendConvertsTheOtherKind) {
  GNativeMBString n;
  n += GUTF8String("\xC3\xA9");
  EXPECT_EQ(str(n), "\xC3\xA9");
  GUTF8String u("x");
  u += GNativeMBString("\xC3\xA9");
  EXPECT_EQ(str(u), "x\xC3\xA9");
  u += GNativeMBString("\xC3"); // incomplete in the locale: nothing
  EXPECT_EQ(str(u), "x\xC3\xA9");
}

TEST_F(HandleOpsUTF8, AppendLeavesOtherHoldersAlone) {
  GUTF8String a("abc");
  const GUTF8String b(a);
  // Both handles share one representation up to here, so the append has to build a new one and
  // leave b's text as it was.
  a += "def";
  EXPECT_EQ(str(a), "abcdef");
  EXPECT_EQ(str(b), "abc");
  // The bytes to append are the handle's own, so they have to stay alive until the new text is
  // complete: 6 + 6 = 12 bytes.
  a += a; // the operand is the handle itself
  EXPECT_EQ(str(a), "abcdefabcdef");
}

// ---- concatenation ---------------------------------------------------------

TEST_F(HandleOpsUTF8, ConcatenationWithAnEmptyOperandShares) {
  const GUTF8String ab("ab"), none;
  // Comparing addresses shows that no new text was built. The pointers outlive the temporary
  // results because ab holds the same representation.
  EXPECT_EQ(static_cast<const char *>(ab + none), static_cast<const char *>(ab));
  EXPECT_EQ(static_cast<const char *>(none + ab), static_cast<const char *>(ab));
  EXPECT_EQ(static_cast<const char *>(ab + ""), static_cast<const char *>(ab));
  EXPECT_EQ(static_cast<const char *>("" + ab), static_cast<const char *>(ab));
  EXPECT_EQ(static_cast<const char *>(ab + static_cast<const char *>(nullptr)),
            static_cast<const char *>(ab));
  // There is no handle with text to share here, so only the content is checked.
  EXPECT_EQ(str("x" + none), "x");
  EXPECT_EQ(str(none + none), "");
  const GNativeMBString nab("ab"), nnone;
  EXPECT_EQ(static_cast<const char *>(nab + nnone), static_cast<const char *>(nab));
}

TEST_F(HandleOpsUTF8, ConcatenationResultKinds) {
  const GUTF8String u("\xC3\xA9");
  const GNativeMBString n("n");
  // UTF-8 text seen through the base type, to show which kind wins when the static type does not
  // tell.
  const GBaseString &b = u;

  // The left handle decides the kind of the result, and a C string on either side takes the kind
  // of the handle beside it. So u + n and n + u join the same two texts but differ in type.
  static_assert(std::is_same<decltype(u + n), GUTF8String>::value, "");
  static_assert(std::is_same<decltype(u + b), GUTF8String>::value, "");
  static_assert(std::is_same<decltype(u + "x"), GUTF8String>::value, "");
  static_assert(std::is_same<decltype("x" + u), GUTF8String>::value, "");
  static_assert(std::is_same<decltype(n + u), GNativeMBString>::value, "");
  static_assert(std::is_same<decltype(n + n), GNativeMBString>::value, "");
  static_assert(std::is_same<decltype(n + b), GNativeMBString>::value, "");
  static_assert(std::is_same<decltype(n + "x"), GNativeMBString>::value, "");
  static_assert(std::is_same<decltype("x" + n), GNativeMBString>::value, "");

  EXPECT_EQ(str(u + n), "\xC3\xA9n");
  EXPECT_EQ(str(n + u), "n\xC3\xA9");
  EXPECT_EQ(str(n + b), "n\xC3\xA9");
  EXPECT_EQ(str(u + "z"), "\xC3\xA9z");
  EXPECT_EQ(str("z" + u), "z\xC3\xA9");
  EXPECT_EQ(str("z" + n), "zn");
  EXPECT_EQ(str(n + "z"), "nz");
  EXPECT_EQ(str(u), "\xC3\xA9"); // operands unchanged
  EXPECT_EQ(str(n), "n");
  EXPECT_EQ(str(GUTF8String() + n), "n");
}

TEST_F(HandleOpsC, ConcatenationWithAnOperandThatDoesNotConvert) {
  const GUTF8String u("\xC3\xA9"), a("a");
  const GNativeMBString n("n"), bad("\xE9");
  // An operand that cannot be converted adds nothing and does not empty the whole result. With an
  // empty left side, as in the last check, nothing is left.
  EXPECT_EQ(str(n + u), "n");
  EXPECT_EQ(str(a + bad), "a");
  EXPECT_EQ(str(GNativeMBString() + u), "");
}

// ---- comparison ------------------------------------------------------------

TEST_F(HandleOpsC, ComparisonOfTheEmptyHandle) {
  const GUTF8String none;
  EXPECT_TRUE(none == "");
  // A null C string compares as an empty text, so callers need no test of their own.
  EXPECT_TRUE(none == static_cast<const char *>(nullptr));
  EXPECT_FALSE(none != "");
  EXPECT_TRUE("" == none);
  EXPECT_TRUE(none == GNativeMBString());
  EXPECT_LT(none.cmp("a"), 0);
  EXPECT_LT(none.cmp(GUTF8String("a")), 0);
  // With a length of 0 no bytes are compared, so even "a" counts as equal.
  EXPECT_EQ(none.cmp("a", 0), 0);
  EXPECT_TRUE(none < 'a');
  EXPECT_TRUE('a' > none);
  EXPECT_GT(GUTF8String("a").cmp(none), 0);
}

TEST_F(HandleOpsC, CharacterComparisonLooksAtTheFirstByteOnly) {
  const GUTF8String banana("banana"), apple("apple");
  // Only the first byte is weighed against the character, so "banana" and 'b' tie: >= and <= hold,
  // > and < do not, although the text is longer.
  EXPECT_TRUE(banana >= 'b');
  EXPECT_TRUE(banana <= 'b');
  EXPECT_FALSE(banana > 'b');
  EXPECT_FALSE(banana < 'b');
  EXPECT_TRUE(apple < 'b');
  EXPECT_TRUE('b' > apple);
  EXPECT_TRUE('b' >= banana);
  EXPECT_TRUE('b' <= banana);
  EXPECT_FALSE('b' < banana);
  EXPECT_TRUE('c' > banana);
  // A text that is not empty ranks above the NUL character, as its first byte is greater than 0.
  EXPECT_GT(banana.cmp('\0'), 0);
  EXPECT_EQ(banana.cmp('b'), 0);
}

struct RelCase {
  const char *a, *b;
  int want; // sign of a against b
};

// The six relational operators of one form of x against y, whose sign is
// want.
template <class X, class Y>
void expect_relations(const char *form, const X &x, const Y &y, int want) {
  SCOPED_TRACE(form);
  // All six answers follow from the one sign. For -1 only !=, < and <= may be true, so an operator
  // that disagrees with the others is caught.
  EXPECT_EQ(x == y, want == 0);
  EXPECT_EQ(x != y, want != 0);
  EXPECT_EQ(x < y, want < 0);
  EXPECT_EQ(x <= y, want <= 0);
  EXPECT_EQ(x > y, want > 0);
  EXPECT_EQ(x >= y, want >= 0);
}

TEST_F(HandleOpsC, RelationalOperatorsInEveryForm) {
  const RelCase cases[] = {
      {"abc", "abd", -1}, {"abd", "abc", 1}, {"abc", "abc", 0},
      {"", "a", -1},      {"ab", "abc", -1}, {"b", "a", 1},
  };
  for (const auto &c : cases) {
    const GUTF8String a(c.a), b(c.b);
    const char *ca = c.a, *cb = c.b;
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    expect_relations("member against a handle", a, b, c.want);
    // cb is passed as a plain pointer so that the overload for C strings runs; a handle here would
    // repeat the line above. The next call puts the pointer on the left to reach the free
    // operators.
    expect_relations("member against a C string", a, cb, c.want);
    expect_relations("free form, the C string on the left", ca, b, c.want);
  }
}

TEST_F(HandleOpsC, CmpWithALength) {
  const GUTF8String s("abcd");
  // The length limits both sides: three bytes compare "abc" with "abc", while a fourth sets 'd'
  // against 'x' and gives a negative result.
  EXPECT_EQ(s.cmp("abcx", 3), 0);
  EXPECT_LT(s.cmp("abcx", 4), 0);
  EXPECT_LT(s.cmp(GUTF8String("abcx")), 0);
  EXPECT_EQ(s.cmp(GUTF8String("abcx"), 3), 0);
  EXPECT_EQ(GBaseString::cmp("abcd", "abcx", 3), 0);
  EXPECT_EQ(GBaseString::cmp(nullptr, "", -1), 0);
}

TEST_F(HandleOpsUTF8, TheKindsCompareAfterConversion) {
  EXPECT_TRUE(GUTF8String("abc") == GNativeMBString("abc"));
  // Under this locale both kinds write the letter with the same two bytes, so they are equal once
  // converted.
  EXPECT_TRUE(GNativeMBString("\xC3\xA9") == GUTF8String("\xC3\xA9"));
  EXPECT_TRUE(GUTF8String("a") < GNativeMBString("b"));
  EXPECT_FALSE(GUTF8String("abc") != GNativeMBString("abc"));
}

// ---- searches and scanners -------------------------------------------------

TEST_F(HandleOpsC, EmptyHandleSearchesFindNothingWithoutThrowing) {
  const GUTF8String none;
  // The starts include some past the end and before the beginning. An empty handle answers -1 to
  // all of them, even where a handle with text would throw.
  for (int from : {0, 3, -1, -100}) {
    EXPECT_EQ(none.search('a', from), -1);
    EXPECT_EQ(none.search('\0', from), -1);
    EXPECT_EQ(none.search("a", from), -1);
    EXPECT_EQ(none.rsearch('a', from), -1);
    EXPECT_EQ(none.rsearch("a", from), -1);
    EXPECT_EQ(none.contains("a", from), -1);
    EXPECT_EQ(none.rcontains("a", from), -1);
  }
}

TEST_F(HandleOpsC, SearchesForwardToTheText) {
  const GUTF8String s("abcabc");
  EXPECT_EQ(s.search('b'), 1);
  EXPECT_EQ(s.rsearch('b'), 4);
  // The search starts at index 2, past the first match at 1, and the result still counts from the
  // start of the text.
  EXPECT_EQ(s.search("bc", 2), 4);
  EXPECT_EQ(s.rsearch("bc"), 4);
  // The argument is a set of characters and not a substring: 'x' does not occur, so the first 'c',
  // at 2, is found. rcontains looks for the last such place.
  EXPECT_EQ(s.contains("xc"), 2);
  EXPECT_EQ(s.rcontains("a"), 3);
  EXPECT_EQ(s.search('c', -1), 5);
  // A start of -10 lies before the beginning of six bytes, and the searches differ: these two
  // throw, while the forward search for a character returns -1.
  EXPECT_THROW(s.search("a", -10), GException);
  EXPECT_THROW(s.rsearch('a', -10), GException);
  EXPECT_EQ(s.search('a', -10), -1);
  EXPECT_EQ(GNativeMBString("abcabc").rsearch("ab"), 3);
}

TEST_F(HandleOpsC, EmptyHandleScannersGiveZero) {
  const GUTF8String none;
  // The result is 0 and not -1 for all starts and lengths: a scanner returns a position, and 0 is
  // both start and end of an empty text.
  for (int from : {0, 5, -5})
    for (int len : {-1, 0, 4}) {
      EXPECT_EQ(none.firstNonSpace(from, len), 0);
      EXPECT_EQ(none.firstSpace(from, len), 0);
      EXPECT_EQ(none.trailingSpaceStart(from, len), 0);
    }
  EXPECT_EQ(none.charEnd(0), 0);
  EXPECT_EQ(none.charEnd(7), 0);
}

TEST_F(HandleOpsUTF8, ScannersForwardToTheText) {
  // Positions are bytes: spaces at 0 and 1, 'x' at 2, the accented letter at 3 and 4, spaces again
  // at 5 and 6. So the trailing run starts at 5, and the character that starts at 3 ends there
  // too.
  const GUTF8String s("  x\xC3\xA9  ");
  EXPECT_EQ(s.firstNonSpace(), 2);
  EXPECT_EQ(s.firstSpace(2), 5);
  EXPECT_EQ(s.trailingSpaceStart(), 5);
  EXPECT_EQ(s.charEnd(3), 5);
}

// ---- numbers ---------------------------------------------------------------

TEST_F(HandleOpsC, EmptyHandleNumbersAreZeroWithNoEnd) {
  const GUTF8String none;
  // Set to 7 before each call so that the -1 seen afterwards must have been written by that call.
  int end = 7;
  EXPECT_EQ(none.toLong(0, end, 10), 0);
  EXPECT_EQ(end, -1);
  end = 7;
  EXPECT_EQ(none.toULong(3, end, 16), 0u);
  EXPECT_EQ(end, -1);
  end = 7;
  EXPECT_EQ(none.toDouble(0, end), 0.0);
  EXPECT_EQ(end, -1);
  end = 7;
  EXPECT_EQ(GNativeMBString().toLong(0, end), 0);
  EXPECT_EQ(end, -1);
  EXPECT_EQ(none.toInt(), 0);
}

TEST_F(HandleOpsC, NumbersForwardToTheText) {
  int end = -99;
  const GUTF8String u("  42x");
  EXPECT_EQ(u.toLong(0, end), 42);
  // The leading spaces are skipped but still counted, so the end is 2 + 2 = 4, the index of the
  // 'x' that stopped the reading.
  EXPECT_EQ(end, 4);
  // In base 16 the same digits mean 0x42, which is 66; the 'x' still ends the number.
  EXPECT_EQ(static_cast<const GBaseString &>(u).toLong(0, end, 16), 0x42);
  EXPECT_EQ(u.toULong(0, end), 42u);
  EXPECT_EQ(u.toDouble(0, end), 42.0);
  EXPECT_EQ(u.toInt(), 42);
  const GNativeMBString n("ff");
  EXPECT_EQ(n.toLong(0, end, 16), 255);
  EXPECT_EQ(end, 2);
  EXPECT_EQ(n.toULong(0, end, 16), 255u);
  EXPECT_EQ(GNativeMBString("0.5").toDouble(0, end), 0.5);
}

struct NumberTextCase {
  const char *in;
  bool is_int, is_float;
};

TEST_F(HandleOpsC, WholeTextNumbers) {
  // White space after the number is accepted, any other tail is not. An integer also passes as a
  // float, but "1.5" and "1e3" pass only as floats. Text made of spaces alone passes both tests,
  // while the empty text passes neither.
  const NumberTextCase cases[] = {
      {"42 ", true, true},   {"4x", false, false}, {"", false, false},
      {"  ", true, true},    {"12", true, true},   {"-3", true, true},
      {"1.5", false, true},  {"1.5 \n", false, true}, {"abc", false, false},
      {" 7\t\r\n", true, true}, {"1e3", false, true},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(GUTF8String(c.in).is_int(), c.is_int) << c.in;
    EXPECT_EQ(GUTF8String(c.in).is_float(), c.is_float) << c.in;
    EXPECT_EQ(GNativeMBString(c.in).is_int(), c.is_int) << c.in;
    EXPECT_EQ(GNativeMBString(c.in).is_float(), c.is_float) << c.in;
  }
}

// ---- case ------------------------------------------------------------------

TEST_F(HandleOpsUTF8, CaseMappingOfHandles) {
  EXPECT_EQ(str(GUTF8String("abc").upcase()), "ABC");
  EXPECT_EQ(str(GUTF8String("ABC").downcase()), "abc");
  EXPECT_EQ(GUTF8String().upcase().length(), 0);
  EXPECT_EQ(GNativeMBString().downcase().length(), 0);
  // Native text is mapped by the locale, so this needs the UTF-8 fixture. Only the second byte
  // changes, from \xA9 to \x89.
  EXPECT_EQ(str(GNativeMBString("\xC3\xA9").upcase()), "\xC3\x89");
  EXPECT_EQ(str(GNativeMBString("\xC3\x89").downcase()), "\xC3\xA9");
  static_assert(std::is_same<decltype(GNativeMBString().upcase()), GNativeMBString>::value, "");
  // Nothing to change: the result shares the representation.
  const GUTF8String up("ABC");
  EXPECT_EQ(static_cast<const char *>(up.upcase()), static_cast<const char *>(up));
}

// ---- accessors -------------------------------------------------------------

TEST_F(HandleOpsC, LengthAndValidity) {
  // The length counts bytes, so one accented letter has length 2.
  EXPECT_EQ(GUTF8String("\xC3\xA9").length(), 2);
  EXPECT_EQ(GUTF8String().length(), 0);
  EXPECT_TRUE(GUTF8String().isValid());
  EXPECT_TRUE(GNativeMBString().isValid());
  // A stray \x80 between letters is accepted, while a lead byte cut off at the end, as in the next
  // check, is not. The literal is split because a hex escape takes in every hex digit after it,
  // and 'd' is one.
  EXPECT_TRUE(GUTF8String("abc\x80"
                          "d")
                  .isValid());
  EXPECT_FALSE(GUTF8String("abc\xC3").isValid());
  EXPECT_FALSE(GNativeMBString("\xE9").isValid());
  EXPECT_FALSE(GUTF8String().getLeftover());
  EXPECT_FALSE(GUTF8String("abc").getLeftover());
  // A decoded text hands out its decoder state.
  const GUTF8String decoded = GUTF8String::create("ab\xC3", 3, GStringRep::ENC_UTF8);
  EXPECT_EQ(str(decoded), "ab");
  EXPECT_TRUE(decoded.getLeftover());
}

TEST_F(HandleOpsC, CopyUTF16) {
  // Filled with 0xFFFF so that an element the call did not touch can be told from a written zero.
  unsigned short buf[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  EXPECT_EQ(GUTF8String().copyUTF16(buf, 4), 0);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(buf[1], 0xFFFF);
  EXPECT_EQ(GUTF8String().copyUTF16(nullptr, 4), 0);
  // A null buffer is an error once there is text to store, though the empty handle above returns 0
  // for it.
  EXPECT_EQ(GUTF8String("A").copyUTF16(nullptr, 4), -1);

  buf[0] = 0xFFFF;
  EXPECT_EQ(GUTF8String("A").copyUTF16(buf, 0), -1);
  EXPECT_EQ(buf[0], 0xFFFF);
  // "A" needs two elements, one for the unit and one for the closing zero. One is too few and
  // gives -1; with two the call returns 1, a count without the zero.
  EXPECT_EQ(GUTF8String("A").copyUTF16(buf, 1), -1);
  EXPECT_EQ(GUTF8String("A").copyUTF16(buf, 2), 1);
  EXPECT_EQ(buf[0], 0x41);
  EXPECT_EQ(buf[1], 0);
}

TEST_F(HandleOpsC, CopyUTF16WithANegativeLengthWritesNothing) {
  unsigned short buf[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  EXPECT_EQ(GUTF8String("AB").copyUTF16(buf, -1), -1);
  // The negative length is refused before the empty handle's usual result of 0 applies, and not
  // even the closing zero is written.
  EXPECT_EQ(GUTF8String().copyUTF16(buf, -3), -1);
  for (unsigned short u : buf)
    EXPECT_EQ(u, 0xFFFF);
}

} // namespace
