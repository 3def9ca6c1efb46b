// File streams opened on URLs.
#include "ByteStream.h"
#include "GException.h"
#include "GURL.h"
#include "test_bytestream_util.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using QUIB::ByteStream;
using QUIB::GP;
using QUIB::GURL;
using QUIB::GUTF8String;
using namespace bytestream_test;

namespace {

// Opens byte streams on file URLs inside a per-test temporary directory and compares what they
// read, write or raise with the files on disk. url() turns a name of that directory into a GURL,
// while make() and slurp() reach the same file through plain stdio, so the two routes check each
// other. Peek looks into a returned stream to tell a file it owns from a standard stream it
// borrows. Writing streams sit in inner blocks, so they are released before the file is read back.
class UrlStream : public InTempDir {
protected:
  GURL url(const char *name) const {
    return GURL::Filename::UTF8(GUTF8String(path(name).c_str()));
  }
  // The bytes of a file of the directory, by name.
  std::string slurp(const char *name) const { return InTempDir::slurp(path(name)); }
};

TEST_F(UrlStream, ReadWriteAppend) {
  make("f", "old");
  {
    GP<ByteStream> in = ByteStream::create(url("f"), nullptr); // "rb"
    EXPECT_TRUE(Peek::owns(*in));
    EXPECT_EQ(read_rest(*in), "old");
    EXPECT_EQ(cause_of([&] { in->write("x", 1); }), ERR_MSG("ByteStream.no_write"));
  }
  {
    GP<ByteStream> out = ByteStream::create(url("f"), "wb");
    out->writall("new", 3);
  }
  EXPECT_EQ(slurp("f"), "new");
  {
    GP<ByteStream> out = ByteStream::create(url("f"), "ab");
    out->writall("+", 1);
  }
  EXPECT_EQ(slurp("f"), "new+");
  {
    GP<ByteStream> both = ByteStream::create(url("f"), "r+b");
    char c;
    // A stream opened for update starts at the front of the existing text, so the first byte is
    // the 'n' of "new+".
    EXPECT_EQ(both->read(&c, 1), 1u);
    EXPECT_EQ(c, 'n');
  }
}

TEST_F(UrlStream, OpenFailureNamesTheEncodedSegmentAndTheSystemText) {
  // The missing folder "no such" makes the open fail, yet the cause carries just the last segment,
  // with its space as %20.
  EXPECT_EQ(cause_of([&] { ByteStream::create(url("no such/a b"), "wb"); }),
            std::string(ERR_MSG("ByteStream.open_fail") "\ta%20b\t") + strerror(ENOENT));
  EXPECT_EQ(cause_of([&] { ByteStream::create(url("missing"), "rb"); }),
            std::string(ERR_MSG("ByteStream.open_fail") "\tmissing\t") + strerror(ENOENT));
}

// A mode the streams refuse never reaches fopen: nothing is created or
// truncated.
TEST_F(UrlStream, BadModeTouchesNoFile) {
  make("keep", "contents");
  // Each mode starts with a letter that would let fopen empty "keep" or create "new", so both
  // files show whether the refusal came first.
  for (const char *mode : {"wt", "w!", "wx", "ax"}) {
    EXPECT_EQ(cause_of([&] { ByteStream::create(url("keep"), mode); }),
              ERR_MSG("ByteStream.bad_mode"))
        << mode;
    EXPECT_EQ(cause_of([&] { ByteStream::create(url("new"), mode); }),
              ERR_MSG("ByteStream.bad_mode"))
        << mode;
  }
  EXPECT_EQ(slurp("keep"), "contents");
  struct stat st;
  EXPECT_NE(stat(path("new").c_str(), &st), 0);
}

TEST_F(UrlStream, DashIsAStandardStreamUnlessAFileOfThatNameIsRead) {
  {
    GP<ByteStream> in = ByteStream::create(url("-"), "rb");
    EXPECT_EQ(Peek::file_of(*in), stdin);
    EXPECT_FALSE(Peek::owns(*in));
  }
  {
    // Percent-encoded, the segment still counts as "-".
    GURL encoded(GUTF8String(("file://localhost" + dir + "/%2D").c_str()));
    EXPECT_EQ(Peek::file_of(*ByteStream::create(encoded, "rb")), stdin);
  }
  {
    GP<ByteStream> out = ByteStream::create(url("-"), "wb");
    EXPECT_EQ(Peek::file_of(*out), stdout);
    EXPECT_FALSE(Peek::owns(*out));
  }
  EXPECT_NE(fcntl(1, F_GETFD), -1); // releasing it closed nothing
  struct stat st;
  // Opening "-" for writing must not have left a file of that name behind.
  EXPECT_NE(stat(path("-").c_str(), &st), 0);

  // From here a real file is called "-", and reading it wins over the standard input.
  make("-", "dash file");
  GP<ByteStream> file = ByteStream::create(url("-"), "rb");
  EXPECT_TRUE(Peek::owns(*file));
  EXPECT_EQ(read_rest(*file), "dash file");
  EXPECT_TRUE(Peek::owns(*ByteStream::create(url("-"), nullptr))); // a null mode is "rb"
  // Only the mode "rb" tries the file first.
  EXPECT_EQ(Peek::file_of(*ByteStream::create(url("-"), "r")), stdin);
  // A mode that binds no standard stream is refused.
  EXPECT_EQ(cause_of([&] { ByteStream::create(url("-"), "+"); }),
            ERR_MSG("ByteStream.bad_mode"));
}

} // namespace
