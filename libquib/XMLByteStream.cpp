// The XML decoding stream: the encoding from the first four bytes.
#include "XMLByteStream.h"

#include <cstring>

namespace QUIB {

XMLByteStream::XMLByteStream(GP<ByteStream> xsource)
    : UnicodeByteStream(xsource, GStringRep::ENC_OTHER) {}

XMLByteStream::XMLByteStream(const XMLByteStream &other) : UnicodeByteStream(other) {}

XMLByteStream::~XMLByteStream() {}

GP<XMLByteStream> XMLByteStream::create(GP<ByteStream> source) {
  const GP<XMLByteStream> stream(new XMLByteStream(source));
  stream->detect_encoding();
  return stream;
}

GP<XMLByteStream> XMLByteStream::create(const XMLByteStream &other) {
  return GP<XMLByteStream>(new XMLByteStream(other));
}

namespace {

typedef GStringRep::EncodingKind Kind;

// One way the first bytes of an XML text can look: the leading bytes it
// names (a byte it does not name matches anything, even a missing one), the
// decoder it chooses and how many of the bytes are a byte-order mark rather
// than text.
struct Signature {
  unsigned char bytes[4];
  unsigned char named;
  Kind kind;
  unsigned char mark;
};

const Signature signatures[] = {
    {{0x3C, 0x3F, 0, 0}, 2, GStringRep::ENC_UTF8, 0},
    {{0x4C, 0x6F, 0xA7, 0x94}, 4, GStringRep::ENC_BYTES, 0}, // "<?xm" in EBCDIC
    {{0xEF, 0xBB, 0xBF, 0}, 3, GStringRep::ENC_UTF8, 3},
    {{0xFE, 0xFF, 0, 0}, 2, GStringRep::ENC_UTF16BE, 2},
    {{0xFF, 0xFE, 0, 0}, 2, GStringRep::ENC_UTF16LE, 2},
    {{0x00, 0x3C, 0x00, 0x00}, 4, GStringRep::ENC_UCS4_3412, 0},
    {{0x00, 0x3C, 0x00, 0x3F}, 4, GStringRep::ENC_UTF16BE, 0},
    {{0x3C, 0x00, 0x00, 0x00}, 4, GStringRep::ENC_UCS4_4321, 0},
    {{0x3C, 0x00, 0x3F, 0x00}, 4, GStringRep::ENC_UTF16LE, 0},
    {{0x00, 0x00, 0x00, 0x3C}, 4, GStringRep::ENC_UCS4_1234, 0},
    {{0x00, 0x00, 0x3C, 0x00}, 4, GStringRep::ENC_UCS4_2143, 0},
    {{0x00, 0x00, 0xFE, 0xFF}, 4, GStringRep::ENC_UCS4_1234, 4},
    {{0x00, 0x00, 0xFF, 0xFE}, 4, GStringRep::ENC_UCS4_2143, 4},
};

} // namespace

void XMLByteStream::detect_encoding() {
  text_pos = 0;
  unsigned char first[4];
  const size_t got = source->readall(first, sizeof first);
  Kind kind = GStringRep::ENC_UTF8;
  size_t mark = 0;
  for (const Signature &sig : signatures) {
    if (got >= sig.named && !std::memcmp(first, sig.bytes, sig.named)) {
      kind = sig.kind;
      mark = sig.mark;
      break;
    }
  }
  // The bytes after a mark are the start of the text; a mark is never
  // longer than the bytes that matched it.
  content_start += long(mark);
  decode_fresh(first + mark, got - mark, kind, content_start);
}

} // namespace QUIB
