// Streams in memory: the growable block stream, static views and the
// forwarding wrapper.
#include "ByteStream.h"
#include "GException.h"

#include <climits>
#include <cstring>
#include <new>

namespace QUIB {

namespace {

// The base position a memory or static seek starts from; raises "bad_arg"
// naming the operation for an unknown whence.
int64_t seek_target(long offset, int whence, int64_t position, int64_t length,
                    const char *bad_whence) {
  int64_t base;
  switch (whence) {
  case SEEK_SET:
    base = 0;
    break;
  case SEEK_CUR:
    base = position;
    break;
  case SEEK_END:
    base = length;
    break;
  default:
    G_THROW(bad_whence);
  }
  int64_t target;
  if (__builtin_add_overflow(base, (int64_t)offset, &target) || target < 0)
    G_THROW(ERR_MSG("ByteStream.seek_error2"));
  return target;
}

int clamp_size(int64_t length) { return length > INT_MAX ? -1 : (int)length; }

// Pieces are at most a block long, and knowing that bound the compiler
// copies them inline with a string instruction whose start-up cost
// dominates short lines; hiding the bound keeps the C library's copy.
inline void copy_bytes(char *to, const char *from, size_t n) {
  asm("" : "+r"(n));
  std::memcpy(to, from, n);
}

} // namespace

// ---- Memory ----

ByteStream::Memory::Memory()
    : position(0), length(0), block_slots(0), blocks(nullptr), block_table(blocks) {}

ByteStream::Memory::~Memory() { free_blocks(); }

void ByteStream::Memory::free_blocks() {
  for (size_t b = 0; b < block_slots; ++b) {
    ::operator delete(blocks[b]);
    blocks[b] = nullptr;
  }
}

GUTF8String ByteStream::Memory::init(const void *buffer, size_t size) {
  try {
    const char *p = static_cast<const char *>(buffer);
    // writall counts in unsigned int; larger buffers go in pieces.
    const size_t piece = 1u << 30;
    for (size_t done = 0; done < size;) {
      const size_t n = size - done < piece ? size - done : piece;
      writall(p + done, (unsigned int)n);
      done += n;
    }
    position = 0;
  } catch (const GException &exc) {
    return GUTF8String(exc.message());
  }
  return GUTF8String();
}

void ByteStream::Memory::empty() {
  free_blocks();
  length = 0;
  position = 0;
  block_slots = 0;
}

char &ByteStream::Memory::operator[](int n) {
  if (n < 0 || n >= length)
    G_THROW(ERR_MSG("bad_arg") QUIB_MSG_TAB "ByteStream::Memory::operator[]()");
  const size_t b = (size_t)n >> BLOCK_SHIFT;
  char *block = blocks[b] ? blocks[b] : new_block(b, 0, 0);
  return block[(size_t)n & (BLOCK_SIZE - 1)];
}

// The table doubles from 16 entries, so growing it costs a copy of the
// pointers only at every doubling of the stream.
void ByteStream::Memory::grow_table(size_t needed) {
  size_t slots = block_slots ? block_slots : (size_t)FIRST_SLOTS;
  while (slots < needed)
    slots *= 2;
  const size_t have = block_table;
  if (slots > have) {
    block_table.resize(slots);
    std::memset(blocks + have, 0, (slots - have) * sizeof(char *));
  }
  block_slots = slots;
}

// A new block for bytes keep_from..keep_to-1 about to be written; the rest
// is cleared so that no byte never written reads back as stale memory.
char *ByteStream::Memory::new_block(size_t b, size_t keep_from, size_t keep_to) {
  char *block = static_cast<char *>(::operator new(BLOCK_SIZE));
  std::memset(block, 0, keep_from);
  std::memset(block + keep_to, 0, BLOCK_SIZE - keep_to);
  blocks[b] = block;
  return block;
}

size_t ByteStream::Memory::write(const void *buffer, unsigned int size) {
  if (size == 0)
    return 0;
  int64_t end;
  if (__builtin_add_overflow(position, (int64_t)size, &end))
    throw std::bad_alloc();
  const size_t last = (size_t)((end - 1) >> BLOCK_SHIFT);
  if (last >= block_slots)
    grow_table(last + 1);
  const char *src = static_cast<const char *>(buffer);
  size_t pos = (size_t)position;
  size_t left = size;
  while (left) {
    const size_t b = pos >> BLOCK_SHIFT;
    const size_t off = pos & (BLOCK_SIZE - 1);
    const size_t piece = left < BLOCK_SIZE - off ? left : BLOCK_SIZE - off;
    char *block = blocks[b] ? blocks[b] : new_block(b, off, off + piece);
    copy_bytes(block + off, src, piece);
    src += piece;
    pos += piece;
    left -= piece;
  }
  position = end;
  if (end > length)
    length = end;
  return size;
}

size_t ByteStream::Memory::copy_out(void *buffer, size_t size, int64_t pos) const {
  if (pos < 0 || pos >= length)
    return 0;
  if ((uint64_t)size > (uint64_t)(length - pos))
    size = (size_t)(length - pos);
  char *dst = static_cast<char *>(buffer);
  size_t at = (size_t)pos;
  size_t left = size;
  while (left) {
    const size_t b = at >> BLOCK_SHIFT;
    const size_t off = at & (BLOCK_SIZE - 1);
    const size_t piece = left < BLOCK_SIZE - off ? left : BLOCK_SIZE - off;
    if (b < block_slots && blocks[b])
      copy_bytes(dst, blocks[b] + off, piece);
    else
      std::memset(dst, 0, piece);
    dst += piece;
    at += piece;
    left -= piece;
  }
  return size;
}

size_t ByteStream::Memory::read(void *buffer, unsigned int size) {
  const size_t n = copy_out(buffer, size, position);
  position += (int64_t)n;
  return n;
}

size_t ByteStream::Memory::read_at(void *buffer, size_t size, int pos) {
  return copy_out(buffer, size, pos);
}

long ByteStream::Memory::tell() { return (long)position; }

int ByteStream::Memory::seek(long offset, int whence, bool) {
  position = seek_target(offset, whence, position, length,
                         ERR_MSG("bad_arg") QUIB_MSG_TAB "ByteStream::Memory::seek()");
  return 0;
}

int ByteStream::Memory::size() { return clamp_size(length); }

bool ByteStream::Memory::is_static() const { return false; }

// ---- Static views ----

ByteStream::Static::Static(const void *buffer, size_t size)
    : data(static_cast<const char *>(buffer)), length((int64_t)size), position(0) {}

ByteStream::Static::~Static() {}

size_t ByteStream::Static::read(void *buffer, unsigned int size) {
  if (position >= length)
    return 0;
  size_t n = size;
  if ((uint64_t)n > (uint64_t)(length - position))
    n = (size_t)(length - position);
  std::memcpy(buffer, data + position, n);
  position += (int64_t)n;
  return n;
}

long ByteStream::Static::tell() { return (long)position; }

int ByteStream::Static::seek(long offset, int whence, bool) {
  position = seek_target(offset, whence, position, length,
                         ERR_MSG("bad_arg") QUIB_MSG_TAB "ByteStream::Static::seek()");
  return 0;
}

int ByteStream::Static::size() { return clamp_size(length); }

bool ByteStream::Static::is_static() const { return true; }

GP<ByteStream> ByteStream::Static::duplicate(size_t size) {
  return GP<ByteStream>(new Duplicate(*this, size));
}

ByteStream::Static::Allocate::Allocate(size_t size)
    : Static(nullptr, 0), storage(nullptr), storage_holder(storage, size) {
  data = storage;
  length = (int64_t)size;
}

ByteStream::Static::Allocate::~Allocate() {}

ByteStream::Static::Duplicate::Duplicate(const ByteStream::Static &src, size_t size)
    : Static(nullptr, 0) {
  if (size && src.position < src.length) {
    const int64_t rest = src.length - src.position;
    length = (uint64_t)size < (uint64_t)rest ? (int64_t)size : rest;
    source = const_cast<ByteStream::Static *>(&src);
    data = src.data + src.position;
  }
}

ByteStream::Static::Duplicate::~Duplicate() {}

// ---- Wrapper ----
// A wrapper around nothing behaves as the base stream: it can neither read
// nor write and has no position.

ByteStream::Wrapper::Wrapper() : inner_ptr(nullptr) {}

ByteStream::Wrapper::Wrapper(const GP<ByteStream> &stream)
    : inner(stream), inner_ptr(stream.get()) {}

ByteStream::Wrapper::~Wrapper() {}

size_t ByteStream::Wrapper::read(void *buffer, unsigned int size) {
  return inner_ptr ? inner_ptr->read(buffer, size) : ByteStream::read(buffer, size);
}

size_t ByteStream::Wrapper::write(const void *buffer, unsigned int size) {
  return inner_ptr ? inner_ptr->write(buffer, size) : ByteStream::write(buffer, size);
}

long ByteStream::Wrapper::tell() {
  if (!inner_ptr)
    G_THROW(ERR_MSG("ByteStream.not_implemented"));
  return inner_ptr->tell();
}

int ByteStream::Wrapper::seek(long offset, int whence, bool nothrow) {
  if (!inner_ptr)
    G_THROW(ERR_MSG("ByteStream.not_implemented"));
  return inner_ptr->seek(offset, whence, nothrow);
}

void ByteStream::Wrapper::flush() {
  if (inner_ptr)
    inner_ptr->flush();
}

// ---- Factories ----

GP<ByteStream> ByteStream::create() { return GP<ByteStream>(new Memory()); }

GP<ByteStream> ByteStream::create(const void *buffer, size_t size) {
  Memory *mem = new Memory();
  GP<ByteStream> result(mem);
  mem->init(buffer, size);
  return result;
}

GP<ByteStream> ByteStream::create_static(const void *buffer, size_t size) {
  return GP<ByteStream>(new Static(buffer, size));
}

} // namespace QUIB
