// Detached threads: starting, cancelling and the reports of exceptions that
// escape them.
#include "ByteStream.h"
#include "GException.h"
#include "GThreads.h"
#include "QuibMessage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <ostream>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace QUIB {
// The tests' view of whether a handle's thread has ended.
struct GThreadHandleProbe {
  static bool running(const GThreadHandle &h) { return h.running(); }
};
} // namespace QUIB

using QUIB::GAutoResetEvent;
using QUIB::GException;
using QUIB::GMonitor;
using QUIB::GMonitorGuard;
using QUIB::GMonitoredFlags;
using QUIB::GThreadHandle;
using QUIB::GThreadHandleProbe;

namespace {

// Waits, with a bound no working run comes near, until the thread ended.
bool ends(const GThreadHandle &h) {
  for (int i = 0; i < 600000; ++i) {
    if (!GThreadHandleProbe::running(h))
      return true;
    usleep(100);
  }
  return false;
}

enum : long { STARTED = 1, DONE = 2, WAITING = 4, NEVER = 8, UNWOUND = 16 };

void mark_done(void *p) { *static_cast<GMonitoredFlags *>(p) |= DONE; }

TEST(GThreadHandle, RunsEntryWithItsArgument) {
  GMonitoredFlags f(0);
  GThreadHandle h;
  EXPECT_FALSE(GThreadHandleProbe::running(h));
  ASSERT_EQ(h.create(mark_done, &f), 0);
  f.wait_for_masks(DONE, 0);
  EXPECT_TRUE(ends(h));
  EXPECT_EQ(GThreadHandle::yield(), 0);
  EXPECT_TRUE(pthread_equal(GThreadHandle::current(), pthread_self()));
}

// The thread copies entry and argument before create returns, so the handle
// may be gone before the thread first runs.
struct Tally {
  GMonitoredFlags flags{0};
  std::atomic<int> runs{0};
  std::atomic<int> wrong{0};
};
struct Visit {
  Tally *tally;
  int expected;
  int seen;
};

void count_visit(void *p) {
  Visit *v = static_cast<Visit *>(p);
  if (v->seen != v->expected)
    v->tally->wrong++;
  if (++v->tally->runs == 64)
    v->tally->flags |= DONE;
}

TEST(GThreadHandle, HandleMayGoBeforeItsThreadRuns) {
  Tally tally;
  Visit visits[64];
  for (int i = 0; i < 64; ++i) {
    visits[i] = Visit{&tally, i, i};
    GThreadHandle *h = new GThreadHandle;
    ASSERT_EQ(h->create(count_visit, &visits[i]), 0);
    delete h;
  }
  tally.flags.wait_for_masks(DONE, 0);
  EXPECT_EQ(tally.runs.load(), 64);
  EXPECT_EQ(tally.wrong.load(), 0);
}

std::atomic<int> second_entry_runs{0};
void second_entry(void *) { ++second_entry_runs; }

TEST(GThreadHandle, StartsOneThreadAndRefusesNullEntry) {
  second_entry_runs = 0;
  GMonitoredFlags f(0);
  GThreadHandle h;
  EXPECT_EQ(h.create(nullptr, &f), -1); // refused, nothing stored
  EXPECT_EQ(h.create(nullptr, nullptr), -1);
  EXPECT_FALSE(GThreadHandleProbe::running(h));
  ASSERT_EQ(h.create(mark_done, &f), 0);
  EXPECT_EQ(h.create(second_entry, nullptr), -1);
  f.wait_for_masks(DONE, 0);
  EXPECT_TRUE(ends(h));
  EXPECT_EQ(h.create(second_entry, &f), -1); // ended, still used up
  EXPECT_EQ(second_entry_runs.load(), 0);

  // A null argument is allowed, and a second create then still refused.
  GThreadHandle g;
  ASSERT_EQ(g.create(second_entry, nullptr), 0);
  EXPECT_EQ(g.create(second_entry, nullptr), -1);
  EXPECT_TRUE(ends(g));
  EXPECT_EQ(second_entry_runs.load(), 1);
}

// terminate on a handle whose thread never started or already ended sends
// nothing: not to a freed thread, not to a thread that reuses its id.
TEST(GThreadHandle, TerminateLeavesEndedAndOtherThreadsAlone) {
  GThreadHandle unused;
  EXPECT_EQ(unused.terminate(), -1);
  GThreadHandle refused;
  EXPECT_EQ(refused.create(nullptr, nullptr), -1);
  EXPECT_EQ(refused.terminate(), -1);

  for (int round = 0; round < 20; ++round) {
    GMonitoredFlags f(0);
    GThreadHandle h;
    ASSERT_EQ(h.create(mark_done, &f), 0);
    f.wait_for_masks(DONE, 0);
    ASSERT_TRUE(ends(h));
    // A fresh thread that may be given the ended thread's id.
    GAutoResetEvent go;
    bool finished = false;
    std::thread other([&] {
      while (!go.wait()) {
      }
      finished = true;
    });
    EXPECT_EQ(h.terminate(), -1);
    go.set();
    other.join();
    EXPECT_TRUE(finished);
  }
}

// Marks that the stack of a stopped thread unwound past it.
struct Unwound {
  GMonitoredFlags *f;
  ~Unwound() { *f |= UNWOUND; }
};

// Cancellation is deferred: a thread busy where there is no cancellation
// point runs on, and stops at the next point it reaches.
struct Spin {
  GMonitoredFlags state{0};
  std::atomic<bool> started{false}, go{false}, reached{false}, past{false};
};

void spin_then_test(void *p) {
  Spin *s = static_cast<Spin *>(p);
  Unwound mark{&s->state};
  s->started = true;
  while (!s->go)
    sched_yield(); // not a cancellation point
  s->reached = true;
  pthread_testcancel();
  s->past = true; // never reached
}

TEST(GThreadHandle, TerminateActsAtTheNextCancellationPoint) {
  Spin s;
  GThreadHandle h;
  ASSERT_EQ(h.create(spin_then_test, &s), 0);
  for (int i = 0; i < 600000 && !s.started; ++i)
    usleep(100);
  ASSERT_TRUE(s.started);
  EXPECT_EQ(h.terminate(), 0);
  s.go = true;
  ASSERT_TRUE(ends(h));
  EXPECT_TRUE(s.reached);
  EXPECT_FALSE(s.past);
  EXPECT_EQ(static_cast<long>(s.state), UNWOUND);
}

// A thread stopped just before it lets go of a file stream: closing the file
// writes its buffered bytes, which is a cancellation point, yet inside a
// destructor.  The bytes all go out and the thread stops at its next point.
struct Closing {
  GThreadHandle *handle;
  std::string path;
  GMonitoredFlags state{0};
  std::atomic<bool> created{false}, closed{false}, past{false};
};

void close_when_stopped(void *p) {
  Closing *c = static_cast<Closing *>(p);
  Unwound mark{&c->state};
  while (!c->created) // the handle is complete only once create returned
    sched_yield();
  {
    FILE *f = std::fopen(c->path.c_str(), "w");
    if (!f)
      return;
    QUIB::GP<QUIB::ByteStream> out = QUIB::ByteStream::create(f, "w", true);
    out->writall("all of it", 9);
    c->handle->terminate(); // this very thread: acted on at the next point
  }
  c->closed = true;
  pthread_testcancel();
  c->past = true; // never reached
}

TEST(GThreadHandle, StoppedThreadClosesItsFileWhole) {
  char name[] = "/tmp/quib_thread_closeXXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  GThreadHandle h;
  Closing c{&h, name};
  ASSERT_EQ(h.create(close_when_stopped, &c), 0);
  c.created = true;
  ASSERT_TRUE(ends(h));
  EXPECT_TRUE(c.closed);
  EXPECT_FALSE(c.past);
  EXPECT_EQ(static_cast<long>(c.state), UNWOUND);
  std::string text;
  if (FILE *f = std::fopen(name, "r")) {
    char buf[64];
    text.assign(buf, std::fread(buf, 1, sizeof buf, f));
    std::fclose(f);
  }
  unlink(name);
  EXPECT_EQ(text, "all of it");
}

// A thread cancelled while it waits leaves the object it waited on sound:
// the wait restores owner and depth while the stack unwinds, so the guards
// above it leave cleanly and other threads can use the object.
struct Blocked {
  GMonitoredFlags state{0};
  GMonitor monitor;
  GMonitoredFlags flags{0};
  GAutoResetEvent event;
  int which = 0;
};

void wait_forever(void *p) {
  Blocked *b = static_cast<Blocked *>(p);
  Unwound mark{&b->state};
  switch (b->which) {
  case 0:
  case 3: {
    GMonitorGuard outer(&b->monitor);
    GMonitorGuard inner(&b->monitor);
    b->state |= WAITING;
    b->monitor.signal();
    for (;;) {
      if (b->which == 0)
        b->monitor.wait();
      else
        b->monitor.wait(60000);
    }
  }
  case 1:
    b->state |= WAITING;
    b->flags.wait_for_masks(NEVER, 0);
    break;
  case 2:
    b->state |= WAITING;
    for (;;)
      b->event.wait();
  default:
    b->state |= WAITING;
    for (;;)
      b->event.wait(60000);
  }
  b->state |= DONE; // never reached
}

class GThreadHandleCancel : public ::testing::TestWithParam<int> {};

TEST_P(GThreadHandleCancel, WaitInterruptedLeavesObjectSound) {
  Blocked b;
  b.which = GetParam();
  GThreadHandle h;
  ASSERT_EQ(h.create(wait_forever, &b), 0);
  if (b.which == 0 || b.which == 3) {
    // While this thread holds the monitor the other one is inside its wait.
    GMonitorGuard g(&b.monitor);
    while (!(b.state & WAITING))
      b.monitor.wait();
    EXPECT_EQ(h.terminate(), 0);
  } else {
    // Cancellation is deferred: acted on at the wait, wherever it is now.
    b.state.wait_for_masks(WAITING, 0);
    EXPECT_EQ(h.terminate(), 0);
  }
  ASSERT_TRUE(ends(h));
  EXPECT_EQ(static_cast<long>(b.state), WAITING | UNWOUND);
  EXPECT_EQ(h.terminate(), -1);
  EXPECT_EQ(b.monitor.depth(), 0);
  EXPECT_EQ(b.flags.depth(), 0);
  EXPECT_EQ(b.event.depth(), 0);
  { GMonitorGuard g(&b.monitor); }
  b.flags |= NEVER;
  EXPECT_EQ(static_cast<long>(b.flags), NEVER);
  b.event.set();
  EXPECT_TRUE(b.event.wait());
}

std::string wait_name(const ::testing::TestParamInfo<int> &i) {
  static const char *const names[] = {"MonitorWait", "FlagsWait", "EventWait",
                                      "MonitorTimedWait", "EventTimedWait"};
  return names[i.param];
}

INSTANTIATE_TEST_SUITE_P(Waits, GThreadHandleCancel,
                         ::testing::Values(0, 1, 2, 3, 4), wait_name);

// Reports of what escapes an entry, read from the error descriptor.
class CapturedStderr {
public:
  CapturedStderr() {
    std::fflush(stderr);
    char name[] = "/tmp/quib_thread_stderrXXXXXX";
    fd = mkstemp(name);
    unlink(name);
    saved = dup(2);
    dup2(fd, 2);
  }
  ~CapturedStderr() { restore(); }
  std::string text() {
    restore();
    std::string s;
    char buf[4096];
    ssize_t n;
    lseek(fd, 0, SEEK_SET);
    while ((n = read(fd, buf, sizeof buf)) > 0)
      s.append(buf, static_cast<size_t>(n));
    return s;
  }

private:
  int fd = -1, saved = -1;
  void restore() {
    if (saved >= 0) {
      std::fflush(stderr);
      dup2(saved, 2);
      close(saved);
      saved = -1;
    }
  }
};

void throw_gexception(void *) { G_THROW("thread failed here"); }
void throw_int(void *) { throw 7; }
void exit_thread(void *p) {
  Unwound mark{static_cast<GMonitoredFlags *>(p)};
  pthread_exit(nullptr); // unwinds like a cancellation
}

struct EscapeCase {
  const char *name;
  void (*entry)(void *);
  const char *expected; // in the report, or null: no report at all
  const char *absent;
};

void PrintTo(const EscapeCase &c, std::ostream *os) { *os << c.name; }

class GThreadHandleEscape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(GThreadHandleEscape, ReportedAndThreadEndsNormally) {
  const EscapeCase &c = GetParam();
  GMonitoredFlags f(0);
  std::string out;
  {
    CapturedStderr cap;
    GThreadHandle h;
    ASSERT_EQ(h.create(c.entry, &f), 0);
    ASSERT_TRUE(ends(h));
    out = cap.text();
  }
  if (c.expected) {
    EXPECT_NE(out.find(c.expected), std::string::npos) << out;
  } else {
    EXPECT_EQ(out, "");
    EXPECT_EQ(static_cast<long>(f), UNWOUND);
  }
  if (c.absent) {
    EXPECT_EQ(out.find(c.absent), std::string::npos) << out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, GThreadHandleEscape,
    ::testing::Values(
        EscapeCase{"GException", throw_gexception,
                   "*** thread failed here\n", nullptr},
        EscapeCase{"GExceptionUncaughtLine", throw_gexception,
                   "GThreads.uncaught", "GThreads.unrecognized"},
        EscapeCase{"OtherException", throw_int, "GThreads.unrecognized",
                   "***"},
        EscapeCase{"ThreadExit", exit_thread, nullptr, nullptr}),
    [](const ::testing::TestParamInfo<EscapeCase> &i) {
      return std::string(i.param.name);
    });

// The line naming the uncaught error comes after the exception's whole
// report, on a line of its own.
TEST(GThreadHandle, UncaughtLineFollowsTheReport) {
  std::string out;
  {
    CapturedStderr cap;
    GThreadHandle h;
    ASSERT_EQ(h.create(throw_gexception, nullptr), 0);
    ASSERT_TRUE(ends(h));
    out = cap.text();
  }
  const size_t report = out.find("*** thread failed here\n");
  const size_t where = out.find("throw_gexception");
  const size_t uncaught = out.find("\003GThreads.uncaught\n");
  ASSERT_NE(report, std::string::npos) << out;
  ASSERT_NE(where, std::string::npos) << out;
  ASSERT_NE(uncaught, std::string::npos) << out;
  EXPECT_LT(report, where);
  EXPECT_LT(where, uncaught);
  EXPECT_EQ(out.find("GThreads.uncaught", uncaught + 2), std::string::npos);
}

// A report that raises in its turn (here the catalogue fails to load the
// streams queued for it) is dropped: the thread still ends normally.
TEST(GThreadHandle, AReportThatRaisesIsDropped) {
  using QUIB::QuibMessageLite;
  for (int i = 0; i < 2; ++i)
    QuibMessageLite::QueueStream(QUIB::ByteStream::create("<M><BODY></X>", 13));
  std::string out;
  {
    CapturedStderr cap;
    GThreadHandle h;
    ASSERT_EQ(h.create(throw_gexception, nullptr), 0);
    ASSERT_TRUE(ends(h));
    out = cap.text();
  }
  QuibMessageLite::PendingStreams().empty();
  EXPECT_NE(out.find("*** thread failed here\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("GThreads.uncaught"), std::string::npos) << out;
}

} // namespace
