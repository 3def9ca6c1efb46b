#include "GContainer.h"
#include "RangeOps.h"

#include <cstdint>
#include <memory>
#include <pthread.h>

namespace QUIB {

using namespace range_ops;

namespace {

// Element destructors may reach cancellation points.  An operation that
// moves elements and then updates the bounds holds a cancellation back
// until it is done, so a cancelled thread never unwinds through an array
// left half moved.
class CancelPause {
public:
  CancelPause() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old); }
  ~CancelPause() { pthread_setcancelstate(old, nullptr); }
  CancelPause(const CancelPause &) = delete;
  CancelPause &operator=(const CancelPause &) = delete;

private:
  int old;
};

} // namespace

// ---------------------------------------------------------------------------
// GArrayBase

GArrayBase::GArrayBase(const TypeOps &t)
    : ops(&t), data(nullptr), data_buffer(data, 0, 1), alloc_lo(0),
      alloc_hi(-1), lo(0), hi(-1) {}

GArrayBase::GArrayBase(const TypeOps &t, int l, int h) : GArrayBase(t) {
  resize(l, h);
}

GArrayBase::GArrayBase(const GArrayBase &ref)
    : ops(ref.ops), data(nullptr), data_buffer(data, 0, 1), alloc_lo(0),
      alloc_hi(-1), lo(0), hi(-1) {
  if (!ref.data) {
    // No block, but possibly bounds moved by shift.
    alloc_lo = ref.alloc_lo;
    alloc_hi = ref.alloc_hi;
    lo = ref.lo;
    hi = ref.hi;
    return;
  }
  // The same allocated range; slots outside the elements stay raw.
  const int n = ref.alloc_hi - ref.alloc_lo + 1;
  data_buffer.resize(static_cast<size_t>(n) * ops->size, 1);
  alloc_lo = ref.alloc_lo;
  alloc_hi = ref.alloc_hi;
  if (ref.hi >= ref.lo)
    ops->copy(slot(ref.lo), ref.slot(ref.lo), ref.hi - ref.lo + 1, 0);
  lo = ref.lo;
  hi = ref.hi;
}

QUIB_PASSES_CANCEL GArrayBase::~GArrayBase() noexcept(false) {
  try {
    empty();
  } catch (abi::__forced_unwind &) {
    throw;
  } catch (...) {
  }
}

QUIB_PASSES_CANCEL void GArrayBase::move(void *dst, const void *src, int n,
                      std::exception_ptr &failure) {
  try {
    ops->copy(dst, src, n, 1);
  } catch (abi::__forced_unwind &) {
    throw;
  } catch (...) {
    if (!failure)
      failure = std::current_exception();
  }
}

// Detaches the block and its elements before destroying them, so the array
// is consistent (empty, no block) whatever the destructors raise.
void GArrayBase::release_block() {
  void *old = nullptr;
  GBufferBase holder(old, 0, 1);
  holder.swap(data_buffer);
  const int olo = lo, ohi = hi, oalo = alloc_lo;
  alloc_lo = 0;
  alloc_hi = -1;
  lo = 0;
  hi = -1;
  if (old && ohi >= olo)
    ops->destroy(ops->element(old, olo - oalo), ohi - olo + 1);
}

