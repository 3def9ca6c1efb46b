// Helpers for tests that touch the process's directory, environment and
// files.
#ifndef QUIB_TEST_OS_SUPPORT_H
#define QUIB_TEST_OS_SUPPORT_H

#include "GException.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <unistd.h>

namespace os_test {

// Puts back the current directory, HOME and LOGNAME when a test ends.
class ProcessStateScope {
public:
  ProcessStateScope() : cwd(current_dir()), home(read("HOME")), logname(read("LOGNAME")) {}
  ~ProcessStateScope() {
    if (chdir(cwd.c_str()) != 0)
      ADD_FAILURE() << "cannot return to " << cwd;
    put("HOME", home);
    put("LOGNAME", logname);
  }
  ProcessStateScope(const ProcessStateScope &) = delete;
  ProcessStateScope &operator=(const ProcessStateScope &) = delete;

  static std::string current_dir() {
    std::error_code ec;
    return std::filesystem::current_path(ec).string();
  }

private:
  static std::optional<std::string> read(const char *name) {
    const char *v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  }
  static void put(const char *name, const std::optional<std::string> &v) {
    if (v)
      setenv(name, v->c_str(), 1);
    else
      unsetenv(name);
  }
  std::string cwd;
  std::optional<std::string> home, logname;
};

// A fresh directory under the system's temporary directory, removed with
// everything in it (links are removed, never followed).
class TempDir {
public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quib_XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
      ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    // The name the system itself reports, in case the temporary directory
    // is reached through a link.
    char real[PATH_MAX];
    path = realpath(tmpl.c_str(), real) ? std::string(real) : tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  std::string operator/(const std::string &name) const { return path + "/" + name; }
  std::string path;
};

// The identifier or text of the cause of the exception fn raises, or
// "(nothing raised)".
inline std::string cause_of(const std::function<void()> &fn) {
  try {
    fn();
  } catch (const QUIB::GException &e) {
    return e.message();
  }
  return "(nothing raised)";
}

} // namespace os_test

#endif
