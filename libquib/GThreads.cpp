#include "GThreads.h"

#include "GException.h"
#include "ThreadCancel.h"

#include <mutex>
#include <sys/select.h>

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

// While the monitor locks, only the thread that holds its mutex writes
// lock_count, so it changes the count by a plain store instead of a locked
// read-modify-write: every reference count change passes here.  A destroyed
// monitor no longer locks, and there the count keeps its atomic steps.
void GMonitor::enter() {
  const pthread_t self = pthread_self();
  const bool locks = valid.load(std::memory_order_acquire);
  if (lock_count.load(std::memory_order_acquire) > 0 ||
      !pthread_equal(owner.load(std::memory_order_acquire), self)) {
    if (locks)
      pthread_mutex_lock(&mutex);
    owner.store(self, std::memory_order_release);
    lock_count.store(0, std::memory_order_release);
  } else if (locks) {
    lock_count.store(lock_count.load(std::memory_order_relaxed) - 1,
                     std::memory_order_release);
  } else {
    lock_count.fetch_sub(1, std::memory_order_acq_rel);
  }
}

void GMonitor::leave() {
  const bool ok = valid.load(std::memory_order_acquire);
  if (ok && !held_by_caller())
    G_THROW(ERR_MSG("GThreads.not_acq_broad"));
  const int count = ok ? lock_count.load(std::memory_order_relaxed) + 1
                       : lock_count.fetch_add(1, std::memory_order_acq_rel) + 1;
  if (count > 0) {
    lock_count.store(1, std::memory_order_release);
    if (ok)
      pthread_mutex_unlock(&mutex);
  } else if (ok) {
    lock_count.store(count, std::memory_order_release);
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
  // The waits are cancellation points: a cancelled thread unwinds from them
  // with the mutex locked again, so owner and depth come back then as well
  // and the guards above leave the monitor cleanly.
  struct Restore {
    GMonitor &m;
    const int saved;
    ~Restore() {
      m.owner.store(pthread_self(), std::memory_order_release);
      m.lock_count.store(saved, std::memory_order_release);
    }
  } restore{*this, lock_count.load(std::memory_order_acquire)};
  lock_count.store(1, std::memory_order_release);
  if (until)
    pthread_cond_timedwait(&cond, &mutex, until);
  else
    pthread_cond_wait(&cond, &mutex);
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

GMonitoredFlags::GMonitoredFlags(long init) : flags(init) {}

bool GMonitoredFlags::fits(long need_set, long need_clear) const {
  return (flags & need_set) == need_set && (flags & need_clear) == 0;
}

// Called with the monitor held; wakes the waiters only on a real change.
void GMonitoredFlags::apply(long then_set, long then_clear) {
  const long value = (flags | then_set) & ~then_clear;
  if (value != flags) {
    flags = value;
    broadcast();
  }
}

GMonitoredFlags &GMonitoredFlags::operator=(long value) {
  GMonitorGuard guard(this);
  if (value != flags) {
    flags = value;
    broadcast();
  }
  return *this;
}

GMonitoredFlags::operator long() const {
  GMonitorGuard guard(const_cast<GMonitoredFlags *>(this));
  return flags;
}

bool GMonitoredFlags::change_if(long need_set, long need_clear, long then_set,
                                long then_clear) {
  GMonitorGuard guard(this);
  if (!fits(need_set, need_clear))
    return false;
  apply(then_set, then_clear);
  return true;
}

void GMonitoredFlags::wait_change(long need_set, long need_clear,
                                  long then_set, long then_clear) {
  GMonitorGuard guard(this);
  while (!fits(need_set, need_clear))
    GMonitor::wait();
  apply(then_set, then_clear);
}

GMonitoredFlags &GMonitoredFlags::operator&=(long mask) {
  change_if(0, 0, 0, ~mask);
  return *this;
}

GMonitoredFlags &GMonitoredFlags::operator|=(long mask) {
  change_if(0, 0, mask, 0);
  return *this;
}

void GMonitoredFlags::change(long set, long clear) {
  change_if(0, 0, set, clear);
}

void GMonitoredFlags::wait_for_masks(long need_set, long need_clear) {
  wait_change(need_set, need_clear, 0, 0);
}

GAutoResetEvent::GAutoResetEvent() : status(0) {}

void GAutoResetEvent::set() {
  GMonitorGuard guard(this);
  if (!status) {
    status = 1;
    signal();
  }
}

bool GAutoResetEvent::wait() {
  GMonitorGuard guard(this);
  if (!status)
    GMonitor::wait();
  const bool was_set = status != 0;
  status = 0;
  return was_set;
}

bool GAutoResetEvent::wait(int timeout_ms) {
  GMonitorGuard guard(this);
  if (!status)
    GMonitor::wait(static_cast<unsigned long>(timeout_ms));
  const bool was_set = status != 0;
  status = 0;
  return was_set;
}

// What a handle and its thread share: the entry and its argument, copied
// before create() returns, and whether the thread still runs.  Counted by
// its two holders; the last to let go frees it.
struct GThreadHandle::Shared {
  std::mutex lock;
  bool alive = true;
  int holders = 2;
  void (*const entry)(void *);
  void *const argument;

  Shared(void (*e)(void *), void *a) : entry(e), argument(a) {}

  void release() {
    bool last;
    {
      std::lock_guard<std::mutex> hold(lock);
      last = --holders == 0;
    }
    if (last)
      delete this;
  }
};

GThreadHandle::GThreadHandle()
    : thread(pthread_t()), entry(nullptr), argument(nullptr),
      shared(nullptr) {}

GThreadHandle::~GThreadHandle() {
  thread = pthread_t();
  if (shared)
    shared->release();
}

int GThreadHandle::create(void (*f)(void *), void *arg) {
  if (entry || argument || !f)
    return -1;
  Shared *s = new Shared(f, arg);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t id;
  const int rc = pthread_create(&id, &attr, start, s);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete s; // no thread holds it; the handle stays unused
    return rc;
  }
  thread = id;
  entry = f;
  argument = arg;
  shared = s;
  return 0;
}

bool GThreadHandle::running() const {
  if (!shared)
    return false;
  std::lock_guard<std::mutex> hold(shared->lock);
  return shared->alive;
}

// Tested and cancelled under the lock the thread takes to mark its end, so
// the id is never that of an ended thread (or of another one reusing it).
int GThreadHandle::terminate() {
  if (!shared)
    return -1;
  std::lock_guard<std::mutex> hold(shared->lock);
  if (!shared->alive)
    return -1;
  return pthread_cancel(thread);
}

int GThreadHandle::yield() {
  struct timeval zero = {0, 0};
  select(0, nullptr, nullptr, nullptr, &zero);
  return 0;
}

pthread_t GThreadHandle::current() { return pthread_self(); }

QUIB_PASSES_CANCEL void *GThreadHandle::start(void *p) {
  // Marks the end however the thread leaves, cancellation included.
  struct End {
    Shared *s;
    ~End() {
      {
        std::lock_guard<std::mutex> hold(s->lock);
        s->alive = false;
      }
      s->release();
    }
  } end{static_cast<Shared *>(p)};
  // Deferred: a cancellation that struck inside the allocator or a held
  // monitor would leave them broken.
  pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, nullptr);
  pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, nullptr);
  try {
    try {
      end.s->entry(end.s->argument);
    } catch (abi::__forced_unwind &) {
      throw;
    } catch (const GException &exc) {
      report_escaped(&exc);
    } catch (...) {
      report_escaped(nullptr);
    }
  } catch (abi::__forced_unwind &) {
    throw; // cancelled, possibly while reporting: the thread must unwind
  } catch (...) {
    // A report that raises itself is dropped; the thread ends normally.
  }
  return nullptr;
}

} // namespace QUIB
