// Operating-system services.
#include "GOS.h"

#include "os_test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using QUIB::GNativeMBString;
using QUIB::GOS;
using QUIB::GUTF8String;
using os_test::cause_of;
using os_test::ProcessStateScope;
using os_test::TempDir;

namespace {

// Checks the GOS services against the C library and the running system: cutting base names,
// reading the environment, error text, the current directory, the clock and sleeping. The base
// name cases run from a table, while the others compare each answer with one obtained directly
// from the system. Environment and directory are state of the whole process, so the tests that
// alter them hold a ProcessStateScope.
struct BasenameCase {
  const char *name;
  // Given without its dot in the usual case; nullptr, "" and "." all leave the segment uncut.
  const char *suffix;
  const char *expected;
};

TEST(GOSBasename, TakesTheLastSegmentAndCutsAMatchingSuffix) {
  const BasenameCase cases[] = {
      {"/a/b/file.TXT", "txt", "file"},
      {"/a/b/file.TXT", ".txt", "file"},
      {"/a/b/file.TXT", "xt", "file.TXT"}, // no dot before the suffix
      {"/a/b/file.TXT", nullptr, "file.TXT"},
      {"/a/b/.txt", "txt", ""},
      {"/a/b/txt", "txt", "txt"}, // the base must be longer than the suffix
      {"dir/", "txt", ""},
      {"dir/", nullptr, ""},
      {"name", nullptr, "name"},
      {"", "txt", ""},
      {"", nullptr, ""},
      {"a.txt", ".", "a.txt"},  // a single dot is no suffix
      {"a.txt", "", "a.txt"},
      {"a\\b.txt", "txt", "a\\b"}, // only '/' separates
      {"/x/a.b.txt", "b.txt", "a"},
      {"/x/a..txt", "txt", "a."},
      {"/x/a.tar.gz", "gz", "a.tar"},
  };
  for (const auto &c : cases)
    EXPECT_STREQ((const char *)GOS::basename(c.name, c.suffix), c.expected)
        << c.name << " with " << (c.suffix ? c.suffix : "(null)");
}

TEST(GOSEnvironment, UnsetEmptyAndSetVariables) {
  ProcessStateScope state;
  unsetenv("QUIB_TEST_UNSET");
  setenv("QUIB_TEST_EMPTY", "", 1);
  setenv("QUIB_TEST_SET", "/some/value", 1);
  EXPECT_STREQ((const char *)GOS::getenv(""), "");
  // An unset variable and an empty one both read as "", so a caller cannot tell them apart through
  // this call.
  EXPECT_STREQ((const char *)GOS::getenv("QUIB_TEST_UNSET"), "");
  EXPECT_STREQ((const char *)GOS::getenv("QUIB_TEST_EMPTY"), "");
  EXPECT_STREQ((const char *)GOS::getenv("QUIB_TEST_SET"), "/some/value");
  unsetenv("QUIB_TEST_EMPTY");
  unsetenv("QUIB_TEST_SET");
}

TEST(GOSEnvironment, BytesTheLocaleCannotReadComeBackUnchanged) {
  // In the C locale a byte above 0x7F is no character: the value must not
  // turn into an empty string, or HOME would silently be lost.
  setenv("QUIB_TEST_BYTES", "/home/jos\xC3\xA9", 1);
  EXPECT_STREQ((const char *)GOS::getenv("QUIB_TEST_BYTES"), "/home/jos\xC3\xA9");
  unsetenv("QUIB_TEST_BYTES");
}

TEST(GOSErrors, LastErrorTextNamesTheSystemErrorAndItsNumber) {
  // Set directly before the call, because a library call in between may overwrite errno.
  errno = ENOENT;
  const GNativeMBString text = GOS::last_error_text();
  EXPECT_EQ(std::string(text), std::string(std::strerror(ENOENT)) + " (errno = 2)");
}

class GOSCurrentDirectory : public ::testing::Test {
protected:
  ProcessStateScope state;
  TempDir tmp;
};

TEST_F(GOSCurrentDirectory, ChangesAndReports) {
  EXPECT_EQ(std::string(GOS::cwd()), ProcessStateScope::current_dir());
  EXPECT_EQ(std::string(GOS::cwd(tmp.path.c_str())), tmp.path);
  EXPECT_EQ(ProcessStateScope::current_dir(), tmp.path); // for the whole process
  ASSERT_EQ(mkdir((tmp / "sub").c_str(), 0700), 0);
  EXPECT_EQ(std::string(GOS::cwd("sub")), tmp / "sub"); // relative to the current one
  EXPECT_EQ(std::string(GOS::cwd()), tmp / "sub");
}

TEST_F(GOSCurrentDirectory, AMissingDirectoryRaisesItsSystemTextAndChangesNothing) {
  // Starting from a known directory lets the last check show that the failed change left the
  // process where it was.
  GOS::cwd(tmp.path.c_str());
  const std::string cause = cause_of([&] { GOS::cwd((tmp / "missing").c_str()); });
  EXPECT_EQ(cause, std::string(std::strerror(ENOENT)) + " (errno = 2)");
  EXPECT_EQ(ProcessStateScope::current_dir(), tmp.path);
}

TEST_F(GOSCurrentDirectory, ADeletedDirectoryRaises) {
  ASSERT_EQ(mkdir((tmp / "gone").c_str(), 0700), 0);
  // The process has to stand in the directory before it is removed; the system then has no name to
  // report and fails with ENOENT.
  GOS::cwd((tmp / "gone").c_str());
  ASSERT_EQ(rmdir((tmp / "gone").c_str()), 0);
  EXPECT_EQ(cause_of([] { GOS::cwd(); }),
            std::string(std::strerror(ENOENT)) + " (errno = 2)");
}

TEST_F(GOSCurrentDirectory, ANameLongerThanAKilobyteIsReported) {
  std::string deep = tmp.path;
  ASSERT_EQ(chdir(deep.c_str()), 0);
  const std::string segment(200, 'd');
  // Each round adds 201 bytes to the path. The steps use the short relative name, since one
  // absolute path of growing length could exceed what a system call accepts.
  while (deep.size() <= 3000) {
    ASSERT_EQ(mkdir(segment.c_str(), 0700), 0);
    ASSERT_EQ(chdir(segment.c_str()), 0);
    deep += "/" + segment;
  }
  EXPECT_EQ(std::string(GOS::cwd()), deep);
}

TEST(GOSClock, TicksAreTheLowSecondsInMilliseconds) {
  // The mask keeps the low 20 bits of the seconds, so the count wraps every 1048576 seconds, about
  // twelve days. Second 1048577 at 250 ms gives 1250.
  auto now_ms = [] {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return (unsigned long)(tv.tv_sec & 0xFFFFF) * 1000UL + (unsigned long)(tv.tv_usec / 1000);
  };
  const unsigned long before = now_ms();
  const unsigned long t = GOS::ticks();
  const unsigned long after = now_ms();
  if (after >= before) { // not across the wrap
    EXPECT_TRUE(before <= t && t <= after) << before << " " << t << " " << after;
  }
  // The largest value is 1048575 * 1000 + 999 = 1048575999, one below this bound.
  EXPECT_LT(t, 1048576UL * 1000UL);
}

TEST(GOSClock, SleepWaitsAtLeastTheTimeGiven) {
  const auto start = std::chrono::steady_clock::now();
  // 1050 ms splits into 1 s and 50 ms, so losing either part would end the wait too early. No
  // upper bound is tested, as a busy machine may wake the thread late.
  EXPECT_EQ(GOS::sleep(1050), 0); // seconds and milliseconds both count
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1050));
  EXPECT_EQ(GOS::sleep(0), 0);
  EXPECT_EQ(GOS::sleep(-1), -1); // an invalid time
}

} // namespace
