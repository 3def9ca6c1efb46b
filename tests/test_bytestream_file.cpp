// Streams over C library FILEs and their factories on a mode, a descriptor
// and a FILE.
#include "ByteStream.h"
#include "GException.h"
#include "test_bytestream_util.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using QUIB::ByteStream;
using QUIB::GP;
using QUIB::GUTF8String;
using namespace bytestream_test;

namespace {

// Fixture for tests that need real files: make() gives the path of a file holding the given bytes,
// path() a path the test opens itself. The tests turn such a path into a FILE or a descriptor,
// hand it to ByteStream::create, and look through Peek at which FILE was bound, whether the stream
// owns it and which directions it allows.
class StdioStream : public InTempDir {};

TEST_F(StdioStream, FileFactoryModes) {
  const std::string p = make("a", "0123456789");
  // The two modes vary separately: "wb" over a FILE opened "r+b" gives a stream that only writes,
  // so the stream's directions follow its own mode, not what the FILE could do. A null mode reads.
  struct Case {
    const char *fopen_mode;
    const char *mode;
    bool readable, writable;
  } cases[] = {
      {"rb", nullptr, true, false}, {"rb", "rb", true, false}, {"r+b", "r+b", true, true},
      {"r+b", "wb", false, true},   {"ab", "ab", false, true},
  };
  for (const Case &c : cases) {
    FILE *f = fopen(p.c_str(), c.fopen_mode);
    GP<ByteStream> bs = ByteStream::create(f, c.mode, true);
    EXPECT_EQ(Peek::file_of(*bs), f);
    EXPECT_TRUE(Peek::owns(*bs));
    EXPECT_EQ(Peek::readable_of(*bs), c.readable) << (c.mode ? c.mode : "null");
    EXPECT_EQ(Peek::writable_of(*bs), c.writable) << (c.mode ? c.mode : "null");
  }
}

TEST_F(StdioStream, BadModeClosesOnlyAnOwnedFile) {
  const std::string p = make("a", "abc");
  FILE *owned = fopen(p.c_str(), "rb");
  // The number is taken while the FILE is open; once the factory has closed it, fileno(owned)
  // would use a dead FILE.
  const int owned_fd = fileno(owned);
  EXPECT_EQ(cause_of([&] { ByteStream::create(owned, "rt", true); }),
            ERR_MSG("ByteStream.bad_mode"));
  EXPECT_FALSE(fd_is_open(owned_fd));

  FILE *lent = fopen(p.c_str(), "rb");
  // With false as the last argument the FILE stays the caller's even when the factory raises, so
  // the test must close it itself.
  EXPECT_EQ(cause_of([&] { ByteStream::create(lent, "rx", false); }),
            ERR_MSG("ByteStream.bad_mode"));
  EXPECT_TRUE(fd_is_open(fileno(lent)));
  fclose(lent);
}

// A mode that names no standard stream leaves a stream without a file;
// the factories refuse it.
TEST_F(StdioStream, ModeBindingNoFileIsRefused) {
  for (const char *mode : {"+", "b", "+b", ""}) {
    EXPECT_EQ(cause_of([&] { ByteStream::create((FILE *)nullptr, mode, false); }),
              ERR_MSG("ByteStream.bad_mode"))
        << mode;
    EXPECT_EQ(cause_of([&] { ByteStream::create(mode); }), ERR_MSG("ByteStream.bad_mode"))
        << mode;
  }
  // A direct init that fails leaves a stream that touches no file.
  ByteStream::Stdio s;
  // init returns its error text, where the create factories raise it.
  EXPECT_EQ(s.init("+"), GUTF8String(ERR_MSG("ByteStream.bad_mode")));
  char c;
  EXPECT_EQ(cause_of([&] { s.read(&c, 1); }), ERR_MSG("ByteStream.no_read"));
  EXPECT_EQ(cause_of([&] { s.write(&c, 1); }), ERR_MSG("ByteStream.no_write"));
  // With true as the third argument a failed seek answers -1 and raises nothing.
  EXPECT_EQ(s.seek(3, SEEK_SET, true), -1);
  EXPECT_EQ(s.tell(), 0);
  s.flush();
}

TEST_F(StdioStream, ModeAloneBindsTheStandardStreams) {
  struct Case {
    const char *mode;
    FILE *file;
    bool readable, writable;
  } cases[] = {
      {nullptr, stdin, true, false}, {"r", stdin, true, false},   {"w", stdout, false, true},
      {"ab", stdout, false, true},   {"r+", stdin, true, true},   {"rw", stdin, true, true},
      {"wr", stdout, true, true},
  };
  // The first letter picks the FILE and the others only add directions: "rw" binds stdin and "wr"
  // stdout, both readable and writable.
  for (const Case &c : cases) {
    GP<ByteStream> bs = ByteStream::create(c.mode);
    EXPECT_EQ(Peek::file_of(*bs), c.file) << (c.mode ? c.mode : "null");
    EXPECT_FALSE(Peek::owns(*bs));
    EXPECT_EQ(Peek::readable_of(*bs), c.readable);
    EXPECT_EQ(Peek::writable_of(*bs), c.writable);
  }
  // A null FILE behaves as the mode alone.
  GP<ByteStream> in = ByteStream::create((FILE *)nullptr, nullptr, true);
  EXPECT_EQ(Peek::file_of(*in), stdin);
  // The call passed true, yet the stream does not own stdin; owning it would close the process's
  // standard input along with the stream.
  EXPECT_FALSE(Peek::owns(*in));
}

TEST_F(StdioStream, DescriptorFactoryStandardCases) {
  struct Case {
    int fd;
    const char *mode;
    FILE *file;
  } cases[] = {
      {0, nullptr, stdin}, {0, "rb", stdin},  {1, nullptr, stdout},
      {1, "wb", stdout},   {2, "a", stderr},  {2, nullptr, stderr},
  };
  // For descriptors 0, 1 and 2 with a fitting mode the C library's own FILE is bound, so output
  // through the stream and through stdio shares one buffer and keeps its order.
  for (const Case &c : cases) {
    GP<ByteStream> bs = ByteStream::create(c.fd, c.mode, false);
    EXPECT_EQ(Peek::file_of(*bs), c.file) << c.fd;
    EXPECT_FALSE(Peek::owns(*bs));
  }
  // Defaults: "r" for standard input, "a" for the output streams.
  EXPECT_TRUE(Peek::readable_of(*ByteStream::create(0, nullptr, false)));
  EXPECT_TRUE(Peek::writable_of(*ByteStream::create(2, nullptr, false)));
  EXPECT_FALSE(Peek::readable_of(*ByteStream::create(2, nullptr, false)));
}

TEST_F(StdioStream, DescriptorFactoryDuplicatesOrTakesOver) {
  const std::string p = make("a", "hello");
  const int fd = open(p.c_str(), O_RDONLY);
  {
    GP<ByteStream> bs = ByteStream::create(fd, nullptr, false); // "rb" on a dup
    EXPECT_TRUE(Peek::owns(*bs));
    // A different number proves the duplicate: closing the stream then leaves fd open. The
    // duplicate shares fd's file offset, which read_rest moves to the end, so the next block
    // checks only the number and reads nothing.
    EXPECT_NE(fileno(Peek::file_of(*bs)), fd);
    EXPECT_EQ(read_rest(*bs), "hello");
  }
  EXPECT_TRUE(fd_is_open(fd));
  {
    GP<ByteStream> bs = ByteStream::create(fd, "rb", true);
    EXPECT_EQ(fileno(Peek::file_of(*bs)), fd);
  }
  EXPECT_FALSE(fd_is_open(fd));
  // Now closed: nothing can be made of it.
  EXPECT_EQ(cause_of([&] { ByteStream::create(fd, "rb", true); }),
            ERR_MSG("ByteStream.open_fail2"));
  EXPECT_EQ(cause_of([&] { ByteStream::create(fd, "rb", false); }),
            ERR_MSG("ByteStream.open_fail2"));
  // A FILE that cannot be made closes the descriptor handed over.
  const int wr = open(p.c_str(), O_WRONLY);
  // The mode itself is valid here; the failure comes later, because a write-only descriptor cannot
  // back a reading FILE.
  EXPECT_EQ(cause_of([&] { ByteStream::create(wr, "rb", true); }),
            ERR_MSG("ByteStream.open_fail2"));
  EXPECT_FALSE(fd_is_open(wr));
}

TEST_F(StdioStream, DescriptorFactoryChecksTheModeFirst) {
  const std::string p = make("a", "keep");
  // Opened for both directions, the descriptor would suit any valid mode, so a refusal can only
  // come from the mode string.
  const int fd = open(p.c_str(), O_RDWR);
  EXPECT_EQ(cause_of([&] { ByteStream::create(fd, "wt", false); }),
            ERR_MSG("ByteStream.bad_mode"));
  EXPECT_TRUE(fd_is_open(fd));
  EXPECT_EQ(cause_of([&] { ByteStream::create(fd, "w?", true); }),
            ERR_MSG("ByteStream.bad_mode"));
  EXPECT_FALSE(fd_is_open(fd));
  EXPECT_EQ(slurp(p), "keep");
}

// Descriptor 1 with a reading mode is no standard-stream case: it works on a
// duplicate, which needs descriptor 1 open for reading.
TEST_F(StdioStream, DescriptorOneReadThroughADuplicate) {
  const std::string p = make("a", "from one");
  // Text still in stdout's buffer must go out before descriptor 1 is moved, or a later flush could
  // write it into the test file.
  fflush(stdout);
  const int saved = dup(1);
  const int rw = open(p.c_str(), O_RDWR);
  ASSERT_EQ(dup2(rw, 1), 1);
  close(rw);
  // The results are kept in strings and checked after descriptor 1 is back, since a failed
  // expectation prints to standard output. cause_of turns a raise into text, so the restoring
  // lines run in that case too.
  std::string got, cause;
  {
    cause = cause_of([&] {
      GP<ByteStream> bs = ByteStream::create(1, "rb", false);
      got = read_rest(*bs);
    });
  }
  dup2(saved, 1);
  close(saved);
  EXPECT_EQ(cause, "(nothing raised)");
  EXPECT_EQ(got, "from one");
}

TEST_F(StdioStream, ReadWriteTellAndSeek) {
  const std::string p = path("rw");
  FILE *f = fopen(p.c_str(), "w+b");
  GP<ByteStream> bs = ByteStream::create(f, "r+b", true);
  bs->writall("0123456789", 10);
  EXPECT_EQ(bs->tell(), 10);
  EXPECT_EQ(bs->seek(10), 0); // already there: nothing moves
  // A seek that moves answers with the new position, while the one above, which had nowhere to go,
  // gave 0. The move also matters to the C library: on a FILE open both ways, a read may follow a
  // write only after a flush or a positioning call.
  EXPECT_EQ(bs->seek(4), 4);
  char buf[4];
  EXPECT_EQ(bs->read(buf, 3), 3u);
  EXPECT_EQ(std::string(buf, 3), "456");
  // Ten bytes, so two back from the end is 8, and one further on is 9.
  EXPECT_EQ(bs->seek(-2, SEEK_END), 8);
  EXPECT_EQ(bs->seek(1, SEEK_CUR), 9);
  EXPECT_EQ(bs->seek(0), 0);
  EXPECT_EQ(bs->tell(), 0);
  EXPECT_EQ(bs->size(), 10);
  EXPECT_EQ(bs->tell(), 0);
  EXPECT_EQ(bs->seek(-1, SEEK_SET, true), -1);
  // The same bad request without the third argument raises, with the system's text for the error.
  EXPECT_EQ(cause_of([&] { bs->seek(-1, SEEK_SET); }), strerror(EINVAL));
  // slurp reads the file by its path and would miss bytes still held in the FILE's buffer.
  bs->flush();
  EXPECT_EQ(slurp(p), "0123456789");
}

TEST_F(StdioStream, StartsAtTheFilesOffset) {
  const std::string p = make("a", "abcdef");
  FILE *f = fopen(p.c_str(), "rb");
  fseek(f, 3, SEEK_SET);
  GP<ByteStream> bs = ByteStream::create(f, "rb", true);
  // The stream takes its starting position from the FILE instead of assuming 0.
  EXPECT_EQ(bs->tell(), 3);
  EXPECT_EQ(bs->size(), 6); // found from the end, then back where it was
  EXPECT_EQ(bs->tell(), 3);
  EXPECT_EQ(read_rest(*bs), "def");
  EXPECT_EQ(ByteStream::create(fopen(make("e", "").c_str(), "rb"), "rb", true)->size(), 0);
}

TEST_F(StdioStream, ReadSeesDataAppendedAfterTheEnd) {
  const std::string p = make("grow", "first");
  GP<ByteStream> in = ByteStream::create(fopen(p.c_str(), "rb"), "rb", true);
  EXPECT_EQ(read_rest(*in), "first");
  // The first read_rest has met the end, and a FILE remembers that in its end-of-file indicator.
  // The stream has to get past it to see bytes that a second FILE appends.
  FILE *more = fopen(p.c_str(), "ab");
  fputs("+more", more);
  fclose(more);
  EXPECT_EQ(read_rest(*in), "+more");
}

TEST_F(StdioStream, DirectionChecksAndSystemErrors) {
  const std::string p = make("a", "abc");
  GP<ByteStream> in = ByteStream::create(fopen(p.c_str(), "rb"), "rb", true);
  // This refusal rests on the stream's own mode; the case further down passes that check and fails
  // in the C library instead.
  EXPECT_EQ(cause_of([&] { in->write("x", 1); }), ERR_MSG("ByteStream.no_write"));
  GP<ByteStream> out = ByteStream::create(fopen(path("o").c_str(), "wb"), "wb", true);
  char c;
  EXPECT_EQ(cause_of([&] { out->read(&c, 1); }), ERR_MSG("ByteStream.no_read"));
  // Reading a FILE that was opened for writing fails in the C library, and
  // its text is the cause.
  GP<ByteStream> wrong = ByteStream::create(fopen(path("w").c_str(), "wb"), "rb", true);
  EXPECT_EQ(cause_of([&] { wrong->read(&c, 1); }), strerror(EBADF));
  // readall passes the failure on too, and does not present it as a short count of 0.
  EXPECT_EQ(cause_of([&] { wrong->readall(&c, 1); }), strerror(EBADF));
}

TEST_F(StdioStream, FlushReportsAFullDevice) {
  FILE *full = fopen("/dev/full", "wb");
  if (!full)
    GTEST_SKIP() << "no /dev/full";
  GP<ByteStream> bs = ByteStream::create(full, "wb", true);
  // The device can be opened, but a write to it fails with ENOSPC. Three bytes fit the FILE's
  // buffer, so the failure shows only when flush pushes them out.
  bs->writall("abc", 3); // buffered
  EXPECT_EQ(cause_of([&] { bs->flush(); }), strerror(ENOSPC));
}

TEST_F(StdioStream, PipesCountTheirBytes) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "pipe data", 9), 9);
  // With the writing end closed, read_rest meets the end of the data; otherwise it would wait
  // forever.
  close(fds[1]);
  GP<ByteStream> bs = ByteStream::create(fds[0], "rb", true);
  char buf[4];
  EXPECT_EQ(bs->readall(buf, 4), 4u);
  EXPECT_EQ(bs->tell(), 4);
  // A pipe cannot seek, and the stream does not imitate a forward seek from 4 to 6 by reading. The
  // " data" read next shows that neither attempt used up a byte; tell then counts 4 + 5 = 9.
  EXPECT_EQ(bs->seek(6, SEEK_SET, true), -1);
  EXPECT_EQ(cause_of([&] { bs->seek(6); }), strerror(ESPIPE));
  EXPECT_EQ(read_rest(*bs), " data");
  EXPECT_EQ(bs->tell(), 9);
}

