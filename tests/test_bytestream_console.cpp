// The shared standard streams and the console printers.
#include "ByteStream.h"
#include "GException.h"
#include "test_bytestream_util.h"
#include "test_gurl_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

using QUIB::ByteStream;
using QUIB::GP;
using QUIB::GUTF8String;
using namespace bytestream_test;

namespace {

// Points a standard descriptor at a temporary file (or at a given
// descriptor) until taken back.
class Redirect {
public:
  explicit Redirect(int fd, int target = -1) : fd(fd) {
    fflush(nullptr);
    saved = dup(fd);
    if (target < 0) {
      char tmpl[] = "/tmp/quib_console_XXXXXX";
      file = mkstemp(tmpl);
      name = tmpl;
      target = file;
    }
    dup2(target, fd);
  }
  // Puts the descriptor back and gives what was written to it.
  std::string take() {
    fflush(nullptr);
    if (saved >= 0) {
      dup2(saved, fd);
      close(saved);
      saved = -1;
    }
    std::string out;
    if (file >= 0) {
      lseek(file, 0, SEEK_SET);
      char buf[256];
      ssize_t n;
      while ((n = read(file, buf, sizeof buf)) > 0)
        out.append(buf, (size_t)n);
      close(file);
      unlink(name.c_str());
      file = -1;
    }
    return out;
  }
  ~Redirect() { take(); }

private:
  int fd;
  int saved = -1;
  int file = -1;
  std::string name;
};

TEST(SharedStreams, BuiltOnceOverTheCLibrarysStreams) {
  GP<ByteStream> err = ByteStream::shared_stderr();
  EXPECT_EQ(ByteStream::shared_stderr("rb"), err); // the first mode decides
  EXPECT_EQ(Peek::file_of(*err), stderr);
  EXPECT_FALSE(Peek::owns(*err));
  GP<ByteStream> out = ByteStream::shared_stdout();
  EXPECT_NE(out, err);
  EXPECT_EQ(Peek::file_of(*out), stdout);
  EXPECT_EQ(ByteStream::shared_stdout(), out);
  GP<ByteStream> in = ByteStream::shared_stdin();
  EXPECT_EQ(Peek::file_of(*in), stdin);
  EXPECT_FALSE(Peek::owns(*in));
}

TEST(ConsolePrinters, ForceTheNativeModeBeforeEveryMessage) {
  GP<ByteStream> err = ByteStream::shared_stderr();
  Redirect capture(2);
  err->write_text(GUTF8String("u:"));
  err->text_mode = ByteStream::TEXT_UTF8;
  QUIB::print_error_utf8("%d %s|", 42, "caf\xC3\xA9");
  EXPECT_EQ(err->text_mode, ByteStream::TEXT_NATIVE);
  err->text_mode = ByteStream::TEXT_UTF8;
  QUIB::print_error_native("%s-%d|", "n", 7);
  EXPECT_EQ(err->text_mode, ByteStream::TEXT_NATIVE);
  QUIB::print_error_native("");
  // The C locale cannot hold the character: the message's UTF-8 bytes go.
  EXPECT_EQ(capture.take(), "u:42 caf\xC3\xA9|n-7|");
}

// A message the locale holds reaches the console in the locale's bytes; one
// with a character it lacks goes whole as UTF-8.  Native text goes as it is.
TEST(ConsolePrinters, WriteInTheLocalesEncoding) {
  gurl_test::Latin1LocaleScope latin1;
  if (!latin1.ok)
    GTEST_SKIP() << "no Latin-1 locale";
  GP<ByteStream> err = ByteStream::shared_stderr();
  Redirect capture(2);
  QUIB::print_error_utf8("%s|", "caf\xC3\xA9");
  QUIB::print_error_utf8("\xC3\xA9\xE2\x82\xAC|");
  QUIB::print_error_native("n\xE9%s|", "\xFF");
  EXPECT_EQ(capture.take(), "caf\xE9|\xC3\xA9\xE2\x82\xAC|n\xE9\xFF|");
  EXPECT_EQ(err->text_mode, ByteStream::TEXT_NATIVE);
}

TEST(ConsolePrinters, OutputPrintersWriteToStandardOutput) {
  Redirect capture(1);
  QUIB::print_utf8("a%sc\n", "b");
  QUIB::print_native("%03d\n", 5);
  EXPECT_EQ(capture.take(), "abc\n005\n");
  EXPECT_EQ(ByteStream::shared_stdout()->text_mode, ByteStream::TEXT_NATIVE);
}

TEST(ConsolePrinters, NeverRaiseWhenWritingFails) {
  ByteStream::shared_stderr();
  const int ro = open("/dev/null", O_RDONLY);
  {
    Redirect broken(2, ro);
    QUIB::print_error_utf8("lost %d\n", 1);
    QUIB::print_error_native("lost %d\n", 2);
  }
  close(ro);
  Redirect capture(2);
  QUIB::print_error_utf8("back\n");
  EXPECT_EQ(capture.take(), "back\n");
}

std::atomic<pid_t> printer_tid{0};

void *print_blocked(void *) {
  printer_tid = (pid_t)syscall(SYS_gettid);
  QUIB::print_error_utf8("never seen\n");
  return nullptr;
}

// Whether a thread of this process sits in the write system call.
bool in_write(pid_t tid) {
  const std::string name = "/proc/self/task/" + std::to_string(tid) + "/syscall";
  FILE *f = fopen(name.c_str(), "r");
  if (!f)
    return false;
  long number = -1;
  const bool ok = fscanf(f, "%ld", &number) == 1;
  fclose(f);
  return ok && number == SYS_write;
}

// Cancelling a thread blocked in a printer unwinds it: the printer's
// catch-all lets the unwinding pass.  Swallowing it would abort the process.
TEST(ConsolePrinters, LetThreadCancellationThrough) {
  ByteStream::shared_stderr();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Fill the pipe so that the next write blocks.
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  char junk[4096] = {};
  while (write(fds[1], junk, sizeof junk) > 0)
    ;
  fcntl(fds[1], F_SETFL, 0);
  // No stdio here while the printer blocks: it holds the lock of stderr.
  const int saved = dup(2);
  dup2(fds[1], 2);
  pthread_t t;
  ASSERT_EQ(pthread_create(&t, nullptr, print_blocked, nullptr), 0);
  for (int i = 0; i < 500 && !(printer_tid && in_write(printer_tid)); ++i)
    usleep(10000);
  // Descriptor 2 is put back before the thread goes on, so that a report of
  // a swallowed cancellation cannot block on the full pipe.
  dup2(saved, 2);
  close(saved);
  pthread_cancel(t);
  void *result = nullptr;
  pthread_join(t, &result);
  close(fds[0]);
  close(fds[1]);
  EXPECT_EQ(result, PTHREAD_CANCELED);
}

} // namespace
