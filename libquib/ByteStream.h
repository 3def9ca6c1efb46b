// Byte streams: the abstract stream every reader and writer takes, the
// stream over a C library FILE, growable memory streams, read-only views of
// caller-owned bytes, a forwarding wrapper, the shared standard streams and
// the console printers.
//
// Streams are made by the static create factories and held through
// GP<ByteStream>.  Failures are raised as GException; failures of the C
// library carry its strerror text as the whole cause.
#ifndef QUIB_BYTESTREAM_H
#define QUIB_BYTESTREAM_H

#include "Arrays.h"
#include "GSmartPointer.h"
#include "GString.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace QUIB {

class GURL;

class ByteStream : public GPEnabled {
public:
  class Stdio;
  class Memory;
  class Static;
  class Wrapper;

  // How write_text treats text of the other encoding.  The first write_text
  // on a TEXT_AUTO stream fixes the mode to the kind of that text.
  enum TextMode { TEXT_AUTO = 1, TEXT_NATIVE = 2, TEXT_UTF8 = 3 };

  ByteStream() : text_mode(TEXT_AUTO) {}
  ~ByteStream() override;

  // The virtual operations, in their fixed slot order.  A seek with nothrow
  // set gives -1 for an unreachable target; any other result is success.
  virtual size_t read(void *buffer, unsigned int size);
  virtual size_t write(const void *buffer, unsigned int size);
  virtual long tell() = 0;
  virtual int seek(long offset, int whence = SEEK_SET, bool nothrow = false);
  virtual void flush();
  // The size in bytes, or -1 when it cannot be found or is above INT_MAX.
  virtual int size();
  virtual size_t read_at(void *buffer, size_t size, int pos);
  virtual bool is_static() const;

  // Reads until size bytes have arrived or the data ends.
  size_t readall(void *buffer, unsigned int size);
  // Writes all size bytes or raises; returns size.
  size_t writall(const void *buffer, unsigned int size);

  // Big-endian integers.  The readers raise "EOF" when the data ends first.
  void write8(unsigned int value);
  void write16(unsigned int value);
  void write24(unsigned int value);
  void write32(unsigned int value);
  unsigned int read8();
  unsigned int read16();
  unsigned int read24();
  unsigned int read32();

  // Copies from the source's position: size bytes at most, or everything up
  // to its end for 0.
  size_t copy_from(ByteStream &source, size_t size = 0);

  // Text under text_mode; text of the other kind is converted.
  size_t write_text(const GUTF8String &text);
  size_t write_text(const GNativeMBString &text);
  size_t write_formatted(const char *fmt, ...);
  // Not provided: always raises "ByteStream.not_implemented".
  int scanf(const char *fmt, ...);

  // The translation of a message string by the message catalogue; defined
  // with the catalogue.
  void write_message(const char *message);
  void write_formatted_message(const char *fmt, ...);

  // An independent copy of the rest of this stream, or of its next size
  // bytes (0: to the end), positioned at 0.
  GP<ByteStream> duplicate(size_t size);
  // The whole stream from offset 0.
  TArray<char> get_contents();

  // The rest of the stream, followed by a NUL, in a buffer owned by holder
  // (which must be bound to buffer).
  void read_to_buffer(char *&buffer, GBuffer<char> &holder);
  // The rest of the stream as text, up to its first NUL.
  GUTF8String read_all_utf8();
  GNativeMBString read_all_native();

  // Factories of file streams.  A null mode means "rb" except for the
  // descriptor factory, where descriptor 0 defaults to "r" and 1 and 2 to
  // "a" when they stand for the standard streams.
  static GP<ByteStream> create(const GURL &url, const char *mode);
  static GP<ByteStream> create(const char *mode);
  static GP<ByteStream> create(int fd, const char *mode, bool closeme);
  static GP<ByteStream> create(FILE *f, const char *mode, bool closeme);
  // Factories of memory streams and static views.
  static GP<ByteStream> create();
  static GP<ByteStream> create(const void *buffer, size_t size);
  static GP<ByteStream> create_static(const void *buffer, size_t size);

  // The process-wide streams over the standard descriptors, built on first
  // use (the first call's mode decides), never closed, released at exit.
  static GP<ByteStream> shared_stdin(const char *mode = nullptr);
  static GP<ByteStream> shared_stdout(const char *mode = nullptr);
  static GP<ByteStream> shared_stderr(const char *mode = nullptr);

  TextMode text_mode;

private:
  ByteStream(const ByteStream &) = delete;
  ByteStream &operator=(const ByteStream &) = delete;
};

