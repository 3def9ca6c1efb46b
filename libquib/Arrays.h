// Copy-on-write arrays with arbitrary index bounds.  Copying a handle
// shares the storage; the first change through a handle whose storage is
// shared gives that handle a private copy.  Share counts take no lock.
#ifndef QUIB_ARRAYS_H
#define QUIB_ARRAYS_H

#include "GException.h"
#include "ThreadCancel.h"

#include <cstring>
#include <exception>
#include <new>
#include <type_traits>

namespace QUIB {

// The shareable root: a plain count of the handles holding the object.
class _ArrayRep {
public:
  _ArrayRep() : count(0) {}
  // A copy starts from a count of its own; an assigned object keeps its.
  _ArrayRep(const _ArrayRep &) : count(0) {}
  _ArrayRep &operator=(const _ArrayRep &) { return *this; }
  // Destructors pass on only a thread's cancellation, which may not be
  // swallowed.
  virtual ~_ArrayRep() noexcept(false) {}

  _ArrayRep *add_ref() {
    ++count;
    return this;
  }
  void release_ref() {
    if (--count <= 0)
      delete this;
  }
  int ref_count() const { return count; }

private:
  int count;
};

// The untyped storage block.  Slots alloc_lo..alloc_hi are allocated; only
// lo..hi hold elements, the other slots are raw.  The routines take slot
// numbers relative to data (index minus alloc_lo).
class ArrayRep : public _ArrayRep {
public:
  typedef void (*DestroyRange)(void *data, int lo, int hi);
  typedef void (*ConstructRange)(void *data, int lo, int hi);
  typedef void (*CopyRange)(void *dst, int dst_lo, int dst_hi, const void *src,
                            int src_lo, int src_hi);
  typedef void (*InsertRange)(void *data, int els, int where, const void *what,
                              int howmany);

  ArrayRep(int elsize, DestroyRange destroy, ConstructRange construct,
           CopyRange copy_construct, CopyRange assign, InsertRange insert);
  ArrayRep(int elsize, DestroyRange destroy, ConstructRange construct,
           CopyRange copy_construct, CopyRange assign, InsertRange insert,
           int hi);
  ArrayRep(int elsize, DestroyRange destroy, ConstructRange construct,
           CopyRange copy_construct, CopyRange assign, InsertRange insert,
           int lo, int hi);
  ArrayRep(const ArrayRep &rep);
  virtual ~ArrayRep() noexcept(false);
  ArrayRep &operator=(const ArrayRep &rep);

  void resize(int lo, int hi);
  void del(int n, unsigned int howmany = 1);
  // Inserts howmany copies of *what at n (lo..hi+1).
  void ins(int n, const void *what, unsigned int howmany);
  void shift(int disp);
  void empty();
  void extend_to(int n);

  int size() const { return hi - lo + 1; }
  int lo_bound() const { return lo; }
  int hi_bound() const { return hi; }

  void *data;
  int alloc_lo, alloc_hi;
  int lo, hi;
  int element_size;
  DestroyRange destroy_range;
  ConstructRange construct_range;
  CopyRange copy_construct_range;
  CopyRange assign_range;
  InsertRange insert_range;

private:
  void *allocate(int alo, int ahi) const;
};

// The untyped handle: holds one count on its storage.
class _ArrayBase {
public:
  _ArrayBase() : rep(nullptr) {}
  _ArrayBase(_ArrayRep *r) : rep(r ? r->add_ref() : nullptr) {}
  _ArrayBase(const _ArrayBase &a) : rep(a.rep ? a.rep->add_ref() : nullptr) {}
  virtual ~_ArrayBase() noexcept(false) {
    if (rep)
      rep->release_ref();
    rep = nullptr;
  }
  // The new storage is counted before the old is given back, so
  // self-assignment is safe.
  _ArrayBase &operator=(const _ArrayBase &a) { return assign(a.rep); }
  _ArrayBase &assign(_ArrayRep *r) {
    if (r)
      r->add_ref();
    _ArrayRep *old = rep;
    rep = r;
    if (old)
      old->release_ref();
    return *this;
  }

protected:
  _ArrayRep *rep;
};

// The handle operations; each change first makes the storage its own.
class ArrayBase : protected _ArrayBase {
public:
  ArrayBase(const ArrayBase &a) : _ArrayBase(a) {}
  ArrayBase &operator=(const ArrayBase &a) {
    _ArrayBase::operator=(a);
    return *this;
  }
  virtual ~ArrayBase() {}