QUIB_PASSES_CANCEL void GArrayBase::resize(int nlo, int nhi) {
  const long long nsize = static_cast<long long>(nhi) - nlo + 1;
  if (nsize < 0)
    G_THROW(ERR_MSG("GContainer.bad_args"));
  if (nsize == 0) {
    release_block();
    return;
  }
  const bool had = hi >= lo;
  const CancelPause pause;
  // In place: the block already covers the new range.
  if (data && nlo >= alloc_lo && nhi <= alloc_hi) {
    resize_in_place(
        lo, hi, nlo, nhi,
        [&](long long a, long long b) { ops->construct(slot(a), b - a + 1); },
        [&](long long a, long long b) { ops->destroy(slot(a), b - a + 1); });
    return;
  }
  // Plan a new block from the old allocated range, low bound first.
  long long blo = data ? alloc_lo : nlo;
  long long bhi = data ? alloc_hi : nlo;
  widen_block(blo, bhi, nlo, nhi);
  const size_t bytes = static_cast<size_t>(bhi - blo + 1) * ops->size;
  void *nd = nullptr;
  GBufferBase nbuf(nd, bytes, 1);
  nbuf.fill(1, 0);
  auto at = [&](int i) { return ops->element(nd, i - blo); };
  // Elements of both ranges move; the others are made or dropped.
  const int keep_lo = had ? static_cast<int>(max_of(lo, nlo)) : 1;
  const int keep_hi = had ? static_cast<int>(min_of(hi, nhi)) : 0;
  if (!had) {
    ops->construct(at(nlo), nhi - nlo + 1);
  } else {
    construct_entering(
        lo, hi, nlo, nhi,
        [&](long long a, long long b) { ops->construct(at(a), b - a + 1); },
        [&](long long a, long long b) { ops->destroy(at(a), b - a + 1); });
  }
  // From here on the operation completes; a destructor that raises while
  // the elements move or are dropped is reported at the end.
  std::exception_ptr failure;
  if (had && keep_hi >= keep_lo)
    move(at(keep_lo), slot(keep_lo), keep_hi - keep_lo + 1, failure);
  // The new block goes in place; the old one is freed when nbuf goes.
  data_buffer.swap(nbuf);
  const int olo = lo, ohi = hi, oalo = alloc_lo;
  void *od = nd; // nbuf now holds the old block
  alloc_lo = static_cast<int>(blo);
  alloc_hi = static_cast<int>(bhi);
  lo = nlo;
  hi = nhi;
  if (had) {
    auto old_at = [&](int i) { return ops->element(od, i - oalo); };
    const long long drop_lo_end = min_of(ohi, keep_hi >= keep_lo ? keep_lo - 1LL : ohi);
    try {
      if (drop_lo_end >= olo)
        ops->destroy(old_at(olo), drop_lo_end - olo + 1);
    } catch (abi::__forced_unwind &) {
      throw;
    } catch (...) {
      if (!failure)
        failure = std::current_exception();
    }
    try {
      if (keep_hi >= keep_lo && ohi > keep_hi)
        ops->destroy(old_at(keep_hi + 1), ohi - keep_hi);
    } catch (abi::__forced_unwind &) {
      throw;
    } catch (...) {
      if (!failure)
        failure = std::current_exception();
    }
  }
  if (failure)
    std::rethrow_exception(failure);
}

QUIB_PASSES_CANCEL void GArrayBase::del(int n, int howmany) {
  if (howmany < 0)
    G_THROW(ERR_MSG("GContainer.bad_howmany"));
  if (howmany == 0)
    return;
  if (n < lo || static_cast<long long>(n) + howmany - 1 > hi)
    G_THROW(ERR_MSG("GContainer.bad_sub2"));
  const CancelPause pause;
  std::exception_ptr failure;
  try {
    ops->destroy(slot(n), howmany);
  } catch (abi::__forced_unwind &) {
    throw;
  } catch (...) {
    failure = std::current_exception();
  }
  // Close the gap lowest first; each slot is free before it is filled.
  const long long tail = hi - (static_cast<long long>(n) + howmany) + 1;
  if (tail > 0)
    move(slot(n), slot(n + howmany), static_cast<int>(tail), failure);
  hi -= howmany;
  if (failure)
    std::rethrow_exception(failure);
}

namespace {

// A private copy of one element, for a source that lives in the block that
// is about to move.
class ElementCopy {
public:
  ElementCopy(const GCont::TypeOps &t, const void *src) : ops(t), mem(nullptr) {
    mem = ::operator new(ops.size);
    try {
      ops.copy(mem, src, 1, 0);
    } catch (...) {
      ::operator delete(mem);
      throw;
    }
  }
  QUIB_PASSES_CANCEL ~ElementCopy() noexcept(false) {
    try {
      ops.destroy(mem, 1);
    } catch (abi::__forced_unwind &) {
      ::operator delete(mem);
      throw;
    } catch (...) {
    }
    ::operator delete(mem);
  }
  ElementCopy(const ElementCopy &) = delete;
  ElementCopy &operator=(const ElementCopy &) = delete;
  const void *get() const { return mem; }

private:
  const GCont::TypeOps &ops;
  void *mem;
};

} // namespace

