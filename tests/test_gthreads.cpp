/*
 * Exercises a recursive monitor from one thread and from several: nested entry, refusal of calls
 * by a thread that does not hold it, waiting and waking, and its behaviour after destruction.
 * Refusals show up as exceptions, which one helper turns into identifier strings that the tests
 * compare. The multi-threaded tests share plain variables guarded only by the monitor under test,
 * and read them unguarded only after a join. A table-driven part checks the arithmetic that turns
 * a time-out into an absolute time.
 */
#include "GException.h"
#include "GThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <new>
#include <thread>

using QUIB::GException;
using QUIB::GMonitor;
using QUIB::GMonitorGuard;
using QUIB::GMonitorHold;

namespace {

// Runs f and returns the identifier it raised, or "" when it raised nothing.
template <class F> std::string raised(F f) {
  try {
    f();
  } catch (const GException &e) {
    // The text begins with one lead character before the identifier, so it is skipped. The
    // std::string result copies the text before the exception is gone.
    return e.cause_text() ? e.cause_text() + 1 : "";
  }
  return "";
}

TEST(GMonitor, RecursiveEnterAndLeave) {
  GMonitor m;
  EXPECT_EQ(m.depth(), 0);
  m.enter();
  m.enter();
  m.enter();
  EXPECT_EQ(m.depth(), 3);
  m.leave();
  m.leave();
  EXPECT_EQ(m.depth(), 1);
  m.leave();
  EXPECT_EQ(m.depth(), 0);
  // One leave too many raises the same identifier as an unheld broadcast, and must not push the
  // depth below zero.
  EXPECT_EQ(raised([&] { m.leave(); }), "GThreads.not_acq_broad");
  EXPECT_EQ(m.depth(), 0);
  // Still usable after the refused leave.
  m.enter();
  m.leave();
}

TEST(GMonitor, OperationsRefusedWhenNotHeld) {
  GMonitor m;
  EXPECT_EQ(raised([&] { m.signal(); }), "GThreads.not_acq_signal");
  EXPECT_EQ(raised([&] { m.broadcast(); }), "GThreads.not_acq_broad");
  EXPECT_EQ(raised([&] { m.wait(); }), "GThreads.not_acq_wait");
  EXPECT_EQ(raised([&] { m.wait(10); }), "GThreads.not_acq_wait");
  m.enter();
  EXPECT_EQ(raised([&] { m.signal(); }), "");
  EXPECT_EQ(raised([&] { m.broadcast(); }), "");
  m.leave();
}

TEST(GMonitor, LeaveByOtherThreadRaises) {
  GMonitor m;
  m.enter();
  m.enter();
  std::string other;
  // The exception has to be caught inside the thread, since one that escapes a std::thread ends
  // the process.
  std::thread t([&] { other = raised([&] { m.leave(); }); });
  t.join();
  EXPECT_EQ(other, "GThreads.not_acq_broad");
  EXPECT_EQ(m.depth(), 2);
  m.leave();
  m.leave();
}

TEST(GMonitor, ExcludesOtherThreads) {
  GMonitor m;
  // Deliberately not atomic: if two threads were ever inside together, increments could be lost
  // and the total would miss 3 * 20000 = 60000.
  long counter = 0;
  auto work = [&] {
    for (int i = 0; i < 20000; ++i) {
      GMonitorGuard outer(&m);
      GMonitorHold inner(&m); // recursion inside the guard
      ++counter;
    }
  };
  std::thread a(work), b(work), c(work);
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(counter, 60000);
  EXPECT_EQ(m.depth(), 0);
}

TEST(GMonitor, WaitReleasesWholeDepthAndRestoresIt) {
  GMonitor m;
  bool ready = false;
  int depth_seen_by_other = -1;
  m.enter();
  m.enter();
  std::thread t([&] {
    GMonitorGuard g(&m); // possible only because the wait released depth 2
    depth_seen_by_other = m.depth();
    ready = true;
    m.signal();
  });
  // The loop rechecks the flag because a wait may return without it being set.
  while (!ready)
    m.wait();
  EXPECT_EQ(m.depth(), 2);
  EXPECT_EQ(depth_seen_by_other, 1);
  m.leave();
  m.leave();
  t.join();
}

TEST(GMonitor, TimedWaitReturnsAndKeepsDepth) {
  GMonitor m;
  m.enter();
  m.enter();
  m.wait(5);
  EXPECT_EQ(m.depth(), 2);
  m.leave();
  m.leave();
}

TEST(GMonitor, BroadcastWakesEveryWaiter) {
  GMonitor m;
  int waiting = 0, woken = 0;
  bool go = false;
  auto waiter = [&] {
    GMonitorGuard g(&m);
    ++waiting;
    // Main and the waiters sleep on the same monitor, so a single signal could wake the other
    // waiter and leave main asleep.
    m.broadcast();
    while (!go)
      m.wait();
    ++woken;
  };
  std::thread a(waiter), b(waiter);
  {
    GMonitorGuard g(&m);
    // Once main sees 2 while holding the monitor, both waiters are inside their wait, so the next
    // broadcast has to release both.
    while (waiting < 2)
      m.wait();
    go = true;
    m.broadcast();
  }
  a.join();
  b.join();
  EXPECT_EQ(woken, 2);
}

struct DeadlineCase {
  long usec;
  unsigned long ms;
  long add_sec;
  long nsec;
};

class Deadline : public ::testing::TestWithParam<DeadlineCase> {};

TEST_P(Deadline, StaysBelowOneSecond) {
  const DeadlineCase &c = GetParam();
  struct timeval now;
  now.tv_sec = 1000;
  now.tv_usec = c.usec;
  const struct timespec t = GMonitor::deadline(now, c.ms);
  EXPECT_EQ(t.tv_sec, 1000 + c.add_sec);
  EXPECT_EQ(t.tv_nsec, c.nsec);
}

// In the last row, 18446744073709551615 ms splits into 18446744073709551 s and 615 ms; with the
// starting 500 ms that makes 1115 ms, so one second carries and 115000000 ns remain. Adding 500 to
// the millisecond count first would wrap around.
INSTANTIATE_TEST_SUITE_P(
    Table, Deadline,
    ::testing::Values(DeadlineCase{0, 0, 0, 0},
                      DeadlineCase{0, 999, 0, 999000000},
                      DeadlineCase{999000, 1, 1, 0}, // exactly one second
                      DeadlineCase{500000, 1500, 2, 0},
                      DeadlineCase{999999, 999, 1, 998999000},
                      DeadlineCase{250, 12345, 12, 345250000},
                      // an event's negative time-out, as unsigned: far off
                      // but still a valid time
                      DeadlineCase{500000, ULONG_MAX, 18446744073709552L,
                                   115000000}));

TEST(GMonitor, DestroyedMonitorCountsWithoutLocking) {
  // Raw storage lets the test run the destructor by hand, with no second destructor call at the
  // end of the scope.
  alignas(GMonitor) unsigned char storage[sizeof(GMonitor)];
  GMonitor *m = new (storage) GMonitor;
  m->~GMonitor();
  // Exit-time users go on entering and leaving the destroyed monitor.
  m->enter();
  m->enter();
  EXPECT_EQ(m->depth(), 2);
  m->wait(); // held: returns at once
  m->wait(100000);
  m->signal();
  m->broadcast();
  m->leave();
  m->leave();
  EXPECT_EQ(m->depth(), 0);
  // Not held: the waits still refuse, leave and signal do not test.
  EXPECT_EQ(raised([&] { m->wait(); }), "GThreads.not_acq_wait");
  EXPECT_EQ(raised([&] { m->signal(); }), "");
  EXPECT_EQ(raised([&] { m->leave(); }), "");
}

// Covers the destructors too, which run on the null monitor when the scope ends.
TEST(GMonitorGuard, NullMonitorIsAccepted) {
  GMonitorGuard g(nullptr);
  GMonitorHold h(nullptr);
}

} // namespace
