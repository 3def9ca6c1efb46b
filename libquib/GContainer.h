// Generic containers written once over raw memory: a growable array with
// arbitrary index bounds, a doubly linked list and a chained hash set/map.
// Each container reaches its elements (or nodes) only through a constant
// record of element operations, so the untyped code is shared by all types.
#ifndef QUIB_GCONTAINER_H
#define QUIB_GCONTAINER_H

#include "GException.h"
#include "GSmartPointer.h"
#include "ThreadCancel.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <new>

namespace QUIB {

// Name space of the container types; every container derives from it.
struct GCont {
  // How an untyped container handles one element (or node) type.
  struct TypeOps {
    int size;
    void *(*element)(void *base, int n);
    void (*construct)(void *p, int n);
    // Copy-constructs n elements first to last; move_out destroys each
    // source right after its copy, which turns the copy into a move.
    void (*copy)(void *dst, const void *src, int n, int move_out);
    void (*destroy)(void *p, int n);
  };

  template <class T> struct TypeOpsFor {
    static void *element(void *base, int n) {
      return static_cast<T *>(base) + n;
    }
    static void construct(void *p, int n) {
      T *d = static_cast<T *>(p);
      int i = 0;
      try {
        for (; i < n; ++i)
          new (static_cast<void *>(d + i)) T();
      } catch (...) {
        undo(d, i);
        throw;
      }
    }
    QUIB_PASSES_CANCEL static void copy(void *dst, const void *src, int n, int move_out) {
      T *d = static_cast<T *>(dst);
      T *s = static_cast<T *>(const_cast<void *>(src));
      if (move_out) {
        // A source whose destructor raises is still gone: every element
        // is moved before the first such exception is passed on, so the
        // caller knows where each element lives.  A thread's cancellation
        // (glibc's forced unwind) cannot wait: the rest move, then it goes on.
        std::exception_ptr failure;
        for (int i = 0; i < n; ++i) {
          new (static_cast<void *>(d + i)) T(s[i]);
          try {
            s[i].~T();
          } catch (abi::__forced_unwind &) {
            for (int j = i + 1; j < n; ++j) {
              try {
                copy(d + j, s + j, 1, 1);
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
        }
        if (failure)
          std::rethrow_exception(failure);
        return;
      }
      int i = 0;
      try {
        for (; i < n; ++i)
          new (static_cast<void *>(d + i)) T(s[i]);
      } catch (...) {
        undo(d, i);
        throw;
      }
    }
    // Destroys all n even when one destructor raises; the first exception
    // is passed on afterwards so nothing is left half destroyed.
    QUIB_PASSES_CANCEL static void destroy(void *p, int n) {
      T *d = static_cast<T *>(p);
      std::exception_ptr failure;
      for (int i = 0; i < n; ++i) {
        try {
          d[i].~T();
        } catch (abi::__forced_unwind &) {
          undo(d + i + 1, n - i - 1);
          throw;
        } catch (...) {
          if (!failure)
            failure = std::current_exception();
        }
      }
      if (failure)
        std::rethrow_exception(failure);
    }
    static const TypeOps ops;

  private:
    QUIB_PASSES_CANCEL static void undo(T *d, int built) {
      try {
        destroy(d, built);
      } catch (abi::__forced_unwind &) {
        throw;
      } catch (...) {
      }
    }
  };

  // Nodes.  Constructors leave the links to the container; copies copy the
  // links and the hash code too, so a copied hash node keeps its code.
  struct Node {
    Node *next;
    Node *prev;
  };
  struct HNode : Node {
    HNode *bucket_prev; // next older node of the same bucket
    unsigned int hashcode;
  };
  template <class T> struct ListNode : Node {
    T val;
    ListNode() : val() {}
    explicit ListNode(const T &v) : val(v) {}
  };
  template <class K> struct SetNode : HNode {
    K key;
    SetNode() : key() {}
    explicit SetNode(const K &k) : key(k) {}
  };
  template <class K, class V> struct MapNode : SetNode<K> {
    V val;
    MapNode() : SetNode<K>(), val() {}
    explicit MapNode(const K &k) : SetNode<K>(k), val() {}
  };
};

template <class T>
const GCont::TypeOps GCont::TypeOpsFor<T>::ops = {
    static_cast<int>(sizeof(T)), &GCont::TypeOpsFor<T>::element,
    &GCont::TypeOpsFor<T>::construct, &GCont::TypeOpsFor<T>::copy,
    &GCont::TypeOpsFor<T>::destroy};

// ---------------------------------------------------------------------------
// Arrays

// An untyped array whose index bounds may start anywhere.  Elements lo..hi
// are constructed; the other slots of the block are raw.
class GArrayBase : public GCont {
public:
  explicit GArrayBase(const TypeOps &ops);
  GArrayBase(const TypeOps &ops, int lo, int hi);
  GArrayBase(const GArrayBase &ref);
  // Passes on only a thread's cancellation, which may not be swallowed.
  ~GArrayBase() noexcept(false);
  GArrayBase &operator=(const GArrayBase &ga);

  int lbound() const { return lo; }
  int hbound() const { return hi; }
  int size() const { return hi - lo + 1; }

  void resize(int lo, int hi);
  void del(int n, int howmany = 1);
  // Inserts howmany elements at n (lo..hi+1): copies of *src, or
  // default-constructed ones when src is null.
  void ins(int n, const void *src, int howmany = 1);
  void empty();
  void extend_to(int n);
  void shift(int disp);
  void take(GArrayBase &ga);

protected:
  const TypeOps *ops;
  void *data;
  GBufferBase data_buffer;
  int alloc_lo, alloc_hi;
  int lo, hi;

  void *slot(int i) const { return ops->element(data, i - alloc_lo); }

private:
  void release_block();
  // Moves n elements; an exception from a source's destructor is kept in
  // failure (the first one only) so the caller can finish its work.
  void move(void *dst, const void *src, int n, std::exception_ptr &failure);
};

template <class T> class GArrayTemplate : public GArrayBase {
public:
  explicit GArrayTemplate(const TypeOps &ops) : GArrayBase(ops) {}
  GArrayTemplate(const TypeOps &ops, int lo, int hi) : GArrayBase(ops, lo, hi) {}

  T &operator[](int n) { return *static_cast<T *>(checked(n)); }
  const T &operator[](int n) const { return *static_cast<const T *>(checked(n)); }

private:
  void *checked(int n) const {
    if (n < lo || n > hi)
      G_THROW(ERR_MSG("GContainer.illegal_subscript"));
    return slot(n);
  }
};

template <class T> class GObjectArray : public GArrayTemplate<T> {
public:
  GObjectArray() : GArrayTemplate<T>(type_ops()) {}
  GObjectArray(int lo, int hi) : GArrayTemplate<T>(type_ops(), lo, hi) {}
  static const GCont::TypeOps &type_ops() { return GCont::TypeOpsFor<T>::ops; }
};

// ---------------------------------------------------------------------------
// Positions

// Names one node of one container.
class GPosition : public GCont {
public:
  GPosition() : node(nullptr), container(nullptr) {}
  GPosition(Node *n, void *c) : node(n), container(c) {}
  GPosition(const GPosition &p) = default;
  GPosition &operator=(const GPosition &p) = default;

  operator int() const { return node != nullptr; }
  bool operator!() const { return node == nullptr; }
  GPosition &operator++() {
    if (node)
      node = node->next;
    return *this;
  }
  GPosition &operator--() {
    if (node)
      node = node->prev;
    return *this;
  }

  // The node, when the position has one and belongs to container c.
  Node *check(void *c) {
    if (!node || container != c)
      throw_invalid(c);
    return node;
  }
  Node *check(const void *c) const {
    if (!node || container != c)
      throw_invalid(const_cast<void *>(c));
    return node;
  }
  [[noreturn]] void throw_invalid(void *c) const;

private:
  Node *node;
  void *container;
  friend class GListCore;
  friend class GSetCore;
};

// ---------------------------------------------------------------------------
// Lists

class GListCore : public GCont {
public:
  explicit GListCore(const TypeOps &ops);
  GListCore(const GListCore &ref);
  ~GListCore() noexcept(false); // as ~GArrayBase
  GListCore &operator=(const GListCore &ref);

  void append(Node *n);
  void prepend(Node *n);
  // A null position inserts at the front (after) or at the end (before).
  void insert_after(GPosition pos, Node *n);
  void insert_before(GPosition pos, Node *n);
  // Moves the node at frompos from fromlist to before pos; frompos
  // advances to the next node of fromlist, whatever moves.
  void insert_before(GPosition pos, GListCore &fromlist, GPosition &frompos);
  void del(GPosition &pos);
  GPosition nth(unsigned int n) const;
  void empty();

  GPosition first_position() const { return GPosition(head.next, self()); }
  GPosition last_position() const { return GPosition(head.prev, self()); }
  bool is_empty() const { return count == 0; }
  int size() const { return count; }

protected:
  const TypeOps *ops;
  int count;
  Node head; // next: first node, prev: last node

  void *self() const { return const_cast<GListCore *>(this); }
  Node *allocate_node() const;
  static void free_node(Node *n);

private:
  void link_before(Node *n, Node *at);
  void unlink(Node *n);
};


template <class T> class GTypedListCore : public GListCore {
public:
  GTypedListCore() : GListCore(type_ops()) {}
  static const TypeOps &type_ops() { return TypeOpsFor<ListNode<T>>::ops; }

protected:
  // A cleared node whose value is a copy of val.
  Node *new_node(const T &val) {
    Node *n = allocate_node();
    std::memset(static_cast<void *>(n), 0, sizeof(ListNode<T>));
    try {
      new (static_cast<void *>(n)) ListNode<T>(val);
    } catch (...) {
      free_node(n);
      throw;
    }
    return n;
  }
  // Destroys and frees a node that never reached the list.
  QUIB_PASSES_CANCEL void drop_node(Node *n) {
    try {
      ops->destroy(n, 1);
    } catch (abi::__forced_unwind &) {
      free_node(n);
      throw;
    } catch (...) {
    }
    free_node(n);
  }
};

// The list interface for elements of type T stored as S: S is T itself, or
// the untyped base of a smart pointer so that one node type serves all.
template <class T, class S> class GTypedList : public GTypedListCore<S> {
  using Core = GTypedListCore<S>;
  using LNode = GCont::ListNode<S>;
  using Node = GCont::Node;

public:
  void append(const T &v) { GListCore::append(Core::new_node(v)); }
  void prepend(const T &v) { GListCore::prepend(Core::new_node(v)); }
  void insert_after(GPosition pos, const T &v) {
    Node *n = Core::new_node(v);
    try {
      GListCore::insert_after(pos, n);
    } catch (...) {
      Core::drop_node(n);
      throw;
    }
  }
  void insert_before(GPosition pos, const T &v) {
    Node *n = Core::new_node(v);
    try {
      GListCore::insert_before(pos, n);
    } catch (...) {
      Core::drop_node(n);
      throw;
    }
  }
  using GListCore::insert_before;

  T &operator[](const GPosition &pos) {
    return value(pos.check(GListCore::self()));
  }
  const T &operator[](const GPosition &pos) const {
    return value(pos.check(GListCore::self()));
  }
  // The position of the first element equal to v; null when none.
  GPosition contains(const T &v) const {
    for (GPosition p = GListCore::first_position(); p; ++p)
      if ((*this)[p] == v)
        return p;
    return GPosition(nullptr, GListCore::self());
  }

private:
  static T &value(Node *n) {
    return static_cast<T &>(static_cast<LNode *>(n)->val);
  }
};

template <class T> class GList : public GTypedList<T, T> {};

// A list of smart pointers; copying it shares the objects.
template <class T> class GRefList : public GTypedList<GP<T>, GPUntyped> {};

// ---------------------------------------------------------------------------
// Hash sets and maps

// Hash codes of the integer and pointer keys; strings hash through
// hash(const GBaseString &).
inline unsigned int hash(int x) { return static_cast<unsigned int>(x); }
inline unsigned int hash(unsigned int x) { return x; }
inline unsigned int hash(long x) {
  return static_cast<unsigned int>(x) ^
         static_cast<unsigned int>(static_cast<unsigned long>(x) >> 32);
}
inline unsigned int hash(unsigned long x) {
  return static_cast<unsigned int>(x) ^ static_cast<unsigned int>(x >> 32);
}
inline unsigned int hash(const void *p) {
  return hash(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)));
}

// A hash set whose nodes are also on one list, which fixes the order of
// iteration (see link_node).
class GSetCore : public GCont {
public:
  explicit GSetCore(const TypeOps &ops);
  GSetCore(const GSetCore &ref);
  ~GSetCore() noexcept(false); // as ~GArrayBase
  GSetCore &operator=(const GSetCore &ref);

