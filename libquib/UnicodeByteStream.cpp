// Decoding streams: chunks of the source through the Unicode decoder,
// handed out as UTF-8 pieces.
#include "UnicodeByteStream.h"

#include "GException.h"
#include "UnicodeDecode.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace QUIB {

namespace ud = unicode_decode;

namespace {

// The input of one decode: a leftover of k bytes and then n new bytes,
// which lay in the source from offset start on.
struct Input {
  const unsigned char *head;
  size_t k;
  const unsigned char *body;
  size_t n;
  long start;

  unsigned char at(size_t i) const { return i < k ? head[i] : body[i - k]; }
};

bool is_ucs4(int kind) { return kind <= GStringRep::ENC_UCS4_3412; }

// The value of the UCS-4 unit at byte i of the input.
uint32_t ucs4_unit(int kind, const Input &in, size_t i) {
  unsigned char b[4];
  for (int j = 0; j < 4; ++j)
    b[j] = in.at(i + size_t(j));
  switch (ud::fixed_order(kind)) {
  case GStringRep::ENC_UCS4_1234:
    return ud::ucs4_value<ud::UCS4_1234>(b);
  case GStringRep::ENC_UCS4_4321:
    return ud::ucs4_value<ud::UCS4_4321>(b);
  case GStringRep::ENC_UCS4_2143:
    return ud::ucs4_value<ud::UCS4_2143>(b);
  default:
    return ud::ucs4_value<ud::UCS4_3412>(b);
  }
}

// Where in the source the decode of in into rep left bytes that are neither
// text nor the start of a character that later input may finish; -1 when
// it left none.  consumed is what the decoder took before it stopped.
long undecodable_at(const GP<GStringRep> &rep, const Input &in, size_t consumed, bool at_end) {
  const GStringRep::Unicode &u = static_cast<const GStringRep::Unicode &>(*rep);
  const size_t left = u.leftover ? size_t(u.gleftover) : 0;
  const long stop = in.start + long(consumed);
  // Bytes neither decoded nor kept: a buffer dropped for its zero first
  // unit, or a leftover trimmed to its stuck unit.
  if (consumed + left < in.k + in.n)
    return stop;
  if (left && (at_end || ud::never_decodes(u.encoding_kind, u.leftover, u.leftover + left)))
    return stop;
  // A UCS-4 value above 0x7FFFFFFF whose low byte is FF is written as a
  // 0 byte, which no text may hold.
  if (is_ucs4(u.encoding_kind) && u.size > 0 && std::memchr(u.data, 0, size_t(u.size))) {
    for (size_t i = 0; i + 4 <= consumed; i += 4) {
      const uint32_t w = ucs4_unit(u.encoding_kind, in, i);
      if (w > 0x7FFFFFFF && (w & 0xFF) == 0xFF)
        return in.start + long(i);
    }
  }
  return -1;
}

// The message of the undecodable bytes at offset.
struct UndecodableMessage {
  char text[80];
  explicit UndecodableMessage(long offset) {
    std::snprintf(text, sizeof text, ERR_MSG("UnicodeByteStream.undecodable") QUIB_MSG_TAB "%ld",
                  offset);
  }
};

// A new UTF-8 string of the n bytes at p.
GUTF8String copy_of(const char *p, size_t n) {
  if (n > size_t(INT_MAX))
    G_THROW(GException::outofmemory); // more than a string can hold
  GP<GStringRep> rep = GStringRep::create<GStringRep::UTF8>((unsigned int)n);
  if (n)
    std::memcpy(rep->data, p, n);
  return GUTF8String(static_cast<GP<GStringRep> &&>(rep));
}

// The pieces of one result that lie in texts the stream has moved past,
// kept until the last piece is found; then every byte is copied into a
// block of the result's size.  A piece that is most of its chunk's text is
// kept where it lies; a small one (the start of a line at the end of a
// chunk) is copied, so that the chunk's text can go.  A result of one
// piece keeps nothing.
class Pieces {
public:
  Pieces() : total(0) {}

