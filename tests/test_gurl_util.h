// Helpers shared by the URL tests.
#ifndef QUIB_TEST_GURL_UTIL_H
#define QUIB_TEST_GURL_UTIL_H

#include "GException.h"
#include "GString.h"
#include "GURL.h"
#include "test_gstring_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace gurl_test {

using QUIB::GException;
using QUIB::GURL;
using QUIB::GUTF8String;

// Runs f and returns the cause it raised without the identifier marker
// (identifier, then TAB-separated parameters), or "" when it raised nothing.
template <class F> std::string raised(F f) {
  try {
    f();
  } catch (const GException &e) {
    const char *c = e.cause_text();
    if (!c)
      return "(no cause)";
    return c[0] == '\003' ? c + 1 : c;
  }
  return "";
}

inline std::string str(const GUTF8String &s) { return std::string((const char *)s, s.length()); }

// The stored text, never validated.
inline std::string stored(const GURL &u) { return (const char *)u; }

// Runs a test in a fresh temporary directory as the current directory, with
// HOME pointing elsewhere; everything is put back afterwards.
class TempCwd : public ::testing::Test {
protected:
  void SetUp() override {
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof(buf)), nullptr);
    saved_cwd = buf;
    const char *home = std::getenv("HOME");
    had_home = home != nullptr;
    if (home)
      saved_home = home;
    char tmpl[] = "/tmp/gurlXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    home_dir = dir + "/home";
    ASSERT_EQ(mkdir(home_dir.c_str(), 0700), 0);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    setenv("HOME", home_dir.c_str(), 1);
  }
  void TearDown() override {
    if (chdir(saved_cwd.c_str()) != 0)
      ADD_FAILURE() << "cannot return to " << saved_cwd;
    if (had_home)
      setenv("HOME", saved_home.c_str(), 1);
    else
      unsetenv("HOME");
    rmdir(home_dir.c_str());
    rmdir(dir.c_str());
  }

  std::string dir;      // the current directory during the test
  std::string home_dir; // HOME during the test
  std::string saved_cwd, saved_home;
  bool had_home = false;
};

using gstring_test::LocaleScope;

// A Latin-1 locale built for the tests and switched to for one scope.
class Latin1LocaleScope : private gstring_test::BuiltLocale, public gstring_test::BuiltLocaleScope {
public:
  Latin1LocaleScope()
      : BuiltLocale("latin1", "ISO-8859-1", 1, 0x100, ""),
        BuiltLocaleScope(static_cast<const BuiltLocale &>(*this)) {}
};

} // namespace gurl_test

#endif
