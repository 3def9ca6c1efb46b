// Recursive monitors over POSIX threads.
#ifndef QUIB_GTHREADS_H
#define QUIB_GTHREADS_H

#include <atomic>
#include <pthread.h>
#include <sys/time.h>
#include <time.h>

namespace QUIB {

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

} // namespace QUIB

#endif
