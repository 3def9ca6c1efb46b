// The last-chance report of a thread whose entry let an exception escape.
// It needs the message catalogue, so it lives with the messages rather than
// with the threads.
#include "GException.h"
#include "GString.h"
#include "GThreads.h"
#include "QuibMessage.h"

namespace QUIB {

void GThreadHandle::report_escaped(const GException *exc) {
  if (exc) {
    exc->print_error();
    QuibMessageLite::PrintError(GUTF8String(ERR_MSG("GThreads.uncaught")));
  } else {
    QuibMessageLite::PrintError(GUTF8String(ERR_MSG("GThreads.unrecognized")));
  }
}

} // namespace QUIB
