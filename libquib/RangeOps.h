// Index bookkeeping shared by the two array families (GArrayBase and
// ArrayRep): how a block grows, and which elements are made or dropped when
// an array's range changes inside its block.  Private to the library.
#ifndef QUIB_RANGEOPS_H
#define QUIB_RANGEOPS_H

#include <climits>
#include <exception>

#include "ThreadCancel.h"

namespace QUIB {
namespace range_ops {

// Index arithmetic is done in 64 bits: bounds may lie at either end of the
// int range, where one past them does not fit.
inline long long min_of(long long a, long long b) { return a < b ? a : b; }
inline long long max_of(long long a, long long b) { return a > b ? a : b; }
constexpr long long kIndexMin = INT_MIN, kIndexMax = INT_MAX;

// One growth step of a block: at least 8 slots, at most 32768.
inline long long growth_step(long long basis) {
  if (basis < 8)
    return 8;
  return basis > 32768 ? 32768 : basis;
}

// The allocated range alo..ahi widened to cover nlo..nhi: lowered, then
// raised, by steps of its own span, never past the int range.
inline void widen_block(long long &alo, long long &ahi, long long nlo, long long nhi) {
  while (alo > nlo)
    alo = max_of(alo - growth_step(ahi - alo), kIndexMin);
  while (ahi < nhi)
    ahi = min_of(ahi + growth_step(ahi - alo), kIndexMax);
}

// The top of a block raised until it reaches need, by steps of the top
// index itself (an insertion grows the block at its top only).
inline long long raised_top(long long top, long long need) {
  while (top < need)
    top = min_of(top + growth_step(top), kIndexMax);
  return top;
}

// The range lo..hi becomes nlo..nhi (neither empty; the two may not even
// overlap): constructs what enters at either end, only outside the old
// range, low end first.  If the high end fails, the low end is destroyed
// again, so a failure leaves nothing made.  construct(first, last) and
// destroy(first, last) take inclusive indices.
template <class Construct, class Destroy>
void construct_entering(long long lo, long long hi, long long nlo, long long nhi,
                        Construct construct, Destroy destroy) {
  const long long add_lo_end = min_of(nhi, lo - 1);
  const long long add_hi_beg = max_of(nlo, hi + 1);
  if (add_lo_end >= nlo)
    construct(nlo, add_lo_end);
  try {
    if (nhi >= add_hi_beg)
      construct(add_hi_beg, nhi);
  } catch (...) {
    if (add_lo_end >= nlo)
      destroy(nlo, add_lo_end);
    throw;
  }
}

// An array's range lo..hi becomes nlo..nhi (not empty) inside its block:
// what enters is constructed, then the array holds nlo..nhi, then what
// leaves the old range is destroyed.  The high end of what leaves goes even
// when the low end raises; the low end's exception is passed on afterwards
// unless the high end raises too.
template <class Construct, class Destroy>
QUIB_PASSES_CANCEL void resize_in_place(int &lo, int &hi, int nlo, int nhi, Construct construct,
                     Destroy destroy) {
  if (lo > hi) {
    construct(nlo, nhi);
    lo = nlo;
    hi = nhi;
    return;
  }
  construct_entering(lo, hi, nlo, nhi, construct, destroy);
  const long long olo = lo, ohi = hi;
  lo = nlo;
  hi = nhi;
  const long long drop_lo_end = min_of(ohi, nlo - 1LL);
  const long long drop_hi_beg = max_of(olo, nhi + 1LL);
  std::exception_ptr failure;
  try {
    if (drop_lo_end >= olo)
      destroy(olo, drop_lo_end);
  } catch (abi::__forced_unwind &) {
    // A thread's cancellation: the high end still goes, then it goes on.
    try {
      if (ohi >= drop_hi_beg)
        destroy(drop_hi_beg, ohi);
    } catch (abi::__forced_unwind &) {
      throw;
    } catch (...) {
    }
    throw;
  } catch (...) {
    failure = std::current_exception();
  }
  if (ohi >= drop_hi_beg)
    destroy(drop_hi_beg, ohi);
  if (failure)
    std::rethrow_exception(failure);
}

} // namespace range_ops
} // namespace QUIB

#endif
