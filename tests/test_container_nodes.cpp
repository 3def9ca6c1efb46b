// Nodes of lists and hash maps that an operation gives up on while an
// element's constructor or destructor raises: the container stays sound
// and every node is freed (the sanitizer build reports any that is not).

#include "GContainer.h"

#include "container_test_support.h"

#include <gtest/gtest.h>

#include <vector>

using QUIB::GHashMap;
using QUIB::GList;
using QUIB::GPosition;
using quib_test::Brittle;
using quib_test::Counted;

namespace {

// The fuses are static, so one left set by a test that stopped early would still be burning in the
// base tear-down and in the next test.
class ContainerNodes : public quib_test::CountedTest {
protected:
  void TearDown() override {
    Brittle::disarm();
    quib_test::CountedTest::TearDown();
  }
};

std::vector<int> values(const GList<Brittle> &l) {
  std::vector<int> v;
  for (GPosition p = l.first_position(); p; ++p)
    v.push_back(l[p].value);
  return v;
}

TEST_F(ContainerNodes, FailedListCopyGivesItsNodesBack) {
  {
    GList<Brittle> l;
    for (int i = 0; i < 5; ++i)
      l.append(Brittle(i));
    Brittle::make_fuse = 3;
    // A constructor that raises leaves no object behind, so the destructor of copy never runs and
    // the constructor itself has to release the two nodes it had finished.
    EXPECT_THROW(GList<Brittle> copy(l), int);
    GList<Brittle> target;
    target.append(Brittle(7));
    Brittle::make_fuse = 3;
    EXPECT_THROW(target = l, int);
    Brittle::disarm();
    EXPECT_EQ(values(l), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(values(target), (std::vector<int>{0, 1})) << "the copies made so far";
    // The five of l and the two copies in target; neither the old element 7 nor the node whose
    // constructor raised may still count.
    EXPECT_EQ(Counted::live, 5 + 2);
  }
}

TEST_F(ContainerNodes, ListDelWithARaisingDestructorStillRemoves) {
  {
    GList<Brittle> l;
    for (int i = 0; i < 3; ++i)
      l.append(Brittle(i));
    GPosition p = l.first_position();
    ++p;
    Brittle::kill_fuse = 1;
    EXPECT_THROW(l.del(p), int);
    Brittle::disarm();
    // The position is cleared even though del raised, so the caller is not left holding a freed
    // node.
    EXPECT_FALSE(p);
    EXPECT_EQ(values(l), (std::vector<int>{0, 2}));
    EXPECT_EQ(Counted::live, 2);
  }
}

TEST_F(ContainerNodes, ListEmptyWithARaisingDestructorDropsEveryNode) {
  {
    GList<Brittle> l;
    for (int i = 0; i < 4; ++i)
      l.append(Brittle(i));
    // The second of the four destructors raises, yet the nodes after it must still be dropped
    // before the exception comes out.
    Brittle::kill_fuse = 2;
    EXPECT_THROW(l.empty(), int);
    Brittle::disarm();
    EXPECT_EQ(l.size(), 0);
    EXPECT_EQ(Counted::live, 0);
  }
}

TEST_F(ContainerNodes, MapDelAndEmptyWithARaisingDestructor) {
  {
    GHashMap<int, Brittle> m;
    for (int k = 0; k < 4; ++k)
      m[k].value = k;
    Brittle::kill_fuse = 1;
    EXPECT_THROW(m.del(2), int);
    EXPECT_EQ(m.size(), 3);
    EXPECT_FALSE(m.contains(2));
    EXPECT_EQ(Counted::live, 3);
    // Three elements are left: the second destruction raises and the third must still take place.
    Brittle::kill_fuse = 2;
    EXPECT_THROW(m.empty(), int);
    Brittle::disarm();
    EXPECT_EQ(m.size(), 0);
    EXPECT_EQ(Counted::live, 0);
  }
}

} // namespace
