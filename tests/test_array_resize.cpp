// Resizing inside the block, for both array families, with elements whose
// constructor or destructor raises: the array keeps its elements or takes
// its new bounds, no slot is made twice or left raw, nothing leaks.

#include "Arrays.h"
#include "GContainer.h"

#include "container_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

using quib_test::Brittle;
using quib_test::Counted;

namespace {

// What the tests need of an array, the same for both families.
struct GObjectArrayOf {
  using Array = QUIB::GObjectArray<Brittle>;
  static int lo(const Array &a) { return a.lbound(); }
  static int hi(const Array &a) { return a.hbound(); }
};

struct DArrayOf {
  using Array = QUIB::DArray<Brittle>;
  static int lo(const Array &a) { return a.lo_bound(); }
  static int hi(const Array &a) { return a.hi_bound(); }
};

template <class Family> class ArrayResizeInPlace : public quib_test::CountedTest {
protected:
  using Array = typename Family::Array;

  void TearDown() override {
    Brittle::disarm();
    quib_test::CountedTest::TearDown();
  }

  static void number(Array &a) {
    for (int i = Family::lo(a); i <= Family::hi(a); ++i)
      a[i].value = i;
  }
  static std::vector<int> values(const Array &a) {
    std::vector<int> v;
    for (int i = Family::lo(a); i <= Family::hi(a); ++i)
      v.push_back(a[i].value);
    return v;
  }
  // Where an element lives: the same after a resize that kept the block.
  static const Brittle *at(const Array &a, int i) { return &a[i]; }

  // The exception a resize raises (1: a constructor, 2: a destructor), 0
  // for none.
  static int resize_raising(Array &a, int lo, int hi) {
    try {
      a.resize(lo, hi);
    } catch (int e) {
      return e;
    }
    return 0;
  }
};

using Families = ::testing::Types<GObjectArrayOf, DArrayOf>;
class FamilyNames {
public:
  template <class T> static std::string GetName(int) {
    return std::is_same<T, GObjectArrayOf>::value ? "GObjectArray" : "DArray";
  }
};
TYPED_TEST_SUITE(ArrayResizeInPlace, Families, FamilyNames);

// The block of an array made with 0..20 reaches past 20, so each resize
// below stays in it.

struct RaisingCase {
  const char *what;
  int lo1, hi1;   // bounds set before the fuse is lit
  int make_fuse, kill_fuse;
  int lo2, hi2;   // the resize that raises
  int raised;     // 1: a constructor, 2: a destructor
  int kept_lo;    // the elements left are kept_lo .. kept_lo + live - 1
  int live;
};

TYPED_TEST(ArrayResizeInPlace, RaisingElementsLeaveTheArraySound) {
  const RaisingCase cases[] = {
      // The low end (2..4) is made, the top (11..15) fails: the low end
      // goes again and the array is as it was.
      {"failing top undoes the low end", 5, 10, 5, 0, 2, 15, 1, 5, 6},
      // The first of 0..4 to go raises: 11..20 still go, the new bounds hold.
      {"raising low end still drops the top", 0, 20, 0, 1, 5, 10, 2, 5, 6},
      // 0..1 go, then the first of 7..20 raises: the new bounds hold.
      {"raising top still takes the new bounds", 0, 20, 0, 3, 2, 6, 2, 2, 5},
  };
  for (const RaisingCase &c : cases) {
    SCOPED_TRACE(c.what);
    {
      typename TestFixture::Array a(0, 20);
      a.resize(c.lo1, c.hi1);
      TestFixture::number(a);
      const Brittle *kept = TestFixture::at(a, c.kept_lo);
      Brittle::make_fuse = c.make_fuse;
      Brittle::kill_fuse = c.kill_fuse;
      EXPECT_EQ(TestFixture::resize_raising(a, c.lo2, c.hi2), c.raised);
      Brittle::disarm();
      std::vector<int> want(static_cast<size_t>(c.live));
      for (int i = 0; i < c.live; ++i)
        want[static_cast<size_t>(i)] = c.kept_lo + i;
      EXPECT_EQ(TestFixture::values(a), want);
      EXPECT_EQ(TestFixture::at(a, c.kept_lo), kept) << "the block stays";
      EXPECT_EQ(Counted::live, c.live) << "no element left over";
    }
    EXPECT_EQ(Counted::live, 0);
  }
}

TYPED_TEST(ArrayResizeInPlace, RangesThatDoNotOverlap) {
  {
    typename TestFixture::Array a(0, 20);
    a.resize(0, 3);
    TestFixture::number(a);
    // Up: all four go, six new ones are made.
    EXPECT_EQ(TestFixture::resize_raising(a, 10, 15), 0);
    EXPECT_EQ(TestFixture::values(a), (std::vector<int>(6, 0)));
    EXPECT_EQ(Counted::live, 6);
    TestFixture::number(a);
    // Down, with a destructor raising: the new elements stay.
    Brittle::kill_fuse = 2;
    EXPECT_EQ(TestFixture::resize_raising(a, 1, 2), 2);
    Brittle::disarm();
    EXPECT_EQ(TestFixture::values(a), (std::vector<int>{0, 0}));
    EXPECT_EQ(Counted::live, 2);
  }
}

} // namespace
