// String handles: construction, assignment, subscripts, edits, kinds.
#include "test_gstring_util.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

using namespace gstring_test;
using QUIB::GNativeMBString;
using QUIB::GUTF8String;

namespace {

// False for an empty handle too, because it has no representation to ask. A true result therefore
// also proves that text is stored.
bool is_utf8(const GBaseString &s) { return RepPeek::of(s) && RepPeek::of(s)->isUTF8(); }
bool is_native(const GBaseString &s) { return RepPeek::of(s) && RepPeek::of(s)->isNative(); }

TEST(GStringHandleEmpty, SharesOneEmptyString) {
  GUTF8String a;
  GUTF8String b("");
  GUTF8String c((const char *)nullptr);
  // A zero character makes an empty handle, not a one-byte string.
  GNativeMBString d('\0');
  GUTF8String e((const unsigned short *)nullptr);
  GUTF8String f((const uint32_t *)nullptr);
  // The address is kept because every empty handle below must hand out this same pointer. Equal
  // contents alone would not show that the terminator is shared.
  const char *p = a;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(*p, 0);
  // The casts to the base pointer let handles of both kinds sit in one list, whose elements must
  // have one type.
  for (const GBaseString *s : {(const GBaseString *)&b, (const GBaseString *)&c,
                               (const GBaseString *)&d, (const GBaseString *)&e,
                               (const GBaseString *)&f}) {
    EXPECT_FALSE(RepPeek::of(*s));
    EXPECT_EQ((const char *)*s, p);
  }
  GUTF8String g("x");
  // This call clears the handle; it is not a query.
  g.empty();
  EXPECT_FALSE(RepPeek::of(g));
  EXPECT_EQ((const char *)g, p);
}

TEST(GStringHandleConstruct, FromCharacters) {
  GUTF8String a('a');
  EXPECT_EQ(bytes(a), "a");
  EXPECT_TRUE(is_utf8(a));
  GUTF8String hi('\xE9'); // stored as it is, though not UTF-8
  EXPECT_EQ(bytes(hi), "\xE9");
  GNativeMBString n('z');
  EXPECT_EQ(bytes(n), "z");
  EXPECT_TRUE(is_native(n));
  GUTF8String u((const unsigned char *)"\xFF\xFE");
  EXPECT_EQ(bytes(u), "\xFF\xFE");
}

struct LengthCase {
  const char *name;
  const char *buf;
  // An upper limit, not a promise: copying stops at the first zero byte before it. Values with the
  // top bit set, such as a -1 turned unsigned, mean up to the terminator, so 0xFFFFFFFF on
  // "abcdef" gives all six bytes.
  unsigned int len;
  const char *want;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// the type. Without it a failing case would be shown as raw bytes.
void PrintTo(const LengthCase &c, std::ostream *os) { *os << c.name; }

class GStringHandleWithLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(GStringHandleWithLength, Bytes) {
  const LengthCase &c = GetParam();
  EXPECT_EQ(bytes(GUTF8String(c.buf, c.len)), c.want) << c.name;
  EXPECT_EQ(bytes(GNativeMBString(c.buf, c.len)), c.want) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, GStringHandleWithLength,
    ::testing::Values(LengthCase{"prefix", "abcdef", 3, "abc"},
                      LengthCase{"high bit", "abcdef", 0x80000000u, "abcdef"},
                      LengthCase{"all ones", "abcdef", 0xFFFFFFFFu, "abcdef"},
                      LengthCase{"nul first", "ab\0cd", 5, "ab"},
                      LengthCase{"zero", "abc", 0, ""}, LengthCase{"null", nullptr, 3, ""},
                      LengthCase{"longer", "abc", 100, "abc"}));

TEST(GStringHandleWithLengthBounds, UnterminatedBufferIsReadOnlyToItsLength) {
  // Exactly three bytes and no terminator, so code that looked for a zero byte before honouring
  // the length would run off the allocation.
  char *buf = new char[3];
  std::memcpy(buf, "xyz", 3);
  EXPECT_EQ(bytes(GUTF8String(buf, 3)), "xyz");
  EXPECT_EQ(bytes(GNativeMBString(buf, 2)), "xy");
  delete[] buf;
}

// Buffers that end where readable memory ends: a length of n reads n
// elements and no more, a length of 0 reads nothing at all.
struct GuardedCase {
  const char *name;
  int width; // bytes per element
  // Counts elements, not bytes, and must match the length of want, since the test takes len
  // elements out of that text.
  unsigned int len;
  const char *want;
};

void PrintTo(const GuardedCase &c, std::ostream *os) { *os << c.name; }

class GStringHandleWithLengthGuarded : public ::testing::TestWithParam<GuardedCase> {};

TEST_P(GStringHandleWithLengthGuarded, ReadsNoFurther) {
  const GuardedCase &c = GetParam();
  GuardedPage page;
  ASSERT_TRUE(page.ok());
  const std::string text = c.want;
  // Declared ahead of the branches because each branch builds from a different pointer type, while
  // the checks at the end are common to all widths.
  GUTF8String u;
  GNativeMBString n;
  if (c.width == 1) {
    const char *p = page.place(text.data(), c.len);
    u = GUTF8String(p, c.len);
    n = GNativeMBString(p, c.len);
  } else if (c.width == 2) {
    // Widens each char to one unit, so "xyz" becomes 0x78, 0x79, 0x7A. This suits ASCII only:
    // where char is signed, a high byte would be sign-extended.
    std::vector<unsigned short> units(text.begin(), text.end());
    const unsigned short *p = page.place(units.data(), c.len);
    u = GUTF8String(p, c.len);
    n = GNativeMBString(p, c.len);
  } else {
    std::vector<uint32_t> values(text.begin(), text.end());
    const uint32_t *p = page.place(values.data(), c.len);
    u = GUTF8String(p, c.len);
    n = GNativeMBString(p, c.len);
  }
  EXPECT_EQ(bytes(u), text);
  EXPECT_EQ(bytes(n), text);
}

INSTANTIATE_TEST_SUITE_P(Table, GStringHandleWithLengthGuarded,
                         ::testing::Values(GuardedCase{"bytes, none", 1, 0, ""},
                                           GuardedCase{"bytes, three", 1, 3, "xyz"},
                                           GuardedCase{"units, none", 2, 0, ""},
                                           GuardedCase{"units, three", 2, 3, "xyz"},
                                           GuardedCase{"values, none", 4, 0, ""},
                                           GuardedCase{"values, three", 4, 3, "xyz"}));

struct SubCase {
  // A negative from counts back from the end and is clamped to the start: on six bytes, -2 becomes
  // 4 and gives "ef", while -10 becomes 0. A negative len means up to the end. The len counts from
  // the clamped start, so INT_MIN with 2 gives "ab". With from 1 and len INT_MAX, a plain int sum
  // of the two would overflow.
  int from, len;
  const char *want;
};

void PrintTo(const SubCase &c, std::ostream *os) { *os << c.from << "," << c.len; }

class GStringHandleSubstr : public ::testing::TestWithParam<SubCase> {};

TEST_P(GStringHandleSubstr, OfAbcdef) {
  const SubCase &c = GetParam();
  GUTF8String s("abcdef");
  EXPECT_EQ(bytes(s.substr(c.from, c.len)), c.want);
  // The constructor taking a range must agree with substr for the same numbers.
  EXPECT_EQ(bytes(GUTF8String(s, c.from, c.len)), c.want);
  GNativeMBString n("abcdef");
  EXPECT_EQ(bytes(n.substr(c.from, c.len)), c.want);
}

INSTANTIATE_TEST_SUITE_P(Table, GStringHandleSubstr,
                         ::testing::Values(SubCase{2, 3, "cde"}, SubCase{-2, -1, "ef"},
                                           SubCase{-10, -1, "abcdef"}, SubCase{10, 2, ""},
                                           SubCase{2, 100, "cdef"}, SubCase{2, -5, "cdef"},
                                           SubCase{0, -2, "abcdef"}, SubCase{6, -1, ""},
                                           SubCase{0, 0, ""}, SubCase{1, INT_MAX, "bcdef"},
                                           SubCase{INT_MIN, 2, "ab"}));

TEST(GStringHandleSubstrKinds, BytesAreNeverConverted) {
  // In this locale the byte E9 does not convert to UTF-8, so a hidden conversion would show up as
  // lost text.
  LocaleScope loc("C");
  ASSERT_TRUE(loc.ok);
  GNativeMBString n("x\xE9y");
  // The cast picks the base class substr, whose result is marked UTF-8 even though these bytes are
  // not valid UTF-8. Calling substr on the native handle itself keeps the native kind.
  GUTF8String viaBase = static_cast<const GBaseString &>(n).substr(0, -1);
  EXPECT_TRUE(is_utf8(viaBase));
  EXPECT_EQ(bytes(viaBase), "x\xE9y");
  GNativeMBString own = n.substr(1, 1);
  EXPECT_TRUE(is_native(own));
  EXPECT_EQ(bytes(own), "\xE9");
  GUTF8String u("a\xC3\xA9");
  // Positions are bytes, not characters: 1 and 2 cover C3 A9, the two bytes of a single accented
  // letter, and they are relabelled as native unchanged.
  GNativeMBString cut(u, 1, 2);
  EXPECT_TRUE(is_native(cut));
  EXPECT_EQ(bytes(cut), "\xC3\xA9");
}

TEST(GStringHandleConstruct, FromNumbers) {
  // Fixes the decimal point as a full stop for the floating-point cases.
  LocaleScope loc("C");
  ASSERT_TRUE(loc.ok);
  EXPECT_EQ(bytes(GUTF8String(-42)), "-42");
  EXPECT_EQ(bytes(GUTF8String(0)), "0");
  // The magnitude of INT_MIN does not fit in an int, so formatting by negating first would
  // overflow.
  EXPECT_EQ(bytes(GUTF8String(INT_MIN)), "-2147483648");
  EXPECT_EQ(bytes(GUTF8String(1.5)), "1.500000");
  EXPECT_EQ(bytes(GNativeMBString(7)), "7");
  EXPECT_TRUE(is_native(GNativeMBString(7)));
  EXPECT_EQ(bytes(GNativeMBString(-0.25)), "-0.250000");
  EXPECT_EQ(bytes(GUTF8String(1.7976931348623157e308)).substr(0, 4), "1797");
  // 309 digits before the point, the point itself and six decimals make 316, so a small fixed
  // buffer would not do.
  EXPECT_EQ(bytes(GUTF8String(1.7976931348623157e308)).size(), 316u);
}

TEST(GStringHandleConstruct, FromUnits) {
  // D83D and DE00 are a surrogate pair: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which takes four
  // bytes in UTF-8.
  const unsigned short u16[] = {0x41, 0xD83D, 0xDE00, 0};
  EXPECT_EQ(bytes(GUTF8String(u16)), "A\xF0\x9F\x98\x80");
  EXPECT_EQ(bytes(GUTF8String(u16, 1)), "A");
  EXPECT_EQ(bytes(GUTF8String(u16, 0xFFFFFFFFu)), "A\xF0\x9F\x98\x80");
  // The length counts 16-bit units, so 3 is needed to take in A and both halves of the pair.
  EXPECT_EQ(bytes(GUTF8String::create(u16, 3)), "A\xF0\x9F\x98\x80");
  const uint32_t u32[] = {0x41, 0x1F600, 0};
  EXPECT_EQ(bytes(GUTF8String(u32)), "A\xF0\x9F\x98\x80");
  EXPECT_EQ(bytes(GUTF8String(u32, 1)), "A");
  EXPECT_EQ(bytes(GUTF8String::create(u32, 2)), "A\xF0\x9F\x98\x80");
  LocaleScope loc("C");
  ASSERT_TRUE(loc.ok);
  // E9 has no form in the "C" locale. Building a native string from units drops such a value and
  // keeps the rest, unlike conversion from a UTF-8 handle, which gives an empty result.
  const unsigned short mixed[] = {0x41, 0xE9, 0x42, 0};
  GNativeMBString n(mixed);
  EXPECT_TRUE(is_native(n));
  EXPECT_EQ(bytes(n), "AB");
  // Two units are read, A and E9, and the second is dropped; the limit applies to the input, not
  // to the output.
  EXPECT_EQ(bytes(GNativeMBString::create(mixed, 2)), "A");
  const uint32_t mixed32[] = {0xE9, 0x42, 0};
  EXPECT_EQ(bytes(GNativeMBString(mixed32)), "B");
  EXPECT_EQ(bytes(GNativeMBString::create(mixed32, 1)), "");
}

TEST(GStringHandleKinds, CopyingSharesTheRepresentation) {
  GUTF8String a("text");
  GUTF8String b(a);
  // Equal addresses, not just equal text, show that the copy holds the same representation.
  EXPECT_EQ((const char *)a, (const char *)b);
  GUTF8String c;
  c = a;
  EXPECT_EQ((const char *)c, (const char *)a);
  // Passing through the base class must not lose the sharing either.
  GBaseString base(a);
  GUTF8String d(base);
  EXPECT_EQ((const char *)d, (const char *)a);
  GNativeMBString n("nat");
  GNativeMBString m(n);
  EXPECT_EQ((const char *)m, (const char *)n);
}

TEST(GStringHandleKinds, SelfAssignmentKeepsTheText) {
  GUTF8String a("same");
  const char *before = a;
  GUTF8String &self = a;
  a = self;
  EXPECT_EQ((const char *)a, before);
  EXPECT_EQ(bytes(a), "same");
  // Assigns the representation the handle already holds; the text must survive the swap of old for
  // new.
  a = RepPeek::of(self);
  EXPECT_EQ(bytes(a), "same");
  GNativeMBString n("n");
  GNativeMBString &nself = n;
  n = nself;
  EXPECT_EQ(bytes(n), "n");
}

TEST(GStringHandleKinds, ConversionBetweenKindsGivesEmptyOnFailure) {
  LocaleScope loc("C");
  ASSERT_TRUE(loc.ok);
  GNativeMBString bad("a\xE9");
  // One byte that cannot be converted empties the whole result; the leading "a" is not kept.
  GUTF8String u(bad);
  EXPECT_FALSE(RepPeek::of(u));
  // Unlike the converting constructor above, this call hands the bytes back as they are.
  EXPECT_EQ(bytes(bad.toUTF8String()), "a\xE9");
  GUTF8String accent("caf\xC3\xA9");
  GNativeMBString n(accent);
  EXPECT_FALSE(RepPeek::of(n));
  n = accent;
  EXPECT_FALSE(RepPeek::of(n));
  GUTF8String fine("ok");
  n = fine;
  EXPECT_TRUE(is_native(n));
  EXPECT_EQ(bytes(n), "ok");
  u = n;
  EXPECT_TRUE(is_utf8(u));
  EXPECT_EQ(bytes(u), "ok");
  // Here u starts out as "ok", so the check shows that a failed conversion clears the old text
  // instead of leaving it in place.
  u = static_cast<const GBaseString &>(bad);
  EXPECT_FALSE(RepPeek::of(u));
}

TEST(GStringHandleKinds, FromRepresentationsOfEitherKind) {
  // Native text is UTF-8 in this locale, so conversion leaves the bytes alone and only the kind of
  // representation tells the two apart.
  LocaleScope loc("C.UTF-8");
  ASSERT_TRUE(loc.ok);
  GP<GStringRep> nat = GStringRep::Native::create("\xC3\xA9");
  GUTF8String u(nat);
  EXPECT_TRUE(is_utf8(u));
  EXPECT_EQ(bytes(u), "\xC3\xA9");
  GP<GStringRep> utf = GStringRep::UTF8::create("\xC3\xA9");
  GUTF8String same(utf);
  // Already the right kind, so the handle takes this very representation and makes no copy.
  EXPECT_EQ(RepPeek::of(same), utf);
  GNativeMBString n(utf);
  EXPECT_TRUE(is_native(n));
  EXPECT_EQ(bytes(n), "\xC3\xA9");
  n = GP<GStringRep>();
  EXPECT_FALSE(RepPeek::of(n));
  u = nat;
  EXPECT_TRUE(is_utf8(u));
}

// A representation handed over as a temporary is taken over when it is
// UTF-8 (the caller's hold becomes the handle's) and converted otherwise.
TEST(GStringHandleKinds, FromTemporaryRepresentations) {
  LocaleScope loc("C.UTF-8");
  ASSERT_TRUE(loc.ok);
  GP<GStringRep> utf = GStringRep::UTF8::create("ab");
  // Kept as a plain pointer because utf is null after the move. It stays valid since the new
  // handle then holds the object.
  GStringRep *const raw = utf;
  const int held = raw->ref_count();
  // The cast does what std::move does. The count must come out unchanged: one hold changes owner,
  // and none is added or dropped.
  GUTF8String taken(static_cast<GP<GStringRep> &&>(utf));
  EXPECT_EQ(RepPeek::of(taken), raw);
  EXPECT_EQ(raw->ref_count(), held);
  EXPECT_FALSE(utf);
  EXPECT_EQ(bytes(taken), "ab");
  GUTF8String converted(GStringRep::Native::create("\xC3\xA9"));
  EXPECT_TRUE(is_utf8(converted));
  EXPECT_EQ(bytes(converted), "\xC3\xA9");
  // Braces are needed: with round brackets this line would declare a function instead of a handle.
  GUTF8String none{GP<GStringRep>()};
  EXPECT_FALSE(RepPeek::of(none));
  EXPECT_EQ(bytes(none), "");
}

TEST(GStringHandleKinds, CreateFromBytesReadsThemAsNative) {
  LocaleScope loc("C");
  ASSERT_TRUE(loc.ok);
  const char buf[] = "a\xE9z";
  // The bytes are read as native text and E9 cannot be converted in "C", so the result is empty.
  // The constructor with the same arguments stores them untouched, and a length of 1 stops before
  // the bad byte.
  EXPECT_FALSE(RepPeek::of(GUTF8String::create(buf, 3)));
  EXPECT_EQ(bytes(GUTF8String(buf, 3)), "a\xE9z");
  EXPECT_EQ(bytes(GUTF8String::create(buf, 1)), "a");
  EXPECT_EQ(bytes(GNativeMBString::create(buf, 3)), "a\xE9z");
}

TEST(GStringHandleAssign, EachArgumentKind) {
  GUTF8String s("old");
  s = 'c';
  EXPECT_EQ(bytes(s), "c");
  s = '\0';
  EXPECT_FALSE(RepPeek::of(s));
  s = "str";
  EXPECT_EQ(bytes(s), "str");
  s = (const char *)nullptr;
  EXPECT_FALSE(RepPeek::of(s));
  GNativeMBString n("x");
  n = 'q';
  EXPECT_EQ(bytes(n), "q");
  n = "native";
  EXPECT_TRUE(is_native(n));
  EXPECT_EQ(bytes(n), "native");
  // Goes through the base class overload with UTF-8 text, which has to be converted to end up
  // native.
  n = static_cast<const GBaseString &>(GUTF8String("b"));
  EXPECT_TRUE(is_native(n));
  EXPECT_EQ(bytes(n), "b");
}

// ---- subscripts ----

struct IndexCase {
  const char *text; // nullptr: empty handle
  int n;
  // Holds a character code otherwise. Valid positions run from minus the length up to the length
  // itself: for "abc", -3 gives 'a' and 3 gives the terminating zero, while -4 and 4 throw. An
  // empty handle accepts only 0.
  int want; // -1: throws
};

void PrintTo(const IndexCase &c, std::ostream *os) { *os << escaped(c.text) << "[" << c.n << "]"; }

class GStringHandleSubscript : public ::testing::TestWithParam<IndexCase> {};

TEST_P(GStringHandleSubscript, Reads) {
  const IndexCase &c = GetParam();
  GUTF8String s = c.text ? GUTF8String(c.text) : GUTF8String();
  if (c.want < 0) {
    EXPECT_EQ(thrown_id([&] { (void)s[c.n]; }), "GString.bad_subscript");
    EXPECT_EQ(thrown_id([&] { s.check_subscript(c.n); }), "GString.bad_subscript");
  } else {
    EXPECT_EQ(s[c.n], (char)c.want);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, GStringHandleSubscript,
                         ::testing::Values(IndexCase{nullptr, 0, 0}, IndexCase{nullptr, 1, -1},
                                           IndexCase{nullptr, -1, -1}, IndexCase{"abc", 3, 0},
                                           IndexCase{"abc", -1, 'c'}, IndexCase{"abc", -3, 'a'},
                                           IndexCase{"abc", 0, 'a'}, IndexCase{"abc", -4, -1},
                                           IndexCase{"abc", 4, -1},
                                           IndexCase{"abc", INT_MIN, -1},
                                           IndexCase{"abc", INT_MAX, -1}));

TEST(GStringHandleSubscript, CheckNormalises) {
  GUTF8String s("abc");
  // Returns the position counted from the front: -1 + 3 = 2.
  EXPECT_EQ(s.check_subscript(-1), 2);
  EXPECT_EQ(s.check_subscript(3), 3);
  EXPECT_EQ(GUTF8String().check_subscript(0), 0);
  try {
    GBaseString::throw_illegal_subscript();
  } catch (const QUIB::GException &e) {
    // The cause text carries a byte of value 3 ahead of the id, which thrown_id leaves out in the
    // other tests.
    EXPECT_STREQ(e.cause_text(), "\003GString.bad_subscript");
    EXPECT_STREQ(e.file_name(), "libquib/GStringHandle.cpp");
    // Searched for rather than compared, so a name with class or signature around it also passes.
    EXPECT_NE(std::strstr(e.function_name(), "throw_illegal_subscript"), nullptr);
  }
}

// ---- setCharAt ----

struct SetCase {
  const char *text; // nullptr: empty handle
  int n;
  char ch;
  // An empty string is a real result here, distinct from nullptr. Writing at the length appends,
  // so 'd' at 3 turns "abc" into "abcd"; writing zero cuts the text there, so zero at 1 leaves
  // "a".
  const char *want; // nullptr: throws
};

void PrintTo(const SetCase &c, std::ostream *os) { *os << escaped(c.text) << " at " << c.n << " " << escaped(std::string(1, c.ch)); }

class GStringHandleSetCharAt : public ::testing::TestWithParam<SetCase> {};

TEST_P(GStringHandleSetCharAt, Edits) {
  const SetCase &c = GetParam();
  GUTF8String s = c.text ? GUTF8String(c.text) : GUTF8String();
  // Shares the representation with s, so the edit below has to work on a copy; the later check on
  // other would fail if it wrote in place.
  GUTF8String other(s);
  if (!c.want) {
    EXPECT_EQ(thrown_id([&] { s.setCharAt(c.n, c.ch); }), "GString.bad_subscript");
    // A rejected position must leave the text as it was.
    EXPECT_EQ(bytes(s), c.text ? c.text : "");
  } else {
    s.setCharAt(c.n, c.ch);
    EXPECT_EQ(bytes(s), c.want);
    // An edit that leaves no text also leaves no representation, so the kind is checked only if
    // there is one.
    EXPECT_TRUE(!RepPeek::of(s) || is_utf8(s));
  }
  EXPECT_EQ(bytes(other), c.text ? c.text : "");
  GNativeMBString n = c.text ? GNativeMBString(c.text) : GNativeMBString();
  if (!c.want) {
    EXPECT_EQ(thrown_id([&] { n.setCharAt(c.n, c.ch); }), "GString.bad_subscript");
  } else {
    n.setCharAt(c.n, c.ch);
    EXPECT_EQ(bytes(n), c.want);
    EXPECT_TRUE(!RepPeek::of(n) || is_native(n));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, GStringHandleSetCharAt,
    ::testing::Values(SetCase{nullptr, 0, 'x', "x"}, SetCase{nullptr, 0, 0, ""},
                      SetCase{nullptr, 1, 'x', nullptr}, SetCase{nullptr, -1, 'x', nullptr},
                      SetCase{"abc", 1, 'X', "aXc"}, SetCase{"abc", 3, 'd', "abcd"},
                      SetCase{"abc", -1, 'Z', "abZ"}, SetCase{"abc", 1, 0, "a"},
                      SetCase{"abc", 0, 0, ""}, SetCase{"abc", 4, 'x', nullptr},
                      SetCase{"abc", -4, 'x', nullptr}));

TEST(GStringHandleSetCharAt, SameByteKeepsTheRepresentation) {
  GUTF8String s("abc");
  const char *before = s;
  // Position 1 already holds 'b', so the handle keeps its representation and pointers taken
  // earlier still match.
  s.setCharAt(1, 'b');
  EXPECT_EQ((const char *)s, before);
}

// ---- writableBuffer ----

TEST(GStringHandleWritable, OnAnEmptyHandle) {
  GUTF8String s;
  // The size is set at once and a terminator put at p[5], so the caller fills exactly five bytes
  // and need not write the zero.
  char *p = s.writableBuffer(5);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(RepPeek::of(s)->size, 5);
  EXPECT_EQ(p[5], 0);
  std::memcpy(p, "hello", 5);
  EXPECT_EQ(bytes(s), "hello");
  EXPECT_TRUE(is_utf8(s));
  GUTF8String e;
  EXPECT_EQ(e.writableBuffer(0), nullptr);
  // A negative length asks for the current size, which is 0 here, so there is no buffer to give.
  EXPECT_EQ(e.writableBuffer(-1), nullptr);
  EXPECT_FALSE(RepPeek::of(e));
  GNativeMBString n;
  p = n.writableBuffer(2);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(is_native(n));
}

TEST(GStringHandleWritable, OnASharedHandle) {
  GUTF8String s("abc");
  GUTF8String shared(s);
  // Keeps the length of 3 but moves s to a copy of its own, because writing through p must not
  // reach the other handle.
  char *p = s.writableBuffer(-1);
  ASSERT_NE(p, nullptr);
  EXPECT_NE(p, (const char *)shared);
  p[0] = 'X';
  EXPECT_EQ(bytes(s), "Xbc");
  EXPECT_EQ(bytes(shared), "abc");

  GUTF8String t("abc");
  GUTF8String t2(t);
  p = t.writableBuffer(6);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(RepPeek::of(t)->size, 6);
  // Seven bytes are compared to cover the three old ones, the zero-filled growth and the
  // terminator. The explicit length is needed because a string built from the literal alone would
  // stop at its first zero.
  EXPECT_EQ(std::string(p, 7), std::string("abc\0\0\0\0", 7));
  EXPECT_EQ(bytes(t2), "abc");

  GUTF8String u("abc");
  // Asking for zero bytes clears existing text and returns null, yet the handle still reads as an
  // empty C string.
  EXPECT_EQ(u.writableBuffer(0), nullptr);
  EXPECT_FALSE(RepPeek::of(u));
  EXPECT_EQ(*(const char *)u, 0);
}

} // namespace

namespace {

TEST(GStringHandleDecoded, EmptyDecodedTextKeepsItsStateThroughCopies) {
  // A representation of size 0 that must be kept. Code that treats size 0 like a missing
  // representation would drop the decoding state with it.
  GP<GStringRep> state = GStringRep::Unicode::create(nullptr, 0, GStringRep::ENC_UTF16LE);
  ASSERT_TRUE(state);
  ASSERT_EQ(state->size, 0);
  GUTF8String a(state);
  EXPECT_EQ(RepPeek::of(a), state);
  EXPECT_EQ(*(const char *)a, 0);
  GUTF8String b(a);
  EXPECT_EQ(RepPeek::of(b), state);
  GUTF8String c;
  c = a;
  EXPECT_EQ(RepPeek::of(c), state);
  c = static_cast<const GBaseString &>(a);
  EXPECT_EQ(RepPeek::of(c), state);
  // Having a representation makes no difference to reading: position 0 gives the terminator, as on
  // any empty handle.
  EXPECT_EQ(a[0], 0);
  // The native kind has no use for it.
  GNativeMBString n(a);
  EXPECT_FALSE(RepPeek::of(n));
}

TEST(GStringHandleDecoded, EditsLeaveTheStateBehind) {
  // E2 opens a three-byte UTF-8 sequence that is cut off here, so the text is "ab" and the odd
  // byte is held as leftover.
  GP<GStringRep> d = GStringRep::Unicode::create("ab\xE2", 3, GStringRep::ENC_UTF8);
  GUTF8String s(d);
  EXPECT_EQ(RepPeek::of(s), d);
  GUTF8String t(s);
  t.setCharAt(0, 'X');
  EXPECT_EQ(bytes(t), "Xb");
  // The edited text gets a plain representation, so the pending byte does not follow it.
  EXPECT_FALSE(RepPeek::of(t)->getLeftover());
  GUTF8String w(s);
  // Asking for a buffer is enough to lose the leftover, even if nothing is written.
  char *p = w.writableBuffer(-1);
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(RepPeek::of(w)->getLeftover());
  EXPECT_EQ(bytes(w), "ab");
  // Holds even for a range that covers the whole text, so substr cannot be used to copy a handle
  // with its state.
  EXPECT_FALSE(RepPeek::of(s.substr(0, -1))->getLeftover());
  // The edits above worked on copies; the first handle still has its pending byte.
  EXPECT_TRUE(RepPeek::of(s)->getLeftover());
}

} // namespace
