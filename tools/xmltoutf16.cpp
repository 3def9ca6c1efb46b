// xmltoutf16: a text file in any detected encoding, written as UTF-16 in
// little-endian order after the bytes FF FE.
#include "xmlconvert.h"

#include "ByteStream.h"
#include "GSmartPointer.h"
#include "GString.h"

#include <climits>
#include <cstddef>

namespace {

class ToUTF16 : public QUIB::LineConverter {
public:
  ToUTF16()
      : LineConverter("%s -- xml to utf16 encoding conversion\n"), units(nullptr),
        units_holder(units) {}

  void convert_line(const QUIB::GUTF8String &line, QUIB::ByteStream &out) override {
    // A byte that is not valid UTF-8 becomes two units, every other byte at
    // most one: two units a byte and the terminator hold any line whole.
    // The buffer grows to the longest line and serves every line after it.
    const size_t need = 2 * static_cast<size_t>(line.length()) + 1;
    if (need > static_cast<size_t>(units_holder))
      units_holder.resize(need);
    const int room = need > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(need);
    units[0] = 0;
    int n = line.copyUTF16(units, room);
    if (n < 0) {
      // Only a line of over a thousand million bytes, most of them not
      // UTF-8, can fill the room; write the units that fit.
      n = 0;
      while (n < room && units[n])
        ++n;
    }
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    for (int i = 0; i < n; ++i)
      units[i] = static_cast<unsigned short>(units[i] << 8 | units[i] >> 8);
#endif
    out.writall(units, 2 * static_cast<unsigned int>(n));
  }

  void write_mark(QUIB::ByteStream &out) override {
    static const unsigned char mark[2] = {0xFF, 0xFE};
    out.writall(mark, sizeof mark);
  }

private:
  unsigned short *units;
  QUIB::GBuffer<unsigned short> units_holder;
};

} // namespace

int main(int argc, char **argv) {
  ToUTF16 converter;
  return QUIB::run_converter(argc, argv, converter);
}
