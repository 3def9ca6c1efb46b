// Writing translated messages to a byte stream.
#include "ByteStream.h"

#include "QuibMessage.h"

#include <cstdarg>

namespace QUIB {

// Sends messages to a stream as translated by the full catalogue, with formatting done before
// translation.
void ByteStream::write_message(const char *message) {
  const GUTF8String text(message ? message : "");
  // Must precede the Factory call, which goes to whichever catalogue is selected then.
  QuibMessage::UseFullMessages();
  write_text(QuibMessageLite::Factory().Translate(text));
}

void ByteStream::write_formatted_message(const char *format, ...) {
  va_list args;
  va_start(args, format);
  const GUTF8String fmt(format ? format : "");
  const GUTF8String message(fmt, args);
  va_end(args);
  write_message(message);
}

} // namespace QUIB