  // Makes the storage private when it is shared.
  void unshare() {
    if (rep && rep->ref_count() > 1)
      detach();
  }
  // Replaces the storage by a private copy, shared or not.
  void detach();

  void resize(int hi) { resize(0, hi); }
  void resize(int lo, int hi) {
    unshare();
    storage()->resize(lo, hi);
  }
  void del(int n, unsigned int howmany = 1) {
    unshare();
    storage()->del(n, howmany);
  }
  void shift(int disp) {
    unshare();
    storage()->shift(disp);
  }
  void empty() {
    unshare();
    storage()->empty();
  }
  void extend_to(int n) {
    unshare();
    storage()->extend_to(n);
  }

  int size() const { return storage()->size(); }
  int lo_bound() const { return storage()->lo_bound(); }
  int hi_bound() const { return storage()->hi_bound(); }

protected:
  ArrayBase() {}
  explicit ArrayBase(ArrayRep *r) : _ArrayBase(r) {}
  ArrayRep *storage() const { return static_cast<ArrayRep *>(rep); }
};

template <class T> class ArrayBaseT : public ArrayBase {
public:
  ArrayBaseT(const ArrayBaseT<T> &a) : ArrayBase(a) {}
  ArrayBaseT<T> &operator=(const ArrayBaseT<T> &a) {
    ArrayBase::operator=(a);
    return *this;
  }
  virtual ~ArrayBaseT() {}

  // A writable element: the storage becomes private first.
  T &operator[](int n) {
    check(n);
    unshare();
    return element(n);
  }
  const T &operator[](int n) const {
    check(n);
    return element(n);
  }
  // Inserts howmany copies of val at n (lo..hi+1); val may be an element
  // of this array.
  void ins(int n, const T &val, unsigned int howmany = 1) {
    unshare();
    storage()->ins(n, &val, howmany);
  }

protected:
  ArrayBaseT() {}
  explicit ArrayBaseT(ArrayRep *r) : ArrayBase(r) {}

private:
  void check(int n) const {
    const ArrayRep *r = storage();
    if (n < r->lo || n > r->hi)
      G_THROW(ERR_MSG("arrays.ill_sub"));
  }
  T &element(int n) const {
    const ArrayRep *r = storage();
    return static_cast<T *>(r->data)[n - r->alloc_lo];
  }
};

// An array of plain elements that need no constructor (bytes): new
// storage is zero-filled and elements move with memmove.
template <class T> class TArray : public ArrayBaseT<T> {
  static_assert(std::is_trivially_copyable<T>::value,
                "TArray holds plain elements; use DArray");

public:
  TArray() : ArrayBaseT<T>(make(0, -1)) {}
  explicit TArray(int hi) : ArrayBaseT<T>(make(0, hi)) {}
  TArray(int lo, int hi) : ArrayBaseT<T>(make(lo, hi)) {}
  TArray(const TArray<T> &a) : ArrayBaseT<T>(a) {}
  TArray<T> &operator=(const TArray<T> &a) {
    ArrayBaseT<T>::operator=(a);
    return *this;
  }
  virtual ~TArray() {}

private:
  static ArrayRep *make(int lo, int hi) {
    return new ArrayRep(sizeof(T), destroy, construct, copy, copy, insert, lo, hi);
  }
  static void destroy(void *, int, int) {}
  static void construct(void *, int, int) {}
  static void copy(void *dst, int dst_lo, int dst_hi, const void *src, int src_lo,
                   int src_hi) {
    if (!dst || !src)
      return;
    const int n = dst_hi - dst_lo < src_hi - src_lo ? dst_hi - dst_lo + 1
                                                    : src_hi - src_lo + 1;
    if (n > 0)
      std::memmove(static_cast<T *>(dst) + dst_lo,
                   static_cast<const T *>(src) + src_lo, n * sizeof(T));
  }
  static void insert(void *data, int els, int where, const void *what, int howmany) {
    T *d = static_cast<T *>(data);
    if (els > where)
      std::memmove(d + where + howmany, d + where, (els - where) * sizeof(T));
    const T v = *static_cast<const T *>(what);
    for (int i = 0; i < howmany; ++i)
      d[where + i] = v;
  }
};

// An array of elements with constructors, destructors and assignment.
template <class T> class DArray : public ArrayBaseT<T> {
public:
  DArray() : ArrayBaseT<T>(make(0, -1)) {}
  explicit DArray(int hi) : ArrayBaseT<T>(make(0, hi)) {}
  DArray(int lo, int hi) : ArrayBaseT<T>(make(lo, hi)) {}
  DArray(const DArray<T> &a) : ArrayBaseT<T>(a) {}
  DArray<T> &operator=(const DArray<T> &a) {
    ArrayBaseT<T>::operator=(a);
    return *this;
  }
  virtual ~DArray() {}

private:
  static ArrayRep *make(int lo, int hi) {
    return new ArrayRep(sizeof(T), destroy, construct, copy_construct, assign,
                        insert, lo, hi);
  }
  // Every element goes even when one destructor raises; the first
  // exception is passed on afterwards.
  QUIB_PASSES_CANCEL static void destroy(void *data, int lo, int hi) {
    T *d = static_cast<T *>(data);
    std::exception_ptr failure;
    for (int i = lo; i <= hi; ++i) {
      try {
        d[i].~T();
      } catch (abi::__forced_unwind &) {
        undo(d, i + 1, hi); // a thread's cancellation goes on after the rest
        throw;
      } catch (...) {
        if (!failure)
          failure = std::current_exception();
      }
    }
    if (failure)
      std::rethrow_exception(failure);
  }
  static void construct(void *data, int lo, int hi) {
    T *d = static_cast<T *>(data);
    int i = lo;
    try {
      for (; i <= hi; ++i)
        new (static_cast<void *>(d + i)) T();
    } catch (...) {
      undo(d, lo, i - 1);
      throw;
    }
  }
  static void copy_construct(void *dst, int dst_lo, int dst_hi, const void *src,
                             int src_lo, int src_hi) {
    if (!dst || !src)
      return;
    T *d = static_cast<T *>(dst);
    const T *s = static_cast<const T *>(src);
    int i = 0;
    try {
      for (; dst_lo + i <= dst_hi && src_lo + i <= src_hi; ++i)
        new (static_cast<void *>(d + dst_lo + i)) T(s[src_lo + i]);
    } catch (...) {
      undo(d, dst_lo, dst_lo + i - 1);
      throw;
    }
  }
  static void assign(void *dst, int dst_lo, int dst_hi, const void *src,
                     int src_lo, int src_hi) {
    if (!dst || !src)
      return;
    T *d = static_cast<T *>(dst);
    const T *s = static_cast<const T *>(src);
    for (int i = 0; dst_lo + i <= dst_hi && src_lo + i <= src_hi; ++i)
      d[dst_lo + i] = s[src_lo + i];
  }
  // Top down: the slots past the old end are constructed, the moved slots
  // inside it assigned, so that the howmany slots from where hold *what.
  // A failure undoes the step: the slots made past the old end go, and the
  // slots already assigned get their former values back from above.
  QUIB_PASSES_CANCEL static void insert(void *data, int els, int where, const void *what,
                     int howmany) {
    T *d = static_cast<T *>(data);
    const T &v = *static_cast<const T *>(what);
    const int top = els + howmany - 1;
    int i = top;
    try {
      for (; i >= els; --i) {
        const int from = i - howmany;
        new (static_cast<void *>(d + i)) T(from >= where ? d[from] : v);
      }
    } catch (...) {
      undo(d, i + 1, top);
      throw;
    }
    i = els - 1;
    try {
      for (; i >= where; --i) {
        const int from = i - howmany;
        d[i] = from >= where ? d[from] : v;
      }
    } catch (...) {
      try {
        for (int k = i; k < els; ++k)
          d[k] = d[k + howmany];
      } catch (abi::__forced_unwind &) {
        throw;
      } catch (...) {
      }
      undo(d, els, top);
      throw;
    }
  }
  QUIB_PASSES_CANCEL static void undo(T *d, int lo, int hi) {
    try {
      destroy(d, lo, hi);
    } catch (abi::__forced_unwind &) {
      throw;
    } catch (...) {
    }
  }
};

} // namespace QUIB

#endif
