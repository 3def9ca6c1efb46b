// Streams over C library FILEs, and their factories on a mode, a
// descriptor and a FILE.
#include "ByteStream.h"
#include "GException.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include <pthread.h>
#include <unistd.h>

namespace QUIB {

bool ByteStream::Stdio::mode_is_valid(const char *mode) {
  if (!mode)
    return false;
  for (const char *p = mode; *p; ++p)
    if (!std::strchr("rwa+b", *p))
      return false;
  return true;
}

namespace {

[[noreturn]] void raise_errno(int e) { G_THROW(strerror(e)); }

// Raises the error string an init returned, if there is one.
void raise_init_error(const GUTF8String &error) {
  if (error.length())
    G_THROW((const char *)error);
}

// Runs one fread or fwrite on file, again when a signal stopped it before
// any byte moved; raises the system's error when it failed.  The flags are
// cleared first: an earlier end of file must not hide data that came since.
template <class Op> size_t transfer(FILE *file, Op op) {
  for (;;) {
    clearerr(file);
    const size_t n = op();
    if (n == 0 && ferror(file)) {
      const int e = errno;
      if (e == EINTR)
        continue;
      raise_errno(e);
    }
    return n;
  }
}

} // namespace

ByteStream::Stdio::Stdio()
    : readable(false), writable(false), owns_file(true), file(nullptr), position(0) {}

ByteStream::Stdio::~Stdio() {
  if (file && owns_file) {
    // fclose writes the buffered bytes, a cancellation point: a thread
    // stopped there would unwind out of a destructor and abort the process
    // with its data half written.  It stops at its next point instead.
    int was;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &was);
    fclose(file);
    pthread_setcancelstate(was, nullptr);
  }
}

GUTF8String ByteStream::Stdio::init(const char *mode) {
  if (!file)
    owns_file = false;
  bool bad = false;
  for (const char *p = mode; p && *p; ++p) {
    switch (*p) {
    case 'r':
      readable = true;
      if (!file)
        file = stdin;
      break;
    case 'w':
    case 'a':
      writable = true;
      if (!file)
        file = stdout;
      break;
    case '+':
      readable = writable = true;
      break;
    case 'b':
      break;
    default:
      bad = true;
    }
  }
  // A mode that binds nothing ("+", "b") would leave the stream without a
  // file to work on.
  if (!file)
    bad = true;
  if (!bad) {
    tell();
    return GUTF8String();
  }
  if (file && owns_file) {
    fclose(file);
    file = nullptr;
    owns_file = false;
  }
  readable = writable = false;
  return GUTF8String(ERR_MSG("ByteStream.bad_mode"));
}

GUTF8String ByteStream::Stdio::init(FILE *f, const char *mode, bool closeme) {
  file = f;
  owns_file = closeme;
  return init(mode);
}

size_t ByteStream::Stdio::read(void *buffer, unsigned int size) {
  if (!readable || !file)
    G_THROW(ERR_MSG("ByteStream.no_read"));
  const size_t n = transfer(file, [&] { return fread(buffer, 1, size, file); });
  position += (int64_t)n;
  return n;
}

size_t ByteStream::Stdio::write(const void *buffer, unsigned int size) {
  if (!writable || !file)
    G_THROW(ERR_MSG("ByteStream.no_write"));
  const size_t n = transfer(file, [&] { return fwrite(buffer, 1, size, file); });
  position += (int64_t)n;
  return n;
}

long ByteStream::Stdio::tell() {
  if (file) {
    const long p = ftell(file);
    if (p >= 0)
      position = p;
  }
  return (long)position;
}

int ByteStream::Stdio::seek(long offset, int whence, bool nothrow) {
  if (!file) {
    if (nothrow)
      return -1;
    raise_errno(EBADF);
  }
  if (whence == SEEK_SET && offset >= 0 && offset == ftell(file))
    return 0;
  clearerr(file);
  if (fseek(file, offset, whence) != 0) {
    const int e = errno;
    if (nothrow)
      return -1;
    raise_errno(e);
  }
  const long p = tell();
  return p > INT_MAX ? INT_MAX : (int)p;
}

void ByteStream::Stdio::flush() {
  if (file && fflush(file) < 0) {
    const int e = errno;
    raise_errno(e);
  }
}

// ---- Factories ----

GP<ByteStream> ByteStream::create(const char *mode) {
  Stdio *stream = new Stdio();
  GP<ByteStream> result(stream);
  raise_init_error(stream->init(mode ? mode : "rb"));
  return result;
}

GP<ByteStream> ByteStream::create(int fd, const char *mode, bool closeme) {
  if (mode && !Stdio::mode_is_valid(mode)) {
    // The descriptor was handed over; it goes as a failed init would close it.
    if (closeme && fd >= 0)
      close(fd);
    G_THROW(ERR_MSG("ByteStream.bad_mode"));
  }
  Stdio *stream = new Stdio();
  GP<ByteStream> result(stream);
  const char *default_mode = "rb";
  FILE *f;
  bool owned = false;
  if (fd == 0 && !closeme && (!mode || mode[0] == 'r')) {
    f = stdin;
    default_mode = "r";
  } else if ((fd == 1 || fd == 2) && !closeme &&
             (!mode || mode[0] == 'a' || mode[0] == 'w')) {
    f = fd == 1 ? stdout : stderr;
    default_mode = "a";
  } else {
    const int used = closeme ? fd : dup(fd);
    f = used >= 0 ? fdopen(used, mode ? mode : default_mode) : nullptr;
    if (!f) {
      if (used >= 0)
        close(used);
      G_THROW(ERR_MSG("ByteStream.open_fail2"));
    }
    owned = true;
  }
  raise_init_error(stream->init(f, mode ? mode : default_mode, owned));
  return result;
}

GP<ByteStream> ByteStream::create(FILE *f, const char *mode, bool closeme) {
  Stdio *stream = new Stdio();
  GP<ByteStream> result(stream);
  raise_init_error(stream->init(f, mode ? mode : "rb", closeme));
  return result;
}

} // namespace QUIB
