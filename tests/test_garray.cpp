/*
 * Checks an array with arbitrary integer bounds by counting element constructions, copies and
 * destructions, and by reading the limits of its allocated block through a derived class. Fixed
 * cases and parameter tables drive resizing, insertion, deletion, shifting, taking and assignment,
 * then compare values, bounds, block and counters. The counters are static, so a test that resets
 * them while elements are alive has to add that number back. Later tests light fuses that make the
 * n-th constructor or destructor raise, and put them out before looking at what is left.
 */
#include "GContainer.h"
#include "GString.h"

#include "container_test_support.h"

#include <gtest/gtest.h>

#include <climits>

#include <string>
#include <vector>

using QUIB::GCont;
using QUIB::GObjectArray;
using quib_test::Brittle;
using quib_test::cause_of;
using quib_test::Counted;
using quib_test::Raiser;

namespace {

// Shows the block bounds that only the array itself sees.
template <class T> struct Peek : GObjectArray<T> {
  using GObjectArray<T>::GObjectArray;
  // The base class depends on T, so its members are found only when they are named through this.
  int alo() const { return this->alloc_lo; }
  int ahi() const { return this->alloc_hi; }
  bool has_block() const { return this->data != nullptr; }
  const void *block() const { return this->data; }
};

using Arr = Peek<Counted>;

// Element i gets the value base + i for every index of the array.
void number(Arr &a, int base = 0) {
  // Needs a top below INT_MAX, since ++i has to step past hbound() to end the loop; the tests at
  // the ends of the int range use loops of their own.
  for (int i = a.lbound(); i <= a.hbound(); ++i)
    a[i].value = base + i;
}

std::vector<int> values(const Arr &a) {
  std::vector<int> v;
  for (int i = a.lbound(); i <= a.hbound(); ++i)
    v.push_back(a[i].value);
  return v;
}

// An array grown only by appends, which raise the top by the ins steps.
void append_n(Arr &a, int n) {
  for (int i = 0; i < n; ++i) {
    Counted c(i);
    // One past the top is the last position ins accepts. On a fresh array hbound() is -1, so the
    // first element lands at index 0.
    a.ins(a.hbound() + 1, &c);
  }
}

class GArray : public quib_test::CountedTest {};

TEST_F(GArray, RecordDescribesTheType) {
  // The record works on untyped memory: the test supplies aligned raw storage and is itself
  // responsible for pairing each construct or copy with a destroy.
  const GCont::TypeOps &ops = GCont::TypeOpsFor<Counted>::ops;
  EXPECT_EQ(ops.size, static_cast<int>(sizeof(Counted)));
  alignas(Counted) unsigned char raw[3 * sizeof(Counted)];
  // Only an address is computed here, so no element needs to exist yet.
  EXPECT_EQ(ops.element(raw, 2), raw + 2 * sizeof(Counted));
  EXPECT_EQ(&GObjectArray<Counted>::type_ops(), &ops);

  ops.construct(raw, 3);
  EXPECT_EQ(Counted::live, 3);
  static_cast<Counted *>(ops.element(raw, 1))->value = 7;
  alignas(Counted) unsigned char dst[3 * sizeof(Counted)];
  ops.copy(dst, raw, 3, 0);
  EXPECT_EQ(Counted::live, 6);
  EXPECT_EQ(static_cast<Counted *>(ops.element(dst, 1))->value, 7);
  // The copies are destroyed before dst is filled again, because copy constructs into its target
  // and would otherwise overwrite live elements.
  ops.destroy(dst, 3);
  // A move destroys each source after copying it.
  ops.copy(dst, raw, 3, 1);
  // Three sources went and three copies came, so six is never the final count; raw is bare memory
  // again and only dst is left to destroy.
  EXPECT_EQ(Counted::live, 3);
  EXPECT_EQ(static_cast<Counted *>(ops.element(dst, 1))->value, 7);
  ops.destroy(dst, 3);
}

TEST_F(GArray, EmptyResizeWithoutBlockOnlySetsBounds) {
  Arr a;
  // High one below low means size 0, which is legal and must not cause an allocation.
  a.resize(0, -1);
  EXPECT_FALSE(a.has_block());
  EXPECT_EQ(a.lbound(), 0);
  EXPECT_EQ(a.hbound(), -1);
  EXPECT_EQ(a.alo(), 0);
  EXPECT_EQ(a.ahi(), -1);
  EXPECT_EQ(Counted::constructed, 0);
}

struct GrowCase {
  int appends; // elements appended one by one first (0: plain resize)
  // The pair 0, -1 stands for no first resize, so the array has no block when the tested resize
  // starts.
  int start_lo, start_hi;
  int lo, hi;
  int alo, ahi; // the block after the resize
};

class GArrayGrowth : public quib_test::CountedTest,
                     public ::testing::WithParamInterface<GrowCase> {};

TEST_P(GArrayGrowth, BlockGrowsBySteps) {
  const GrowCase &c = GetParam();
  {
    Arr a;
    if (c.appends)
      append_n(a, c.appends);
    else if (c.start_hi >= c.start_lo)
      a.resize(c.start_lo, c.start_hi);
    a.resize(c.lo, c.hi);
    EXPECT_EQ(a.alo(), c.alo);
    EXPECT_EQ(a.ahi(), c.ahi);
    EXPECT_EQ(a.lbound(), c.lo);
    EXPECT_EQ(a.hbound(), c.hi);
    // Only the slots inside the bounds hold elements. For 5..9 the block has the nine slots 5..13,
    // but five elements are alive.
    EXPECT_EQ(Counted::live, c.hi - c.lo + 1);
  }
}

// For a block starting at 0 the top rises by its own index, but by at least 8 and at most 32768.
// So 0..20 gives 0, 8, 16, 32. In the lowering case 0..9 first makes the block 0..16, whose span
// of 16 takes the low end to -16. In the last case doubling reaches 65536 to hold 40000, and one
// capped step then gives 98304.
INSTANTIATE_TEST_SUITE_P(
    Steps, GArrayGrowth,
    ::testing::Values(
        // From nothing the plan starts at 0..0 and the top rises 8, then 8.
        GrowCase{0, 0, -1, 0, 9, 0, 16},
        // A block of 0..15 (made by appends) rises by 15, then 30.
        GrowCase{9, 0, -1, 0, 40, 0, 60},
        GrowCase{0, 0, -1, 5, 9, 5, 13},
        // The low bound is lowered first by the span of the planned block.
        GrowCase{0, 0, 9, -5, 3, -16, 16},
        GrowCase{0, 0, 9, 0, 20, 0, 32},
        // Steps never exceed 32768.
        GrowCase{0, 0, 40000, 0, 80000, 0, 32768 * 3}));

// The first append starts from a top of -1 and adds 8, giving 7. Index 8 then needs 15, index 15
// still fits, and index 16 doubles the top to 30. This differs from a plain resize, which starts
// its plan at 0 and reaches 8, 16, 32.
TEST_F(GArray, AppendsRaiseTheTopByItsOwnIndex) {
  Arr a;
  append_n(a, 1);
  EXPECT_EQ(a.ahi(), 7);
  append_n(a, 8);
  EXPECT_EQ(a.ahi(), 15);
  append_n(a, 7);
  EXPECT_EQ(a.ahi(), 15);
  append_n(a, 1);
  EXPECT_EQ(a.ahi(), 30);
  EXPECT_EQ(a.alo(), 0);
  EXPECT_EQ(a.size(), 17);
}

TEST_F(GArray, ResizeOfEmptyArrayConstructsExactlyTheNewElements) {
  Arr a;
  a.resize(5, 9);
  // The spare slots of the block 5..13 stay raw, so the count is five and not nine.
  EXPECT_EQ(Counted::constructed, 5);
  EXPECT_EQ(a.lbound(), 5);
  EXPECT_EQ(a.hbound(), 9);
  EXPECT_EQ(a[5].value, 0);
  EXPECT_EQ(a[9].value, 0);
}

TEST_F(GArray, ResizeToEmptyFreesEverything) {
  Arr a(5, 9);
  // A size of 0 gives the block back and resets the bounds to 0..-1; the requested 7..6 is not
  // kept.
  a.resize(7, 6);
  EXPECT_EQ(Counted::live, 0);
  EXPECT_FALSE(a.has_block());
  EXPECT_EQ(a.lbound(), 0);
  EXPECT_EQ(a.hbound(), -1);
  EXPECT_EQ(a.alo(), 0);
  EXPECT_EQ(a.ahi(), -1);
}

TEST_F(GArray, NegativeSizeRaisesAndKeepsTheArray) {
  Arr a(0, 3);
  number(a);
  // The size would be 1 - 3 + 1 = -1. The test comes before any change, so the old elements and
  // bounds survive.
  EXPECT_EQ(cause_of([&] { a.resize(3, 1); }), ERR_MSG("GContainer.bad_args"));
  EXPECT_EQ(values(a), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(cause_of([&] { Arr b(2, 0); }),
            ERR_MSG("GContainer.bad_args"));
}

struct InPlaceCase {
  int lo, hi;
};

class GArrayInPlace : public quib_test::CountedTest,
                      public ::testing::WithParamInterface<InPlaceCase> {};

// From elements 5..10 inside a block 0..32, every new range that the block
// covers, overlapping or not.
TEST_P(GArrayInPlace, OnlyEnteringAndLeavingElementsChange) {
  const InPlaceCase &c = GetParam();
  {
    // The first resize makes the block 0..32 and the second only narrows the bounds, which leaves
    // free slots on both sides of 5..10.
    Arr a(0, 20);
    a.resize(5, 10);
    ASSERT_EQ(a.ahi(), 32);
    number(a, 100);
    // The address is taken before the resize under test, because an unchanged pointer is what
    // proves that no new block was made.
    const void *block = a.block();
    Counted::reset();
    a.resize(c.lo, c.hi);
    EXPECT_EQ(a.block(), block) << "nothing moves in place";
    EXPECT_EQ(Counted::copied, 0);
    int kept = 0;
    for (int i = c.lo; i <= c.hi; ++i) {
      if (i >= 5 && i <= 10) {
        EXPECT_EQ(a[i].value, 100 + i);
        ++kept;
      } else {
        EXPECT_EQ(a[i].value, 0);
      }
    }
    // For the range 3..7 the elements 5, 6 and 7 are kept, so 5 - 3 = 2 are constructed (3 and 4)
    // and 6 - 3 = 3 are destroyed (8, 9 and 10).
    EXPECT_EQ(Counted::constructed, (c.hi - c.lo + 1) - kept);
    EXPECT_EQ(Counted::destroyed, 6 - kept);
    Counted::live += 6; // the counters were reset with six alive
  }
}

INSTANTIATE_TEST_SUITE_P(Ranges, GArrayInPlace,
                         ::testing::Values(InPlaceCase{0, 3}, InPlaceCase{12, 20},
                                           InPlaceCase{0, 32}, InPlaceCase{3, 7},
                                           InPlaceCase{7, 15}, InPlaceCase{6, 8},
                                           InPlaceCase{5, 10}, InPlaceCase{11, 11},
                                           InPlaceCase{4, 4}));

struct MoveCase {
  int from_lo, from_hi, lo, hi;
};

class GArrayRealloc : public quib_test::CountedTest,
                      public ::testing::WithParamInterface<MoveCase> {};

TEST_P(GArrayRealloc, CommonElementsMoveOthersAreMadeOrDropped) {
  const MoveCase &c = GetParam();
  {
    // An array 0..9 gets the block 0..16, so each target range below reaches outside it at one end
    // or both. Going to 5..30, for example, keeps 105 to 109 for the indexes 5 to 9 and zeros the
    // rest.
    Arr a(c.from_lo, c.from_hi);
    number(a, 100);
    a.resize(c.lo, c.hi);
    for (int i = c.lo; i <= c.hi; ++i)
      EXPECT_EQ(a[i].value, (i >= c.from_lo && i <= c.from_hi) ? 100 + i : 0) << i;
    EXPECT_EQ(Counted::live, c.hi - c.lo + 1);
  }
}

// The second and third rows go below the block, the first and fourth above it, and the last both
// ways. Two of them share no index with 0..9, so nothing may be carried over.
INSTANTIATE_TEST_SUITE_P(Ranges, GArrayRealloc,
                         ::testing::Values(MoveCase{0, 9, 5, 30}, MoveCase{0, 9, -5, 3},
                                           MoveCase{0, 9, -20, -12},
                                           MoveCase{0, 9, 40, 50},
                                           MoveCase{0, 9, -3, 30}));

struct EdgeCase {
  int lo, hi;   // first bounds
  int lo2, hi2; // then these
};

class GArrayIntEnds : public quib_test::CountedTest,
                      public ::testing::WithParamInterface<EdgeCase> {};

// Bounds at either end of the int range, where one past them overflows.
TEST_P(GArrayIntEnds, ResizeKeepsTheCommonElements) {
  const EdgeCase &c = GetParam();
  {
    Arr a(c.lo, c.hi);
    // The end is tested before the increment, because with hi at INT_MAX the condition i <= hi
    // could never turn false and ++i would overflow.
    for (int i = c.lo;; ++i) {
      a[i].value = i % 1000;
      if (i == c.hi)
        break;
    }
    a.resize(c.lo2, c.hi2);
    EXPECT_EQ(a.lbound(), c.lo2);
    EXPECT_EQ(a.hbound(), c.hi2);
    EXPECT_EQ(Counted::live, c.hi2 - c.lo2 + 1);
    for (int i = c.lo2;; ++i) {
      EXPECT_EQ(a[i].value, (i >= c.lo && i <= c.hi) ? i % 1000 : 0) << i;
      if (i == c.hi2)
        break;
    }
  }
}

// The pairs grow and shrink at each end of the range. In the second, thirteen elements shrink to
// the top two; in the third, three elements at INT_MIN grow to six.
INSTANTIATE_TEST_SUITE_P(Ranges, GArrayIntEnds,
                         ::testing::Values(EdgeCase{INT_MAX - 2, INT_MAX, INT_MAX - 4, INT_MAX},
                                           EdgeCase{INT_MAX - 12, INT_MAX, INT_MAX - 1, INT_MAX},
                                           EdgeCase{INT_MIN, INT_MIN + 2, INT_MIN, INT_MIN + 5},
                                           EdgeCase{INT_MIN, INT_MIN + 5, INT_MIN + 1, INT_MIN + 2}));

TEST_F(GArray, NoIndexPastTheTopOfTheIntRange) {
  Arr a(INT_MAX - 2, INT_MAX);
  // Even one more element would push the top to INT_MAX + 1, so the count is refused although the
  // position itself is valid.
  EXPECT_EQ(cause_of([&] { a.ins(INT_MAX - 2, nullptr); }),
            ERR_MSG("GContainer.bad_howmany"));
  EXPECT_EQ(a.size(), 3);
  a.del(INT_MAX - 1, 2);
  EXPECT_EQ(a.hbound(), INT_MAX - 2);
  // After the deletion the top is INT_MAX - 2. Two more elements end exactly at INT_MAX, which is
  // still allowed.
  a.ins(INT_MAX - 1, nullptr, 2);
  EXPECT_EQ(a.hbound(), INT_MAX);
  Arr b(0, 4);
  // Here the sum 4 + INT_MAX overflows although both the array and the position are small.
  EXPECT_EQ(cause_of([&] { b.ins(0, nullptr, INT_MAX); }),
            ERR_MSG("GContainer.bad_howmany"));
  EXPECT_EQ(b.size(), 5);
}

TEST_F(GArray, ResizeOfArrayEmptiedByDelReusesItsBlock) {
  Arr a(0, 9);
  // Unlike a resize to nothing, deleting all elements keeps the block, and 2..4 fits inside it
  // without a new allocation.
  a.del(0, 10);
  const void *block = a.block();
  a.resize(2, 4);
  EXPECT_EQ(a.block(), block);
  EXPECT_EQ(Counted::live, 3);
}

struct DelCase {
  int n, k;
  std::vector<int> left; // empty when it raises
  // An empty text means that nothing is raised.
  const char *cause;
};

class GArrayDel : public quib_test::CountedTest,
                  public ::testing::WithParamInterface<DelCase> {};

TEST_P(GArrayDel, RemovesOrRaisesUnchanged) {
  const DelCase &c = GetParam();
  {
    Arr a(0, 9);
    number(a);
    const int ahi = a.ahi();
    // Ten elements are alive at this point, hence the ten added back to the live count at the end.
    Counted::reset();
    EXPECT_EQ(cause_of([&] { a.del(c.n, c.k); }), c.cause);
    if (*c.cause) {
      EXPECT_EQ(values(a), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
      EXPECT_EQ(Counted::destroyed, 0);
    } else {
      EXPECT_EQ(values(a), c.left);
      EXPECT_EQ(a.ahi(), ahi) << "the block is never shrunk";
    }
    Counted::live += 10;
  }
}

// A count of 0 is accepted even at index 99. Deleting three from index 8 would reach index 10, one
// past the top, and has to fail as a whole instead of removing 8 and 9.
INSTANTIATE_TEST_SUITE_P(
    Cases, GArrayDel,
    ::testing::Values(DelCase{2, 3, {0, 1, 5, 6, 7, 8, 9}, ""},
                      DelCase{7, 3, {0, 1, 2, 3, 4, 5, 6}, ""},
                      DelCase{0, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9}, ""},
                      DelCase{0, 10, {}, ""},
                      DelCase{99, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, ""},
                      DelCase{8, 3, {}, ERR_MSG("GContainer.bad_sub2")},
                      DelCase{-1, 1, {}, ERR_MSG("GContainer.bad_sub2")},
                      DelCase{2, -1, {}, ERR_MSG("GContainer.bad_howmany")}));

TEST_F(GArray, DelOfTheLastElementsMovesNothing) {
  Arr a(0, 9);
  Counted::reset();
  a.del(7, 3);
  // No tail follows index 9, so there is no gap to close: three destructions and no copy.
  EXPECT_EQ(Counted::copied, 0);
  EXPECT_EQ(Counted::destroyed, 3);
  Counted::live += 10;
}

TEST_F(GArray, InsertWithNullSourceConstructsAndRaisesHiOnce) {
  Arr a(0, 4);
  number(a);
  // A null source asks for default elements. The top goes from 4 to 7, once for the whole call and
  // not again for each slot.
  a.ins(2, nullptr, 3);
  EXPECT_EQ(a.hbound(), 7);
  EXPECT_EQ(values(a), (std::vector<int>{0, 1, 0, 0, 0, 2, 3, 4}));
}

TEST_F(GArray, InsertCopiesOneSourceIntoEverySlot) {
  Arr a(0, 2);
  number(a);
  Counted v(7);
  a.ins(3, &v, 2); // at hi + 1: appends
  a.ins(0, &v, 1);
  EXPECT_EQ(values(a), (std::vector<int>{7, 0, 1, 2, 7, 7}));
  EXPECT_EQ(v.value, 7);
}

// Inserting an element of the same array: the value is taken before the
// elements move, whether or not the block is replaced.
TEST_F(GArray, InsertOfOwnElementCopiesItFirst) {
  for (int size : {4, 9}) { // block 0..8: 9 elements fill it exactly
    Arr a(0, size - 1);
    number(a, 10);
    const int ahi = a.ahi();
    a.ins(0, &a[2], 3);
    std::vector<int> want{12, 12, 12};
    for (int i = 0; i < size; ++i)
      want.push_back(10 + i);
    EXPECT_EQ(values(a), want) << size;
    if (size == 9) {
      EXPECT_GT(a.ahi(), ahi);
    }
  }
}

TEST_F(GArray, InsertOutsideTheElementsRaises) {
  Arr a(0, 4);
  Counted v(1);
  // With the top at 4 the valid positions are 0 to 5, as 5 appends; 6 would leave a hole.
  EXPECT_EQ(cause_of([&] { a.ins(6, &v); }), ERR_MSG("GContainer.illegal_subscript"));
  EXPECT_EQ(cause_of([&] { a.ins(-1, &v); }), ERR_MSG("GContainer.illegal_subscript"));
  EXPECT_EQ(cause_of([&] { a.ins(1, &v, -1); }), ERR_MSG("GContainer.bad_howmany"));
  a.ins(99, &v, 0); // a count of 0 does nothing at all
  EXPECT_EQ(a.size(), 5);
}

TEST_F(GArray, SubscriptTestsBothBounds) {
  Arr a(3, 6);
  // The const reference selects the const subscript, so the mutable and the const access are both
  // covered.
  const Arr &ca = a;
  EXPECT_EQ(cause_of([&] { a[3].value = 1; }), "");
  EXPECT_EQ(cause_of([&] { a[6].value = 1; }), "");
  for (int bad : {2, 7})
    EXPECT_EQ(cause_of([&] { (void)ca[bad]; }),
              ERR_MSG("GContainer.illegal_subscript")) << bad;
  Arr e;
  EXPECT_EQ(cause_of([&] { (void)e[0]; }), ERR_MSG("GContainer.illegal_subscript"));
}

TEST_F(GArray, CopyKeepsTheAllocatedRange) {
  Arr a(0, 20);
  a.resize(4, 6);
  number(a);
  Arr b(a);
  // The copy takes over the whole block range 0..32, not just the three elements in use, but it
  // has memory of its own, as the write to b[4] shows.
  EXPECT_EQ(b.alo(), 0);
  EXPECT_EQ(b.ahi(), 32);
  EXPECT_EQ(values(b), (std::vector<int>{4, 5, 6}));
  EXPECT_NE(b.block(), a.block());
  b[4].value = 9;
  EXPECT_EQ(a[4].value, 4);
  Arr e;
  Arr f(e);
  EXPECT_FALSE(f.has_block());
  // An empty array without a block keeps its shifted bounds in a copy.
  e.shift(5);
  Arr g(e);
  EXPECT_EQ(g.lbound(), 5);
  EXPECT_EQ(g.hbound(), 4);
  g.ins(5, nullptr);
  EXPECT_EQ(g.lbound(), 5);
  EXPECT_EQ(g.hbound(), 5);
}

TEST_F(GArray, AssignmentAllocatesAsResizeDoes) {
  Arr a(0, 20);
  a.resize(5, 9);
  number(a);
  Arr b(-3, 40);
  // The result depends only on the bounds of the source: 5..9 gives the block 5..13, neither the
  // source's 0..32 nor what b held before.
  b = a;
  EXPECT_EQ(b.alo(), 5);
  EXPECT_EQ(b.ahi(), 13);
  EXPECT_EQ(values(b), (std::vector<int>{5, 6, 7, 8, 9}));
  EXPECT_EQ(values(a), (std::vector<int>{5, 6, 7, 8, 9}));
  EXPECT_EQ(Counted::live, 10);
  Arr &self = b;
  // Source and target are the same object here, so releasing the old elements before copying would
  // lose them.
  b = self;
  EXPECT_EQ(values(b), (std::vector<int>{5, 6, 7, 8, 9}));
  b = Arr();
  EXPECT_FALSE(b.has_block());
  EXPECT_EQ(b.size(), 0);
}

TEST_F(GArray, TakeLeavesTheDonorWithoutBlock) {
  Arr a(2, 4);
  number(a);
  const void *block = a.block();
  Arr b(0, 9);
  // The block changes hands without copying and the ten elements b had are destroyed, which leaves
  // three alive.
  b.take(a);
  EXPECT_EQ(b.block(), block);
  EXPECT_EQ(values(b), (std::vector<int>{2, 3, 4}));
  EXPECT_FALSE(a.has_block());
  EXPECT_EQ(a.lbound(), 0);
  EXPECT_EQ(a.hbound(), -1);
  EXPECT_EQ(a.alo(), 0);
  EXPECT_EQ(a.ahi(), -1);
  EXPECT_EQ(Counted::live, 3);
  // Taking from itself must not run the usual step that leaves the donor empty.
  b.take(b);
  EXPECT_EQ(values(b), (std::vector<int>{2, 3, 4}));
}

TEST_F(GArray, ShiftRenumbersAndExtendToWidens) {
  Arr a(0, 2);
  number(a);
  a.shift(5);
  EXPECT_EQ(a.lbound(), 5);
  EXPECT_EQ(a.hbound(), 7);
  // The block limits move together with the bounds, so each element stays in its slot and only its
  // index changes.
  EXPECT_EQ(a.alo(), 5);
  EXPECT_EQ(values(a), (std::vector<int>{0, 1, 2}));
  a.extend_to(9);
  EXPECT_EQ(a.hbound(), 9);
  a.extend_to(3);
  EXPECT_EQ(a.lbound(), 3);
  // Indexes 3 and 4 are new, 5 to 7 hold the old 0, 1, 2, and 8 and 9 are new.
  EXPECT_EQ(values(a), (std::vector<int>{0, 0, 0, 1, 2, 0, 0}));
  Arr e;
  // An empty array becomes the single index asked for; it does not stretch from 0 down to -4.
  e.extend_to(-4);
  EXPECT_EQ(e.lbound(), -4);
  EXPECT_EQ(e.hbound(), -4);
}

TEST(GArrayRaising, DestructorSwallowsElementExceptions) {
  // There is no counting fixture here, so the static count is cleared by hand.
  Raiser::destroyed = 0;
  {
    GObjectArray<Raiser> a(0, 3);
    a[1].armed = true;
    a[2].armed = true;
  }
  EXPECT_EQ(Raiser::destroyed, 4) << "every element is destroyed";
  // empty() passes the exception on but still leaves an empty array.
  GObjectArray<Raiser> b(0, 2);
  b[0].armed = true;
  // The armed element is the first or only one to raise among three, and size 0 afterwards means
  // no slot is left to be destroyed a second time with the array.
  EXPECT_THROW(b.empty(), int);
  EXPECT_EQ(b.size(), 0);
}

// Elements whose constructor or destructor raises part-way through an
// operation: the array must stay sound (no slot destroyed twice or left
// raw inside the bounds, nothing leaked) and the exception must come out.
class GArrayBrittle : public quib_test::CountedTest {
protected:
  void TearDown() override {
    Brittle::disarm();
    quib_test::CountedTest::TearDown();
  }
};

using BArr = Peek<Brittle>;

std::vector<int> values(const BArr &a) {
  std::vector<int> v;
  for (int i = a.lbound(); i <= a.hbound(); ++i)
    v.push_back(a[i].value);
  return v;
}

void number(BArr &a) {
  for (int i = a.lbound(); i <= a.hbound(); ++i)
    a[i].value = i;
}

struct RaiseCase {
  const char *what;
  int make_fuse, kill_fuse;
  // This is the int that the element throws; 0 would mean that the fuse never fired.
  int raised; // 1: a constructor, 2: a destructor
  std::vector<int> left;
};

class GArrayRaisingElements : public GArrayBrittle,
                              public ::testing::WithParamInterface<RaiseCase> {};

// From elements 0..8 filling the block 0..8; 9 is the inserted value.
TEST_P(GArrayRaisingElements, LeaveTheArraySound) {
  const RaiseCase &c = GetParam();
  {
    BArr a(0, 8);
    ASSERT_EQ(a.ahi(), 8);
    number(a);
    // The value is made before the fuses are set, so building it does not use up a count.
    Brittle v(9);
    Brittle::make_fuse = c.make_fuse;
    Brittle::kill_fuse = c.kill_fuse;
    int raised = 0;
    try {
      const std::string w = c.what;
      if (w == "grow")
        a.resize(0, 11);
      else if (w == "lower")
        a.resize(-3, 8);
      else if (w == "del")
        a.del(2, 2);
      else if (w == "append")
        a.ins(9, &v);
      else if (w == "insert") {
        // Deleting the last element leaves one free slot, so the insertion opens its gap inside
        // the same block. That deletion uses one of the three destructions on the fuse, and the
        // raise comes during ins.
        a.del(8);
        a.ins(0, &v);
      } else if (w == "insert3")
        a.ins(1, nullptr, 3);
      else if (w == "copies3") {
        // Six elements are left and three copies just fill 0..8, so the block is not replaced.
        // Five elements move up before the slots are filled, and the seventh construction fails.
        a.del(6, 3);
        a.ins(1, &v, 3);
      }
    } catch (int e) {
      raised = e;
    }
    // The array is still alive and is destroyed at the end of the scope, where a fuse that is
    // still set could raise again.
    Brittle::disarm();
    EXPECT_EQ(raised, c.raised);
    EXPECT_EQ(values(a), c.left);
  }
}

// Destructor failures leave the finished result, constructor failures the array as it was before
// ins. The fuse of 19 in insert3 is long because twelve elements do not fit in 0..8: the elements
// move to a larger block and the tail makes room before any new slot is filled.
INSTANTIATE_TEST_SUITE_P(
    Cases, GArrayRaisingElements,
    ::testing::Values(
        // A destructor raising while the elements move to a new block: the
        // move completes and the new bounds hold.
        RaiseCase{"grow", 0, 3, 2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0}},
        RaiseCase{"lower", 0, 9, 2, {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}},
        // ... while the tail closes the gap of a deletion.
        RaiseCase{"del", 0, 4, 2, {0, 1, 4, 5, 6, 7, 8}},
        // ... while an insertion moves the block or opens its gap.
        RaiseCase{"append", 0, 2, 2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        RaiseCase{"insert", 0, 3, 2, {9, 0, 1, 2, 3, 4, 5, 6, 7}},
        // A constructor raising while the inserted slots are filled: the
        // insertion is undone.
        RaiseCase{"insert3", 19, 0, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        RaiseCase{"copies3", 7, 0, 1, {0, 1, 2, 3, 4, 5}}),
    [](const ::testing::TestParamInfo<RaiseCase> &i) { return std::string(i.param.what); });

TEST_F(GArrayBrittle, FailedInPlaceResizeLeavesNothingBehind) {
  {
    BArr a(0, 20);
    a.resize(5, 10);
    number(a);
    // Three constructions make 2 to 4, the fourth makes 11 and the fifth raises at 12. The four
    // new elements must be destroyed and the bounds stay at 5..10.
    Brittle::make_fuse = 5; // the low end (2..4) is made, the top (11..15) fails
    EXPECT_THROW(a.resize(2, 15), int);
    Brittle::disarm();
    EXPECT_EQ(values(a), (std::vector<int>{5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(Counted::live, 6) << "the six elements only";
  }
}

TEST(GArrayStrings, ArgumentArray) {
  const char *argv[] = {"prog", "-v", "file"};
  GObjectArray<QUIB::GUTF8String> args(0, 2);
  for (int i = 0; i < 3; ++i)
    args[i] = argv[i];
  GObjectArray<QUIB::GUTF8String> copy(args);
  args.del(0);
  EXPECT_STREQ(args[0], "-v");
  EXPECT_STREQ(copy[0], "prog");
  // The source is an element of the same array, this time one that owns text. After the deletion
  // args[1] is "file", so the array becomes "file", "-v", "file".
  args.ins(0, &args[1]);
  EXPECT_STREQ(args[0], "file");
  EXPECT_EQ(cause_of([&] { (void)copy[3]; }), ERR_MSG("GContainer.illegal_subscript"));
}

} // namespace
