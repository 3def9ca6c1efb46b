// The shared standard streams and the console printers.
#include "ByteStream.h"
#include "ThreadCancel.h"

#include <cstdarg>
#include <cstdlib>

namespace QUIB {

namespace {

// One shared stream per standard descriptor.  The holder lives on the heap
// so that nothing is destroyed behind the back of a late user at exit; the
// exit function drops it, and a use after that builds a new one.
struct SharedStream {
  GP<ByteStream> *holder;
};

SharedStream shared[3];

template <int fd> void release_shared() {
  GP<ByteStream> *holder = shared[fd].holder;
  shared[fd].holder = nullptr;
  delete holder;
}

template <int fd> GP<ByteStream> shared_stream(const char *mode) {
  if (!shared[fd].holder) {
    GP<ByteStream> stream = ByteStream::create(fd, mode, false);
    shared[fd].holder = new GP<ByteStream>(stream);
    std::atexit(release_shared<fd>);
  }
  return *shared[fd].holder;
}

typedef GP<ByteStream> (*SharedGetter)(const char *);

// A copy of the caller's argument list, ended on every way out.
struct ArgsCopy {
  explicit ArgsCopy(va_list from) { va_copy(args, from); }
  ~ArgsCopy() { va_end(args); }
  va_list args;
};

// A thread cancelled inside a printer unwinds through it: the catch-alls
// below let that pass.
QUIB_PASSES_CANCEL void print_utf8_to(SharedGetter get, const char *fmt,
                                      va_list args) {
  try {
    GP<ByteStream> out = get(nullptr);
    if (out) {
      out->text_mode = ByteStream::TEXT_NATIVE;
      GUTF8String text;
      {
        ArgsCopy copy(args);
        text = GUTF8String(GUTF8String(fmt), copy.args);
      }
      out->write_text(text);
    }
  } catch (abi::__forced_unwind &) {
    throw;
  } catch (...) {
  }
}

QUIB_PASSES_CANCEL void print_native_to(SharedGetter get, const char *fmt,
                                        va_list args) {
  try {
    GP<ByteStream> out = get(nullptr);
    if (out) {
      out->text_mode = ByteStream::TEXT_NATIVE;
      GNativeMBString text;
      {
        ArgsCopy copy(args);
        text = GNativeMBString(GNativeMBString(fmt), copy.args);
      }
      out->write_text(text);
    }
  } catch (abi::__forced_unwind &) {
    throw;
  } catch (...) {
  }
}

} // namespace

GP<ByteStream> ByteStream::shared_stdin(const char *mode) { return shared_stream<0>(mode); }
GP<ByteStream> ByteStream::shared_stdout(const char *mode) { return shared_stream<1>(mode); }
GP<ByteStream> ByteStream::shared_stderr(const char *mode) { return shared_stream<2>(mode); }

void print_error_utf8(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  print_utf8_to(ByteStream::shared_stderr, fmt, args);
  va_end(args);
}

void print_error_native(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  print_native_to(ByteStream::shared_stderr, fmt, args);
  va_end(args);
}

void print_utf8(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  print_utf8_to(ByteStream::shared_stdout, fmt, args);
  va_end(args);
}

void print_native(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  print_native_to(ByteStream::shared_stdout, fmt, args);
  va_end(args);
}

} // namespace QUIB
