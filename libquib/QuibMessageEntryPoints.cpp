// The catalogue's plain-function entry points.
#include "QuibMessage.h"

#include "ByteStream.h"
#include "ThreadCancel.h"

#include <cstdarg>
#include <cstring>

using namespace QUIB;

namespace {

// Wraps the catalogue for callers that hold plain C strings. Messages go through translate, which
// asks the current Factory, and the result is either copied into the caller's buffer or written to
// a shared stream with a line feed. The lookups other than the lite one select the full catalogue
// first; the writers use whichever is current. Formatting comes before translation, so the
// arguments become part of the message string.
void copy_out(char *buffer, unsigned size, const char *text, int length) {
  // The strict comparison leaves room for the NUL: 7 bytes of text fit size 8, while size 7 gets
  // only the empty string.
  if (static_cast<unsigned>(length) < size)
    std::memcpy(buffer, text, static_cast<size_t>(length) + 1);
  else if (size)
    buffer[0] = 0;
}

GUTF8String translate(const char *message) {
  return QuibMessageLite::Factory().Translate(GUTF8String(message ? message : ""));
}

QUIB_PASSES_CANCEL void write_to(GP<ByteStream> (*shared)(const char *), const char *message) {
  try {
    const GP<ByteStream> bs = shared(nullptr);
    // Without a stream nothing is translated, so load errors pending in the catalogue stay there
    // for a later call.
    if (!bs)
      return;
    GUTF8String text = translate(message);
    text += "\n";
    bs->write_text(text);
  } catch (abi::__forced_unwind &) {
    throw;
  } catch (...) {
    // A failing translation or write loses the text, never the caller.
  }
}

GP<ByteStream> shared_error(const char *mode) { return ByteStream::shared_stderr(mode); }
GP<ByteStream> shared_output(const char *mode) { return ByteStream::shared_stdout(mode); }

} // namespace

extern "C" {

const char *catalogue_set_program_name(const char *name) {
  if (name)
    QuibMessage::InvocationName() = GUTF8String(GNativeMBString(name));
  // InvocationName selects the full catalogue, so a null name does too; the pointer leads into the
  // stored name and lasts only until that changes.
  return QuibMessage::InvocationName();
}

void catalogue_lookup_utf8(char *buffer, unsigned size, const char *message) {
  QuibMessage::UseFullMessages();
  const GUTF8String text = translate(message);
  copy_out(buffer, size, text, text.length());
}

void catalogue_lookup_native(char *buffer, unsigned size, const char *message) {
  QuibMessage::UseFullMessages();
  const GNativeMBString text = translate(message).toNativeString(GStringRep::UNKNOWN_ESCAPED);
  copy_out(buffer, size, text, text.length());
}

void catalogue_lite_lookup_utf8(char *buffer, unsigned size, const char *message) {
  const GUTF8String text = translate(message);
  copy_out(buffer, size, text, text.length());
}

void catalogue_write_error(const char *message) { write_to(&shared_error, message); }

void catalogue_write_output(const char *message) { write_to(&shared_output, message); }

QUIB_PASSES_CANCEL void catalogue_format_error_utf8(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  GUTF8String text;
  try {
    text = GUTF8String(GUTF8String(fmt ? fmt : ""), args);
  } catch (abi::__forced_unwind &) {
    va_end(args);
    throw;
  } catch (...) {
  }
  // A failed format leaves text empty, and the writer is still called with it.
  va_end(args);
  catalogue_write_error(text);
}

QUIB_PASSES_CANCEL void catalogue_format_error_native(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  GUTF8String text;
  try {
    // Formatted in the locale's encoding, then made UTF-8 for the writer
    // (its bytes unchanged when they are not valid in the locale).
    text = GNativeMBString(GNativeMBString(fmt ? fmt : ""), args).toUTF8String();
  } catch (abi::__forced_unwind &) {
    va_end(args);
    throw;
  } catch (...) {
  }
  va_end(args);
  catalogue_write_error(text);
}

} // extern "C"
