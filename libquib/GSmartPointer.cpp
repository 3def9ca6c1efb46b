#include "GSmartPointer.h"

#include "GException.h"
#include "GThreads.h"

#include <cstring>
#include <new>

namespace QUIB {

// The process-wide monitor of every count.  Built before any other static
// initialiser can make a smart pointer, destroyed after every other static;
// once destroyed it still counts but no longer locks.
__attribute__((init_priority(101))) static GMonitor refcount_monitor;

GPEnabled::~GPEnabled() noexcept(false) {
  if (count > 0)
    G_THROW(ERR_MSG("GSmartPointer.suspicious"));
}

void GPEnabled::add_ref() {
  GMonitorGuard guard(&refcount_monitor);
  ++count;
}

void GPEnabled::release_ref() {
  bool dying;
  {
    GMonitorGuard guard(&refcount_monitor);
    if (--count <= 0)
      count = -1;
    // Decided under the monitor: another thread may revive nothing now.
    dying = count < 0;
  }
  if (dying)
    delete this;
}

void GPEnabled::destroy() {
  if (count >= 0)
    G_THROW(ERR_MSG("GSmartPointer.suspicious"));
  delete this;
}

GPUntyped::GPUntyped(const GPUntyped &p) : ptr(nullptr) {
  if (p.ptr)
    p.ptr->add_ref();
  ptr = p.ptr;
}

GPUntyped::~GPUntyped() {
  GPEnabled *old = ptr;
  ptr = nullptr;
  if (old)
    old->release_ref();
}

GPUntyped &GPUntyped::operator=(GPUntyped &&p) noexcept {
  if (this != &p) {
    GPUntyped old(static_cast<GPUntyped &&>(*this));
    ptr = p.ptr;
    p.ptr = nullptr;
  }
  return *this;
}

// Counts n in, stores it and counts the old object out, all under the
// monitor; a dying old object is deleted only after the monitor is left.
GPUntyped &GPUntyped::store(GPEnabled *n, bool refuse_dying) {
  GPEnabled *o = ptr;
  bool dying = false;
  {
    GMonitorGuard guard(&refcount_monitor);
    if (n) {
      if (refuse_dying && n->count < 0)
        n = nullptr; // being destroyed: may no longer be taken
      else
        ++n->count;
    }
    ptr = n;
    if (o) {
      if (--o->count <= 0)
        o->count = -1;
      dying = o->count < 0;
    }
  }
  if (dying)
    delete o;
  return *this;
}

GPUntyped &GPUntyped::assign(GPEnabled *n) { return store(n, true); }

// The other holder keeps its object alive, so its count is taken as it is.
GPUntyped &GPUntyped::assign(const GPUntyped &p) { return store(p.ptr, false); }

// A block of n elements; a count whose size in bytes does not fit in size_t
// is refused as memory the run-time cannot give, never cut short.
static void *allocate(size_t n, size_t elsize) {
  if (elsize != 0 && n > static_cast<size_t>(-1) / elsize)
    throw std::bad_alloc();
  const size_t bytes = n * elsize;
  return bytes != 0 ? ::operator new(bytes) : nullptr;
}

GBufferBase::GBufferBase(void *&t, size_t n, size_t elsize)
    : target(&t), count(n) {
  set_block(allocate(n, elsize));
}

GBufferBase::~GBufferBase() { ::operator delete(block()); }

// The bound variable is some T*; read and write its representation as bytes
// so no pointer of the wrong type is ever used to access it.
void *GBufferBase::block() const {
  void *b;
  std::memcpy(&b, target, sizeof b);
  return b;
}

void GBufferBase::set_block(void *b) { std::memcpy(target, &b, sizeof b); }

void GBufferBase::resize(size_t n, size_t elsize) {
  void *old = block();
  if (n == 0 && !old) {
    count = 0;
    return;
  }
  const size_t keep = old ? (n < count ? n : count) * elsize : 0;
  void *fresh = allocate(n, elsize);
  if (keep)
    std::memcpy(fresh, old, keep);
  set_block(fresh);
  count = n;
  ::operator delete(old);
}

void GBufferBase::swap(GBufferBase &other) {
  void *mine = block();
  set_block(other.block());
  other.set_block(mine);
  const size_t c = count;
  count = other.count;
  other.count = c;
}

void GBufferBase::fill(size_t elsize, char byte) {
  void *b = block();
  if (count && b)
    std::memset(b, byte, count * elsize);
}

void GBufferBase::replace(void *b, size_t n) {
  resize(0, 1);
  set_block(b);
  count = n;
}

GBufferBase::operator size_t() const { return block() ? count : 0; }

} // namespace QUIB
