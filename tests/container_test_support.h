// Element types and helpers shared by the container tests.
#ifndef QUIB_TESTS_CONTAINER_TEST_SUPPORT_H
#define QUIB_TESTS_CONTAINER_TEST_SUPPORT_H

#include "GException.h"

#include <gtest/gtest.h>

#include <string>

namespace quib_test {

// Counts its lives and notices when a slot that holds no object is
// destroyed or copied from (the magic word is missing there).
struct Counted {
  static constexpr unsigned kAlive = 0x5eed1e55u;
  static inline int live = 0;
  static inline int constructed = 0;
  static inline int copied = 0;
  static inline int destroyed = 0;
  static inline int bad = 0;

  unsigned magic;
  int value;

  // Volatile, so the optimiser keeps the store that marks a dead object
  // and the reads that look for it.
  static unsigned read_magic(const Counted &c) {
    return *const_cast<const volatile unsigned *>(&c.magic);
  }
  static void kill(Counted &c) { *const_cast<volatile unsigned *>(&c.magic) = 0; }

  Counted() : magic(kAlive), value(0) {
    ++live;
    ++constructed;
  }
  Counted(int v) : magic(kAlive), value(v) {
    ++live;
    ++constructed;
  }
  Counted(const Counted &o) : magic(kAlive), value(o.value) {
    if (read_magic(o) != kAlive)
      ++bad;
    ++live;
    ++copied;
  }
  Counted &operator=(const Counted &o) {
    if (read_magic(o) != kAlive || read_magic(*this) != kAlive)
      ++bad;
    value = o.value;
    return *this;
  }
  ~Counted() {
    if (read_magic(*this) != kAlive)
      ++bad;
    kill(*this);
    --live;
    ++destroyed;
  }
  bool operator==(const Counted &o) const { return value == o.value; }

  static void reset() { live = constructed = copied = destroyed = bad = 0; }
};

// Resets the counters and checks, at the end of a test, that no slot was
// misused and every object was destroyed.
class CountedTest : public ::testing::Test {
protected:
  void SetUp() override { Counted::reset(); }
  void TearDown() override {
    EXPECT_EQ(Counted::bad, 0) << "a raw slot was destroyed or copied from";
    EXPECT_EQ(Counted::live, 0) << "objects leaked";
  }
};

// An element whose destructor raises while armed.
struct Raiser {
  static inline int destroyed = 0;
  bool armed = false;
  Raiser() = default;
  Raiser(const Raiser &) = default;
  ~Raiser() noexcept(false) {
    ++destroyed;
    if (armed)
      throw 42;
  }
};

// A counted element whose constructor or destructor raises once its fuse
// burns down: the n-th construction (default or copy) or assignment, or
// the n-th destruction, after the fuse is set raises; the others behave as
// Counted.
struct Brittle : Counted {
  static inline int make_fuse = 0;
  static inline int kill_fuse = 0;
  static void burn(int &fuse, int what) {
    if (fuse > 0 && --fuse == 0)
      throw what;
  }
  Brittle() { burn(make_fuse, 1); }
  Brittle(int v) : Counted(v) { burn(make_fuse, 1); }
  Brittle(const Brittle &o) : Counted(o) { burn(make_fuse, 1); }
  Brittle &operator=(const Brittle &o) {
    Counted::operator=(o);
    burn(make_fuse, 1);
    return *this;
  }
  ~Brittle() noexcept(false) { burn(kill_fuse, 2); }
  static void disarm() { make_fuse = kill_fuse = 0; }
};

// The same, too large to be copied on the stack of the containers.
struct BigBrittle : Brittle {
  using Brittle::Brittle;
  char payload[200] = {};
};

// The cause of the GException that f raises, or "" when it raises none.
template <class F> std::string cause_of(F f) {
  try {
    f();
  } catch (const QUIB::GException &e) {
    return e.cause_text() ? e.cause_text() : "";
  }
  return "";
}

} // namespace quib_test

#endif
