// Shared helpers of the catalogue tests: scratch directories, a fresh
// process for whatever touches the process-wide catalogue, and the capture
// of the error stream.
#ifndef QUIB_TEST_QUIBMESSAGE_SUPPORT_H
#define QUIB_TEST_QUIBMESSAGE_SUPPORT_H

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quibtest {

// The source tree, from QUIB_TEST_SOURCE_DIR.
inline std::string source_dir() {
  const char *d = std::getenv("QUIB_TEST_SOURCE_DIR");
  return d ? d : ".";
}

inline std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A scratch directory removed with everything in it at the end.
class TempDir {
public:
  TempDir() {
    char name[] = "/tmp/quibmsg-XXXXXX";
    const char *made = mkdtemp(name);
    if (!made)
      ADD_FAILURE() << "mkdtemp failed";
    root = made ? made : "/tmp";
  }
  ~TempDir() {
    nftw(root.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::string &path() const { return root; }
  std::string path(const std::string &rel) const { return root + "/" + rel; }

  // Makes a directory and its parents, relative to the root.
  std::string dir(const std::string &rel) const {
    std::string p = root;
    size_t i = 0;
    while (i <= rel.size()) {
      size_t j = rel.find('/', i);
      if (j == std::string::npos)
        j = rel.size();
      if (j > i) {
        p += "/" + rel.substr(i, j - i);
        mkdir(p.c_str(), 0755);
      }
      i = j + 1;
    }
    return p;
  }
  // Writes a file, making its directory first.
  std::string file(const std::string &rel, const std::string &content) const {
    const size_t slash = rel.rfind('/');
    if (slash != std::string::npos)
      dir(rel.substr(0, slash));
    const std::string p = path(rel);
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }

private:
  static int remove_one(const char *p, const struct stat *, int, struct FTW *) {
    return std::remove(p);
  }
  std::string root;
};

// Everything the process-wide catalogue searches, pointed away from this
// machine's own directories: no configuration directory, a home of our
// own, no program name, the C.UTF-8 locale.
inline void isolate_environment(const std::string &home) {
  unsetenv("QUIB_CONFIG_DIR");
  setenv("HOME", home.c_str(), 1);
  unsetenv("LANG");
  unsetenv("LC_CTYPE");
  setenv("LC_ALL", "C.UTF-8", 1);
}

// What the body wrote on a descriptor (the error one by default).
template <class F> std::string capture_fd(int target, F body) {
  std::fflush(nullptr);
  char name[] = "/tmp/quibmsg-out-XXXXXX";
  const int fd = mkstemp(name);
  const int saved = dup(target);
  dup2(fd, target);
  body();
  std::fflush(nullptr);
  dup2(saved, target);
  close(saved);
  close(fd);
  const std::string text = read_file(name);
  unlink(name);
  return text;
}

template <class F> std::string capture_stderr(F body) { return capture_fd(2, body); }

} // namespace quibtest

namespace quibtest {

// In the child, failures go to the error stream, which the parent shows.
class FailuresToStderr : public ::testing::EmptyTestEventListener {
  void OnTestPartResult(const ::testing::TestPartResult &r) override {
    if (r.failed())
      std::fprintf(stderr, "%s:%d: %s\n", r.file_name() ? r.file_name() : "?",
                   r.line_number(), r.message());
  }
};

// Runs body in a new process started from scratch (the test program run
// again for this test alone), so the process-wide catalogue, its program
// name and its profile list start unmade.  The child ends with exit(),
// which also runs the catalogue's destruction at exit.
template <class F> void in_fresh_process(F body) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::testing::UnitTest::GetInstance()->listeners().Append(new FailuresToStderr);
        body();
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

} // namespace quibtest

#define QUIB_IN_FRESH_PROCESS(...) ::quibtest::in_fresh_process([&] __VA_ARGS__)

#endif
