/*
 * Checks reference counting by holders that keep the count in the object, and a buffer that
 * manages a block through the caller's own pointer variable. Counted objects bump an outside
 * counter when they die, so tests see when and how often deletion happens, while ref_count shows
 * the holders in between. Two tests copy and release holders from several threads and then compare
 * both numbers. The buffer tests read the caller's pointer directly after allocation, resizing,
 * swapping and refused requests.
 */
#include "GException.h"
#include "GSmartPointer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <thread>
#include <type_traits>
#include <vector>

using QUIB::GBuffer;
using QUIB::GException;
using QUIB::GP;
using QUIB::GPEnabled;
using QUIB::GPUntyped;

namespace {

struct Counted : GPEnabled {
  explicit Counted(std::atomic<int> *d) : destroyed(d) {}
  ~Counted() { ++*destroyed; }
  // Points outside the object because the tally is read after the object has died, and is atomic
  // because the last release may happen on any of the threads.
  std::atomic<int> *destroyed;
};

// Makes a holder of itself while dying: it must come out null.
struct SelfHolder : GPEnabled {
  explicit SelfHolder(bool *null_seen) : seen(null_seen) {}
  ~SelfHolder() {
    // This holder goes away before the destructor ends. If it really counted the object, its
    // release would be the last one and start a second destruction.
    GP<SelfHolder> again(this);
    *seen = !again;
  }
  bool *seen;
};

struct Derived : Counted {
  using Counted::Counted;
};

// A holder converts towards a base only; a base holder never silently
// becomes a holder of a derived type.
static_assert(std::is_constructible<GP<Counted>, const GP<Derived> &>::value,
              "derived to base");
static_assert(!std::is_constructible<GP<Derived>, const GP<Counted> &>::value,
              "base to derived");
static_assert(!std::is_convertible<const GP<Counted> &, GP<Derived>>::value,
              "base to derived, implicitly");

TEST(GP, CountsHoldersAndDestroysOnce) {
  std::atomic<int> destroyed{0};
  {
    GP<Counted> a = new Counted(&destroyed);
    EXPECT_EQ(a->ref_count(), 1);
    {
      GP<Counted> b(a);
      GP<Counted> c;
      c = b;
      EXPECT_EQ(a->ref_count(), 3);
      EXPECT_TRUE(b == a);
    }
    EXPECT_EQ(a->ref_count(), 1);
    // a is the sole holder here, so releasing the old object before taking the new one would
    // destroy it.
    a = a; // self-assignment keeps the object
    GP<Counted> same(a);
    a = same; // assignment from another holder of the same object
    EXPECT_EQ(a->ref_count(), 2);
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 1);
}

TEST(GP, AssignmentReleasesOldObject) {
  std::atomic<int> destroyed{0};
  GP<Counted> a = new Counted(&destroyed);
  a = new Counted(&destroyed);
  EXPECT_EQ(destroyed, 1);
  // The cast gives the null a type, which makes this an assignment from a raw pointer.
  a = static_cast<Counted *>(nullptr);
  EXPECT_EQ(destroyed, 2);
  EXPECT_TRUE(!a);
}

TEST(GP, ConvertsToBaseAndMovesWithoutCounting) {
  std::atomic<int> destroyed{0};
  GP<Derived> d = new Derived(&destroyed);
  GP<Counted> c(d);
  EXPECT_EQ(d->ref_count(), 2);
  GP<Counted> moved(std::move(c));
  EXPECT_TRUE(!c);
  // Moving hands over the reference of c, so the holders are still two: d and moved.
  EXPECT_EQ(moved->ref_count(), 2);
  GPUntyped untyped(moved);
  EXPECT_EQ(untyped.get(), static_cast<GPEnabled *>(d.get()));
  EXPECT_EQ(d->ref_count(), 3);
}

TEST(GP, HolderMadeInsideDestructorIsNull) {
  bool null_seen = false;
  { GP<SelfHolder> p = new SelfHolder(&null_seen); }
  EXPECT_TRUE(null_seen);
}

TEST(GPEnabled, CopyHasFreshCountAndAssignmentKeepsCounts) {
  std::atomic<int> destroyed{0};
  GP<Counted> a = new Counted(&destroyed);
  GP<Counted> b = new Counted(&destroyed);
  GP<Counted> b2(b);
  Counted copy(*a);
  // The count describes the holders of one object and is not copied with its contents; nothing
  // holds this local copy.
  EXPECT_EQ(copy.ref_count(), 0);
  *a = *b;
  // Assigning the contents leaves both counts alone: a has its one holder, and b has b and b2.
  EXPECT_EQ(a->ref_count(), 1);
  EXPECT_EQ(b->ref_count(), 2);
}

TEST(GPEnabled, DestroyOfLiveObjectIsSuspicious) {
  std::atomic<int> destroyed{0};
  Counted free_object(&destroyed);
  try {
    free_object.destroy();
    FAIL();
  } catch (const GException &e) {
    EXPECT_STREQ(e.cause_text(), "\003GSmartPointer.suspicious");
  }
  // The refusal came before the destructor ran; the object dies normally at the end of the test.
  EXPECT_EQ(destroyed, 0);
}

TEST(GPEnabled, DestroyingHeldObjectIsSuspicious) {
  std::atomic<int> destroyed{0};
  Counted *object = new Counted(&destroyed);
  // A holder that is never released: the object dies under it.
  alignas(GP<Counted>) unsigned char holder[sizeof(GP<Counted>)];
  // Built in raw storage so that its own destructor never runs; it would otherwise release an
  // object that is already gone.
  new (holder) GP<Counted>(object);
  try {
    // Called directly while the holder still counts the object, so it raises. The memory is then
    // freed with the plain operator, which does not run the destructor again.
    object->~Counted();
    FAIL();
  } catch (const GException &e) {
    EXPECT_STREQ(e.cause_text(), "\003GSmartPointer.suspicious");
  }
  ::operator delete(object);
}

TEST(GP, ThreadsCopyingAndReleasingOneObject) {
  std::atomic<int> destroyed{0};
  GP<Counted> shared = new Counted(&destroyed);
  auto work = [&] {
    for (int i = 0; i < 20000; ++i) {
      GP<Counted> a(shared);
      GP<Counted> b;
      b = a;
      a = static_cast<Counted *>(nullptr);
      GP<Counted> c = shared;
      c = b;
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back(work);
  for (auto &t : threads)
    t.join();
  // The holders made in each round end with that round, so after the joins just shared is left.
  EXPECT_EQ(shared->ref_count(), 1);
  EXPECT_EQ(destroyed, 0);
  shared = static_cast<Counted *>(nullptr);
  EXPECT_EQ(destroyed, 1);
}

TEST(GP, TwoThreadsReleasingTheLastTwoHoldersDeleteOnce) {
  std::atomic<int> destroyed{0};
  for (int i = 0; i < 2000; ++i) {
    GP<Counted> a = new Counted(&destroyed);
    GP<Counted> b(a);
    std::atomic<bool> go{false};
    std::thread t1([&] {
      // Both threads spin until go is set, which brings the two releases close together. One
      // object per round and one deletion each give 2000.
      while (!go) {
      }
      a = static_cast<Counted *>(nullptr);
    });
    std::thread t2([&] {
      while (!go) {
      }
      b = static_cast<Counted *>(nullptr);
    });
    go = true;
    t1.join();
    t2.join();
  }
  EXPECT_EQ(destroyed, 2000);
}

TEST(GBuffer, AllocatesAndResizes) {
  int *p = nullptr;
  // The buffer stores the block's address in p and updates it on each resize, so the test can use
  // p itself as the array.
  GBuffer<int> buf(p, 4);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(static_cast<size_t>(buf), 4u);
  for (int i = 0; i < 4; ++i)
    p[i] = i + 10;
  buf.resize(8);
  EXPECT_EQ(static_cast<size_t>(buf), 8u);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(p[i], i + 10);
  buf.resize(2);
  EXPECT_EQ(p[1], 11);
  buf.resize(0);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(static_cast<size_t>(buf), 0u);
}

TEST(GBuffer, EmptyBufferAllocatesNothing) {
  // A non-null start value shows that p is set to null even though nothing is allocated.
  char *p = reinterpret_cast<char *>(1);
  GBuffer<char> buf(p, 0);
  EXPECT_EQ(p, nullptr);
  buf.resize(0);
  EXPECT_EQ(p, nullptr);
  buf.clear(); // no block: nothing written
  EXPECT_EQ(static_cast<size_t>(buf), 0u);
}

TEST(GBuffer, SizeIsZeroWhenVariableIsNullAndFillNeedsABlock) {
  char *p = nullptr;
  GBuffer<char> buf(p, 16);
  char *saved = p;
  // With p cleared behind its back the buffer must report 0 and write nothing. Putting the address
  // back makes the block usable again and lets the buffer free it.
  p = nullptr;
  EXPECT_EQ(static_cast<size_t>(buf), 0u);
  buf.set('x'); // must not write through the null variable
  p = saved;
  buf.set('y');
  EXPECT_EQ(p[0], 'y');
  EXPECT_EQ(p[15], 'y');
}

// Counts whose size in bytes wraps around size_t: refused as memory the
// run-time cannot give, never a short block (or none) under a huge count.
TEST(GBuffer, RefusesCountsWhoseSizeOverflows) {
  // With a 64-bit size_t and a four-byte int, the first count is 2^62 + 1, whose size wraps to 4
  // bytes; the second is 2^63, which wraps to 0.
  const size_t wrapping[] = {
      SIZE_MAX / sizeof(int) + 2, // wraps to a few bytes
      SIZE_MAX / 2 + 1,           // wraps to no bytes at all
      SIZE_MAX,
  };
  for (size_t n : wrapping) {
    int *p = nullptr;
    EXPECT_THROW(GBuffer<int> b(p, n), std::bad_alloc) << n;
    EXPECT_EQ(p, nullptr);
    GBuffer<int> buf(p, 2);
    p[0] = 7;
    int *before = p;
    EXPECT_THROW(buf.resize(n), std::bad_alloc) << n;
    EXPECT_EQ(p, before); // the old block and count stay
    EXPECT_EQ(p[0], 7);
    EXPECT_EQ(static_cast<size_t>(buf), 2u);
  }
}

TEST(GBuffer, SwapAndReplace) {
  char *a = nullptr, *b = nullptr;
  GBuffer<char> ga(a, 3), gb(b, 5);
  std::memcpy(a, "abc", 3);
  std::memcpy(b, "vwxyz", 5);
  // Blocks and counts change places but the bindings do not: ga still works through a, which now
  // points at the five bytes.
  ga.swap(gb);
  EXPECT_EQ(std::memcmp(a, "vwxyz", 5), 0);
  EXPECT_EQ(std::memcmp(b, "abc", 3), 0);
  EXPECT_EQ(static_cast<size_t>(ga), 5u);
  EXPECT_EQ(static_cast<size_t>(gb), 3u);
  char *block = static_cast<char *>(::operator new(2));
  block[0] = 'q';
  // Ownership of the block passes to ga, so the test does not free it.
  ga.replace(block, 2);
  EXPECT_EQ(a, block);
  EXPECT_EQ(static_cast<size_t>(ga), 2u);
}

} // namespace
