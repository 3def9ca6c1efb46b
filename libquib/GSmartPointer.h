// Reference-counted objects, counted smart pointers and raw-array owners.
#ifndef QUIB_GSMARTPOINTER_H
#define QUIB_GSMARTPOINTER_H

#include <cstddef>
#include <type_traits>

namespace QUIB {

// Base of every shared object.  The count belongs to the object, not its
// value: copying gives a fresh count of 0, assignment leaves counts alone.
class GPEnabled {
public:
  GPEnabled() : count(0) {}
  GPEnabled(const GPEnabled &) : count(0) {}
  GPEnabled &operator=(const GPEnabled &) { return *this; }
  // Raises "GSmartPointer.suspicious" when a smart pointer still holds it.
  virtual ~GPEnabled() noexcept(false);

  int ref_count() const { return count; }
  void add_ref();
  void release_ref();
  // Deletes an object whose count is negative (dying); raises otherwise.
  void destroy();

private:
  friend class GPUntyped;
  int count;
};

// The untyped part of every smart pointer.
class GPUntyped {
public:
  GPUntyped() : ptr(nullptr) {}
  GPUntyped(GPEnabled *p) : ptr(nullptr) { assign(p); }
  GPUntyped(const GPUntyped &p);
  GPUntyped(GPUntyped &&p) noexcept : ptr(p.ptr) { p.ptr = nullptr; }
  ~GPUntyped();

  GPUntyped &assign(GPEnabled *p);
  GPUntyped &assign(const GPUntyped &p);
  GPUntyped &operator=(const GPUntyped &p) { return assign(p); }
  GPUntyped &operator=(GPUntyped &&p) noexcept;

  bool operator==(const GPUntyped &p) const { return ptr == p.ptr; }
  bool operator!=(const GPUntyped &p) const { return ptr != p.ptr; }
  bool operator!() const { return ptr == nullptr; }
  GPEnabled *get() const { return ptr; }

protected:
  GPEnabled *ptr;

private:
  GPUntyped &store(GPEnabled *n, bool refuse_dying);
};

// Typed smart pointer over a GPEnabled class.
template <class T> class GP : public GPUntyped {
public:
  GP() {}
  GP(T *p) : GPUntyped(static_cast<GPEnabled *>(p)) {}
  GP(const GP<T> &p) : GPUntyped(p) {}
  GP(GP<T> &&p) noexcept : GPUntyped(static_cast<GPUntyped &&>(p)) {}
  // Only towards a base: a holder of a base object never becomes a holder
  // of a derived type without the caller's own cast.
  template <class U, class = typename std::enable_if<
                         std::is_convertible<U *, T *>::value>::type>
  GP(const GP<U> &p) : GPUntyped(static_cast<T *>(p.get())) {}

  GP<T> &operator=(T *p) {
    assign(static_cast<GPEnabled *>(p));
    return *this;
  }
  GP<T> &operator=(const GP<T> &p) {
    assign(static_cast<const GPUntyped &>(p));
    return *this;
  }
  GP<T> &operator=(GP<T> &&p) noexcept {
    GPUntyped::operator=(static_cast<GPUntyped &&>(p));
    return *this;
  }

  T *get() const { return static_cast<T *>(ptr); }
  operator T *() const { return get(); }
  T *operator->() const { return get(); }
  T &operator*() const { return *get(); }
  bool operator==(const GP<T> &p) const { return ptr == p.ptr; }
  bool operator!=(const GP<T> &p) const { return ptr != p.ptr; }
  bool operator==(const T *p) const { return get() == p; }
  bool operator!=(const T *p) const { return get() != p; }
  bool operator!() const { return ptr == nullptr; }
};

// Owner of a raw array whose address lives in the caller's pointer variable.
// Blocks come from ::operator new; a block handed to replace() must too.
class GBufferBase {
public:
  GBufferBase(void *&target, size_t n, size_t elsize);
  ~GBufferBase();
  GBufferBase(const GBufferBase &) = delete;
  GBufferBase &operator=(const GBufferBase &) = delete;

  void resize(size_t n, size_t elsize);
  void swap(GBufferBase &other);
  void fill(size_t elsize, char byte);
  void replace(void *block, size_t n);
  operator size_t() const;

private:
  void **target;
  size_t count;

  void *block() const;
  void set_block(void *b);
};

template <class T> class GBuffer : public GBufferBase {
public:
  GBuffer(T *&target, size_t n = 0)
      : GBufferBase(reinterpret_cast<void *&>(target), n, sizeof(T)) {}
  void resize(size_t n) { GBufferBase::resize(n, sizeof(T)); }
  void clear() { GBufferBase::fill(sizeof(T), 0); }
  void set(char byte) { GBufferBase::fill(sizeof(T), byte); }
  void swap(GBuffer<T> &other) { GBufferBase::swap(other); }
  void replace(T *block, size_t n) { GBufferBase::replace(block, n); }
};

} // namespace QUIB

#endif
