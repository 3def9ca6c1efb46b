/*
 * Implements a recursive monitor on one POSIX mutex and one condition variable. The depth is kept
 * inverted in lock_count: 1 is free, 0 is held once, -1 is held twice. Only the outermost enter
 * and leave touch the mutex; nested ones just move the count. Signalling, broadcasting and waiting
 * need the caller to be the holder, and throw otherwise while the monitor is valid.
 */
#include "GThreads.h"

#include "GException.h"


namespace QUIB {

GMonitor::GMonitor() : valid(0), lock_count(1), owner(pthread_t()) {
  pthread_mutex_init(&mutex, nullptr);
  pthread_cond_init(&cond, nullptr);
  owner.store(pthread_self(), std::memory_order_relaxed);
  valid.store(1, std::memory_order_release);
}

GMonitor::~GMonitor() {
  valid.store(0, std::memory_order_release);
  pthread_cond_destroy(&cond);
  pthread_mutex_destroy(&mutex);
}

// The owner is not cleared on release, so it counts only together with a count of 0 or below.
bool GMonitor::held_by_caller() const {
  return lock_count.load(std::memory_order_acquire) <= 0 &&
         pthread_equal(owner.load(std::memory_order_acquire), pthread_self());
}

void GMonitor::enter() {
  const pthread_t self = pthread_self();
  if (lock_count.load(std::memory_order_acquire) > 0 ||
      !pthread_equal(owner.load(std::memory_order_acquire), self)) {
    if (valid.load(std::memory_order_acquire))
      pthread_mutex_lock(&mutex);
    owner.store(self, std::memory_order_release);
    lock_count.store(1, std::memory_order_release);
  }
  lock_count.fetch_sub(1, std::memory_order_acq_rel);
}

void GMonitor::leave() {
  const bool ok = valid.load(std::memory_order_acquire);
  if (ok && !held_by_caller())
    G_THROW(ERR_MSG("GThreads.not_acq_broad"));
  if (lock_count.fetch_add(1, std::memory_order_acq_rel) + 1 > 0) {
    // After destruction an unmatched leave could push the count past 1; this holds it at free.
    lock_count.store(1, std::memory_order_release);
    if (ok)
      pthread_mutex_unlock(&mutex);
  }
}

void GMonitor::signal() {
  if (!valid.load(std::memory_order_acquire))
    return;
  if (!held_by_caller())
    G_THROW(ERR_MSG("GThreads.not_acq_signal"));
  pthread_cond_signal(&cond);
}

void GMonitor::broadcast() {
  if (!valid.load(std::memory_order_acquire))
    return;
  if (!held_by_caller())
    G_THROW(ERR_MSG("GThreads.not_acq_broad"));
  pthread_cond_broadcast(&cond);
}

struct timespec GMonitor::deadline(const struct timeval &now, unsigned long ms) {
  struct timespec until;
  until.tv_sec = now.tv_sec + static_cast<time_t>(ms / 1000);
  // For 900000 microseconds and 1250 ms the sum is 1150000000, which becomes 150000000 with one
  // more second carried.
  long nsec = static_cast<long>(now.tv_usec) * 1000 +
              static_cast<long>(ms % 1000) * 1000000L;
  // pthread_cond_timedwait refuses nanoseconds of a full second or more.
  if (nsec >= 1000000000L) {
    nsec -= 1000000000L;
    until.tv_sec += 1;
  }
  until.tv_nsec = nsec;
  return until;
}

// A wait releases the whole depth at once and restores it afterwards.
void GMonitor::wait_until(const struct timespec *until) {
  if (!held_by_caller())
    G_THROW(ERR_MSG("GThreads.not_acq_wait"));
  if (!valid.load(std::memory_order_acquire))
    return;
  const int saved = lock_count.load(std::memory_order_acquire);
  // Marks the monitor free before the wait gives up the mutex, so that another thread's enter
  // starts from depth zero.
  lock_count.store(1, std::memory_order_release);
  if (until)
    pthread_cond_timedwait(&cond, &mutex, until);
  else
    pthread_cond_wait(&cond, &mutex);
  // Other threads may have entered meanwhile, so owner and depth are both restored, with the mutex
  // held again even after a timeout.
  owner.store(pthread_self(), std::memory_order_release);
  lock_count.store(saved, std::memory_order_release);
}

void GMonitor::wait() { wait_until(nullptr); }

void GMonitor::wait(unsigned long timeout_ms) {
  struct timeval now;
  // The condition variable has default attributes, so its deadline is measured on the same
  // real-time clock.
  gettimeofday(&now, nullptr);
  const struct timespec until = deadline(now, timeout_ms);
  wait_until(&until);
}

} // namespace QUIB
