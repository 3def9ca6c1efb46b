// Helpers shared by the string tests.
#ifndef QUIB_TEST_GSTRING_UTIL_H
#define QUIB_TEST_GSTRING_UTIL_H

#include "GException.h"
#include "GString.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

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

} // namespace gstring_test

#endif
