// The run that the three converters share: the locale, the arguments and the
// usage banner, reading the whole input through the decoding stream, and
// writing the output only once all of it has been converted.
#ifndef QUIB_TOOLS_XMLCONVERT_H
#define QUIB_TOOLS_XMLCONVERT_H

namespace QUIB {

class ByteStream;
class GUTF8String;

// What one program adds to the shared run.  Called once per line, never per
// character.
class LineConverter {
public:
  // banner: the first line of the usage banner, with one "%s" for the name.
  explicit LineConverter(const char *banner) : banner(banner) {}
  virtual ~LineConverter() {}
  LineConverter(const LineConverter &) = delete;
  LineConverter &operator=(const LineConverter &) = delete;

  // Appends the converted bytes of one line, its LF included, to out.
  virtual void convert_line(const GUTF8String &line, ByteStream &out) = 0;
  // Writes the bytes that stand ahead of the text, if the program has any.
  virtual void write_mark(ByteStream &out) = 0;

  const char *const banner;
};

// The whole run of a converter; the result is the exit status, 0 or 1.
int run_converter(int argc, char **argv, LineConverter &converter);

} // namespace QUIB

#endif
