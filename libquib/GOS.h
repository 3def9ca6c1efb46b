// Operating-system services behind UTF-8 string handles.  No objects and no
// state: every operation is static.
#ifndef QUIB_GOS_H
#define QUIB_GOS_H

#include "GString.h"

namespace QUIB {

class GOS {
public:
  GOS() = delete;

  // The text after the last '/' (only '/' separates; a trailing '/' gives an
  // empty base).  With a suffix (one leading '.' ignored), a base that ends
  // in '.' and that suffix, letter case aside, is cut at the dot.
  static GUTF8String basename(const GUTF8String &filename, const char *suffix = 0);

  // Changes to dirname when it is not empty (for the whole process), then
  // returns the current directory.  Raises the system's error text.
  static GUTF8String cwd(const GUTF8String &dirname = GUTF8String());

  // The variable's value, or the empty string when it is unset or empty.
  static GUTF8String getenv(const GUTF8String &name);

  // A millisecond clock for measuring intervals: it wraps every 2^20 seconds.
  static unsigned long ticks();

  // Waits that long; 0 after the full wait, -1 when cut short by a signal or
  // given a negative time.
  static int sleep(int milliseconds);

  // "<strerror text> (errno = <n>)" for the thread's errno as it stands.
  static GNativeMBString last_error_text();
};

} // namespace QUIB

#endif