  // The newest node of the bucket of hashcode, or null.
  HNode *bucket_head(unsigned int hashcode) const;
  // Grows the table past two thirds full, then links n.
  HNode *install_node(HNode *n);
  GPosition first_position() const { return GPosition(first, self()); }
  void del(GPosition &pos);
  void empty();
  int size() const { return count; }
  bool is_empty() const { return count == 0; }

protected:
  const TypeOps *ops;
  int count;
  int nbuckets;
  HNode **table;
  GBufferBase table_buffer;
  HNode *first;

  void *self() const { return const_cast<GSetCore *>(this); }
  Node *allocate_node() const;
  static void free_node(Node *n);
  void drop_node(Node *n);

private:
  void link_node(HNode *n);
  void rehash(int m);
};

template <class K> class GSetImpl : public GSetCore {
protected:
  explicit GSetImpl(const TypeOps &ops) : GSetCore(ops) {}

public:
  // The node of key, comparing hash codes before keys; null when absent.
  HNode *get(const K &key) const {
    const unsigned int h = hash(key);
    for (HNode *s = bucket_head(h); s; s = s->bucket_prev)
      if (s->hashcode == h && static_cast<SetNode<K> *>(s)->key == key)
        return s;
    return nullptr;
  }
  HNode *get_or_throw(const K &key) const {
    HNode *m = get(key);
    if (!m)
      G_THROW(ERR_MSG("GContainer.cannot_add"));
    return m;
  }
};

template <class K, class V> class GHashMapImpl : public GSetImpl<K> {
  using MNode = GCont::MapNode<K, V>;

protected:
  explicit GHashMapImpl(const GCont::TypeOps &ops) : GSetImpl<K>(ops) {}

public:
  // The node of key, made with an empty value when absent.
  GCont::HNode *get_or_create(const K &key) {
    GCont::HNode *m = this->get(key);
    if (m)
      return m;
    GCont::Node *raw = this->allocate_node();
    std::memset(static_cast<void *>(raw), 0, this->ops->size);
    MNode *n;
    try {
      n = new (static_cast<void *>(raw)) MNode(key);
    } catch (...) {
      GSetCore::free_node(raw);
      throw;
    }
    try {
      n->hashcode = hash(n->key);
      return this->install_node(n);
    } catch (...) {
      this->drop_node(n);
      throw;
    }
  }
};

template <class K, class V> class GHashMap : public GHashMapImpl<K, V> {
  using MNode = GCont::MapNode<K, V>;

public:
  GHashMap() : GHashMapImpl<K, V>(type_ops()) {}
  static const GCont::TypeOps &type_ops() { return GCont::TypeOpsFor<MNode>::ops; }

  // The value of key; a missing key is added with an empty value.
  V &operator[](const K &key) { return node(this->get_or_create(key))->val; }
  // The value of key; a missing key raises "GContainer.cannot_add".
  const V &operator[](const K &key) const {
    return node(this->get_or_throw(key))->val;
  }
  // The position of key, null when absent.
  GPosition contains(const K &key) const {
    return GPosition(this->get(key), this->self());
  }
  const K &key(const GPosition &pos) const { return node(checked(pos))->key; }
  V &operator[](const GPosition &pos) { return node(checked(pos))->val; }
  const V &operator[](const GPosition &pos) const { return node(checked(pos))->val; }

  void del(const K &key) {
    GPosition pos = contains(key);
    GSetCore::del(pos);
  }
  using GSetCore::del;

private:
  static MNode *node(GCont::Node *n) { return static_cast<MNode *>(n); }
  GCont::Node *checked(const GPosition &pos) const {
    return pos.check(static_cast<const void *>(this->self()));
  }
};

} // namespace QUIB

#endif
