#include "Arrays.h"
#include "RangeOps.h"

#include <cstddef>
#include <cstdint>

namespace QUIB {

using namespace range_ops;

namespace {

// Owns a raw block until it is released into the array.
struct Block {
  void *p;
  explicit Block(void *b) : p(b) {}
  ~Block() { ::operator delete(p); }
  void *release() {
    void *b = p;
    p = nullptr;
    return b;
  }
  Block(const Block &) = delete;
  Block &operator=(const Block &) = delete;
};

} // namespace

ArrayRep::ArrayRep(int elsize, DestroyRange destroy, ConstructRange construct,
                   CopyRange copy_construct, CopyRange assign, InsertRange insert)
    : data(nullptr), alloc_lo(0), alloc_hi(-1), lo(0), hi(-1),
      element_size(elsize), destroy_range(destroy), construct_range(construct),
      copy_construct_range(copy_construct), assign_range(assign),
      insert_range(insert) {}

ArrayRep::ArrayRep(int elsize, DestroyRange destroy, ConstructRange construct,
                   CopyRange copy_construct, CopyRange assign, InsertRange insert,
                   int h)
    : ArrayRep(elsize, destroy, construct, copy_construct, assign, insert) {
  resize(0, h);
}

ArrayRep::ArrayRep(int elsize, DestroyRange destroy, ConstructRange construct,
                   CopyRange copy_construct, CopyRange assign, InsertRange insert,
                   int l, int h)
    : ArrayRep(elsize, destroy, construct, copy_construct, assign, insert) {
  resize(l, h);
}

// Delegating, so a failure while filling the copy still frees it.
ArrayRep::ArrayRep(const ArrayRep &r)
    : ArrayRep(r.element_size, r.destroy_range, r.construct_range,
               r.copy_construct_range, r.assign_range, r.insert_range) {
  resize(r.lo, r.hi);
  assign_range(data, lo - alloc_lo, hi - alloc_lo, r.data, r.lo - r.alloc_lo,
               r.hi - r.alloc_lo);
}

QUIB_PASSES_CANCEL ArrayRep::~ArrayRep() noexcept(false) {
  try {
    if (data)
      destroy_range(data, lo - alloc_lo, hi - alloc_lo);
  } catch (abi::__forced_unwind &) {
    ::operator delete(data);
    data = nullptr;
    throw;
  } catch (...) {
  }
  ::operator delete(data);
  data = nullptr;
}

ArrayRep &ArrayRep::operator=(const ArrayRep &r) {
  if (&r == this)
    return *this;
  resize(0, -1);
  resize(r.lo, r.hi);
  assign_range(data, lo - alloc_lo, hi - alloc_lo, r.data, r.lo - r.alloc_lo,
               r.hi - r.alloc_lo);
  return *this;
}

void *ArrayRep::allocate(int alo, int ahi) const {
  const size_t bytes = (static_cast<size_t>(static_cast<long long>(ahi) - alo) + 1) *
                       static_cast<size_t>(element_size);
  void *b = ::operator new(bytes);
  std::memset(b, 0, bytes);
  return b;
}

QUIB_PASSES_CANCEL void ArrayRep::resize(int nlo, int nhi) {
  const long long nsize = static_cast<long long>(nhi) - nlo + 1;
  if (nsize < 0)
    G_THROW(ERR_MSG("arrays.resize"));
  if (nsize == 0) {
    // The block goes first, so the array is empty whatever the
    // destructors raise.
    Block old(data);
    const int olo = lo - alloc_lo, ohi = hi - alloc_lo;
    data = nullptr;
    alloc_lo = lo = nlo;
    alloc_hi = hi = nhi;
    if (old.p)
      destroy_range(old.p, olo, ohi);
    return;
  }
  const bool had = lo <= hi;
  if (data && nlo >= alloc_lo && nhi <= alloc_hi) {
    // In place: only the slots entering or leaving the range change, and
    // the two ranges need not overlap.
    resize_in_place(
        lo, hi, nlo, nhi,
        [&](long long a, long long b) { construct_range(data, a - alloc_lo, b - alloc_lo); },
        [&](long long a, long long b) { destroy_range(data, a - alloc_lo, b - alloc_lo); });
    return;
  }
  // A new allocation, lowered then raised by steps of its own span.
  long long blo = data ? alloc_lo : nlo;
  long long bhi = data ? alloc_hi : nlo;
  widen_block(blo, bhi, nlo, nhi);
  const int nalo = static_cast<int>(blo), nahi = static_cast<int>(bhi);
  Block fresh(allocate(nalo, nahi));
  if (!had) {
    construct_range(fresh.p, nlo - nalo, nhi - nalo);
  } else {
    // Survivors are copied, the new indices constructed; on a failure the
    // fresh block is emptied again and the array stays as it was.
    const int keep_lo = static_cast<int>(max_of(lo, nlo));
    const int keep_hi = static_cast<int>(min_of(hi, nhi));
    const long long add_lo_end = min_of(nhi, lo - 1LL);
    const long long add_hi_beg = max_of(nlo, hi + 1LL);
    int stage = 0;
    try {
      if (keep_hi >= keep_lo)
        copy_construct_range(fresh.p, keep_lo - nalo, keep_hi - nalo, data,
                             keep_lo - alloc_lo, keep_hi - alloc_lo);
      stage = 1;
      if (add_lo_end >= nlo)
        construct_range(fresh.p, nlo - nalo, add_lo_end - nalo);
      stage = 2;
      if (nhi >= add_hi_beg)
        construct_range(fresh.p, add_hi_beg - nalo, nhi - nalo);
    } catch (...) {
      try {
        if (stage >= 1 && keep_hi >= keep_lo)
          destroy_range(fresh.p, keep_lo - nalo, keep_hi - nalo);
        if (stage >= 2 && add_lo_end >= nlo)
          destroy_range(fresh.p, nlo - nalo, add_lo_end - nalo);
      } catch (abi::__forced_unwind &) {
        throw;
      } catch (...) {
      }
      throw;
    }
  }
  Block old(data);
  const int olo = lo - alloc_lo, ohi = hi - alloc_lo;
  data = fresh.release();
  alloc_lo = nalo;
  alloc_hi = nahi;
  lo = nlo;
  hi = nhi;
  if (had)
    destroy_range(old.p, olo, ohi);
}

void ArrayRep::del(int n, unsigned int howmany) {
  if (howmany == 0)
    return;
  // Below lo the slots are not elements either.
  if (static_cast<long long>(n) + howmany > static_cast<long long>(hi) + 1 || n < lo)
    G_THROW(ERR_MSG("arrays.ill_arg"));
  const int k = static_cast<int>(howmany);
  assign_range(data, n - alloc_lo, hi - k - alloc_lo, data, n - alloc_lo + k,
               hi - alloc_lo);
  const int ohi = hi;
  hi -= k;
  destroy_range(data, ohi - k + 1 - alloc_lo, ohi - alloc_lo);
}

namespace {

// A private copy of the value to insert, taken before any slot moves (the
// value may be an element of the array itself).
class ValueCopy {
public:
  ValueCopy(const ArrayRep &r, const void *what) : rep(r) {
    void *target = storage();
    std::memset(target, 0, rep.element_size);
    try {
      rep.copy_construct_range(target, 0, 0, what, 0, 0);
    } catch (...) {
      ::operator delete(heap); // no destructor runs for this one
      throw;
    }
  }
  QUIB_PASSES_CANCEL ~ValueCopy() noexcept(false) {
    try {
      rep.destroy_range(storage(), 0, 0);
    } catch (abi::__forced_unwind &) {
      if (heap)
        ::operator delete(heap);
      throw;
    } catch (...) {
    }
    if (heap)
      ::operator delete(heap);
  }
  ValueCopy(const ValueCopy &) = delete;
  ValueCopy &operator=(const ValueCopy &) = delete;
  const void *get() { return storage(); }

private:
  const ArrayRep &rep;
  void *heap = nullptr;
  alignas(std::max_align_t) unsigned char local[64];
  void *storage() {
    if (rep.element_size <= static_cast<int>(sizeof local))
      return local;
    if (!heap)
      heap = ::operator new(rep.element_size);
    return heap;
  }
};

} // namespace

void ArrayRep::ins(int n, const void *what, unsigned int howmany) {
  if (howmany == 0)
    return;
  // Outside lo..hi+1 the slots written would not be ours.
  if (n < lo || n > hi + 1LL)
    G_THROW(ERR_MSG("arrays.ill_arg"));
  ValueCopy value(*this, what);
  const long long need = static_cast<long long>(hi) + howmany;
  if (need > kIndexMax) // the new top index must still be an int
    G_THROW(ERR_MSG("arrays.ill_arg"));
  if (need > alloc_hi) {
    const int nahi = static_cast<int>(raised_top(alloc_hi, need));
    Block fresh(allocate(alloc_lo, nahi));
    // Survivors are constructed into the fresh block's raw slots.
    if (hi >= lo)
      copy_construct_range(fresh.p, lo - alloc_lo, hi - alloc_lo, data,
                           lo - alloc_lo, hi - alloc_lo);
    Block old(data);
    data = fresh.release();
    alloc_hi = nahi;
    if (hi >= lo)
      destroy_range(old.p, lo - alloc_lo, hi - alloc_lo);
  }
  insert_range(data, hi - alloc_lo + 1, n - alloc_lo, value.get(),
               static_cast<int>(howmany));
  hi += static_cast<int>(howmany);
}

void ArrayRep::shift(int disp) {
  alloc_lo += disp;
  alloc_hi += disp;
  lo += disp;
  hi += disp;
}

void ArrayRep::empty() { resize(0, -1); }

void ArrayRep::extend_to(int n) {
  if (lo > hi)
    resize(n, n);
  else
    resize(static_cast<int>(min_of(lo, n)), static_cast<int>(max_of(hi, n)));
}

void ArrayBase::detach() {
  if (!rep)
    return;
  ArrayRep *copy = new ArrayRep(*storage());
  assign(copy);
}

} // namespace QUIB
