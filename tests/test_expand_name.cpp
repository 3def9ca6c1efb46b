// Expanding file names into absolute paths.
#include "GOS.h"
#include "GURL.h"

#include "os_test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using QUIB::GURL;
using QUIB::GUTF8String;
using os_test::cause_of;
using os_test::ProcessStateScope;
using os_test::TempDir;

namespace {

const std::string big_name = ERR_MSG("GURL.big_name");

std::string expand(const std::string &name, const char *from = nullptr) {
  return std::string(GURL::expand_name(name.c_str(), from));
}

std::string expand_keeping_tilde(const std::string &name, const char *from) {
  return std::string(GURL::expand_name(name.c_str(), from, false));
}

// Each test runs in a fresh current directory, with HOME and LOGNAME of
// its own; all three are put back afterwards.
class ExpandName : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(chdir(tmp.path.c_str()), 0);
    cwd = tmp.path;
    setenv("HOME", "/home/u", 1);
    setenv("LOGNAME", "", 1);
  }
  ProcessStateScope state;
  TempDir tmp;
  std::string cwd;
};

struct Case {
  const char *name;
  const char *from;
  const char *expected; // a leading '+' stands for the current directory
};

TEST_F(ExpandName, RulesOfRootsComponentsAndBases) {
  const Case cases[] = {
      // Relative names continue the current directory.
      {"", nullptr, "+/"},
      {".", nullptr, "+/"},
      {"a/", nullptr, "+/a"},
      {"a//b\\c", nullptr, "+/a/b/c"},
      {"a/..", nullptr, "+"},
      {"...", nullptr, "+/..."},
      {".x/..x/x.", nullptr, "+/.x/..x/x."},
      // Against a base.
      {"../x", "/w/d", "/w/x"},
      {"a/./b/../c", "/w/d", "/w/d/a/c"},
      {"/x", "/w/d", "/x"},
      {"x", "/w/d/", "/w/d/x"},
      {"x", "rel", "+/rel/x"}, // a relative base is taken from the current directory
      {"x", "/w/../v", "/v/x"},
      // ".." never climbs above the root.
      {"../../x", "/w/d", "/x"},
      {"../../../../x", "/w/d", "/x"},
      {"/..", nullptr, "/"},
      {"/../a/..", nullptr, "/"},
      {"c:/..", nullptr, "C:/"},
      {"..", "C:/w", "C:/"},
      {"../..", "//srv/share", "//srv/"},
      {"//srv/..", nullptr, "//srv/"},
      {"x/..", "/", "/"},
      // Trailing "." and "..".
      {"/a/b/.", nullptr, "/a/b"},
      {"/a/b/..", nullptr, "/a"},
      // Drives.
      {"c:/Dir/f", nullptr, "C:/Dir/f"},
      {"c:\\Dir\\f", "/w", "C:/Dir/f"},
      {"C:f", "C:/w", "C:/w/f"},
      {"c:f", "C:/w", "C:/w/f"},
      {"C:f", "c:/w", "C:/w/f"}, // the base expands to its upper-case drive
      {"D:f", "C:/w", "D:/f"}, // another drive: its root
      {"c:f", nullptr, "C:/f"},
      {"c:", nullptr, "C:/"},
      {"/x", "C:/w", "C:/x"},
      {"x", "C:/w", "C:/w/x"},
      {"1:x", nullptr, "+/1:x"}, // not a drive letter
      // Network roots.
      {"/x", "//srv/share/d", "//srv/x"},
      {"//srv/share/f", nullptr, "//srv/share/f"},
      {"\\\\srv\\share\\f", nullptr, "//srv/share/f"},
      {"///srv//f", nullptr, "//srv/f"},
      {"//", nullptr, "/"},
      {"//srv", nullptr, "//srv/"},
      {"\\x", nullptr, "/x"},
  };
  for (const auto &c : cases) {
    std::string expected = c.expected;
    if (expected[0] == '+')
      expected = cwd + expected.substr(1);
    EXPECT_EQ(expand(c.name, c.from), expected)
        << "'" << c.name << "' from " << (c.from ? c.from : "(cwd)");
  }
}

TEST_F(ExpandName, HomeFromTheEnvironment) {
  EXPECT_EQ(expand("~"), "/home/u/");
  EXPECT_EQ(expand("~/x"), "/home/u/x");
  EXPECT_EQ(expand("~\\x"), "/home/u/x");
  EXPECT_EQ(expand("~//x/../y"), "/home/u/y");
  EXPECT_EQ(expand("~/.."), "/home");
  EXPECT_EQ(expand("x", "~"), "/home/u/x"); // a base the caller passes expands "~" too
  EXPECT_EQ(expand("a~/x"), cwd + "/a~/x"); // only a leading "~"
  setenv("HOME", "rel", 1);
  EXPECT_EQ(expand("~/x"), cwd + "/rel/x");
}

