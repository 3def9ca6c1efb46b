/*
 * Exercises a linked list addressed through positions, and its variant that holds counted objects,
 * checking contents as well as the cause text of raised errors. Many tests build a list with make,
 * change it, and pass it to expect_list, which walks it from both ends and compares the count.
 * Errors are caught through cause_of and compared with ERR_MSG strings. The live and copied
 * counters of Counted let tests also say how many elements exist or were copied.
 */
#include "GContainer.h"

#include "container_test_support.h"

#include <gtest/gtest.h>

#include <vector>

using QUIB::GList;
using QUIB::GListCore;
using QUIB::GP;
using QUIB::GPEnabled;
using QUIB::GPosition;
using QUIB::GRefList;
using quib_test::cause_of;
using quib_test::Counted;
using quib_test::Raiser;

namespace {

using CList = GList<Counted>;

std::vector<int> forward(const CList &l) {
  std::vector<int> v;
  for (GPosition p = l.first_position(); p; ++p)
    v.push_back(l[p].value);
  return v;
}

std::vector<int> backward(const CList &l) {
  std::vector<int> v;
  // Inserting at the front turns the last-to-first walk back into list order, so the result
  // compares directly with that of forward.
  for (GPosition p = l.last_position(); p; --p)
    v.insert(v.begin(), l[p].value);
  return v;
}

CList make(std::initializer_list<int> vals) {
  CList l;
  for (int v : vals)
    l.append(Counted(v));
  return l;
}

// Both directions agree and the count matches, so every link is sound.
void expect_list(const CList &l, const std::vector<int> &want) {
  EXPECT_EQ(forward(l), want);
  EXPECT_EQ(backward(l), want);
  EXPECT_EQ(l.size(), static_cast<int>(want.size()));
  EXPECT_EQ(l.is_empty(), want.empty());
}

class GListTest : public quib_test::CountedTest {};

TEST_F(GListTest, InsertionsAtEveryPlace) {
  CList l;
  l.append(Counted(3));
  l.prepend(Counted(1));
  l.append(Counted(5));
  l.insert_after(l.first_position(), Counted(2));
  l.insert_before(l.last_position(), Counted(4));
  l.insert_after(GPosition(), Counted(0));  // null: at the front
  l.insert_before(GPosition(), Counted(6)); // null: at the end
  l.insert_after(l.last_position(), Counted(7));
  expect_list(l, {0, 1, 2, 3, 4, 5, 6, 7});
}

TEST_F(GListTest, ForeignPositionsRaiseAndChangeNothing) {
  CList a = make({1, 2});
  CList b = make({9});
  const GPosition foreign = b.first_position();
  EXPECT_EQ(cause_of([&] { a.insert_after(foreign, Counted(5)); }),
            ERR_MSG("GContainer.bad_pos_cont"));
  EXPECT_EQ(cause_of([&] { a.insert_before(foreign, Counted(5)); }),
            ERR_MSG("GContainer.bad_pos_cont"));
  EXPECT_EQ(cause_of([&] { (void)a[foreign]; }), ERR_MSG("GContainer.bad_pos_cont"));
  expect_list(a, {1, 2});
  expect_list(b, {9});
}

TEST_F(GListTest, PositionErrors) {
  CList l = make({1, 2, 3});
  const CList &cl = l;
  GPosition end = l.last_position();
  ++end; // past the end: no node, still of this list
  GListCore *core = &l;
  // Pairs the first node of l with a null container, so this position has a node but names no
  // list. It is reported as bad_pos, unlike the positions that have no node.
  GPosition orphan(l.first_position().check(core), nullptr);
  struct Case {
    GPosition pos;
    const char *cause;
  } cases[] = {
      {l.nth(3), ERR_MSG("GContainer.bad_pos_null")},
      {end, ERR_MSG("GContainer.bad_pos_null")},
      {GPosition(), ERR_MSG("GContainer.bad_pos_null")},
      {orphan, ERR_MSG("GContainer.bad_pos")},
  };
  for (const Case &c : cases) {
    // Each bad position is read through the const reference and then written through l; the second
    // lookup must raise before the assignment runs, which the final expect_list confirms.
    EXPECT_EQ(cause_of([&] { (void)cl[c.pos]; }), c.cause);
    EXPECT_EQ(cause_of([&] { l[c.pos].value = 0; }), c.cause);
  }
  expect_list(l, {1, 2, 3});
}

TEST_F(GListTest, NthCountsFromTheFirst) {
  CList l = make({10, 11, 12});
  for (unsigned i = 0; i < 3; ++i)
    EXPECT_EQ(l[l.nth(i)].value, 10 + static_cast<int>(i));
  EXPECT_FALSE(l.nth(3));
  // The largest unsigned value must run off the end just as 3 does, not act as -1 and reach a
  // node.
  EXPECT_FALSE(l.nth(~0u));
  EXPECT_FALSE(CList().nth(0));
}

TEST_F(GListTest, DelUnlinksAndClearsThePosition) {
  CList l = make({1, 2, 3, 4});
  // Each index applies to the shrunken list: 1 removes 2 from {1, 2, 3, 4}, 0 removes 1 from {1,
  // 3, 4}, and 1 removes 4 from {3, 4}.
  for (int at : {1, 0, 1}) { // middle, first, last of what is left
    GPosition p = l.nth(at);
    l.del(p);
    EXPECT_FALSE(p);
  }
  expect_list(l, {3});
  // Taken before other is built, because its element would be counted as well.
  EXPECT_EQ(Counted::live, 1);
  // Null and foreign positions are ignored.
  CList other = make({7});
  GPosition foreign = other.first_position();
  GPosition none;
  l.del(foreign);
  l.del(none);
  // A position is cleared when its node is removed; an ignored foreign one stays usable.
  EXPECT_TRUE(foreign);
  expect_list(l, {3});
  expect_list(other, {7});
}

TEST_F(GListTest, MovingANodeBetweenLists) {
  CList a = make({1, 2, 3});
  CList b = make({7, 8});
  GPosition from = a.nth(1);
  const int copies = Counted::copied;
  // The node leaves a, and from is updated to the node that followed it, so repeated calls can
  // move a run of nodes.
  b.insert_before(b.last_position(), a, from);
  EXPECT_EQ(a[from].value, 3) << "the source position advances";
  expect_list(a, {1, 3});
  expect_list(b, {7, 2, 8});
  b.insert_before(GPosition(), a, from); // null target: at the end
  EXPECT_FALSE(from);
  expect_list(a, {1});
  expect_list(b, {7, 2, 8, 3});
  EXPECT_EQ(Counted::copied, copies) << "nodes move, nothing is copied";
}

TEST_F(GListTest, MovingANodeOntoItselfOnlyAdvances) {
  CList a = make({1, 2, 3});
  GPosition from = a.nth(1);
  // The target is the very node being moved, so the order stays the same while from still steps
  // from 2 to 3.
  a.insert_before(a.nth(1), a, from);
  EXPECT_EQ(a[from].value, 3);
  expect_list(a, {1, 2, 3});
  from = a.first_position();
  a.insert_before(GPosition(), a, from); // within one list, to its end
  expect_list(a, {2, 3, 1});
}

TEST_F(GListTest, MovingWithBadPositionsRaises) {
  CList a = make({1, 2});
  CList b = make({7});
  GPosition none;
  EXPECT_EQ(cause_of([&] { b.insert_before(GPosition(), a, none); }),
            ERR_MSG("GContainer.bad_pos_null"));
  GPosition wrong = b.first_position();
  EXPECT_EQ(cause_of([&] { b.insert_before(GPosition(), a, wrong); }),
            ERR_MSG("GContainer.bad_pos_cont"));
  GPosition from = a.first_position();
  // The target has to belong to b, the list being inserted into. The check must come before the
  // source is touched, or from would already have advanced.
  EXPECT_EQ(cause_of([&] { b.insert_before(a.last_position(), a, from); }),
            ERR_MSG("GContainer.bad_pos_cont"));
  EXPECT_EQ(a[from].value, 1) << "nothing advanced";
  expect_list(a, {1, 2});
  expect_list(b, {7});
}

TEST_F(GListTest, CopiesAreIndependent) {
  CList a = make({1, 2, 3});
  CList b(a);
  CList c = make({9, 9, 9, 9});
  // c is longer than a, so the assignment must also drop the fourth element.
  c = a;
  b[b.first_position()].value = 5;
  GPosition p = c.first_position();
  c.del(p);
  expect_list(a, {1, 2, 3});
  expect_list(b, {5, 2, 3});
  expect_list(c, {2, 3});
  CList &self = c;
  // Clearing the target before copying would lose the elements here, since source and target are
  // one list.
  c = self;
  expect_list(c, {2, 3});
}

TEST_F(GListTest, ContainsFindsTheFirstEqualValue) {
  CList l = make({4, 5, 4});
  GPosition p = l.contains(Counted(4));
  EXPECT_TRUE(p);
  GListCore *core = &l;
  // Comparing the nodes shows that the first 4 was found and not the one at the end.
  EXPECT_EQ(p.check(core), l.first_position().check(core));
  EXPECT_FALSE(l.contains(Counted(6)));
  EXPECT_EQ(cause_of([&] { (void)l[l.contains(Counted(6))]; }),
            ERR_MSG("GContainer.bad_pos_null"));
}

TEST_F(GListTest, EmptyDestroysEveryElement) {
  CList l = make({1, 2, 3});
  l.empty();
  expect_list(l, {});
  EXPECT_EQ(Counted::live, 0);
  l.append(Counted(4));
  expect_list(l, {4});
}

TEST(GListRaising, DestructorSwallowsElementExceptions) {
  Raiser::destroyed = 0;
  {
    GList<Raiser> l;
    Raiser r;
    l.append(r);
    l.append(r);
    l[l.first_position()].armed = true;
  }
  // The count covers r and the copies in the two nodes; arming one node must not keep the other
  // from being destroyed.
  EXPECT_EQ(Raiser::destroyed, 3);
}

struct Shared : GPEnabled {
  int id;
  explicit Shared(int i) : id(i) {}
};

TEST(GRefListTest, CopiesShareTheObjects) {
  GP<Shared> s1 = new Shared(1);
  GP<Shared> s2 = new Shared(2);
  {
    GRefList<Shared> a;
    a.append(s1);
    a.prepend(s2);
    EXPECT_EQ(s1->ref_count(), 2);
    GRefList<Shared> b(a);
    EXPECT_EQ(s1->ref_count(), 3);
    EXPECT_EQ(b[b.first_position()]->id, 2);
    EXPECT_EQ(b[b.last_position()], s1);
    EXPECT_TRUE(b.contains(s1));
    EXPECT_FALSE(b.contains(GP<Shared>(new Shared(3))));
    GPosition p = b.first_position();
    b.del(p);
    // Three holders became two: s2 itself and the node still in a.
    EXPECT_EQ(s2->ref_count(), 2);
  }
  EXPECT_EQ(s1->ref_count(), 1);
  EXPECT_EQ(s2->ref_count(), 1);
}

} // namespace
