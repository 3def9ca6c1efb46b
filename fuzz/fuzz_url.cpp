// URL and file-name parsing: a URL's normal form is a fixed point.
//
// The input is a URL's text (or, after a first byte of 0x01, a file name).
// Once validated, its text validates again to itself, and the copy agrees on
// the query arguments, options and fragment.
#include "GException.h"
#include "GString.h"
#include "GURL.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace QUIB;

namespace {

void check(bool ok) {
  if (!ok)
    abort();
}

bool same_args(const GURL &a, const GURL &b) {
  if (a.query_count() != b.query_count() || a.option_count() != b.option_count())
    return false;
  for (int i = 0; i < a.query_count(); ++i)
    if (a.query_name(i) != b.query_name(i) || a.query_value(i) != b.query_value(i))
      return false;
  for (int i = 0; i < a.option_count(); ++i)
    if (a.option_name(i) != b.option_name(i) || a.option_value(i) != b.option_value(i))
      return false;
  return a.fragment() == b.fragment();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string s(reinterpret_cast<const char *>(data), size);
  if (s.find('\0') != std::string::npos)
    return 0;
  GURL first;
  try {
    if (!s.empty() && s[0] == '\x01')
      first = GURL::Filename::UTF8(GUTF8String(s.c_str() + 1));
    else
      first = GURL(GUTF8String(s.c_str()));
    first.init(true);
  } catch (const GException &) {
    // A file name past the length limit is refused while it is turned into
    // a URL; the normal form of an accepted one must never raise.
    return 0;
  }
  try {
    if (!first.is_valid())
      return 0;
    const GUTF8String text = first.text();
    GURL second{text};
    second.init(true);
    check(second.is_valid());
    check(second.text() == text);
    check(same_args(first, second));
    check(second == first);
  } catch (const GException &) {
    abort();
  }
  return 0;
}
