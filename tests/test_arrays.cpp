/*
 * Exercises the copy-on-write array handles TArray and DArray: growth, resizing, insertion,
 * deletion, sharing and elements that raise. Small helpers build an array from a string or by
 * numbering its elements, and read it back as a vector or string for comparison. Peek exposes the
 * storage object behind a handle, so a test can compare block bounds and see whether two handles
 * share. Tests with counted elements run under a fixture that zeroes the static counters first and
 * checks afterwards that nothing leaked and no raw slot was used. Tests with raising elements
 * light a static fuse just before the operation under test and disarm it before reading the
 * result.
 */
#include "Arrays.h"
#include "GString.h"

#include "container_test_support.h"

#include <gtest/gtest.h>

#include <climits>

#include <string>
#include <vector>

using QUIB::ArrayRep;
using QUIB::DArray;
using QUIB::TArray;
using quib_test::BigBrittle;
using quib_test::Brittle;
using quib_test::cause_of;
using quib_test::Counted;
using quib_test::Raiser;

namespace {

// Shows the storage behind a handle.
template <class A> struct Peek : A {
  using A::A;
  // Both constructors must be written out: inheriting A's constructors brings in neither its
  // default nor its copy constructor, and declaring the one from A suppresses the implicit
  // default.
  Peek() = default;
  Peek(const A &a) : A(a) {}
  // Tests compare this pointer: equal pointers mean that two handles share storage, a changed one
  // that the storage was replaced. The base depends on a template parameter, so storage() is only
  // found through this->.
  const ArrayRep *rep() const { return this->storage(); }
};

using Bytes = Peek<TArray<char>>;
using Objs = Peek<DArray<Counted>>;

// Reads from bound to bound, so the vector's index 0 is the element at lo_bound(). The loop steps
// i past the high bound before it stops, so an array ending at INT_MAX must not be passed.
template <class A> std::vector<int> values(const A &a) {
  std::vector<int> v;
  for (int i = a.lo_bound(); i <= a.hi_bound(); ++i)
    v.push_back(static_cast<int>(a[i]));
  return v;
}

// Counted has no conversion to int, so the template above cannot serve it; this overload reads the
// value member and copies no element, which leaves the counters as they were.
std::vector<int> values(const Objs &a) {
  std::vector<int> v;
  const DArray<Counted> &c = a;
  for (int i = a.lo_bound(); i <= a.hi_bound(); ++i)
    v.push_back(c[i].value);
  return v;
}

// Gives each element a value that tells its index: with base 100, element 7 holds 107, which
// cannot be mistaken for the 0 of a newly made one.
void number(Objs &a, int base) {
  for (int i = a.lo_bound(); i <= a.hi_bound(); ++i)
    a[i].value = base + i;
}

// The terminator is not stored: "abc" gives bounds 0..2, and an empty string gives 0..-1, the
// bounds of an empty array.
Bytes bytes(const char *s) {
  Bytes b(0, static_cast<int>(std::strlen(s)) - 1);
  for (int i = 0; s[i]; ++i)
    b[i] = s[i];
  return b;
}

// Goes by the bounds and not by a terminator, so zero bytes inside the array stay in the result.
std::string text(const Bytes &b) {
  std::string s;
  const TArray<char> &c = b;
  for (int i = b.lo_bound(); i <= b.hi_bound(); ++i)
    s += c[i];
  return s;
}

// The tops follow from growth steps of the block's span, at least 8: 0 to 8 to 16 covers index 9,
// and 16 more gives 32 for index 20. Lowering to -3 then takes one step of 32, hence -32.
TEST(TArrayTest, GrowthAndZeroFill) {
  Bytes b;
  b.resize(0, 9);
  EXPECT_EQ(b.rep()->alloc_lo, 0);
  EXPECT_EQ(b.rep()->alloc_hi, 16);
  EXPECT_EQ(values(b), std::vector<int>(10, 0));
  b.resize(0, 20);
  EXPECT_EQ(b.rep()->alloc_hi, 32);
  b.resize(-3, 20); // the low bound drops by the span first
  EXPECT_EQ(b.rep()->alloc_lo, -32);
  EXPECT_EQ(b.rep()->alloc_hi, 32);
}

// A high bound one below the low bound means empty, wherever the low bound lies. The block's own
// bounds follow the array's, here to 5..4.
TEST(TArrayTest, ResizeToEmptyFreesAndKeepsTheBounds) {
  Bytes b(0, 9);
  b.resize(0, -1);
  EXPECT_EQ(b.rep()->data, nullptr);
  EXPECT_EQ(b.size(), 0);
  b.resize(5, 4);
  EXPECT_EQ(b.lo_bound(), 5);
  EXPECT_EQ(b.hi_bound(), 4);
  EXPECT_EQ(b.rep()->alloc_lo, 5);
  EXPECT_EQ(b.rep()->alloc_hi, 4);
}

// Bounds 3..1 would give a size of 1 - 3 + 1 = -1. Only size 0 is allowed below 1, and both resize
// and the constructor refuse the rest.
TEST(TArrayTest, NegativeSizeRaisesUnchanged) {
  Bytes b = bytes("abc");
  EXPECT_EQ(cause_of([&] { b.resize(3, 1); }), ERR_MSG("arrays.resize"));
  EXPECT_EQ(text(b), "abc");
  EXPECT_EQ(cause_of([&] { TArray<char> t(3, 1); }), ERR_MSG("arrays.resize"));
}

TEST(TArrayTest, DefaultArrayIsEmptyAndUsable) {
  struct Case {
    const char *what;
    void (*op)(TArray<char> &);
    int lo, hi;
  } cases[] = {
      {"resize", [](TArray<char> &a) { a.resize(2, 4); }, 2, 4},
      {"resize hi", [](TArray<char> &a) { a.resize(3); }, 0, 3},
      {"ins", [](TArray<char> &a) { a.ins(0, 'x', 2); }, 0, 1},
      {"extend_to", [](TArray<char> &a) { a.extend_to(-2); }, -2, -2},
      {"shift", [](TArray<char> &a) { a.shift(4); }, 4, 3},
      {"empty", [](TArray<char> &a) { a.empty(); }, 0, -1},
      {"del none", [](TArray<char> &a) { a.del(0, 0); }, 0, -1},
      {"detach", [](TArray<char> &a) { a.detach(); }, 0, -1},
  };
  for (const Case &c : cases) {
    TArray<char> a;
    EXPECT_EQ(a.size(), 0) << c.what;
    EXPECT_EQ(a.lo_bound(), 0) << c.what;
    EXPECT_EQ(a.hi_bound(), -1) << c.what;
    // The copy is taken before the operation, so a change that wrote into state common to empty
    // arrays would show in it.
    TArray<char> copy(a);
    c.op(a);
    EXPECT_EQ(a.lo_bound(), c.lo) << c.what;
    EXPECT_EQ(a.hi_bound(), c.hi) << c.what;
    EXPECT_EQ(copy.size(), 0) << c.what;
  }
  TArray<char> a;
  EXPECT_EQ(cause_of([&] { (void)a[0]; }), ERR_MSG("arrays.ill_sub"));
  // Deleting one element from an empty array raises, while deleting none, as in the table above,
  // is accepted.
  EXPECT_EQ(cause_of([&] { a.del(0, 1); }), ERR_MSG("arrays.ill_arg"));
  DArray<Counted> d;
  EXPECT_EQ(d.size(), 0);
}

TEST(TArrayTest, CopiesShareUntilOneWrites) {
  Bytes a = bytes("abc");
  Bytes b(a);
  EXPECT_EQ(a.rep(), b.rep());
  EXPECT_EQ(a.rep()->ref_count(), 2);
  // Reading goes through a const reference because the subscript of a non-const handle may be
  // written through and so makes the storage private, even when it is only read.
  const TArray<char> &cb = b;
  EXPECT_EQ(cb[1], 'b');
  EXPECT_EQ(a.rep(), b.rep()) << "a const read copies nothing";
  b[1] = 'x';
  EXPECT_NE(a.rep(), b.rep());
  EXPECT_EQ(text(a), "abc");
  EXPECT_EQ(text(b), "axc");
  EXPECT_EQ(a.rep()->ref_count(), 1);

  // Every changing operation makes the storage private first.
  struct Case {
    const char *what;
    void (*op)(TArray<char> &);
  } cases[] = {
      {"resize", [](TArray<char> &x) { x.resize(0, 5); }},
      {"del", [](TArray<char> &x) { x.del(0); }},
      {"ins", [](TArray<char> &x) { x.ins(0, 'q'); }},
      {"shift", [](TArray<char> &x) { x.shift(2); }},
      {"empty", [](TArray<char> &x) { x.empty(); }},
      {"extend_to", [](TArray<char> &x) { x.extend_to(7); }},
  };
  for (const Case &c : cases) {
    Bytes x = bytes("abc");
    Bytes y(x);
    c.op(y);
    EXPECT_EQ(text(x), "abc") << c.what;
    EXPECT_EQ(x.lo_bound(), 0) << c.what;
    EXPECT_NE(x.rep(), y.rep()) << c.what;
  }
}

// The count stays 2 after the self-assignment, one for a and one for b: a handle assigned to
// itself neither gains nor loses a reference.
TEST(TArrayTest, AssignmentSharesAndSelfAssignmentIsSafe) {
  Bytes a = bytes("abc");
  Bytes b = bytes("zz");
  b = a;
  EXPECT_EQ(b.rep(), a.rep());
  TArray<char> &ra = a;
  ra = a;
  EXPECT_EQ(a.rep()->ref_count(), 2);
  EXPECT_EQ(text(a), "abc");
}

// Shows the difference between the two calls: unshare keeps storage that has a single holder,
// detach replaces it regardless.
TEST(TArrayTest, DetachCopiesEvenWhenPrivate) {
  Bytes a = bytes("abc");
  const ArrayRep *before = a.rep();
  a.unshare();
  EXPECT_EQ(a.rep(), before);
  a.detach();
  EXPECT_NE(a.rep(), before);
  EXPECT_EQ(text(a), "abc");
}

// The indices 2 and 7 lie directly outside 3..6, so a test that is off by one at either end would
// show. Both the const and the writing subscript are tried.
TEST(TArrayTest, SubscriptTestsBothBounds) {
  Bytes a = bytes("abcd");
  a.shift(3); // 3..6
  const TArray<char> &c = a;
  EXPECT_EQ(c[3], 'a');
  EXPECT_EQ(a[6], 'd');
  for (int bad : {2, 7}) {
    EXPECT_EQ(cause_of([&] { (void)c[bad]; }), ERR_MSG("arrays.ill_sub")) << bad;
    EXPECT_EQ(cause_of([&] { a[bad] = 'x'; }), ERR_MSG("arrays.ill_sub")) << bad;
  }
}

// Deletes k elements from index n of "0123456789". The refused cases run past the top (8 + 3 - 1 =
// 10, above 9), start below the bottom, or carry a count so large that a 32-bit sum would wrap
// round to a small index.
struct DelCase {
  int n;
  unsigned k;
  const char *left; // nullptr: raises
};

class TArrayDel : public ::testing::TestWithParam<DelCase> {};

TEST_P(TArrayDel, RemovesOrRaisesUnchanged) {
  const DelCase &c = GetParam();
  Bytes a = bytes("0123456789");
  // Deletion closes the gap inside the block and does not shrink it, so the top of the block must
  // be the same afterwards.
  const int ahi = a.rep()->alloc_hi;
  const std::string cause = cause_of([&] { a.del(c.n, c.k); });
  if (!c.left) {
    EXPECT_EQ(cause, ERR_MSG("arrays.ill_arg"));
    EXPECT_EQ(text(a), "0123456789");
  } else {
    EXPECT_EQ(cause, "");
    EXPECT_EQ(text(a), c.left);
    EXPECT_EQ(a.rep()->alloc_hi, ahi);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TArrayDel,
                         ::testing::Values(DelCase{2, 3, "0156789"}, DelCase{7, 3, "0123456"},
                                           DelCase{0, 10, ""}, DelCase{4, 0, "0123456789"},
                                           DelCase{8, 3, nullptr}, DelCase{-1, 1, nullptr},
                                           DelCase{0, 0xFFFFFFFFu, nullptr}));

// Only the numbering moves, 0..9 to 5..14; the elements keep their order and values.
TEST(TArrayTest, ShiftRenumbers) {
  Bytes a = bytes("0123456789");
  a.shift(5);
  EXPECT_EQ(a.lo_bound(), 5);
  EXPECT_EQ(a.hi_bound(), 14);
  EXPECT_EQ(text(a), "0123456789");
}

// An insertion is allowed at any index from the low bound to one past the high bound, where it
// appends. The third one needs index 18, so the top goes from 8 to 16 to 32.
TEST(TArrayTest, InsertOpensAGap) {
  Bytes a = bytes("abcd");
  a.ins(1, 'x', 2);
  EXPECT_EQ(text(a), "axxbcd");
  a.ins(6, 'z');
  EXPECT_EQ(text(a), "axxbcdz");
  const TArray<char> &c = a;
  a.ins(0, c[6], 12); // grows past the block; the value is one of its own
  EXPECT_EQ(text(a), std::string(12, 'z') + "axxbcdz");
  EXPECT_EQ(a.rep()->alloc_hi, 32) << "the top rises by its own value";
  EXPECT_EQ(cause_of([&] { a.ins(a.hi_bound() + 2, 'q'); }), ERR_MSG("arrays.ill_arg"));
  EXPECT_EQ(cause_of([&] { a.ins(-1, 'q'); }), ERR_MSG("arrays.ill_arg"));
  EXPECT_EQ(a.size(), 19);
}

TEST(TArrayTest, ExtendTo) {
  Bytes a = bytes("ab");
  a.extend_to(4);
  EXPECT_EQ(a.hi_bound(), 4);
  a.extend_to(-1);
  EXPECT_EQ(a.lo_bound(), -1);
  // The explicit length 6 is needed: without it the string would end at its leading zero byte.
  EXPECT_EQ(text(a), std::string("\0ab\0\0\0", 6));
}

class DArrayTest : public quib_test::CountedTest {};

TEST_F(DArrayTest, ReallocationKeepsTheCommonElements) {
  {
    Objs a(0, 9);
    number(a, 100);
    // The ten elements already alive are forgotten here, so the counts below belong to the resize
    // alone.
    Counted::reset();
    a.resize(5, 30);
    std::vector<int> want;
    for (int i = 5; i <= 30; ++i)
      want.push_back(i <= 9 ? 100 + i : 0);
    EXPECT_EQ(values(a), want);
    EXPECT_EQ(Counted::copied, 5);
    EXPECT_EQ(Counted::constructed, 21);
    EXPECT_EQ(Counted::destroyed, 10) << "all old elements go with the old block";
    // Puts back the ten lives that the reset dropped. The resize leaves 5 + 21 - 10 = 16 on the
    // counter, and 26 elements are alive, so the fixture's final check for 0 would otherwise fail.
    Counted::live += 10;
  }
}

struct Range {
  int lo, hi;
};

class DArrayInPlace : public quib_test::CountedTest,
                      public ::testing::WithParamInterface<Range> {};

// Inside a block 0..32, from elements 5..10 to ranges that overlap them
// or not: only the slots entering or leaving are touched.
TEST_P(DArrayInPlace, OnlyEnteringAndLeavingElementsChange) {
  const Range &r = GetParam();
  {
    Objs a(0, 20);
    a.resize(5, 10);
    ASSERT_EQ(a.rep()->alloc_hi, 32);
    number(a, 100);
    // An unchanged data pointer proves that the resize stayed in the block, so no element was
    // moved to a new one.
    const void *block = a.rep()->data;
    a.resize(r.lo, r.hi);
    EXPECT_EQ(a.rep()->data, block);
    for (int i = r.lo; i <= r.hi; ++i) {
      const bool old = i >= 5 && i <= 10;
      EXPECT_EQ(values(a)[i - r.lo], old ? 100 + i : 0) << i;
    }
    EXPECT_EQ(Counted::live, r.hi - r.lo + 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Ranges, DArrayInPlace,
                         ::testing::Values(Range{0, 3}, Range{12, 20}, Range{0, 32},
                                           Range{3, 7}, Range{7, 15}, Range{6, 8},
                                           Range{11, 11}, Range{4, 4}));

struct EdgeCase {
  int lo, hi;   // first bounds
  int lo2, hi2; // then these
};

class DArrayIntEnds : public quib_test::CountedTest,
                      public ::testing::WithParamInterface<EdgeCase> {};

// Bounds at either end of the int range, where one past them overflows.
TEST_P(DArrayIntEnds, ResizeKeepsTheCommonElements) {
  const EdgeCase &c = GetParam();
  {
    Objs a(c.lo, c.hi);
    // The end test stands inside the loop because i <= c.hi holds for every int when c.hi is
    // INT_MAX, and the increment would then overflow.
    for (int i = c.lo;; ++i) {
      a[i].value = i % 1000;
      if (i == c.hi)
        break;
    }
    a.resize(c.lo2, c.hi2);
    EXPECT_EQ(a.lo_bound(), c.lo2);
    EXPECT_EQ(a.hi_bound(), c.hi2);
    EXPECT_EQ(Counted::live, c.hi2 - c.lo2 + 1);
    const DArray<Counted> &ca = a;
    for (int i = c.lo2;; ++i) {
      EXPECT_EQ(ca[i].value, (i >= c.lo && i <= c.hi) ? i % 1000 : 0) << i;
      if (i == c.hi2)
        break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Ranges, DArrayIntEnds,
                         ::testing::Values(EdgeCase{INT_MAX - 2, INT_MAX, INT_MAX - 4, INT_MAX},
                                           EdgeCase{INT_MAX - 12, INT_MAX, INT_MAX - 1, INT_MAX},
                                           EdgeCase{INT_MIN, INT_MIN + 2, INT_MIN, INT_MIN + 5},
                                           EdgeCase{INT_MIN, INT_MIN + 5, INT_MIN + 1, INT_MIN + 2}));

// Three elements already end at INT_MAX, so one more has no index to go to. After two are deleted,
// inserting two at INT_MAX - 1 fills the range exactly. A count of 0xFFFFFFFF must raise too and
// not wrap in the sum.
TEST(TArrayTest, NoIndexPastTheTopOfTheIntRange) {
  Bytes a(INT_MAX - 2, INT_MAX);
  EXPECT_EQ(cause_of([&] { a.ins(INT_MAX - 2, 'x'); }), ERR_MSG("arrays.ill_arg"));
  EXPECT_EQ(a.size(), 3);
  a.del(INT_MAX - 1, 2);
  a.ins(INT_MAX - 1, 'y', 2);
  const TArray<char> &ca = a;
  EXPECT_EQ(ca[INT_MAX - 2], 0);
  EXPECT_EQ(ca[INT_MAX - 1], 'y');
  EXPECT_EQ(ca[INT_MAX], 'y');
  EXPECT_EQ(a.hi_bound(), INT_MAX);
  Bytes b = bytes("abc");
  EXPECT_EQ(cause_of([&] { b.ins(0, 'x', 0xFFFFFFFFu); }), ERR_MSG("arrays.ill_arg"));
  EXPECT_EQ(text(b), "abc");
}

TEST_F(DArrayTest, InsertIntoRawSlotsAndOwnValues) {
  {
    Objs a(0, 16); // the block is full: the next insert reallocates
    number(a, 0);
    a.ins(2, a[16], 3);
    std::vector<int> want{0, 1, 16, 16, 16};
    for (int i = 2; i <= 16; ++i)
      want.push_back(i);
    EXPECT_EQ(values(a), want);
    EXPECT_EQ(a.rep()->alloc_hi, 32);
    // Without reallocation: the value moves while the gap opens.
    a.ins(0, a[3], 2);
    // Slot 3 held 16, but opening the gap from the top down puts the 1 of slot 1 there. A value
    // read only after the move would therefore give 1.
    EXPECT_EQ(values(a)[0], 16);
    EXPECT_EQ(values(a)[1], 16);
    EXPECT_EQ(values(a)[2], 0);
    a.ins(a.hi_bound() + 1, Counted(7)); // at the end
    EXPECT_EQ(values(a).back(), 7);
    EXPECT_EQ(a.size(), 23);
    EXPECT_EQ(Counted::live, 23);
  }
}

// The live counts show who owns what: 5 + 3 = 8 after the deletion in b's own copy, 5 once b
// shares a's storage, 10 after the write to b[0], and 5 again when b is emptied.
TEST_F(DArrayTest, SharedCopiesAndDeletion) {
  {
    Objs a(0, 4);
    number(a, 0);
    Objs b(a);
    b.del(1, 2);
    EXPECT_EQ(values(a), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(values(b), (std::vector<int>{0, 3, 4}));
    EXPECT_EQ(Counted::live, 8);
    b = a;
    EXPECT_EQ(Counted::live, 5);
    b[0].value = 9;
    EXPECT_EQ(values(a)[0], 0);
    b.resize(0, -1);
    EXPECT_EQ(Counted::live, 5);
  }
}

// Two of the three destructors raise, the first and the last. A count of 3 shows that the first
// exception did not stop the rest, and none leaves the array's destructor.
TEST(DArrayRaising, DestructionSwallowsElementExceptions) {
  Raiser::destroyed = 0;
  {
    DArray<Raiser> a(0, 2);
    a[0].armed = true;
    a[2].armed = true;
  }
  EXPECT_EQ(Raiser::destroyed, 3);
}

// Elements whose copy or destructor raises part-way: the array keeps its
// elements (or completes the step when only a destructor raised), and
// nothing leaks.
class DArrayBrittle : public quib_test::CountedTest {
protected:
  // The fuses are static, so one left burning would go off in a later test. They are put out
  // before the base class checks the counters.
  void TearDown() override {
    Brittle::disarm();
    quib_test::CountedTest::TearDown();
  }
};

// A fuse of n makes the n-th construction or assignment, or the n-th destruction, raise; 0 means
// that none does. The field raised is the int expected, 1 from making and 2 from destroying, and
// left is what the array must hold afterwards.
struct BrittleCase {
  const char *what;
  int make_fuse, kill_fuse;
  int raised;
  std::vector<int> left;
};

class DArrayRaisingElements : public DArrayBrittle,
                              public ::testing::WithParamInterface<BrittleCase> {};

// From elements 0..4 in a block 0..8 (0..8 filling it for "grow"); the
// inserted value is 9.
TEST_P(DArrayRaisingElements, KeepTheArraySound) {
  const BrittleCase &c = GetParam();
  {
    const std::string w = c.what;
    DArray<Brittle> a(0, w == "grow" ? 8 : 4);
    for (int i = a.lo_bound(); i <= a.hi_bound(); ++i)
      a[i].value = i;
    // Made before the fuses are lit, so that neither this construction nor the numbering above
    // counts towards them.
    const Brittle v(9);
    Brittle::make_fuse = c.make_fuse;
    Brittle::kill_fuse = c.kill_fuse;
    int raised = 0;
    try {
      if (w == "ins" || w == "ins assign")
        a.ins(1, v, 2);
      else if (w == "grow")
        a.resize(0, 11);
      else if (w == "del")
        a.del(1, 2);
    } catch (int e) {
      raised = e;
    }
    // Puts out a fuse that did not burn down, so the destructors of a and v cannot raise at the
    // end of the block.
    Brittle::disarm();
    EXPECT_EQ(raised, c.raised);
    std::vector<int> left;
    const DArray<Brittle> &ca = a;
    for (int i = a.lo_bound(); i <= a.hi_bound(); ++i)
      left.push_back(ca[i].value);
    EXPECT_EQ(left, c.left);
  }
}

// In "ins assign" the fifth step assigns slot 3, when slot 4 has already been overwritten with 2,
// so getting 0..4 back means the moved values are restored. "grow" makes 9 copies and 3 new
// elements and fails at the eleventh, leaving the old block in use. "del" has already moved 3 and
// 4 down when a destructor raises, so it completes.
INSTANTIATE_TEST_SUITE_P(
    Cases, DArrayRaisingElements,
    ::testing::Values(
        // The value is copied first, then slots 6 and 5 are made from 4 and
        // 3, then 4..1 assigned from above.
        BrittleCase{"ins", 3, 0, 1, {0, 1, 2, 3, 4}},
        BrittleCase{"ins assign", 5, 0, 1, {0, 1, 2, 3, 4}},
        BrittleCase{"grow", 11, 0, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        BrittleCase{"del", 0, 1, 2, {0, 3, 4}}),
    [](const ::testing::TestParamInfo<BrittleCase> &i) {
      // Test names may hold only letters, digits and underscores, so "ins assign" becomes
      // "ins_assign".
      std::string n = i.param.what;
      for (char &ch : n)
        if (ch == ' ')
          ch = '_';
      return n;
    });

// With a fuse of 1 the copy of the inserted value itself raises, before any slot is touched, so
// the array still has its three elements.
TEST_F(DArrayBrittle, FailedCopyOfALargeValueFreesItsRoom) {
  {
    DArray<BigBrittle> a(0, 2);
    const BigBrittle v(9);
    Brittle::make_fuse = 1;
    EXPECT_THROW(a.ins(0, v), int);
    Brittle::disarm();
    EXPECT_EQ(a.size(), 3);
  }
}

TEST(DArrayStrings, ReallocationKeepsTheFormerElements) {
  DArray<QUIB::GUTF8String> a(0, 9);
  for (int i = 0; i <= 9; ++i)
    a[i] = QUIB::GUTF8String(i);
  // This second handle shares the storage, so the resize must leave the old elements intact for it
  // while it builds the new range.
  DArray<QUIB::GUTF8String> before(a);
  a.resize(5, 30);
  const DArray<QUIB::GUTF8String> &c = a;
  for (int i = 5; i <= 9; ++i)
    EXPECT_STREQ(c[i], (const char *)QUIB::GUTF8String(i)) << i;
  for (int i = 10; i <= 30; ++i)
    EXPECT_STREQ(c[i], "") << i;
  EXPECT_EQ(cause_of([&] { (void)c[4]; }), ERR_MSG("arrays.ill_sub"));
  EXPECT_EQ(before.size(), 10);
  EXPECT_STREQ(((const DArray<QUIB::GUTF8String> &)before)[0], "0");
  // The value comes from the array itself. The former element 5 moves up to 7, and the deletion
  // below brings it back to 5.
  a.ins(5, c[9], 2);
  EXPECT_STREQ(c[5], "9");
  EXPECT_STREQ(c[6], "9");
  EXPECT_STREQ(c[7], "5");
  a.del(5, 2);
  EXPECT_STREQ(c[5], "5");
}

} // namespace