QUIB_PASSES_CANCEL void GArrayBase::ins(int n, const void *src, int howmany) {
  if (howmany < 0)
    G_THROW(ERR_MSG("GContainer.bad_howmany"));
  if (howmany == 0)
    return;
  // Outside lo..hi+1 the slots written would not be ours.
  if (hi >= lo ? (n < lo || n > hi + 1LL) : n != lo)
    G_THROW(ERR_MSG("GContainer.illegal_subscript"));
  // The new top index must still be an int.
  if (static_cast<long long>(hi) + howmany > kIndexMax)
    G_THROW(ERR_MSG("GContainer.bad_howmany"));
  const CancelPause pause;
  // A source inside this array is copied before any slot moves.
  std::exception_ptr failure;
  std::unique_ptr<ElementCopy> own;
  if (src && data) {
    const uintptr_t s = reinterpret_cast<uintptr_t>(src);
    const uintptr_t b = reinterpret_cast<uintptr_t>(data);
    if (s >= b && s < b + data_buffer) {
      own.reset(new ElementCopy(*ops, src));
      src = own->get();
    }
  }

  if (static_cast<long long>(hi) + howmany > alloc_hi) {
    const long long top = raised_top(alloc_hi, static_cast<long long>(hi) + howmany);
    const size_t bytes = static_cast<size_t>(top - alloc_lo + 1) * ops->size;
    void *nd = nullptr;
    GBufferBase nbuf(nd, bytes, 1);
    nbuf.fill(1, 0);
    if (hi >= lo)
      move(ops->element(nd, lo - alloc_lo), slot(lo), hi - lo + 1, failure);
    data_buffer.swap(nbuf);
    alloc_hi = static_cast<int>(top);
  }
  for (int i = hi; i >= n; --i)
    move(slot(i + howmany), slot(i), 1, failure);
  hi += howmany;
  int made = 0;
  try {
    if (!src) {
      ops->construct(slot(n), howmany);
    } else {
      for (; made < howmany; ++made)
        ops->copy(slot(n + made), src, 1, 0);
    }
  } catch (...) {
    // The gap closes again: the slots made so far go, the moved elements
    // come back down.
    std::exception_ptr ignored;
    try {
      if (made > 0)
        ops->destroy(slot(n), made);
    } catch (abi::__forced_unwind &) {
      throw;
    } catch (...) {
    }
    const int tail = hi - (n + howmany) + 1; // hi + howmany fits, checked above
    if (tail > 0)
      move(slot(n), slot(n + howmany), tail, ignored);
    hi -= howmany;
    throw;
  }
  if (failure)
    std::rethrow_exception(failure);
}

void GArrayBase::empty() { resize(0, -1); }

void GArrayBase::extend_to(int n) {
  if (hi < lo)
    resize(n, n);
  else
    resize(static_cast<int>(min_of(lo, n)), static_cast<int>(max_of(hi, n)));
}

void GArrayBase::shift(int disp) {
  alloc_lo += disp;
  alloc_hi += disp;
  lo += disp;
  hi += disp;
}

void GArrayBase::take(GArrayBase &ga) {
  if (&ga == this)
    return;
  empty();
  data_buffer.swap(ga.data_buffer);
  alloc_lo = ga.alloc_lo;
  alloc_hi = ga.alloc_hi;
  lo = ga.lo;
  hi = ga.hi;
  ga.alloc_lo = 0;
  ga.alloc_hi = -1;
  ga.lo = 0;
  ga.hi = -1;
}

GArrayBase &GArrayBase::operator=(const GArrayBase &ga) {
  if (&ga == this)
    return *this;
  empty();
  if (ga.hi < ga.lo)
    return *this;
  // A block planned as resize plans it from nothing.
  long long blo = ga.lo, bhi = ga.lo;
  widen_block(blo, bhi, ga.lo, ga.hi);
  const size_t bytes = static_cast<size_t>(bhi - blo + 1) * ops->size;
  void *nd = nullptr;
  GBufferBase nbuf(nd, bytes, 1);
  nbuf.fill(1, 0);
  ops->copy(ops->element(nd, ga.lo - blo), ga.slot(ga.lo), ga.hi - ga.lo + 1, 0);
  data_buffer.swap(nbuf);
  alloc_lo = static_cast<int>(blo);
  alloc_hi = static_cast<int>(bhi);
  lo = ga.lo;
  hi = ga.hi;
  return *this;
}

// ---------------------------------------------------------------------------
// GPosition

void GPosition::throw_invalid(void *c) const {
  // A position of no container at all counts as a null one.
  if (container && container != c)
    G_THROW(ERR_MSG("GContainer.bad_pos_cont"));
  else if (!node)
    G_THROW(ERR_MSG("GContainer.bad_pos_null"));
  else
    G_THROW(ERR_MSG("GContainer.bad_pos"));
}

// ---------------------------------------------------------------------------
// Nodes of lists and sets

