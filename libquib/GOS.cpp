/*
 * Wraps POSIX and C library calls behind UTF-8 strings, converting names to the locale's encoding
 * before a call and results back after it. cwd and ticks raise the text last_error_text builds
 * from errno, while sleep just returns select's result. basename works on the string alone and
 * never touches the file system.
 */
#include "GOS.h"

#include "GException.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/select.h>
#include <sys/time.h>
#include <unistd.h>

namespace QUIB {

GUTF8String GOS::basename(const GUTF8String &filename, const char *suffix) {
  if (!filename.length())
    return filename;
  const int slash = filename.rsearch('/');
  GUTF8String base = slash < 0 ? filename : filename.substr(slash + 1);
  if (suffix) {
    if (*suffix == '.')
      ++suffix;
    const int sl = (int)std::strlen(suffix);
    const int bl = base.length();
    // bl > sl keeps the dot's index from going negative: "page.TXT" with suffix "txt" has bl 8 and
    // sl 3, so the dot is sought at 4 and "page" remains.
    if (sl && bl > sl && base[bl - sl - 1] == '.' &&
        base.substr(bl - sl).downcase() == GUTF8String(suffix).downcase())
      base.setCharAt(bl - sl - 1, 0);
  }
  return base;
}

GUTF8String GOS::cwd(const GUTF8String &dirname) {
  if (dirname.length()) {
    const GNativeMBString native = dirname.toNativeString(GStringRep::UNKNOWN_ESCAPED);
    if (chdir(native) == -1)
      G_THROW(last_error_text());
  }
  // No fixed limit: grow the buffer for as long as the name does not fit.
  size_t size = 1025;
  char *buf = nullptr;
  // gbuf owns the block but keeps its address in buf, so resize below also updates the pointer
  // getcwd is given.
  GBuffer<char> gbuf(buf, size);
  while (!getcwd(buf, size)) {
    if (errno != ERANGE)
      G_THROW(last_error_text());
    size *= 2;
    gbuf.resize(size);
  }
  return GNativeMBString(buf).toUTF8String();
}

GUTF8String GOS::getenv(const GUTF8String &name) {
  if (!name.length())
    return GUTF8String();
  const char *value = std::getenv(name.toNativeString(GStringRep::UNKNOWN_ESCAPED));
  if (!value || !*value)
    return GUTF8String();
  // Bytes the locale cannot read stay as they are rather than vanish: a
  // file name must come back to the system unchanged.
  return GNativeMBString(value).toUTF8String();
}

unsigned long GOS::ticks() {
  struct timeval tv;
  if (gettimeofday(&tv, nullptr) < 0)
    G_THROW(last_error_text());
  // Keeping 20 bits of the seconds limits the result to 1048575999, which fits a 32-bit unsigned
  // long.
  return (unsigned long)(tv.tv_sec & 0xFFFFF) * 1000UL + (unsigned long)(tv.tv_usec / 1000);
}

int GOS::sleep(int milliseconds) {
  struct timeval tv;
  tv.tv_sec = milliseconds / 1000;
  tv.tv_usec = (milliseconds % 1000) * 1000;
  return select(0, nullptr, nullptr, nullptr, &tv);
}

GNativeMBString GOS::last_error_text() {
  // Saved first, because the calls below may change errno.
  const int err = errno;
  GNativeMBString text;
  text.format("%s (errno = %d)", std::strerror(err), err);
  return text;
}

} // namespace QUIB
