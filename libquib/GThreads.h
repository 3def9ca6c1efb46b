// Recursive monitors, flag words, events and detached threads over POSIX
// threads.
#ifndef QUIB_GTHREADS_H
#define QUIB_GTHREADS_H

#include <atomic>
#include <pthread.h>
#include <sys/time.h>
#include <time.h>

namespace QUIB {

class GException;

// A recursive monitor: one mutex and one condition variable, with an owner
// and a depth.  After destruction it keeps counting depth but never touches
// the mutex again, so static users may go on using it during exit.
class GMonitor {
public:
  GMonitor();
  ~GMonitor();
  GMonitor(const GMonitor &) = delete;
  GMonitor &operator=(const GMonitor &) = delete;

  void enter();
  void leave();
  void signal();
  void broadcast();
  void wait();
  void wait(unsigned long timeout_ms);

  // The absolute time of a timed wait of ms milliseconds from now.
  static struct timespec deadline(const struct timeval &now, unsigned long ms);

  // The depth held, 0 when free.
  int depth() const { return 1 - lock_count.load(std::memory_order_acquire); }

private:
  // Atomic so that the store in the destructor survives and the unlocked
  // tests in enter() are well-defined.
  std::atomic<int> valid;
  std::atomic<int> lock_count;
  std::atomic<pthread_t> owner;
  pthread_mutex_t mutex;
  pthread_cond_t cond;

  bool held_by_caller() const;
  void wait_until(const struct timespec *until);
};

// Scope lock: enters a non-null monitor for the life of the object.
class GMonitorGuard {
public:
  explicit GMonitorGuard(GMonitor *m) : monitor(m) {
    if (monitor)
      monitor->enter();
  }
  ~GMonitorGuard() noexcept(false) {
    if (monitor)
      monitor->leave();
  }
  GMonitorGuard(const GMonitorGuard &) = delete;
  GMonitorGuard &operator=(const GMonitorGuard &) = delete;

private:
  GMonitor *monitor;
};

// The same scope lock under its other name.
class GMonitorHold : public GMonitorGuard {
public:
  using GMonitorGuard::GMonitorGuard;
};

// A flag word whose every read and change happens under its own monitor;
// a change that alters the value wakes every waiter.
class GMonitoredFlags : public GMonitor {
public:
  explicit GMonitoredFlags(long init);

  GMonitoredFlags &operator=(long value);
  operator long() const;

  // When every bit of need_set is set and every bit of need_clear is clear,
  // sets then_set's bits, then clears then_clear's, and returns true.
  bool change_if(long need_set, long need_clear, long then_set, long then_clear);
  // Waits until the test of change_if holds, then makes its change.
  void wait_change(long need_set, long need_clear, long then_set,
                   long then_clear);
  // Keeps only the bits of mask.
  GMonitoredFlags &operator&=(long mask);
  GMonitoredFlags &operator|=(long mask);
  void change(long set, long clear);
  void wait_for_masks(long need_set, long need_clear);

  void lock() { enter(); }
  void unlock() { leave(); }

private:
  long flags;

  bool fits(long need_set, long need_clear) const;
  void apply(long then_set, long then_clear);
};

// An event that one set() releases for one wait.  A wait may also return
// without the event (time-out or spurious wake-up); its result tells which.
class GAutoResetEvent : public GMonitor {
public:
  GAutoResetEvent();

  void set();
  // Each returns true when the event was set; either way it is reset.
  bool wait();
  bool wait(int timeout_ms);

private:
  int status;
};

// Starts one detached thread and reports the exceptions that escape it.
// The handle and its thread share a small counted state, so the handle may
// go away while the thread runs on, and terminate() only ever cancels a
// thread that has not ended.
class GThreadHandle {
public:
  GThreadHandle();
  ~GThreadHandle();
  GThreadHandle(const GThreadHandle &) = delete;
  GThreadHandle &operator=(const GThreadHandle &) = delete;

  // Runs entry(arg) in a new detached thread; returns pthread_create's
  // result, or -1 when entry is null or this handle already started one.
  int create(void (*entry)(void *), void *arg);
  // Asks the thread to stop at its next cancellation point (deferred, never
  // asynchronous).  Returns pthread_cancel's result, or -1 when there is no
  // running thread to cancel.
  int terminate();

  static int yield();
  static pthread_t current();

private:
  struct Shared;

  pthread_t thread;
  void (*entry)(void *);
  void *argument;
  Shared *shared;

  // Whether the thread this handle started has not ended yet.
  bool running() const;

  static void *start(void *shared);
  // Prints the report of an exception that escaped the entry (null: one
  // that is not a GException).  Lives with the messages, which it needs.
  static void report_escaped(const GException *exc);

  friend struct GThreadHandleProbe; // lets the tests see when a thread ended
};

} // namespace QUIB

#endif
