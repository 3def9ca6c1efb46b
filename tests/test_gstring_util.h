// Helpers shared by the string tests.
#ifndef QUIB_TEST_GSTRING_UTIL_H
#define QUIB_TEST_GSTRING_UTIL_H

#include "GException.h"
#include "GString.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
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

// A locale built from a character map into a temporary directory: only C
// and C.UTF-8 are installed.  The bytes below identity_below stand for the
// same code points; more holds further lines of the map.  Empty name when
// it cannot be built.
class BuiltLocale {
public:
  BuiltLocale(const char *locale_name, const char *code_set, int mb_cur_max, int identity_below,
              const char *more) {
    char tmpl[] = "/tmp/quib-locale-XXXXXX";
    if (!mkdtemp(tmpl))
      return;
    dir = tmpl;
    const std::string cm = dir + "/" + locale_name + ".cm";
    {
      std::ofstream f(cm);
      f << "<code_set_name> " << code_set << "\n<comment_char> %\n<escape_char> /\n"
        << "<mb_cur_min> 1\n<mb_cur_max> " << mb_cur_max << "\nCHARMAP\n";
      char line[64];
      for (int c = 0; c < identity_below; ++c) {
        std::snprintf(line, sizeof(line), "<U%04X> /x%02x\n", c, c);
        f << line;
      }
      f << more << "END CHARMAP\n";
    }
    const std::string cmd = "localedef -c -f " + cm + " -i POSIX " + dir + "/" + locale_name +
                            " >/dev/null 2>&1";
    (void)std::system(cmd.c_str());
    if (std::filesystem::exists(dir + "/" + locale_name + "/LC_CTYPE"))
      name = locale_name;
  }
  ~BuiltLocale() {
    if (!dir.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  }
  BuiltLocale(const BuiltLocale &) = delete;
  BuiltLocale &operator=(const BuiltLocale &) = delete;

  std::string dir;
  std::string name;
};

// Switches to a built locale for one scope (LOCPATH set around it).
class BuiltLocaleScope {
public:
  explicit BuiltLocaleScope(const BuiltLocale &l) : saved(std::setlocale(LC_ALL, nullptr)) {
    ok = false;
    if (l.name.empty())
      return;
    setenv("LOCPATH", l.dir.c_str(), 1);
    ok = std::setlocale(LC_ALL, l.name.c_str()) != nullptr;
  }
  ~BuiltLocaleScope() {
    std::setlocale(LC_ALL, saved.c_str());
    unsetenv("LOCPATH");
  }
  BuiltLocaleScope(const BuiltLocaleScope &) = delete;
  BuiltLocaleScope &operator=(const BuiltLocaleScope &) = delete;
  bool ok;

private:
  std::string saved;
};

// A locale whose encoding takes up to four bytes for characters of the
// basic plane (U+00A5 is 81 30 84 36).
class WideLocale : public BuiltLocale {
public:
  WideLocale()
      : BuiltLocale("wide", "GB18030", 4, 0x80, "<U00A5> /x81/x30/x84/x36\n<U00E9> /xa8/xa6\n") {}
};

// Switches to the wide locale for one test.
class WideLocaleScope : public BuiltLocaleScope {
public:
  explicit WideLocaleScope(const WideLocale &w) : BuiltLocaleScope(w) {
    ok = ok && MB_CUR_MAX == 4;
  }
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
