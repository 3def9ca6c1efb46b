// Helpers shared by the URL tests.
#ifndef QUIB_TEST_GURL_UTIL_H
#define QUIB_TEST_GURL_UTIL_H

#include "GException.h"
#include "GString.h"
#include "GURL.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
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

// Switches the whole locale for one scope.
class LocaleScope {
public:
  explicit LocaleScope(const char *name) : saved(std::setlocale(LC_ALL, nullptr)) {
    ok = std::setlocale(LC_ALL, name) != nullptr;
  }
  ~LocaleScope() { std::setlocale(LC_ALL, saved.c_str()); }
  LocaleScope(const LocaleScope &) = delete;
  LocaleScope &operator=(const LocaleScope &) = delete;
  bool ok;

private:
  std::string saved;
};

// A Latin-1 locale built into a temporary directory (only C and C.UTF-8
// are installed) and switched to for one scope, LOCPATH set around it.
class Latin1LocaleScope {
public:
  Latin1LocaleScope() : saved(std::setlocale(LC_ALL, nullptr)) {
    char tmpl[] = "/tmp/gurl-locale-XXXXXX";
    if (!mkdtemp(tmpl))
      return;
    dir = tmpl;
    const std::string cm = dir + "/latin1.cm";
    {
      std::ofstream f(cm);
      f << "<code_set_name> ISO-8859-1\n<comment_char> %\n<escape_char> /\n"
           "<mb_cur_min> 1\n<mb_cur_max> 1\nCHARMAP\n";
      char line[64];
      for (int c = 0; c < 0x100; ++c) {
        std::snprintf(line, sizeof(line), "<U%04X> /x%02x\n", c, c);
        f << line;
      }
      f << "END CHARMAP\n";
    }
    const std::string cmd = "localedef -c -f " + cm + " -i POSIX " + dir + "/latin1 >/dev/null 2>&1";
    (void)std::system(cmd.c_str());
    setenv("LOCPATH", dir.c_str(), 1);
    ok = std::setlocale(LC_ALL, "latin1") != nullptr;
  }
  ~Latin1LocaleScope() {
    std::setlocale(LC_ALL, saved.c_str());
    unsetenv("LOCPATH");
    if (!dir.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  }
  Latin1LocaleScope(const Latin1LocaleScope &) = delete;
  Latin1LocaleScope &operator=(const Latin1LocaleScope &) = delete;
  bool ok = false;

private:
  std::string saved;
  std::string dir;
};

} // namespace gurl_test

#endif
