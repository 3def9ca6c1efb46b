// Showing a caught exception: one report block on the error stream.
#include "GException.h"

#include "ByteStream.h"
#include "QuibMessage.h"
#include "ThreadCancel.h"

#include <cstdio>
#include <string>

namespace QUIB {

namespace {

// The message as it stands, for when it cannot be translated: markers
// dropped, the separators of parameters shown as spaces.
void print_untranslated(const char *message) {
  std::string text;
  for (const char *s = message; *s; ++s) {
    if (*s == '\003')
      continue;
    text += (*s == '\t' || *s == '\v') ? ' ' : *s;
  }
  print_error_utf8("%s\n", text.c_str());
}

} // namespace

QUIB_PASSES_CANCEL void GException::print_error() const {
  std::fflush(nullptr);
  print_error_utf8("*** ");
  const char *text = message();
  try {
    QuibMessageLite::PrintError(GUTF8String(text));
  } catch (abi::__forced_unwind &) {
    throw;
  } catch (...) {
    // The report goes on without the catalogue; the caller decides what
    // follows.
    try {
      print_untranslated(text);
    } catch (abi::__forced_unwind &) {
      throw;
    } catch (...) {
    }
  }
  if (file) {
    if (line > 0)
      print_error_utf8("*** (%s:%d)\n", file, line);
    else
      print_error_utf8("*** (%s)\n", file);
  }
  if (function)
    print_error_utf8("*** '%s'\n", function);
  print_error_utf8("\n");
}

} // namespace QUIB
