// xmltonative: a text file in any detected encoding, written in the locale's
// multibyte encoding; a character the locale cannot hold becomes "&#N;".
#include "xmlconvert.h"

#include "ByteStream.h"
#include "GString.h"

namespace {

class ToNative : public QUIB::LineConverter {
public:
  ToNative() : LineConverter("%s -- xml to native MBS encoding conversion\n") {}

  void convert_line(const QUIB::GUTF8String &line, QUIB::ByteStream &out) override {
    out.write_text(line.toNativeString(QUIB::GStringRep::ENTITY_ESCAPED));
  }

  // The locale's encoding has no mark of its own.
  void write_mark(QUIB::ByteStream &) override {}
};

} // namespace

int main(int argc, char **argv) {
  ToNative converter;
  return QUIB::run_converter(argc, argv, converter);
}
