// The base stream: default slots and the operations built on the slots.
#include "ByteStream.h"
#include "GException.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstring>

namespace QUIB {

namespace {

// Largest piece handed to one read or write, whose size is an unsigned int.
const size_t MAX_PIECE = 1u << 30;

// Ends an argument list on every way out of its scope.
struct ArgsGuard {
  // A reference, so va_end acts on the very list that va_start opened in the caller.
  va_list &args;
  ~ArgsGuard() { va_end(args); }
};

} // namespace

ByteStream::~ByteStream() {}

size_t ByteStream::read(void *, unsigned int) { G_THROW(ERR_MSG("ByteStream.cant_read")); }

// A stream that only reads leaves this slot alone, and a write to it then raises.
size_t ByteStream::write(const void *, unsigned int) {
  G_THROW(ERR_MSG("ByteStream.cant_write"));
}

// Forward only: a target ahead is reached by reading and discarding.
int ByteStream::seek(long offset, int whence, bool nothrow) {
  long current = tell();
  long base;
  switch (whence) {
  case SEEK_SET:
    base = 0;
    break;
  case SEEK_CUR:
    base = current;
    break;
  // The end has no known position here, so it is found by reading until nothing comes; only offset
  // 0 can be served that way.
  case SEEK_END: {
    if (offset != 0) {
      if (nothrow)
        return -1;
      G_THROW(ERR_MSG("ByteStream.backward"));
    }
    char scratch[1024];
    while (read(scratch, sizeof scratch))
      ;
    return 0;
  }
  default:
    G_THROW(ERR_MSG("ByteStream.bad_arg"));
  }
  long target;
  // On overflow the sign of offset tells the direction. Too far ahead is an EOF; too far back
  // becomes LONG_MIN, so the backward check below handles it like other backward targets.
  if (__builtin_add_overflow(base, offset, &target)) {
    // Below every position, or beyond any data there can be.
    if (offset > 0)
      G_THROW(ERR_MSG("EOF"));
    target = LONG_MIN;
  }
  // nothrow covers only the backward refusals: running out of data ahead raises EOF either way. A
  // target equal to current skips the loop and succeeds.
  if (target < current) {
    if (nothrow)
      return -1;
    G_THROW(ERR_MSG("ByteStream.backward"));
  }
  char scratch[1024];
  while (target > current) {
    // Going from 100 to 2500 takes reads of 1024, 1024 and 352 bytes.
    const long want = target - current;
    const size_t n = read(scratch, want < 1024 ? (unsigned int)want : 1024u);
    if (n == 0)
      G_THROW(ERR_MSG("EOF"));
    current += (long)n;
    // The position must have moved by exactly what read returned; otherwise the loop would finish
    // somewhere other than target.
    if (tell() != current)
      G_THROW(ERR_MSG("ByteStream.seek"));
  }
  return 0;
}

void ByteStream::flush() {}

// Measures by going to the end and back, so the stream must be able to return to pos: the second
// seek raises if it is refused. Gives -1 when the end can't be reached or the total doesn't fit an
// int.
int ByteStream::size() {
  const long pos = tell();
  if (seek(0, SEEK_END, true) == -1)
    return -1;
  const long total = tell();
  seek(pos, SEEK_SET, false);
  return total < 0 || total > INT_MAX ? -1 : (int)total;
}

size_t ByteStream::read_at(void *buffer, size_t size, int pos) {
  const long here = tell();
  seek(pos, SEEK_SET, true);
  char *p = static_cast<char *>(buffer);
  size_t total = 0;
  while (total < size) {
    // readall takes an unsigned int, so a larger request goes in pieces: 2.5 GiB is read as 1, 1
    // and 0.5 GiB. A piece that comes back short means the data ended.
    const size_t want = size - total < MAX_PIECE ? size - total : MAX_PIECE;
    const size_t n = readall(p + total, (unsigned int)want);
    total += n;
    if (n < want)
      break;
  }
  seek(here, SEEK_SET, true);
  return total;
}

bool ByteStream::is_static() const { return false; }

size_t ByteStream::readall(void *buffer, unsigned int size) {
  char *p = static_cast<char *>(buffer);
  size_t total = 0;
  while (total < size) {
    const size_t n = read(p + total, (unsigned int)(size - total));
    // Must come before the addition to total: a count of -1 held in a size_t is a huge number.
    if ((ptrdiff_t)n < 0) {
      const int e = errno;
      G_THROW(strerror(e));
    }
    if (n == 0)
      break;
    total += n;
  }
  return total;
}

// Writes everything or raises, so callers need not handle a partial write. A write that takes
// nothing counts as an error, since retrying it could loop forever.
size_t ByteStream::writall(const void *buffer, unsigned int size) {
  const char *p = static_cast<const char *>(buffer);
  size_t total = 0;
  while (total < size) {
    const size_t n = write(p + total, (unsigned int)(size - total));
    if (n == 0)
      G_THROW(ERR_MSG("ByteStream.write_error"));
    total += n;
  }
  return size;
}

void ByteStream::write8(unsigned int value) {
  const unsigned char c = (unsigned char)value;
  if (write(&c, 1) != 1) {
    const int e = errno;
    G_THROW(strerror(e));
  }
}

// High byte first, whatever the machine's own order: 0x1234 goes out as 0x12, 0x34. Bits above the
// low 16 are dropped.
void ByteStream::write16(unsigned int value) {
  const unsigned char c[2] = {(unsigned char)(value >> 8), (unsigned char)value};
  if (writall(c, 2) != 2) {
    const int e = errno;
    G_THROW(strerror(e));
  }
}

void ByteStream::write24(unsigned int value) {
  const unsigned char c[3] = {(unsigned char)(value >> 16), (unsigned char)(value >> 8),
                              (unsigned char)value};
  if (writall(c, 3) != 3) {
    const int e = errno;
    G_THROW(strerror(e));
  }
}

void ByteStream::write32(unsigned int value) {
  const unsigned char c[4] = {(unsigned char)(value >> 24), (unsigned char)(value >> 16),
                              (unsigned char)(value >> 8), (unsigned char)value};
  if (writall(c, 4) != 4) {
    const int e = errno;
    G_THROW(strerror(e));
  }
}

namespace {

// n may be at most 4, the size of c. Bytes 0x12, 0x34 give (0x12 << 8) | 0x34 = 0x1234.
unsigned int read_big_endian(ByteStream &bs, unsigned int n) {
  unsigned char c[4];
  if (bs.readall(c, n) < n)
    G_THROW(ERR_MSG("EOF"));
  unsigned int value = 0;
  for (unsigned int i = 0; i < n; ++i)
    value = (value << 8) | c[i];
  return value;
}

} // namespace

unsigned int ByteStream::read8() { return read_big_endian(*this, 1); }
unsigned int ByteStream::read16() { return read_big_endian(*this, 2); }
unsigned int ByteStream::read24() { return read_big_endian(*this, 3); }
unsigned int ByteStream::read32() { return read_big_endian(*this, 4); }

// A size of 0 means copy until the source ends. With 500000 the requests are at most 204800,
// 204800 and 90400 bytes if each is filled; a source that ends early gives a smaller total.
size_t ByteStream::copy_from(ByteStream &source, size_t size) {
  const size_t bufsize = size >= 1 && size <= 204800 ? size : 204800;
  char *buffer;
  GBuffer<char> holder(buffer, bufsize);
  size_t total = 0;
  for (;;) {
    size_t chunk = bufsize;
    if (size && chunk > size - total)
      chunk = size - total;
    if (chunk == 0)
      break;
    const size_t n = source.read(buffer, (unsigned int)chunk);
    if (n == 0)
      break;
    // A failed read's negative count is no length to write from the buffer.
    if ((ptrdiff_t)n < 0) {
      const int e = errno;
      G_THROW(strerror(e));
    }
    writall(buffer, (unsigned int)n);
    total += n;
  }
  return total;
}

// The first text written settles a TEXT_AUTO stream's encoding, and later strings of the other
// kind are converted to it. The result counts bytes written, which may differ from text.length().
size_t ByteStream::write_text(const GUTF8String &text) {
  if (text_mode == TEXT_NATIVE) {
    const GNativeMBString native = text.toNativeString(GStringRep::UNKNOWN_ESCAPED);
    return writall((const char *)native, (unsigned int)native.length());
  }
  const size_t n = writall((const char *)text, (unsigned int)text.length());
  // Set only after the write succeeded, so a first write that raises leaves the choice open.
  if (text_mode == TEXT_AUTO)
    text_mode = TEXT_UTF8;
  return n;
}

size_t ByteStream::write_text(const GNativeMBString &text) {
  if (text_mode == TEXT_UTF8) {
    const GUTF8String utf8 = text.toUTF8String();
    return writall((const char *)utf8, (unsigned int)utf8.length());
  }
  const size_t n = writall((const char *)text, (unsigned int)text.length());
  if (text_mode == TEXT_AUTO)
    text_mode = TEXT_NATIVE;
  return n;
}

size_t ByteStream::write_formatted(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  GUTF8String text;
  {
    // The inner block ends the argument list before write_text runs, even if formatting raises.
    ArgsGuard guard{args};
    text = GUTF8String(GUTF8String(fmt), args);
  }
  return write_text(text);
}

int ByteStream::scanf(const char *, ...) { G_THROW(ERR_MSG("ByteStream.not_implemented")); }

GP<ByteStream> ByteStream::duplicate(size_t size) {
  const long pos = tell();
  const int total = this->size();
  GP<ByteStream> copy;
  // With no usable size, or nothing left after pos, the copy grows as data arrives; otherwise one
  // block of the exact length is filled.
  if (total < 0 || pos < 0 || total <= pos) {
    copy = create();
    copy->copy_from(*this, size);
    copy->seek(0);
  } else {
    // With total 100 and pos 40, size 0 gives 60 bytes, size 20 gives 20 and size 80 gives 60.
    size_t n = (size_t)(total - pos);
    if (size && n >= size)
      n = size;
    Static::Allocate *bytes = new Static::Allocate(n);
    // Handed to the GP before reading, so the block is released if readall raises.
    copy = bytes;
    // A stream that gives less than its size promised gives a shorter copy.
    bytes->length = (int64_t)readall(bytes->storage, (unsigned int)n);
  }
  seek(pos, SEEK_SET, true);
  return copy;
}

TArray<char> ByteStream::get_contents() {
  const int n = size();
  if (n <= 0)
    return TArray<char>();
  // The upper bound is inclusive, hence n - 1. New storage is zero-filled, so bytes that read_at
  // does not deliver stay zero.
  TArray<char> contents(0, n - 1);
  contents.unshare();
  read_at(&contents[0], (size_t)n, 0);
  return contents;
}

// holder must have been built over this same buffer pointer, because resize may move the block and
// buffer has to follow. Reading starts at the current position, so n is only an upper limit, and a
// failed read ends the text just as the end of data does.
void ByteStream::read_to_buffer(char *&buffer, GBuffer<char> &holder) {
  const int n = size();
  size_t got = 0;
  if (n > 0) {
    holder.resize((size_t)n + 1);
    while (got < (size_t)n) {
      const size_t r = read(buffer + got, (unsigned int)((size_t)n - got));
      if (r == 0 || (ptrdiff_t)r < 0)
        break;
      got += r;
    }
  } else {
    holder.resize(32768);
    for (;;) {
      const size_t r = read(buffer + got, 32768);
      if (r == 0 || (ptrdiff_t)r < 0)
        break;
      got += r;
      // Keeps 32768 bytes free past got, enough for the next full read and for the final zero.
      holder.resize(got + 32768);
    }
  }
  buffer[got] = 0;
}

GUTF8String ByteStream::read_all_utf8() {
  char *buffer = nullptr;
  GBuffer<char> holder(buffer);
  read_to_buffer(buffer, holder);
  // No length is passed, so the text stops at the first zero byte, be it the terminator or one in
  // the data.
  return GUTF8String(buffer);
}

GNativeMBString ByteStream::read_all_native() {
  char *buffer = nullptr;
  GBuffer<char> holder(buffer);
  read_to_buffer(buffer, holder);
  return GNativeMBString(buffer);
}

} // namespace QUIB
