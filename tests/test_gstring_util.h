// Helpers shared by the string tests.
#ifndef QUIB_TEST_GSTRING_UTIL_H
#define QUIB_TEST_GSTRING_UTIL_H

#include "GException.h"
#include "GString.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace gstring_test {

using QUIB::GBaseString;
using QUIB::GP;
using QUIB::GStringRep;

// Switches the whole locale for one test and puts the old one back.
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

// A fixture whose tests run in one locale, the old one put back afterwards.
class InLocale : public ::testing::Test {
protected:
  explicit InLocale(const char *name) : loc(name) {}
  void SetUp() override { ASSERT_TRUE(loc.ok); }
  LocaleScope loc;
};

class InCLocale : public InLocale {
protected:
  InCLocale() : InLocale("C") {}
};

class InUTF8Locale : public InLocale {
protected:
  InUTF8Locale() : InLocale("C.UTF-8") {}
};

// Text with its bytes outside printable ASCII as \xHH, for test names.
inline std::string escaped(const std::string &s) {
  std::string out;
  char hex[8];
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += (char)c;
    } else {
      std::snprintf(hex, sizeof(hex), "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

inline std::string escaped(const char *s) { return s ? escaped(std::string(s)) : "(null)"; }

// The bytes of a representation ("" for the null one).
inline std::string bytes(const GP<GStringRep> &r) {
  return r ? std::string(r->data, (size_t)r->size) : std::string();
}

// What a handle holds, read through a pointer to the protected member.
struct RepPeek : GBaseString {
  static const GP<GStringRep> &of(const GBaseString &s) { return s.*(&RepPeek::rep); }
};

inline std::string bytes(const GBaseString &s) { return bytes(RepPeek::of(s)); }

// The identifier of a thrown message string, without its marker byte.
template <class F> std::string thrown_id(F &&f) {
  try {
    f();
  } catch (const QUIB::GException &e) {
    const char *c = e.cause_text();
    if (c && *c == '\003')
      ++c;
    return c ? c : "";
  }
  return "(nothing thrown)";
}

// A locale whose encoding takes up to four bytes for characters of the
// basic plane (U+00A5 is 81 30 84 36), built into a temporary directory:
// only C and C.UTF-8 are installed.  Empty name when it cannot be built.
class WideLocale {
public:
  WideLocale() {
    char tmpl[] = "/tmp/quib-locale-XXXXXX";
    if (!mkdtemp(tmpl))
      return;
    dir = tmpl;
    const std::string cm = dir + "/wide.cm";
    {
      std::ofstream f(cm);
      f << "<code_set_name> GB18030\n<comment_char> %\n<escape_char> /\n"
           "<mb_cur_min> 1\n<mb_cur_max> 4\nCHARMAP\n";
      char line[64];
      for (int c = 0; c < 0x80; ++c) {
        std::snprintf(line, sizeof(line), "<U%04X> /x%02x\n", c, c);
        f << line;
      }
      f << "<U00A5> /x81/x30/x84/x36\n<U00E9> /xa8/xa6\nEND CHARMAP\n";
    }
    const std::string cmd = "localedef -c -f " + cm + " -i POSIX " + dir +
                            "/wide >/dev/null 2>&1";
    (void)std::system(cmd.c_str());
    if (std::filesystem::exists(dir + "/wide/LC_CTYPE"))
      name = "wide";
  }
  ~WideLocale() {
    if (!dir.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  }
  WideLocale(const WideLocale &) = delete;
  WideLocale &operator=(const WideLocale &) = delete;

  std::string dir;
  std::string name;
};

// Switches to the wide locale for one test (LOCPATH set around it).
class WideLocaleScope {
public:
  explicit WideLocaleScope(const WideLocale &w) : saved(std::setlocale(LC_ALL, nullptr)) {
    ok = false;
    if (w.name.empty())
      return;
    setenv("LOCPATH", w.dir.c_str(), 1);
    ok = std::setlocale(LC_ALL, w.name.c_str()) != nullptr && MB_CUR_MAX == 4;
  }
  ~WideLocaleScope() {
    std::setlocale(LC_ALL, saved.c_str());
    unsetenv("LOCPATH");
  }
  WideLocaleScope(const WideLocaleScope &) = delete;
  WideLocaleScope &operator=(const WideLocaleScope &) = delete;
  bool ok;

private:
  std::string saved;
};


// A page of memory followed by one that may not be touched: text placed
// against end() faults at once if anything reads past it.
class GuardedPage {
public:
  GuardedPage() : len((size_t)sysconf(_SC_PAGESIZE)) {
    void *p = mmap(nullptr, 2 * len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
      return;
    base = static_cast<char *>(p);
    if (mprotect(base + len, len, PROT_NONE) != 0) {
      munmap(base, 2 * len);
      base = nullptr;
    }
  }
  ~GuardedPage() {
    if (base)
      munmap(base, 2 * len);
  }
  GuardedPage(const GuardedPage &) = delete;
  GuardedPage &operator=(const GuardedPage &) = delete;

  bool ok() const { return base != nullptr; }
  // The first byte that may not be read.
  char *end() const { return base + len; }
  // n elements of type T copied so that the last one ends at end().
  template <class T> const T *place(const T *src, size_t n) const {
    T *dst = reinterpret_cast<T *>(end()) - n;
    for (size_t i = 0; i < n; ++i)
      dst[i] = src[i];
    return dst;
  }

private:
  size_t len;
  char *base = nullptr;
};

} // namespace gstring_test

#endif
