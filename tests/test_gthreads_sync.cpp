// Flag words and auto-reset events, alone and shared by several threads.
#include "GThreads.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

using QUIB::GAutoResetEvent;
using QUIB::GMonitoredFlags;

namespace {

struct ChangeIfCase {
  long start, need_set, need_clear, then_set, then_clear;
  bool result;
  long after;
};

void PrintTo(const ChangeIfCase &c, std::ostream *os) {
  *os << std::hex << c.start << " if +" << c.need_set << " -" << c.need_clear
      << " then +" << c.then_set << " -" << c.then_clear;
}

class GMonitoredFlagsChangeIf : public ::testing::TestWithParam<ChangeIfCase> {};

TEST_P(GMonitoredFlagsChangeIf, TestsThenSetsThenClears) {
  const ChangeIfCase &c = GetParam();
  GMonitoredFlags f(c.start);
  EXPECT_EQ(f.change_if(c.need_set, c.need_clear, c.then_set, c.then_clear),
            c.result);
  EXPECT_EQ(static_cast<long>(f), c.after);
  EXPECT_EQ(f.depth(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GMonitoredFlagsChangeIf,
    ::testing::Values(
        ChangeIfCase{0x0, 0x0, 0x0, 0x5, 0x0, true, 0x5},
        ChangeIfCase{0x3, 0x1, 0x4, 0x8, 0x2, true, 0x9},
        ChangeIfCase{0x3, 0x4, 0x0, 0x8, 0x0, false, 0x3}, // need_set missing
        ChangeIfCase{0x3, 0x1, 0x2, 0x8, 0x0, false, 0x3}, // need_clear set
        ChangeIfCase{0x3, 0x3, 0x0, 0x0, 0x0, true, 0x3},  // passes, no change
        ChangeIfCase{0x0, 0x0, 0x0, 0x6, 0x2, true, 0x4},  // set, then clear
        ChangeIfCase{-1L, -1L, 0x0, 0x0, 0x1, true, -2L}));

TEST(GMonitoredFlags, OperatorsAssignmentAndLocking) {
  GMonitoredFlags f(0x0f);
  f &= 0x3c;
  EXPECT_EQ(static_cast<long>(f), 0x0c);
  f |= 0x41;
  EXPECT_EQ(static_cast<long>(f), 0x4d);
  f.change(0x100, 0x0c);
  EXPECT_EQ(static_cast<long>(f), 0x141);
  f = 7;
  f = 7; // unchanged: nothing to wake, nothing to break
  EXPECT_EQ(static_cast<long>(f), 7);
  f.lock();
  f.lock();
  EXPECT_EQ(f.depth(), 2);
  f |= 8; // the operations nest inside a held lock
  f.unlock();
  f.unlock();
  EXPECT_EQ(f.depth(), 0);
  EXPECT_EQ(static_cast<long>(f), 15);
  f.wait_for_masks(0x8, 0x10); // already true: returns at once
}

// wait_change re-tests after every wake-up: a producer and a consumer hand
// one token back and forth through a single flag word.
TEST(GMonitoredFlags, HandOffBetweenTwoThreads) {
  enum : long { FULL = 1, STOP = 2 };
  GMonitoredFlags f(0);
  const int rounds = 2000;
  long slot = 0, received = 0;
  std::thread consumer([&] {
    for (int i = 0; i < rounds; ++i) {
      f.wait_for_masks(FULL, 0);
      received += slot; // f says FULL: the producer wrote slot before
      f.change(0, FULL);
    }
    f |= STOP;
  });
  for (int i = 1; i <= rounds; ++i) {
    f.wait_change(0, FULL, 0, 0); // wait until empty
    slot = i;
    f |= FULL;
  }
  f.wait_for_masks(STOP, 0);
  consumer.join();
  EXPECT_EQ(received, static_cast<long>(rounds) * (rounds + 1) / 2);
}

// One bit used as a lock by four threads: wait_change takes it atomically.
TEST(GMonitoredFlags, BitAsLockExcludesThreads) {
  enum : long { BUSY = 0x10, OTHER = 0x1 };
  GMonitoredFlags f(OTHER);
  long counter = 0;
  auto work = [&] {
    for (int i = 0; i < 5000; ++i) {
      f.wait_change(0, BUSY, BUSY, 0);
      ++counter;
      EXPECT_TRUE(f.change_if(BUSY, 0, 0, BUSY));
    }
  };
  std::vector<std::thread> ts;
  for (int i = 0; i < 4; ++i)
    ts.emplace_back(work);
  for (auto &t : ts)
    t.join();
  EXPECT_EQ(counter, 20000);
  EXPECT_EQ(static_cast<long>(f), OTHER);
}

// Every operation that alters the word wakes a thread already inside its
// wait.  The waiter holds the monitor from before it marks READY until its
// wait releases it, so once this thread sees READY the waiter is waiting.
enum : long { READY = 0x100 };

struct WakeCase {
  const char *name;
  long start;
  long need_set, need_clear; // what the waiter waits for
  void (*op)(GMonitoredFlags &);
  long after;
};

void PrintTo(const WakeCase &c, std::ostream *os) { *os << c.name; }

class GMonitoredFlagsWake : public ::testing::TestWithParam<WakeCase> {};

TEST_P(GMonitoredFlagsWake, ChangeReleasesAWaiter) {
  const WakeCase &c = GetParam();
  GMonitoredFlags f(c.start);
  GAutoResetEvent done;
  std::thread waiter([&] {
    f.lock();
    f |= READY;
    f.wait_for_masks(c.need_set, c.need_clear);
    f.unlock();
    done.set();
  });
  f.wait_for_masks(READY, 0);
  c.op(f);
  bool woke = false;
  for (int i = 0; i < 600 && !woke; ++i) // a minute: never near in a good run
    woke = done.wait(100);
  EXPECT_TRUE(woke) << "the change woke no waiter";
  if (!woke) { // let it go: it finds its condition true when it looks again
    f.lock();
    f.broadcast();
    f.unlock();
  }
  waiter.join();
  EXPECT_EQ(static_cast<long>(f), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GMonitoredFlagsWake,
    ::testing::Values(
        WakeCase{"Assign", 0x1, 0x10, 0x1,
                 [](GMonitoredFlags &f) { f = READY | 0x10; }, READY | 0x10},
        WakeCase{"Or", 0x1, 0x10, 0x0, [](GMonitoredFlags &f) { f |= 0x10; },
                 READY | 0x11},
        WakeCase{"And", 0x3, 0x0, 0x1,
                 [](GMonitoredFlags &f) { f &= READY | 0x2; }, READY | 0x2},
        WakeCase{"Change", 0x1, 0x10, 0x1,
                 [](GMonitoredFlags &f) { f.change(0x10, 0x1); }, READY | 0x10},
        WakeCase{"ChangeIf", 0x2, 0x12, 0x0,
                 [](GMonitoredFlags &f) {
                   EXPECT_TRUE(f.change_if(0x2, 0x1, 0x10, 0x0));
                 },
                 READY | 0x12},
        WakeCase{"WaitChange", 0x2, 0x0, 0x2,
                 [](GMonitoredFlags &f) { f.wait_change(0x2, 0x0, 0x4, 0x2); },
                 READY | 0x4}),
    [](const ::testing::TestParamInfo<WakeCase> &i) {
      return std::string(i.param.name);
    });

// The timed wait of an event: a set event is taken at once whatever the
// time-out (a negative one is a very long wait, not an error); an unset one
// times out.
struct TimedCase {
  bool set_first;
  int timeout_ms;
  bool result;
};

class GAutoResetEventTimed : public ::testing::TestWithParam<TimedCase> {};

TEST_P(GAutoResetEventTimed, TakesASetEventOrTimesOut) {
  const TimedCase &c = GetParam();
  GAutoResetEvent e;
  if (c.set_first)
    e.set();
  EXPECT_EQ(e.wait(c.timeout_ms), c.result);
  EXPECT_FALSE(e.wait(0)); // reset either way
  EXPECT_EQ(e.depth(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, GAutoResetEventTimed,
                         ::testing::Values(TimedCase{true, -1, true},
                                           TimedCase{true, 0, true},
                                           TimedCase{true, 60000, true},
                                           TimedCase{false, 0, false},
                                           TimedCase{false, 2, false}));

TEST(GAutoResetEvent, SetBeforeWaitIsConsumedOnce) {
  GAutoResetEvent e;
  e.set();
  e.set(); // not counted: the event is already set
  EXPECT_TRUE(e.wait());
  EXPECT_FALSE(e.wait(1)); // reset by the first wait; times out
  e.set();
  EXPECT_TRUE(e.wait(1));
  EXPECT_EQ(e.depth(), 0);
}

// Two events as a ping-pong: every set releases the other side's wait.  A
// wait may return without the event, so each side waits until it has it.
TEST(GAutoResetEvent, PingPongBetweenTwoThreads) {
  GAutoResetEvent ping, pong;
  const int rounds = 2000;
  int count = 0;
  std::thread other([&] {
    for (int i = 0; i < rounds; ++i) {
      while (!ping.wait()) {
      }
      ++count;
      pong.set();
    }
  });
  for (int i = 0; i < rounds; ++i) {
    ping.set();
    while (!pong.wait(60000)) {
    }
    EXPECT_EQ(count, i + 1);
  }
  other.join();
  EXPECT_EQ(count, rounds);
}

} // namespace