  void hold(const GUTF8String &text, size_t from, size_t len) {
    if (!len)
      return;
    if (len < size_t(text.length()) / 4)
      held.push_back(Piece{copy_of(static_cast<const char *>(text) + from, len), 0, len});
    else
      held.push_back(Piece{text, from, len});
    total += len;
  }

  // The held pieces followed by the len bytes at p.
  GUTF8String finish(const char *p, size_t len) {
    if (held.empty())
      return len ? copy_of(p, len) : GUTF8String();
    const size_t n = total + len;
    if (n > size_t(INT_MAX))
      G_THROW(GException::outofmemory); // more than a string can hold
    GP<GStringRep> rep = GStringRep::create<GStringRep::UTF8>((unsigned int)n);
    char *out = rep->data;
    for (const Piece &piece : held) {
      std::memcpy(out, static_cast<const char *>(piece.text) + piece.from, piece.len);
      out += piece.len;
    }
    if (len)
      std::memcpy(out, p, len);
    return GUTF8String(static_cast<GP<GStringRep> &&>(rep));
  }

private:
  struct Piece {
    GUTF8String text;
    size_t from, len;
  };
  std::vector<Piece> held;
  size_t total;
};

size_t count_lf(const char *p, size_t n) {
  size_t lf = 0;
  const char *e = p + n;
  while (p < e) {
    const void *q = std::memchr(p, '\n', size_t(e - p));
    if (!q)
      break;
    ++lf;
    p = static_cast<const char *>(q) + 1;
  }
  return lf;
}

} // namespace

// ---------------------------------------------------------------------------
// UnicodeByteStream

UnicodeByteStream::UnicodeByteStream(GP<ByteStream> xsource, GStringRep::EncodingKind kind)
    : source(xsource), text(GUTF8String::create(nullptr, 0, kind)), text_pos(0), line_count(0),
      content_start(xsource->tell()), stuck_at(-1) {}

UnicodeByteStream::UnicodeByteStream(const UnicodeByteStream &other)
    : ByteStream(), source(other.source), text(other.text), text_pos(other.text_pos), line_count(0),
      content_start(other.source->tell()), stuck_at(other.stuck_at) {}

UnicodeByteStream &UnicodeByteStream::operator=(const UnicodeByteStream &other) {
  if (this != &other) {
    source = other.source;
    text_pos = other.text_pos;
    text = other.text;
    stuck_at = other.stuck_at;
  }
  return *this;
}

UnicodeByteStream::~UnicodeByteStream() {}

GP<UnicodeByteStream> UnicodeByteStream::create(GP<ByteStream> source,
                                                GStringRep::EncodingKind kind) {
  return GP<UnicodeByteStream>(new UnicodeByteStream(source, kind));
}

void UnicodeByteStream::reset_text() {
  text_pos = 0;
  text = GUTF8String::create(nullptr, 0, text.getLeftover());
}

void UnicodeByteStream::decode_next(const void *buf, size_t n, long at, bool at_end) {
  if (stuck_at >= 0)
    G_THROW(UndecodableMessage(stuck_at).text);
  const GP<GStringRep::Unicode> prev = text.getLeftover();
  const unsigned char *body = static_cast<const unsigned char *>(buf);
  // One byte is one character: the 0 bytes are dropped here and the runs
  // between them decoded as one, since the decoder would stop at each.
  unsigned char *runs = nullptr;
  GBuffer<unsigned char> gruns(runs, 0);
  if (prev && prev->encoding_kind == GStringRep::ENC_BYTES && n && std::memchr(body, 0, n)) {
    gruns.resize(n);
    const unsigned char *s = body, *const e = body + n;
    unsigned char *o = runs;
    while (s < e) {
      const unsigned char *z = static_cast<const unsigned char *>(std::memchr(s, 0, size_t(e - s)));
      const unsigned char *const run_end = z ? z : e;
      std::memcpy(o, s, size_t(run_end - s));
      o += run_end - s;
      s = z ? z + 1 : e;
    }
    body = runs;
    n = size_t(o - runs);
  }
  const size_t k = prev && prev->leftover ? size_t(prev->gleftover) : 0;
  const Input in = {k ? prev->leftover : nullptr, k, body, n, at - long(k)};
  size_t consumed;
  const GP<GStringRep> rep = ud::decode_counted(body, n, prev, consumed);
  const long bad = undecodable_at(rep, in, consumed, at_end);
  if (bad >= 0)
    stall(bad, rep);
  text = GUTF8String(rep);
}

