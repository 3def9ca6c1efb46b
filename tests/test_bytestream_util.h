// Helpers shared by the byte stream tests.
#ifndef QUIB_TEST_BYTESTREAM_UTIL_H
#define QUIB_TEST_BYTESTREAM_UTIL_H

#include "ByteStream.h"
#include "GException.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace bytestream_test {

using QUIB::ByteStream;
using QUIB::GException;

// Runs f and returns the cause it raised, or "(nothing raised)".
template <class F> std::string cause_of(F f) {
  try {
    f();
  } catch (const GException &e) {
    return e.cause_text() ? e.cause_text() : "";
  }
  return "(nothing raised)";
}

// Reads to the end, in pieces larger than a memory stream's block so that
// one read can cross from block to block.
inline std::string read_rest(ByteStream &bs) {
  std::string out;
  char buf[5000];
  size_t n;
  while ((n = bs.read(buf, sizeof buf)) > 0)
    out.append(buf, n);
  return out;
}

// Reads the fields of a file stream made by a factory.
struct Peek : ByteStream::Stdio {
  static FILE *file_of(ByteStream &bs) { return as_stdio(bs).*(&Peek::file); }
  static bool owns(ByteStream &bs) { return as_stdio(bs).*(&Peek::owns_file); }
  static bool readable_of(ByteStream &bs) { return as_stdio(bs).*(&Peek::readable); }
  static bool writable_of(ByteStream &bs) { return as_stdio(bs).*(&Peek::writable); }
  static ByteStream::Stdio &as_stdio(ByteStream &bs) {
    return dynamic_cast<ByteStream::Stdio &>(bs);
  }
};

inline bool fd_is_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

// Gives each test a fresh temporary directory, removed with all it holds.
class InTempDir : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quib_bs_XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    dir = tmpl;
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string path(const char *name) const { return dir + "/" + name; }
  // Writes a file of the directory and returns its path.
  std::string make(const char *name, const std::string &bytes) const {
    const std::string p = path(name);
    FILE *f = fopen(p.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return p;
  }
  // The bytes of a file, "(missing)" when it cannot be opened.
  static std::string slurp(const std::string &p) {
    std::string out;
    FILE *f = fopen(p.c_str(), "rb");
    if (!f)
      return "(missing)";
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
      out.append(buf, n);
    fclose(f);
    return out;
  }
  std::string dir;
};

} // namespace bytestream_test

#endif
