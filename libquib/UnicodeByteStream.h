// Decoding streams: the bytes of another stream, in any encoding the
// Unicode decoder knows, handed out as UTF-8 text in pieces that end at a
// stop byte (a line, or the text before a "<" or up to a ">").
#ifndef QUIB_UNICODEBYTESTREAM_H
#define QUIB_UNICODEBYTESTREAM_H

#include "ByteStream.h"
#include "GString.h"

#include <cstddef>

namespace QUIB {

// Reads its source a chunk at a time and keeps the decoded text of the last
// chunk, whose representation also carries the decoder's state (the kind
// and the bytes of a character cut off at the chunk's end).
//
// Input that cannot be decoded is never skipped: a NUL character, a UTF-8
// over-long NUL, a UTF-16 low surrogate first, a UCS-4 value that would
// come out as a 0 byte, any byte of an encoding that decodes nothing, and a
// character still incomplete at the end of the input raise
// "UnicodeByteStream.undecodable" with the offset in the source where those
// bytes begin.  In ENC_BYTES a 0 byte is simply dropped.
class UnicodeByteStream : public ByteStream {
public:
  UnicodeByteStream(GP<ByteStream> source, GStringRep::EncodingKind kind);
  // Shares the other's source and decoder state; counts its own lines and
  // takes its content start from where the source stands now.
  UnicodeByteStream(const UnicodeByteStream &other);
  // Takes the other's source and text; keeps its own line count and
  // content start.
  UnicodeByteStream &operator=(const UnicodeByteStream &other);
  ~UnicodeByteStream() override;

  static GP<UnicodeByteStream> create(GP<ByteStream> source, GStringRep::EncodingKind kind);

  // Raw bytes from the source; their text (after the leftover of the last
  // chunk) replaces the text not yet handed out.
  size_t read(void *buffer, unsigned int size) override;
  size_t write(const void *buffer, unsigned int size) override;
  // The source's position: ahead of what read_until has handed out.
  long tell() override;
  int seek(long offset, int whence = SEEK_SET, bool nothrow = false) override;
  void flush() override;

  // The text up to the first byte equal to the low 8 bits of stop,
  // including it when inclusive, or to the end of the input; at most limit
  // bytes unless limit is 0.  Empty only at the end of the input, or when
  // the stop stands at the current position and is not included.
  virtual GUTF8String read_until(size_t limit, unsigned long stop, bool inclusive);

  // Starts decoding again at the start of the content with another
  // encoding, by kind or by name (an empty or unknown name decodes
  // nothing).  The line count goes on.
  void set_encoding(GStringRep::EncodingKind kind);
  void set_encoding(const GUTF8String &name);

  // LF bytes in all the text read_until has returned.
  int get_line_count() const { return line_count; }

  // The kind the decoder reads with now.
  GStringRep::EncodingKind get_encoding_kind() const {
    const GP<GStringRep::Unicode> state = text.getLeftover();
    return state ? state->encoding_kind : GStringRep::ENC_OTHER;
  }

  // What a refill asks of read at a time.
  static constexpr unsigned int chunk_size = 327680;

protected:
  GP<ByteStream> source;
  // Text of the last chunk; its representation is always a decoded text.
  GUTF8String text;
  // Index in text of the next byte to hand out.
  int text_pos;
  int line_count;
  // Where the content begins in the source (after a byte-order mark).
  long content_start;

  // Decodes n bytes that lay at source offset at afresh with a kind,
  // looking for a byte-order mark first, and makes them the text.
  void decode_fresh(const void *buf, size_t n, GStringRep::EncodingKind kind, long at);

private:
  // Source offset of the undecodable bytes met, -1 before any.
  long stuck_at;

  // Decodes n bytes that lay at source offset at after the last chunk's
  // leftover and makes them the text; raises for undecodable bytes, and,
  // at the end of the input, for a leftover that stays.
  void decode_next(const void *buf, size_t n, long at, bool at_end);
  [[noreturn]] void stall(long offset, const GP<GStringRep> &rep);
  // Empties the text, keeping the decoder's kind and leftover.
  void reset_text();
  // Reads chunks until some text is at hand; false at the end of the input.
  bool refill();
};

// A decoding stream that takes its encoding from the first four bytes of
// its source: a byte-order mark, or how "<" or "<?" is encoded; UTF-8
// otherwise.  A mark is not part of the content.
class XMLByteStream : public UnicodeByteStream {
public:
  // No usable decoder until detect_encoding has run; create runs it.
  explicit XMLByteStream(GP<ByteStream> source);
  XMLByteStream(const XMLByteStream &other);
  ~XMLByteStream() override;

  static GP<XMLByteStream> create(GP<ByteStream> source);
  static GP<XMLByteStream> create(const XMLByteStream &other);

  // Reads the first four bytes, chooses the decoder and starts the text
  // with the bytes of them that are content.
  void detect_encoding();
};

} // namespace QUIB

#endif