namespace {

using FreeNode = void (*)(GCont::Node *);

// Destroys the element of a node that has left its container, then frees
// the node, which goes even when the destructor raises.
void destroy_node(const GCont::TypeOps &ops, GCont::Node *n, FreeNode free_node) {
  try {
    ops.destroy(n, 1);
  } catch (...) {
    free_node(n);
    throw;
  }
  free_node(n);
}

// The same for a chain of nodes linked by next: every node goes, and the
// first exception a destructor raised is passed on afterwards.
QUIB_PASSES_CANCEL void destroy_chain(const GCont::TypeOps &ops, GCont::Node *n, FreeNode free_node) {
  std::exception_ptr failure;
  while (n) {
    GCont::Node *next = n->next;
    try {
      destroy_node(ops, n, free_node);
    } catch (abi::__forced_unwind &) {
      // The rest of the chain still goes before the thread unwinds on.
      for (n = next; n; n = next) {
        next = n->next;
        try {
          destroy_node(ops, n, free_node);
        } catch (abi::__forced_unwind &) {
          throw;
        } catch (...) {
        }
      }
      throw;
    } catch (...) {
      if (!failure)
        failure = std::current_exception();
    }
    n = next;
  }
  if (failure)
    std::rethrow_exception(failure);
}

// Fills the raw node n with a copy of the element of s, links and all;
// when the copy raises, n is freed again.
GCont::Node *copy_node(const GCont::TypeOps &ops, GCont::Node *n, const GCont::Node *s,
                       FreeNode free_node) {
  try {
    ops.copy(n, s, 1, 0);
  } catch (...) {
    free_node(n);
    throw;
  }
  return n;
}

} // namespace

// ---------------------------------------------------------------------------
// GListCore

GListCore::GListCore(const TypeOps &t) : ops(&t), count(0) {
  head.next = nullptr;
  head.prev = nullptr;
}

GListCore::GListCore(const GListCore &ref) : GListCore(*ref.ops) {
  *this = ref;
}

QUIB_PASSES_CANCEL GListCore::~GListCore() noexcept(false) {
  try {
    empty();
  } catch (abi::__forced_unwind &) {
    throw;
  } catch (...) {
  }
}

GCont::Node *GListCore::allocate_node() const {
  return static_cast<Node *>(::operator new(ops->size));
}

void GListCore::free_node(Node *n) { ::operator delete(static_cast<void *>(n)); }

// Links n before at, or at the end when at is null.
void GListCore::link_before(Node *n, Node *at) {
  n->next = at;
  n->prev = at ? at->prev : head.prev;
  if (n->prev)
    n->prev->next = n;
  else
    head.next = n;
  if (at)
    at->prev = n;
  else
    head.prev = n;
  ++count;
}

void GListCore::unlink(Node *n) {
  if (n->prev)
    n->prev->next = n->next;
  else
    head.next = n->next;
  if (n->next)
    n->next->prev = n->prev;
  else
    head.prev = n->prev;
  n->next = n->prev = nullptr;
  --count;
}

void GListCore::append(Node *n) { link_before(n, nullptr); }

void GListCore::prepend(Node *n) { link_before(n, head.next); }

void GListCore::insert_after(GPosition pos, Node *n) {
  if (!pos.node) {
    prepend(n);
    return;
  }
  Node *at = pos.check(self());
  link_before(n, at->next);
}

void GListCore::insert_before(GPosition pos, Node *n) {
  Node *at = pos.node ? pos.check(self()) : nullptr;
  link_before(n, at);
}

void GListCore::insert_before(GPosition pos, GListCore &fromlist,
                              GPosition &frompos) {
  Node *moved = frompos.check(fromlist.self());
  Node *at = pos.node ? pos.check(self()) : nullptr;
  ++frompos;
  if (at == moved)
    return;
  fromlist.unlink(moved);
  link_before(moved, at);
}

void GListCore::del(GPosition &pos) {
  if (!pos.node || pos.container != self())
    return;
  Node *n = pos.node;
  unlink(n);
  pos.node = nullptr;
  destroy_node(*ops, n, free_node);
}

GPosition GListCore::nth(unsigned int n) const {
  Node *p = nullptr;
  if (n < static_cast<unsigned int>(count))
    for (p = head.next; p && n; --n)
      p = p->next;
  return GPosition(p, self());
}

void GListCore::empty() {
  // Off the list first, so the list is empty whatever the elements raise.
  Node *n = head.next;
  head.next = head.prev = nullptr;
  count = 0;
  destroy_chain(*ops, n, free_node);
}

GListCore &GListCore::operator=(const GListCore &ref) {
  if (&ref == this)
    return *this;
  empty();
  for (Node *s = ref.head.next; s; s = s->next)
    append(copy_node(*ops, allocate_node(), s, free_node));
  return *this;
}

// ---------------------------------------------------------------------------
// GSetCore

GSetCore::GSetCore(const TypeOps &t)
    : ops(&t), count(0), nbuckets(17), table(nullptr),
      table_buffer(reinterpret_cast<void *&>(table), 17, sizeof(HNode *)),
      first(nullptr) {
  table_buffer.fill(sizeof(HNode *), 0);
}

