// xmltoutf8: a text file in any detected encoding, written as UTF-8 after
// the bytes EF BB BF.
#include "xmlconvert.h"

#include "ByteStream.h"
#include "GString.h"

namespace {

class ToUTF8 : public QUIB::LineConverter {
public:
  ToUTF8() : LineConverter("%s -- xml to UTF8 MBS encoding conversion\n") {}

  // The decoded line is UTF-8 already.
  void convert_line(const QUIB::GUTF8String &line, QUIB::ByteStream &out) override {
    out.write_text(line);
  }

  void write_mark(QUIB::ByteStream &out) override { out.write24(0xEFBBBF); }
};

} // namespace

int main(int argc, char **argv) {
  ToUTF8 converter;
  return QUIB::run_converter(argc, argv, converter);
}
