// Translation of message strings against message files the input shapes.
//
// The input is a message file, a line "%%%%", then a message string (with no
// such line, all of it is the message string and no file is loaded).  The
// file may fail to parse; translating the message must end, raise nothing
// and read nothing outside its input (AddressSanitizer watches that).  The
// translation of plain text (no marker byte) is that text.
#include "ByteStream.h"
#include "GException.h"
#include "GString.h"
#include "QuibMessage.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace QUIB;

namespace {

void check(bool ok) {
  if (!ok)
    abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string input(reinterpret_cast<const char *>(data), size);
  const std::string separator = "\n%%%%\n";
  const size_t cut = input.find(separator);
  std::string file, message = input;
  if (cut != std::string::npos) {
    file = input.substr(0, cut);
    message = input.substr(cut + separator.size());
  }
  message = message.substr(0, message.find('\0'));

  GP<QuibMessageLite> catalogue = new QuibMessageLite;
  if (!file.empty()) {
    try {
      catalogue->LoadStream(ByteStream::create(file.data(), file.size()));
    } catch (const GException &) {
      // A file that fails to parse leaves what loaded before it.
    }
  }
  try {
    GUTF8String text = catalogue->Translate(GUTF8String(message.c_str()));
    if (message.find('\003') == std::string::npos)
      check(std::string(text, size_t(text.length())) == message);
  } catch (const GException &) {
    abort();
  }
  return 0;
}