TEST_F(ExpandName, HomeFromThePasswordFile) {
  const struct passwd *me = getpwuid(getuid());
  ASSERT_NE(me, nullptr);
  const std::string my_home = me->pw_dir;
  const std::string my_name = me->pw_name;
  const std::string sep = my_home.back() == '/' ? "" : "/";

  setenv("HOME", "", 1);
  setenv("LOGNAME", "", 1);
  EXPECT_EQ(expand("~/x"), my_home + sep + "x"); // the process's own user
  unsetenv("HOME");
  unsetenv("LOGNAME");
  EXPECT_EQ(expand("~/x"), my_home + sep + "x");
  setenv("LOGNAME", my_name.c_str(), 1);
  EXPECT_EQ(expand("~/x"), my_home + sep + "x");
  setenv("LOGNAME", "quib_no_such_user", 1); // no entry: "~" is a plain character
  EXPECT_EQ(expand("~/x"), cwd + "/~/x");

  EXPECT_EQ(expand("~" + my_name + "/x"), my_home + sep + "x");
  EXPECT_EQ(expand("~" + my_name), my_home + (sep.empty() ? "" : "/"));
  EXPECT_EQ(expand("~quib_no_such_user/x"), cwd + "/~quib_no_such_user/x");
}

TEST_F(ExpandName, AHomeThatBeginsWithTildeIsTakenAsItStands) {
  // Expanding such a home directory with "~" handling on would recurse
  // until the stack ran out.
  setenv("HOME", "~", 1);
  EXPECT_EQ(expand("~/x"), cwd + "/~/x");
  EXPECT_EQ(expand("~"), cwd + "/~/");
  EXPECT_EQ(expand("x", "~"), cwd + "/~/x");
  setenv("HOME", "~/y", 1);
  EXPECT_EQ(expand("~/x"), cwd + "/~/y/x");
  setenv("HOME", "~root", 1);
  EXPECT_EQ(expand("~/x"), cwd + "/~root/x");
}

TEST_F(ExpandName, TildeHandlingCanBeSwitchedOff) {
  EXPECT_EQ(expand_keeping_tilde("~/x", "/"), "/~/x");
  EXPECT_EQ(expand_keeping_tilde("~root/x", "/"), "/~root/x");
  EXPECT_EQ(expand_keeping_tilde("~/x", nullptr), cwd + "/~/x");
  EXPECT_EQ(expand_keeping_tilde("x", "~"), "/home/u/x"); // the base keeps it
}

TEST_F(ExpandName, TheLimitIsNineTimesTheNamePlus1034) {
  const std::string name(10, 'n');
  const size_t limit = 9 * name.size() + 1034;
  // "/" + base + "/" + name is exactly the limit.
  const std::string base = "/" + std::string(limit - name.size() - 2, 'b');
  EXPECT_EQ(expand(name, base.c_str()).size(), limit);
  const std::string longer = base + "b";
  EXPECT_EQ(cause_of([&] { expand(name, longer.c_str()); }), big_name);
  // The same through the component test alone: a name one byte longer than
  // fits after a short base.
  const std::string one_component(1, 'c');
  const std::string fits = "/" + std::string(1040, 'b'), too_long = fits + "b";
  EXPECT_EQ(expand(one_component, fits.c_str()).size(), 1043u);
  EXPECT_EQ(cause_of([&] { expand(one_component, too_long.c_str()); }), big_name);
}

TEST_F(ExpandName, ALongBaseIsCopiedWholeBeforeTheTest) {
  // A base far past the limit must not overrun the result buffer; ".."
  // may still bring the result back under it.
  const std::string base = "/" + std::string(5000, 'b') + "/c";
  EXPECT_EQ(expand("../..", base.c_str()), "/");
  EXPECT_EQ(cause_of([&] { expand("..", base.c_str()); }), big_name);
  EXPECT_EQ(cause_of([&] { expand("x", base.c_str()); }), big_name);
  setenv("HOME", base.c_str(), 1);
  EXPECT_EQ(cause_of([&] { expand("~/x"); }), big_name);
  EXPECT_EQ(expand("~/../.."), "/");
}

TEST_F(ExpandName, OnlyARelativeNameNeedsTheCurrentDirectory) {
  ASSERT_EQ(mkdir((tmp / "gone").c_str(), 0700), 0);
  ASSERT_EQ(chdir((tmp / "gone").c_str()), 0);
  ASSERT_EQ(rmdir((tmp / "gone").c_str()), 0);
  EXPECT_EQ(expand("/x"), "/x");
  EXPECT_EQ(expand("C:f"), "C:/f");
  EXPECT_EQ(expand("c:/f"), "C:/f");
  EXPECT_EQ(expand("//srv/x"), "//srv/x");
  EXPECT_EQ(expand("~/x"), "/home/u/x");
  EXPECT_EQ(expand("x", "/w"), "/w/x");
  const std::string lost = std::string(std::strerror(ENOENT)) + " (errno = 2)";
  EXPECT_EQ(cause_of([] { expand("x"); }), lost);
  EXPECT_EQ(cause_of([] { expand(""); }), lost);
  EXPECT_EQ(cause_of([] { expand("x", "rel"); }), lost);
}

TEST_F(ExpandName, ALongCurrentDirectory) {
  std::string deep = cwd;
  const std::string segment(100, 'd');
  while (deep.size() <= 1100) {
    ASSERT_EQ(mkdir(segment.c_str(), 0700), 0);
    ASSERT_EQ(chdir(segment.c_str()), 0);
    deep += "/" + segment;
  }
  const std::string name(100, 'n'); // a limit of 1934
  EXPECT_EQ(expand(name), deep + "/" + name);
  EXPECT_EQ(cause_of([] { expand("x"); }), big_name); // a limit of 1043
}

} // namespace
