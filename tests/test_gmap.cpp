/*
 * Tests a hash map: its iteration order, the growth of its table, deletion from bucket chains,
 * copying, and failed lookups. Map is a thin subclass that exposes the bucket count, and order
 * lists the keys as iteration meets them. Expected orders are exact sequences, so a change to the
 * linking or growth rule shows up here as a failure. Element types that count, fail or throw cover
 * destruction and interrupted copies, and the last tests use string keys and nested containers.
 */
#include "GContainer.h"
#include "GString.h"

#include "container_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using QUIB::GHashMap;
using QUIB::GPosition;
using QUIB::GSetCore;
using QUIB::GUTF8String;
using quib_test::Brittle;
using quib_test::cause_of;
using quib_test::Counted;
using quib_test::Raiser;

namespace {

// Integer keys hash to themselves, so with 17 buckets 1, 18 and 35 share
// bucket 1 while 2 has a bucket of its own.
template <class V> struct Map : GHashMap<int, V> {
  // The base class depends on V, so the member is found only through this->.
  int buckets() const { return this->nbuckets; }
};
using IMap = Map<int>;

template <class M> std::vector<int> order(const M &m) {
  std::vector<int> v;
  for (GPosition p = m.first_position(); p; ++p)
    v.push_back(m.key(p));
  return v;
}

IMap make(std::initializer_list<int> keys) {
  IMap m;
  // A value of ten times the key tells an entry that kept its value from one newly created with 0.
  for (int k : keys)
    m[k] = k * 10;
  return m;
}

struct OrderCase {
  std::vector<int> inserted;
  // A key inserted twice is listed once, so the length of this is also the expected size.
  std::vector<int> order;
};

class GHashMapOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(GHashMapOrder, FollowsTheLinkingRule) {
  IMap m;
  for (int k : GetParam().inserted)
    m[k] = k;
  EXPECT_EQ(order(m), GetParam().order);
  EXPECT_EQ(m.size(), static_cast<int>(GetParam().order.size()));
}

// In the second row 1, 18 and 35 share bucket 1 and line up one behind another. Then 2 opens its
// bucket at the front, and 19, which is 2 modulo 17, goes right after it: 2, 19, 1, 18, 35.
INSTANTIATE_TEST_SUITE_P(
    Cases, GHashMapOrder,
    ::testing::Values(
        // A new bucket goes to the front; a node of a used bucket goes right
        // after that bucket's newest, keeping each bucket's nodes together.
        OrderCase{{1, 2, 18}, {2, 1, 18}},
        OrderCase{{1, 18, 35, 2, 19}, {2, 19, 1, 18, 35}},
        OrderCase{{5, 4, 3}, {3, 4, 5}},
        OrderCase{{1, 2, 1, 18, 2}, {2, 1, 18}},
        // The 13th key grows the table first, relinking 11..0 in that order
        // into 33 buckets, which reverses them.
        OrderCase{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
                  {12, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}));

TEST(GHashMapTest, CopiesRelinkInTheSourceOrder) {
  IMap m = make({1, 2, 18}); // iterates 2, 1, 18
  IMap copy(m);
  // The copy takes 2, 1, 18 in that order under the same linking rule: 2 alone, then 1 in front of
  // it, then 18 behind 1.
  EXPECT_EQ(order(copy), (std::vector<int>{1, 18, 2}));
  IMap assigned = make({5, 6, 7});
  assigned = m;
  EXPECT_EQ(order(assigned), (std::vector<int>{1, 18, 2}));
  EXPECT_EQ(assigned[18], 180);
  assigned[18] = 1;
  EXPECT_EQ(m[18], 180) << "copies are independent";
  IMap &self = assigned;
  // Relinking on self-assignment would give 2, 1, 18, so the unchanged order shows that nothing
  // was rebuilt.
  assigned = self;
  EXPECT_EQ(order(assigned), (std::vector<int>{1, 18, 2}));
}

TEST(GHashMapTest, CopyOfAGrownTableKeepsItsSizeWithoutGrowing) {
  IMap m;
  for (int k = 0; k < 13; ++k)
    m[k] = k;
  ASSERT_EQ(m.buckets(), 33);
  IMap copy(m);
  EXPECT_EQ(copy.buckets(), 33);
  // The source iterates 12, 0, 1, up to 11. With 33 buckets no two of these keys share one, so
  // each goes to the front in turn and the order comes out reversed.
  EXPECT_EQ(order(copy), (std::vector<int>{11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 12}));
}

TEST(GHashMapTest, TableGrowsPastTwoThirds) {
  // Growth is decided from the nodes present before an insertion. With 17 buckets two thirds is
  // 11.3, so the 12th key finds 11 and fits, while the 13th finds 12 and grows the table. Each
  // growth goes from n buckets to 2n - 1.
  struct Step {
    int count;
    int buckets;
  } steps[] = {{1, 17}, {12, 17}, {13, 33}, {23, 33}, {24, 65}, {44, 65}, {45, 129}};
  IMap m;
  int next = 0;
  for (const Step &s : steps) {
    while (m.size() < s.count)
      m[next++] = 0;
    EXPECT_EQ(m.buckets(), s.buckets) << s.count;
  }
  for (int k = 0; k < next; ++k)
    EXPECT_TRUE(m.contains(k)) << k;
  m.empty();
  EXPECT_EQ(m.size(), 0);
  EXPECT_FALSE(m.first_position());
  EXPECT_EQ(m.buckets(), 129) << "emptying keeps the table";
  m[3] = 1;
  EXPECT_EQ(m.buckets(), 129);
  EXPECT_EQ(order(m), std::vector<int>{3});
}

struct DelCase {
  std::vector<int> deleted;
  std::vector<int> order; // of what is left of 1, 18, 35, 2
  // Order after 52 is added, which falls in bucket 1 too, as 52 is 3 * 17 + 1.
  std::vector<int> after_insert;
};

class GHashMapDel : public ::testing::TestWithParam<DelCase> {};

// Deleting a bucket's head or an older node keeps the rest of its chain
// reachable.
TEST_P(GHashMapDel, RemainingKeysStayReachable) {
  IMap m = make({1, 18, 35, 2}); // 2, 1, 18, 35; bucket 1 chains 35 -> 18 -> 1
  for (int k : GetParam().deleted)
    m.del(k);
  EXPECT_EQ(order(m), GetParam().order);
  for (int k : {1, 18, 35, 2}) {
    const bool kept = std::find(GetParam().order.begin(), GetParam().order.end(), k) !=
                      GetParam().order.end();
    EXPECT_EQ(static_cast<bool>(m.contains(k)), kept) << k;
    if (kept) {
      // The value must still be the one stored with this key, so relinking may not mix up nodes.
      EXPECT_EQ(m[m.contains(k)], k * 10);
    }
  }
  // A new node of that bucket (52) still goes after its newest.
  m[52] = 520;
  EXPECT_EQ(order(m), GetParam().after_insert);
}

// Deleting 18, 1 and 35 empties bucket 1, so 52 then opens it anew and goes in front of 2. Where
// part of the chain is left, 52 follows the newest node remaining. Key 7 is absent, so deleting it
// changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, GHashMapDel,
    ::testing::Values(DelCase{{18}, {2, 1, 35}, {2, 1, 35, 52}},
                      DelCase{{35}, {2, 1, 18}, {2, 1, 18, 52}},
                      DelCase{{1}, {2, 18, 35}, {2, 18, 35, 52}},
                      DelCase{{35, 18}, {2, 1}, {2, 1, 52}},
                      DelCase{{18, 1, 35}, {2}, {52, 2}},
                      DelCase{{2}, {1, 18, 35}, {1, 18, 35, 52}},
                      DelCase{{7}, {2, 1, 18, 35}, {2, 1, 18, 35, 52}}));

TEST(GHashMapTest, AccessCreatesOrRaises) {
  IMap m;
  EXPECT_FALSE(m.contains(4));
  EXPECT_EQ(m[4], 0) << "created with an empty value";
  EXPECT_EQ(m.size(), 1);
  EXPECT_TRUE(m.contains(4));
  const IMap &cm = m;
  // Lookup through a const map and get_or_throw raise for an absent key instead of creating it;
  // the size checked below shows that 5 was not added.
  EXPECT_EQ(cause_of([&] { (void)cm[5]; }), ERR_MSG("GContainer.cannot_add"));
  EXPECT_EQ(cause_of([&] { (void)m.get_or_throw(5); }), ERR_MSG("GContainer.cannot_add"));
  EXPECT_EQ(cm[4], 0);
  EXPECT_EQ(m.size(), 1);

  GHashMap<int, void *> set;
  // The bare expression is enough to insert the key, with a null value, so such a map serves as a
  // set.
  set[7];
  EXPECT_EQ(set[7], nullptr);
}

TEST(GHashMapTest, PositionErrors) {
  IMap m = make({1});
  IMap other = make({1});
  // Both maps hold key 1, so what makes this position wrong for m is its container alone.
  const GPosition foreign = other.contains(1);
  const GPosition absent = m.contains(2);
  EXPECT_EQ(cause_of([&] { (void)m.key(foreign); }), ERR_MSG("GContainer.bad_pos_cont"));
  EXPECT_EQ(cause_of([&] { (void)m[foreign]; }), ERR_MSG("GContainer.bad_pos_cont"));
  EXPECT_EQ(cause_of([&] { (void)m[absent]; }), ERR_MSG("GContainer.bad_pos_null"));
  EXPECT_EQ(cause_of([&] { (void)m.key(GPosition()); }),
            ERR_MSG("GContainer.bad_pos_null"));
  GPosition p = foreign;
  m.del(p); // ignored
  GPosition none;
  m.del(none);
  EXPECT_EQ(m.size(), 1);
  EXPECT_EQ(other.size(), 1);
  p = m.contains(1);
  m.del(p);
  EXPECT_FALSE(p);
  EXPECT_EQ(m.size(), 0);
}

TEST(GHashMapTest, PointerKeys) {
  int a = 0, b = 0;
  GHashMap<const int *, int> m;
  m[&a] = 1;
  m[&b] = 2;
  EXPECT_EQ(m[&a], 1);
  EXPECT_EQ(m[&b], 2);
  EXPECT_EQ(m.size(), 2);
  GHashMap<void *, int> v;
  v[&a] = 3;
  EXPECT_TRUE(v.contains(&a));
  EXPECT_FALSE(v.contains(&b));
}

class GHashMapElements : public quib_test::CountedTest {};

TEST_F(GHashMapElements, NodesAreDestroyedOnce) {
  {
    Map<Counted> m;
    for (int k = 0; k < 40; ++k) // grows twice
      m[k].value = k;
    Map<Counted> copy(m);
    m.del(3);
    GPosition p = m.contains(4);
    m.del(p);
    // Two maps of 40 elements, less the two deleted from m.
    EXPECT_EQ(Counted::live, 78);
    EXPECT_EQ(copy[3].value, 3);
    copy = m;
    // The 40 elements of copy give way to the 38 left in m, making 38 + 38.
    EXPECT_EQ(Counted::live, 76);
    copy.empty();
    EXPECT_EQ(Counted::live, 38);
  }
}

// A copy whose nodes cannot all be made gives back the ones it made.
TEST_F(GHashMapElements, FailedCopyLeaksNothing) {
  {
    Map<Brittle> m;
    for (int k = 0; k < 5; ++k)
      m[k].value = k;
    // Five nodes are to be made, and the fuse is set so that the copy throws partway.
    Brittle::make_fuse = 3;
    EXPECT_THROW(Map<Brittle> copy(m), int);
    Map<Brittle> target;
    target[7];
    Brittle::make_fuse = 3;
    EXPECT_THROW(target = m, int);
    Brittle::disarm();
    // How many entries the failed assignment leaves in target is not fixed here. Those present
    // must pair a key with its own value, and the live elements must be the five of m plus those
    // of target.
    for (GPosition p = target.first_position(); p; ++p)
      EXPECT_EQ(target[p].value, target.key(p));
    EXPECT_EQ(Counted::live, 5 + target.size());
  }
}

TEST(GHashMapRaising, DestructorSwallowsElementExceptions) {
  Raiser::destroyed = 0;
  {
    GHashMap<int, Raiser> m;
    m[1].armed = true;
    m[2];
  }
  // Both elements are counted, so arming one did not cut the destruction short.
  EXPECT_EQ(Raiser::destroyed, 2);
}

TEST(GHashMapStrings, KeysHashAndCompareUpToTheirNul) {
  GHashMap<GUTF8String, GUTF8String> m;
  m["alpha"] = "1";
  m[GUTF8String("beta")] = "2";
  EXPECT_EQ(m.size(), 2);
  EXPECT_TRUE(m.contains("alpha"));
  EXPECT_FALSE(m.contains("Alpha")) << "keys are case-sensitive";
  EXPECT_STREQ(m[m.contains("beta")], "2");
  // Bytes after an embedded NUL take no part in hash or comparison.
  const GUTF8String cut("alpha\0tail", 10);
  EXPECT_EQ(QUIB::hash(cut), QUIB::hash(GUTF8String("alpha")));
  EXPECT_TRUE(m.contains(cut));
  // Overwrites the entry for alpha, so the size stays 2.
  m[cut] = "3";
  EXPECT_EQ(m.size(), 2);
  EXPECT_STREQ(m["alpha"], "3");
  const auto &cm = m;
  EXPECT_EQ(cause_of([&] { (void)cm["gamma"]; }), ERR_MSG("GContainer.cannot_add"));
  EXPECT_EQ(cause_of([&] { (void)m.get_or_throw("gamma"); }), ERR_MSG("GContainer.cannot_add"));
  m.del("alpha");
  EXPECT_FALSE(m.contains("alpha"));
  GHashMap<GUTF8String, GUTF8String> copy(m);
  EXPECT_STREQ(copy["beta"], "2");
}

TEST(GHashMapStrings, NameSetAndMapOfLists) {
  GHashMap<GUTF8String, void *> names;
  for (const char *n : {"x", "y", "x", ""})
    names[n] = nullptr;
  // The repeated x counts once, and the empty string is a key of its own.
  EXPECT_EQ(names.size(), 3);
  EXPECT_TRUE(names.contains(""));
  GHashMap<GUTF8String, QUIB::GList<GUTF8String>> lists;
  lists["a"].append("1");
  lists["a"].append("2");
  lists["b"].append("3");
  EXPECT_EQ(lists["a"].size(), 2);
  GHashMap<GUTF8String, QUIB::GList<GUTF8String>> copy = lists;
  // Copying the map copies the lists in it, so this append does not reach the original.
  copy["a"].append("4");
  EXPECT_EQ(lists["a"].size(), 2);
  EXPECT_EQ(copy["a"].size(), 3);
  EXPECT_TRUE(copy["a"].contains("4"));
}

TEST(GHashMapStrings, ListOfMapsCopiesEachMap) {
  QUIB::GList<GHashMap<GUTF8String, GUTF8String>> maps;
  GHashMap<GUTF8String, GUTF8String> m;
  m["fr"] = "one";
  // The list stores m as it is now; adding de afterwards leaves the first element with one entry.
  maps.append(m);
  m["de"] = "two";
  maps.append(m);
  QUIB::GList<GHashMap<GUTF8String, GUTF8String>> copy(maps);
  copy[copy.first_position()]["it"] = "three";
  EXPECT_EQ(maps[maps.first_position()].size(), 1);
  EXPECT_EQ(copy[copy.first_position()].size(), 2);
  EXPECT_EQ(maps[maps.last_position()].size(), 2);
  EXPECT_STREQ(maps[maps.last_position()]["de"], "two");
}

} // namespace