// A stream over a C library FILE.
class ByteStream::Stdio : public ByteStream {
public:
  Stdio();
  ~Stdio() override;

  // Each returns the error message string, empty on success.
  GUTF8String init(const char *mode);
  GUTF8String init(const GURL &url, const char *mode);
  GUTF8String init(FILE *f, const char *mode, bool closeme);

  size_t read(void *buffer, unsigned int size) override;
  size_t write(const void *buffer, unsigned int size) override;
  long tell() override;
  // The new position (INT_MAX when above it), or 0 when nothing moved.
  int seek(long offset, int whence = SEEK_SET, bool nothrow = false) override;
  void flush() override;

protected:
  friend class ByteStream;
  // Whether a mode holds only the characters r, w, a, + and b.
  static bool mode_is_valid(const char *mode);

  bool readable;
  bool writable;
  bool owns_file;
  FILE *file;
  // Follows ftell where that works, and counts the bytes where it does not
  // (pipes, terminals).
  int64_t position;
};

// A growable read-write stream in 4096-byte blocks.  Bytes never written
// (a gap left by a seek past the end) read as 0.
class ByteStream::Memory : public ByteStream {
public:
  Memory();
  ~Memory() override;

  // Writes the bytes and rewinds; the error message string, empty on success.
  GUTF8String init(const void *buffer, size_t size);
  // Frees every block; the block table's storage stays for reuse.
  void empty();
  // The byte at offset n, which must lie below the stream's length.
  char &operator[](int n);

  size_t read(void *buffer, unsigned int size) override;
  size_t write(const void *buffer, unsigned int size) override;
  long tell() override;
  int seek(long offset, int whence = SEEK_SET, bool nothrow = false) override;
  int size() override;
  size_t read_at(void *buffer, size_t size, int pos) override;
  bool is_static() const override;

protected:
  enum { BLOCK_SIZE = 4096, BLOCK_SHIFT = 12, FIRST_SLOTS = 16 };

  int64_t position;
  int64_t length;      // the highest position any write reached
  size_t block_slots;  // entries of the table in use: 16, 32, 64, ...
  char **blocks;       // null for a block never written
  GBuffer<char *> block_table;

private:
  size_t copy_out(void *buffer, size_t size, int64_t pos) const;
  void grow_table(size_t needed);
  char *new_block(size_t b, size_t keep_from, size_t keep_to);
  void free_blocks();
};

// A read-only view of bytes owned by somebody else, who keeps them alive
// and unchanged as long as the view lives.
class ByteStream::Static : public ByteStream {
public:
  class Allocate;
  class Duplicate;

  Static(const void *buffer, size_t size);
  ~Static() override;

  size_t read(void *buffer, unsigned int size) override;
  long tell() override;
  int seek(long offset, int whence = SEEK_SET, bool nothrow = false) override;
  int size() override;
  bool is_static() const override;
  // A view of the next size bytes of this one (0: an empty view), keeping
  // this stream alive; only a stream held by a GP may be duplicated.
  virtual GP<ByteStream> duplicate(size_t size);

protected:
  friend class ByteStream;
  const char *data;
  int64_t length;
  int64_t position;
};

// A static view that owns its bytes (fresh and uncleared).
class ByteStream::Static::Allocate : public ByteStream::Static {
public:
  explicit Allocate(size_t size);
  ~Allocate() override;

protected:
  friend class ByteStream;
  char *storage;
  GBuffer<char> storage_holder;
};

// A static view of part of another one, from its current position.
class ByteStream::Static::Duplicate : public ByteStream::Static {
public:
  Duplicate(const ByteStream::Static &source, size_t size);
  ~Duplicate() override;

protected:
  GP<ByteStream> source;
};

// Forwards read, write, tell, seek and flush to another stream.
class ByteStream::Wrapper : public ByteStream {
public:
  Wrapper();
  explicit Wrapper(const GP<ByteStream> &stream);
  ~Wrapper() override;

  size_t read(void *buffer, unsigned int size) override;
  size_t write(const void *buffer, unsigned int size) override;
  long tell() override;
  int seek(long offset, int whence = SEEK_SET, bool nothrow = false) override;
  void flush() override;

protected:
  GP<ByteStream> inner;
  ByteStream *inner_ptr;
};

// The console printers: printf-style text to the shared output or error
// stream in the locale's encoding.  They never raise; a message that
// cannot be written is lost.
void print_error_utf8(const char *fmt, ...);
void print_error_native(const char *fmt, ...);
void print_utf8(const char *fmt, ...);
void print_native(const char *fmt, ...);

} // namespace QUIB

#endif