QUIB_PASSES_CANCEL GSetCore::GSetCore(const GSetCore &ref)
    : ops(ref.ops), count(0), nbuckets(0), table(nullptr),
      table_buffer(reinterpret_cast<void *&>(table), 0, sizeof(HNode *)),
      first(nullptr) {
  // No destructor runs for a constructor that raises: give back the
  // nodes copied so far.
  try {
    *this = ref;
  } catch (...) {
    try {
      empty();
    } catch (abi::__forced_unwind &) {
      throw;
    } catch (...) {
    }
    throw;
  }
}

QUIB_PASSES_CANCEL GSetCore::~GSetCore() noexcept(false) {
  try {
    empty();
  } catch (abi::__forced_unwind &) {
    throw;
  } catch (...) {
  }
}

GCont::Node *GSetCore::allocate_node() const {
  return static_cast<Node *>(::operator new(ops->size));
}

void GSetCore::free_node(Node *n) { ::operator delete(static_cast<void *>(n)); }

QUIB_PASSES_CANCEL void GSetCore::drop_node(Node *n) {
  try {
    ops->destroy(n, 1);
  } catch (abi::__forced_unwind &) {
    free_node(n);
    throw;
  } catch (...) {
  }
  free_node(n);
}

GCont::HNode *GSetCore::bucket_head(unsigned int hashcode) const {
  if (nbuckets <= 0)
    return nullptr;
  return table[hashcode % static_cast<unsigned int>(nbuckets)];
}

// A node goes right after the newest node of its bucket, or to the front
// of the list when its bucket is empty: one bucket's nodes stand together,
// oldest first.
void GSetCore::link_node(HNode *n) {
  const unsigned int b = n->hashcode % static_cast<unsigned int>(nbuckets);
  HNode *h = table[b];
  n->bucket_prev = h;
  n->prev = h;
  if (h) {
    n->next = h->next;
    if (h->next)
      h->next->prev = n;
    h->next = n;
  } else {
    n->next = first;
    if (first)
      first->prev = n;
    first = n;
  }
  table[b] = n;
  ++count;
}

void GSetCore::rehash(int m) {
  // The new table first: a failed allocation leaves the set as it was.
  HNode **fresh = nullptr;
  GBufferBase fresh_buffer(reinterpret_cast<void *&>(fresh), m, sizeof(HNode *));
  fresh_buffer.fill(sizeof(HNode *), 0);
  table_buffer.swap(fresh_buffer);
  nbuckets = m;
  HNode *n = first;
  first = nullptr;
  count = 0;
  while (n) {
    HNode *next = static_cast<HNode *>(n->next);
    link_node(n);
    n = next;
  }
}

GCont::HNode *GSetCore::install_node(HNode *n) {
  if (3 * static_cast<long long>(count) > 2 * static_cast<long long>(nbuckets))
    rehash(2 * nbuckets - 1);
  link_node(n);
  return n;
}

void GSetCore::del(GPosition &pos) {
  if (!pos.node || pos.container != self())
    return;
  HNode *n = static_cast<HNode *>(pos.node);
  HNode *after = static_cast<HNode *>(n->next);
  if (n->prev)
    n->prev->next = n->next;
  else
    first = after;
  if (after)
    after->prev = n->prev;
  const unsigned int b = n->hashcode % static_cast<unsigned int>(nbuckets);
  if (table[b] == n)
    table[b] = n->bucket_prev;
  else
    after->bucket_prev = n->bucket_prev; // the next newer of its bucket
  --count;
  pos.node = nullptr;
  destroy_node(*ops, n, free_node);
}

void GSetCore::empty() {
  HNode *n = first;
  first = nullptr;
  count = 0;
  if (table)
    table_buffer.fill(sizeof(HNode *), 0);
  destroy_chain(*ops, n, free_node);
}

GSetCore &GSetCore::operator=(const GSetCore &ref) {
  if (&ref == this)
    return *this;
  empty();
  if (nbuckets != ref.nbuckets) {
    table_buffer.resize(ref.nbuckets, sizeof(HNode *));
    nbuckets = ref.nbuckets;
  }
  table_buffer.fill(sizeof(HNode *), 0);
  // Relinked in the source's order by the linking rule, without growth,
  // so the copy may iterate in another order.
  for (Node *s = ref.first; s; s = s->next)
    link_node(static_cast<HNode *>(copy_node(*ops, allocate_node(), s, free_node)));
  return *this;
}

} // namespace QUIB