void UnicodeByteStream::decode_fresh(const void *buf, size_t n, GStringRep::EncodingKind kind,
                                     long at) {
  const Input in = {nullptr, 0, static_cast<const unsigned char *>(buf), n, at};
  size_t consumed;
  const GP<GStringRep> rep = ud::decode_counted(buf, n, kind, consumed);
  const long bad = undecodable_at(rep, in, consumed, false);
  if (bad >= 0)
    stall(bad, rep);
  text = GUTF8String(rep);
}

// Nothing after undecodable bytes is ever handed out: the decoder stays
// stuck, raising again at each decode, until a seek or a new encoding.
void UnicodeByteStream::stall(long offset, const GP<GStringRep> &rep) {
  stuck_at = offset;
  text_pos = 0;
  text =
      GUTF8String::create(nullptr, 0, static_cast<const GStringRep::Unicode &>(*rep).encoding_kind);
  G_THROW(UndecodableMessage(offset).text);
}

size_t UnicodeByteStream::read(void *buffer, unsigned int size) {
  text_pos = 0;
  if (stuck_at >= 0)
    G_THROW(UndecodableMessage(stuck_at).text);
  const long at = source->tell();
  const size_t n = source->read(buffer, size);
  decode_next(buffer, n, at, size > 0 && n == 0);
  return n;
}

size_t UnicodeByteStream::write(const void *buffer, unsigned int size) {
  reset_text();
  return source->write(buffer, size);
}

long UnicodeByteStream::tell() { return source->tell(); }

int UnicodeByteStream::seek(long offset, int whence, bool nothrow) {
  const int result = source->seek(offset, whence, nothrow);
  reset_text();
  // A seek that failed left the source past the undecodable bytes.
  if (result != -1)
    stuck_at = -1;
  return result;
}

void UnicodeByteStream::flush() {
  source->flush();
  reset_text();
}

bool UnicodeByteStream::refill() {
  // The text is all handed out: let it go before the next chunk comes, so
  // that only one chunk's text is ever held.
  if (text.length() > 0)
    reset_text();
  char *scratch;
  GBuffer<char> gscratch(scratch, chunk_size);
  for (;;) {
    const size_t n = read(scratch, chunk_size);
    if (text.length() > 0)
      return true;
    if (!n)
      return false;
  }
}

GUTF8String UnicodeByteStream::read_until(size_t limit, unsigned long stop, bool inclusive) {
  const int c = int(stop & 0xFF);
  size_t left = limit; // of the limit, when there is one
  Pieces result;
  for (;;) {
    int len = text.length();
    if (text_pos >= len) {
      if (!refill())
        return result.finish(nullptr, 0);
      len = text.length();
    }
    const char *from = static_cast<const char *>(text) + text_pos;
    const size_t avail = size_t(len - text_pos);
    const char *hit = static_cast<const char *>(std::memchr(from, c, avail));
    size_t take = hit ? size_t(hit - from) + (inclusive ? 1 : 0) : avail;
    bool done = hit != nullptr;
    if (limit && take >= left) {
      take = left;
      done = true;
    }
    // Searching for LF, none stands before the hit.
    line_count +=
        int(c == '\n' ? (hit && take > size_t(hit - from) ? 1 : 0) : count_lf(from, take));
    if (done) {
      text_pos += int(take);
      return result.finish(from, take);
    }
    result.hold(text, size_t(text_pos), take);
    text_pos += int(take);
    if (limit)
      left -= take;
  }
}

void UnicodeByteStream::set_encoding(GStringRep::EncodingKind kind) {
  seek(content_start, SEEK_SET, false);
  text_pos = 0;
  stuck_at = -1;
  text = GUTF8String::create(nullptr, 0, kind);
}

void UnicodeByteStream::set_encoding(const GUTF8String &name) {
  seek(content_start, SEEK_SET, false);
  text_pos = 0;
  stuck_at = -1;
  text = GUTF8String::create(nullptr, 0, name);
}

} // namespace QUIB