// A signal that stops a read before any byte came is no failure: the read
// starts again and gets the bytes.
TEST_F(StdioStream, ReadStoppedBySignalStartsAgain) {
  struct sigaction quiet = {}, old;
  quiet.sa_handler = [](int) {};
  sigemptyset(&quiet.sa_mask); // no SA_RESTART: the blocked read fails with EINTR
  ASSERT_EQ(sigaction(SIGUSR1, &quiet, &old), 0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  GP<ByteStream> bs = ByteStream::create(fds[0], "rb", true);
  // The signals must go to this very thread, for only its own blocked read can be interrupted by
  // them.
  const pthread_t reader = pthread_self();
  std::thread writer([&] {
    // Twenty signals 2 ms apart arrive before any data, so the read is stopped while it has
    // nothing to return.
    for (int i = 0; i < 20; ++i) {
      usleep(2000);
      pthread_kill(reader, SIGUSR1);
    }
    EXPECT_EQ(write(fds[1], "data", 4), 4);
    close(fds[1]);
  });
  char buf[4] = {};
  size_t n = 0;
  // A raise must not escape past the running thread: destroying a std::thread that was not joined
  // ends the process.
  const std::string cause = cause_of([&] { n = bs->read(buf, 4); });
  // Join first, restore the old action after: a late SIGUSR1 under the default action would kill
  // the process.
  writer.join();
  sigaction(SIGUSR1, &old, nullptr);
  EXPECT_EQ(cause, "(nothing raised)");
  EXPECT_EQ(std::string(buf, n), "data");
}

// File positions are 64-bit: a seek past INT_MAX reports INT_MAX, never
// the failure value, and the stream knows where it is.
TEST_F(StdioStream, PositionsBeyondTwoGiB) {
  const std::string p = path("sparse");
  GP<ByteStream> bs = ByteStream::create(fopen(p.c_str(), "w+b"), "r+b", true);
  // 5 * 2^30 is 5368709120, above INT_MAX (2147483647), so seek, which returns an int, can only
  // report the limit. tell returns a long and gives the exact position.
  const long far = 5L << 30;
  EXPECT_EQ(bs->seek(far), INT_MAX);
  EXPECT_EQ(bs->tell(), far);
  bs->writall("end", 3);
  EXPECT_EQ(bs->tell(), far + 3);
  EXPECT_EQ(bs->size(), -1); // above INT_MAX
  // size has to look at the end of the file, and must come back even when the answer does not fit.
  EXPECT_EQ(bs->tell(), far + 3);
  // The end is far + 3, so this lands on far, where "end" was written.
  EXPECT_EQ(bs->seek(-3, SEEK_END), INT_MAX);
  char buf[3];
  EXPECT_EQ(bs->readall(buf, 3), 3u);
  EXPECT_EQ(std::string(buf, 3), "end");
}

} // namespace
