/*
 * Checks the streams that turn encoded bytes into UTF-8 text: how the encoding is detected, how
 * the text is cut into pieces, where undecodable input raises an error, and what seeks, writes,
 * copies and changes of encoding do to the stream's state. Inputs are byte strings written in hex
 * or made by encode(), served from memory by source() or in small steps by Trickle. The helpers
 * drain a stream until an empty piece comes back, and read_to_end() turns a raised error into its
 * byte offset, which the tables compare with a plain number. Many inputs are sized from chunk so
 * that the byte of interest falls on a chunk's edge.
 */
#include "ByteStream.h"
#include "GException.h"
#include "GString.h"
#include "XMLByteStream.h"
#include "test_hex_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using QUIB::ByteStream;
using QUIB::GException;
using QUIB::GP;
using QUIB::GStringRep;
using QUIB::GUTF8String;
using QUIB::UnicodeByteStream;
using QUIB::XMLByteStream;
using hex_test::hex;
using hex_test::show;
typedef GStringRep::EncodingKind Kind;

namespace {

// Input sizes are written in terms of this, so the edge cases move along when it changes. The
// UTF-16 inputs use chunk / 2 characters to fill a chunk, which needs an even value.
const size_t chunk = UnicodeByteStream::chunk_size;

// Long texts compared without printing them whole.
#define EXPECT_SAME_TEXT(got, want)                                                                \
  do {                                                                                             \
    const std::string g_ = (got), w_ = (want);                                                     \
    EXPECT_EQ(g_.size(), w_.size());                                                               \
    EXPECT_TRUE(g_ == w_) << "differs from byte "                                                  \
                          << std::mismatch(g_.begin(), g_.end(), w_.begin(), w_.end()).first -     \
                                 g_.begin();                                                       \
  } while (0)

// Passes the length along, so a zero byte inside the text would show up in a comparison instead of
// ending the string early.
std::string str(const GUTF8String &s) {
  return std::string(static_cast<const char *>(s), size_t(s.length()));
}

GP<ByteStream> source(const std::string &bytes) {
  return ByteStream::create(bytes.data(), bytes.size());
}

// A source that hands out at most step bytes a read, as a pipe may, so
// that every chunk the decoding stream sees ends anywhere in a character.
class Trickle : public ByteStream {
public:
  // The step must be above 0: a read that returns 0 bytes means the end of the input.
  Trickle(const std::string &bytes, size_t step) : data(bytes), step(step), pos(0) {}
  size_t read(void *buffer, unsigned int size) override {
    // The smallest of three limits wins: what is left, the step, and the caller's room. With 8
    // bytes and a step of 3, large reads return 3, 3, 2 and then 0.
    size_t n = data.size() - pos;
    if (n > step)
      n = step;
    if (n > size)
      n = size;
    std::memcpy(buffer, data.data() + pos, n);
    pos += n;
    return n;
  }
  long tell() override { return long(pos); }
  // Moves without a range check and reports success whatever the offset; the last argument is
  // ignored. NoSeek below overrides this to get a source that refuses.
  int seek(long offset, int whence, bool) override {
    pos = size_t((whence == SEEK_CUR   ? long(pos)
                  : whence == SEEK_END ? long(data.size())
                                       : 0) +
                 offset);
    return 0;
  }

private:
  std::string data;
  size_t step, pos;
};

// Every piece up to the end of the input, as the converters read.
std::vector<std::string> lines(UnicodeByteStream &s) {
  // An empty piece can serve as the end mark because the LF stays on its line: a blank line comes
  // back as one byte, not as nothing. With the LF left out the loop would stop at the first blank
  // line.
  std::vector<std::string> out;
  for (;;) {
    const GUTF8String line = s.read_until(0, '\n', true);
    if (!line.length())
      return out;
    out.push_back(str(line));
  }
}

std::string all_text(UnicodeByteStream &s) {
  std::string out;
  for (const std::string &l : lines(s))
    out += l;
  return out;
}

// The offset that an undecodable-input error names, or -1 for none.
long undecodable_offset(const GException &e) {
  // The cause is this prefix followed by the offset in decimal. The length compared is sizeof
  // minus 1, to leave out the terminating zero, and strtol then starts right after the tab: a
  // cause ending in a tab and 7 gives 7.
  static const char id[] = "\003UnicodeByteStream.undecodable\t";
  const char *cause = e.cause_text();
  if (!cause || std::strncmp(cause, id, sizeof id - 1))
    return -1;
  return std::strtol(cause + sizeof id - 1, nullptr, 10);
}

// Reads everything; the offset of the error raised, -1 for none.
long read_to_end(UnicodeByteStream &s, std::string *text = nullptr) {
  try {
    const std::string t = all_text(s);
    // Set only when the whole input decoded; after an error the caller's string keeps what it held
    // before.
    if (text)
      *text = t;
    return -1;
  } catch (const GException &e) {
    const long at = undecodable_offset(e);
    // An error of another kind also yields -1, which a caller would take for success, so it is
    // reported as a failure here.
    EXPECT_GE(at, 0) << e.message();
    return at;
  }
}

// UTF-8 text in one of the decoder's encodings (code points given as UTF-8).
std::string encode(const std::string &utf8, Kind kind) {
  // Decodes one code point at a time and writes it out again in the wanted form. The input must be
  // well-formed UTF-8, since neither lead nor continuation bytes are checked.
  std::string out;
  const unsigned char *s = reinterpret_cast<const unsigned char *>(utf8.data());
  const unsigned char *e = s + utf8.size();
  while (s < e) {
    uint32_t c = *s++;
    // The lead byte tells how many bytes follow and which of its bits count. For the euro sign, E2
    // 82 AC: two follow, c starts as 2, becomes 0x82 after the second byte and 0x20AC after the
    // third.
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    c &= more == 3 ? 0x07 : more == 2 ? 0x0F : more == 1 ? 0x1F : 0x7F;
    while (more-- > 0)
      c = (c << 6) | (*s++ & 0x3F);
    switch (kind) {
    case GStringRep::ENC_UTF8: {
      unsigned char buf[8];
      // UCS4toUTF8 returns the position after the last byte written, so the difference is the
      // length to append.
      out.append(reinterpret_cast<char *>(buf), size_t(GStringRep::UCS4toUTF8(c, buf) - buf));
      break;
    }
    case GStringRep::ENC_UTF16LE:
    case GStringRep::ENC_UTF16BE: {
      const bool be = kind == GStringRep::ENC_UTF16BE;
      // Writes one 16-bit unit in the chosen byte order: 0x20AC becomes 20 AC in big-endian and AC
      // 20 in little-endian.
      auto unit = [&](uint32_t u) {
        out += char(be ? u >> 8 : u & 0xFF);
        out += char(be ? u & 0xFF : u >> 8);
      };
      // Beyond 16 bits a pair of surrogates is needed. U+1F600 less 0x10000 is 0xF600, whose upper
      // bits 0x3D give D83D, and its low ten bits 0x200 give DE00. Taking away 0x10000 doesn't
      // touch the low ten bits, so the second unit can use c itself.
      if (c >= 0x10000) {
        unit(0xD800 | ((c - 0x10000) >> 10));
        unit(0xDC00 | (c & 0x3FF));
      } else {
        unit(c);
      }
      break;
    }
    // Any kind not named above also ends up here, so the other UCS-4 byte orders can't be made
    // with this function; the tables spell those inputs out in hex.
    default: // UCS-4, most significant byte first
      for (int i = 3; i >= 0; --i)
        out += char((c >> (8 * i)) & 0xFF);
      break;
    }
  }
  return out;
}

// The stream with its content start in view.
class OpenXML : public XMLByteStream {
public:
  using XMLByteStream::XMLByteStream;
  // The offset in the source where the text begins, after any byte order mark; set_encoding()
  // restarts from there.
  long start() const { return content_start; }
};

// ---------------------------------------------------------------------------
// Encoding detection

struct DetectCase {
  const char *in;
  const char *text; // all the text, in hexadecimal
  long start;       // content start
};

TEST(XMLByteStreamDetect, EveryRowOfTheTable) {
  // A row's start is above 0 just where a mark was recognized: FE FF gives 2, EF BB BF gives 3,
  // and the four-byte marks give 4. An encoding told from the text alone keeps 0, since those
  // bytes are text and must come out again.
  static const DetectCase cases[] = {
      {"3C 3F 78 6D 6C 3E 0A 61", "3C 3F 78 6D 6C 3E 0A 61", 0},
      // one byte is one character, no EBCDIC table
      {"4C 6F A7 94 C1 0A", "4C 6F C2 A7 C2 94 C3 81 0A", 0},
      {"EF BB BF 3C 61 3E", "3C 61 3E", 3},
      {"FE FF 00 3C 00 61 00 0A", "3C 61 0A", 2},
      {"FF FE 3C 00 61 00", "3C 61", 2},
      {"00 3C 00 00 00 61 00 00", "3C 61", 0},
      {"00 3C 00 3F 00 61", "3C 3F 61", 0},
      {"3C 00 00 00 61 00 00 00", "3C 61", 0},
      {"3C 00 3F 00 61 00", "3C 3F 61", 0},
      {"00 00 00 3C 00 00 00 61", "3C 61", 0},
      {"00 00 3C 00 00 00 61 00", "3C 61", 0},
      {"00 00 FE FF 00 00 00 3C", "3C", 4},
      {"00 00 FF FE 00 00 3C 00", "3C", 4},
      {"4C 6F A7 94", "4C 6F C2 A7 C2 94", 0},
      // anything else is UTF-8
      {"61 62 63 64 65", "61 62 63 64 65", 0},
      {"EF BB 3C 61", "EF BB 3C 61", 0},
      {"4C 6F A7 41", "4C 6F A7 41", 0},
      {"4C 6F 41", "4C 6F 41", 0},
      // a mark after the mark is one more mark, the decoder's own
      {"FE FF FE FF 00 41", "41", 2},
      {"FF FE FF FE 41 00", "41", 2},
      {"FE FF FF FE 41 00", "41", 2},
      // shorter inputs: only the bytes read
      {"", "", 0},
      {"3C", "3C", 0},
      {"3C 3F", "3C 3F", 0},
      {"3C 3F 78", "3C 3F 78", 0},
      {"FE FF", "", 2},
      {"FF FE", "", 2},
      {"EF BB BF", "", 3},
      {"FE FF 00 41", "41", 2},
      {"4C", "4C", 0},
      {"4C 6F", "4C 6F", 0},
      {"00 00 FE FF", "", 4},
      {"00 00 FF FE", "", 4},
  };
  for (const DetectCase &c : cases) {
    // Built with the constructor rather than create(), so detection is a separate call here and
    // has to come before the first read.
    GP<OpenXML> s = new OpenXML(source(hex(c.in)));
    std::string text;
    try {
      s->detect_encoding();
      text = all_text(*s);
    } catch (const GException &e) {
      // A row that raises is recorded and the remaining rows still run.
      ADD_FAILURE() << c.in << ": " << e.message();
      continue;
    }
    // Both sides go through show(), so control bytes and broken UTF-8 appear as hex in a failure.
    EXPECT_EQ(show(text), show(hex(c.text))) << c.in;
    EXPECT_EQ(s->start(), c.start) << c.in;
  }
}

TEST(XMLByteStreamDetect, ContentStartsWhereTheSourceStood) {
  GP<ByteStream> src = source("junk" + hex("EF BB BF") + "<a/>");
  char skip[4];
  ASSERT_EQ(src->readall(skip, 4), 4u);
  GP<OpenXML> s = new OpenXML(src);
  s->detect_encoding();
  // The 4 bytes already read plus the 3 of the mark: the start is an offset in the source, not in
  // what this stream has seen.
  EXPECT_EQ(s->start(), 7);
  EXPECT_EQ(all_text(*s), "<a/>");
}

TEST(XMLByteStreamDetect, LinesOfEachEncodingComeBackAsUtf8) {
  const std::string text = "<?xml version=\"1.0\"?>\r\n<a>é€😀</a>\nlast";
  // The CR stays in the line, and the last piece has no LF, which is why the count expected below
  // is 2 for three pieces.
  const std::vector<std::string> want = {"<?xml version=\"1.0\"?>\r\n", "<a>é€😀</a>\n", "last"};
  static const struct {
    const char *mark;
    Kind kind;
  } forms[] = {
      {"", GStringRep::ENC_UTF8},
      {"EF BB BF", GStringRep::ENC_UTF8},
      {"", GStringRep::ENC_UTF16LE},
      {"FF FE", GStringRep::ENC_UTF16LE},
      {"", GStringRep::ENC_UTF16BE},
      {"FE FF", GStringRep::ENC_UTF16BE},
      {"00 00 FE FF", GStringRep::ENC_UCS4_1234},
  };
  for (const auto &f : forms) {
    // The rows with an empty mark depend on the first characters of the text to give the encoding
    // away.
    const GP<XMLByteStream> s = XMLByteStream::create(source(hex(f.mark) + encode(text, f.kind)));
    EXPECT_EQ(lines(*s), want) << f.mark << " " << f.kind;
    EXPECT_EQ(s->get_line_count(), 2) << f.mark << " " << f.kind;
  }
}

// ---------------------------------------------------------------------------
// Pieces up to a stop byte

TEST(UnicodeByteStreamReadUntil, StopsLimitsAndTheEnd) {
  const GP<UnicodeByteStream> s =
      UnicodeByteStream::create(source("abcdefgh\nxy<tag>z\r\nlast"), GStringRep::ENC_UTF8);
  // The first argument limits the piece, with 0 for no limit, and whichever of limit and stop
  // comes first ends it: five bytes here, then four up to the LF.
  EXPECT_EQ(str(s->read_until(5, '\n', true)), "abcde");
  EXPECT_EQ(str(s->read_until(5, '\n', true)), "fgh\n");
  // With false as the last argument the stop byte stays in the stream. An empty piece then doesn't
  // prove the end of the input, as the repeated call shows.
  EXPECT_EQ(str(s->read_until(0, '<', false)), "xy");
  EXPECT_EQ(str(s->read_until(0, '<', false)), ""); // the stop stands here: no move
  EXPECT_EQ(str(s->read_until(0, '>', true)), "<tag>");
  EXPECT_EQ(str(s->read_until(0, 0x10A, true)), "z\r\n"); // only the low 8 bits count
  EXPECT_EQ(str(s->read_until(0, '\n', true)), "last");
  EXPECT_EQ(str(s->read_until(0, '\n', true)), "");
  EXPECT_EQ(str(s->read_until(0, '\n', false)), "");
  EXPECT_EQ(s->get_line_count(), 2);
}

TEST(UnicodeByteStreamReadUntil, LineCountCountsEveryLfHandedOut) {
  const GP<UnicodeByteStream> s =
      UnicodeByteStream::create(source("a\nb\n<c\n>\n"), GStringRep::ENC_UTF8);
  EXPECT_EQ(str(s->read_until(0, '<', false)), "a\nb\n");
  // The count goes by LF bytes and not by pieces: this one piece holds two, the next has one in
  // its middle, and the last is an LF alone.
  EXPECT_EQ(s->get_line_count(), 2);
  EXPECT_EQ(str(s->read_until(0, '>', true)), "<c\n>");
  EXPECT_EQ(s->get_line_count(), 3);
  EXPECT_EQ(str(s->read_until(2, '>', true)), "\n");
  EXPECT_EQ(s->get_line_count(), 4);
}

// Lines around and across chunk boundaries: one much longer than a chunk, a
// character split by a boundary, a limit that runs over one.
TEST(UnicodeByteStreamReadUntil, LinesAcrossChunks) {
  // With the LF this line is 3 * chunk + 12346 bytes, so several chunks must be joined before its
  // end is found.
  const std::string longline = std::string(3 * chunk + 12345, 'x') + "\n";
  // Fills up to one byte short of a chunk's end. For a chunk above 12346 bytes that is chunk -
  // 12347 letters, making 4 * chunk - 1 bytes so far: E2 is then the last byte of the fourth
  // chunk, and 82 AC open the fifth.
  std::string split = std::string(chunk - 1 - longline.size() % chunk, 'y');
  // the euro sign's three bytes straddle the end of the fourth chunk
  const std::string input = longline + split + "€\n" + "short\n" + std::string(chunk, 'z');
  const GP<UnicodeByteStream> s = UnicodeByteStream::create(source(input), GStringRep::ENC_UTF8);
  EXPECT_SAME_TEXT(str(s->read_until(0, '\n', true)), longline);
  EXPECT_SAME_TEXT(str(s->read_until(0, '\n', true)), split + "€\n");
  EXPECT_EQ(str(s->read_until(0, '\n', true)), "short\n");
  // The run of z is a whole chunk long but begins inside one, so the limit is reached only after
  // crossing into the next. Three letters are left for the call after it.
  EXPECT_EQ(s->read_until(chunk - 3, '\n', true).length(), int(chunk - 3));
  EXPECT_EQ(str(s->read_until(0, '\n', true)), "zzz");
  EXPECT_EQ(str(s->read_until(0, '\n', true)), "");
  EXPECT_EQ(s->get_line_count(), 3);
}

// Limits and stops other than LF where a chunk ends.
TEST(UnicodeByteStreamReadUntil, LimitsAndMarkupAtAChunksEnd) {
  const GP<UnicodeByteStream> s = UnicodeByteStream::create(
      source(std::string(chunk + 5, 'a') + "\nb\n\n<a\n>"), GStringRep::ENC_UTF8);
  // The limit equals the chunk size, and the LF lies 5 bytes beyond it, so the next piece is what
  // remains of the run plus its LF.
  EXPECT_EQ(s->read_until(chunk, '\n', true).length(), int(chunk));
  EXPECT_EQ(str(s->read_until(0, '\n', true)), "aaaaa\n");
  EXPECT_EQ(str(s->read_until(0, '<', false)), "b\n\n");
  EXPECT_EQ(s->get_line_count(), 3);
  EXPECT_EQ(str(s->read_until(0, '>', true)), "<a\n>");
  EXPECT_EQ(str(s->read_until(3, '>', true)), "");
  EXPECT_EQ(s->get_line_count(), 4);

  const GP<UnicodeByteStream> t = UnicodeByteStream::create(
      source(std::string(chunk - 2, 'x') + "\n\n<a>"), GStringRep::ENC_UTF8);
  // The letters and the two LFs fill the chunk exactly, so the stop is the first byte of the next
  // one. Both LFs must be counted although the piece ends right where the chunk does.
  EXPECT_EQ(t->read_until(0, '<', false).length(), int(chunk));
  EXPECT_EQ(t->get_line_count(), 2);
  EXPECT_EQ(str(t->read_until(0, '>', true)), "<a>");
}

// Short lines of every length: at each chunk's end a line is cut after a
// few bytes and comes back whole.
TEST(UnicodeByteStreamReadUntil, ShortLinesAcrossChunks) {
  std::string input;
  std::vector<std::string> want;
  for (size_t i = 0; input.size() < 3 * chunk + 100; ++i) {
    // Lines run from 3 bytes, when i % 37 is 0, to 39, and none divides the input evenly, so the
    // cuts land at varying places in a line. The letter changes from line to line, which makes a
    // swapped or repeated line visible.
    want.push_back(std::string(i % 37, char('a' + i % 26)) + "é\n");
    input += want.back();
  }
  const GP<UnicodeByteStream> s = UnicodeByteStream::create(source(input), GStringRep::ENC_UTF8);
  const std::vector<std::string> got = lines(*s);
  // Has to be fatal: the loop below indexes got by the size of want.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i)
    ASSERT_EQ(got[i], want[i]) << "line " << i;
  EXPECT_EQ(s->get_line_count(), int(want.size()));
}

// Sources that hand out a few bytes at a time split every character
// somewhere; the lines come back the same.
TEST(UnicodeByteStreamReadUntil, CharactersSplitAnywhere) {
  // Holds characters of one to four UTF-8 bytes, and the four-byte ones are surrogate pairs in
  // UTF-16, so there is a multi-byte form to cut in each encoding.
  const std::string text = "<a>é€😀\n\n</a>\nÿ😀😀x";
  const std::vector<std::string> want = {"<a>é€😀\n", "\n", "</a>\n", "ÿ😀😀x"};
  for (Kind kind : {GStringRep::ENC_UTF8, GStringRep::ENC_UTF16LE, GStringRep::ENC_UTF16BE,
                    GStringRep::ENC_UCS4_1234}) {
    // The odd steps never line up with 2-byte or 4-byte units for long: by 3, UTF-16 is cut after
    // one and a half units, and the half has to be kept for the next read.
    for (size_t step : {1, 2, 3, 5, 7}) {
      const GP<UnicodeByteStream> s =
          UnicodeByteStream::create(GP<ByteStream>(new Trickle(encode(text, kind), step)), kind);
      EXPECT_EQ(lines(*s), want) << kind << " by " << step;
    }
  }
}

TEST(UnicodeByteStreamReadUntil, KindsWithoutDetectionKeepAMarkAsText) {
  // A kind given to create() is taken as it is, without a look at the first bytes. FF FE is then
  // the character U+FEFF, which in UTF-8 is EF BB BF.
  const GP<UnicodeByteStream> s =
      UnicodeByteStream::create(source(hex("FF FE 41 00")), GStringRep::ENC_UTF16LE);
  EXPECT_EQ(show(str(s->read_until(0, '\n', true))), "EF BB BF 41");
}

// ---------------------------------------------------------------------------
// Undecodable input

struct StallCase {
  const char *name;
  Kind kind;
  std::string in;
  // Counted in source bytes, to the first byte of the character that can't be decoded, even when
  // what is wrong shows later in it.
  long offset;      // -1: no error
  const char *text; // what comes back when there is no error
};

// Made at run time because several inputs are sized from chunk.
std::vector<StallCase> stall_cases() {
  const std::string full(chunk, 'a');
  // Each round adds 10 bytes with two LFs, as long as they fit; the resize then pads with dots to
  // exactly one chunk, so that the NUL put after it has the offset chunk.
  std::string lines_to_chunk;
  while (lines_to_chunk.size() + 10 <= chunk)
    lines_to_chunk += "0123456\r\n\n";
  lines_to_chunk.resize(chunk, '.');
  // Half a chunk of characters at two bytes each fills the chunk, so a zero unit after it opens
  // the next one.
  const std::string utf16_chunk = encode(std::string(chunk / 2, 'b'), GStringRep::ENC_UTF16LE);
  // Strings with a NUL inside are given with their length, as the plain constructor would stop
  // there. A character cut off reports its lead byte: 61 E2 82 fails at 1, not at 3 where the
  // input ends. An over-long form across two chunks likewise reports chunk - 1, where its C0
  // stands.
  return {
      {"NUL", GStringRep::ENC_UTF8, std::string("ab\0cd", 5), 2, nullptr},
      {"NUL first", GStringRep::ENC_UTF8, std::string("\0cd", 3), 0, nullptr},
      {"NUL at a chunk's start", GStringRep::ENC_UTF8, lines_to_chunk + std::string("\0x\n", 3),
       long(chunk), nullptr},
      {"NUL at the second chunk's start", GStringRep::ENC_UTF8, full + full + std::string("\0x", 2),
       long(2 * chunk), nullptr},
      {"UTF-16 zero unit at a chunk's start", GStringRep::ENC_UTF16LE,
       utf16_chunk + hex("00 00 41 00"), long(chunk), nullptr},
      {"UTF-16 zero unit", GStringRep::ENC_UTF16BE, hex("00 41 00 00 00 42"), 2, nullptr},
      {"UCS-4 zero unit", GStringRep::ENC_UCS4_4321, hex("41 00 00 00 00 00 00 00"), 4, nullptr},
      {"over-long NUL of two", GStringRep::ENC_UTF8, hex("61 C0 80 62"), 1, nullptr},
      {"over-long NUL of three", GStringRep::ENC_UTF8, hex("61 62 E0 80 80 62"), 2, nullptr},
      {"over-long NUL of five", GStringRep::ENC_UTF8, hex("F8 80 80 80 80"), 0, nullptr},
      {"over-long NUL across chunks", GStringRep::ENC_UTF8,
       std::string(chunk - 1, 'a') + hex("C0 80 62"), long(chunk - 1), nullptr},
      {"low surrogate first", GStringRep::ENC_UTF16LE, hex("41 00 00 DC 42 00"), 2, nullptr},
      {"low surrogate last", GStringRep::ENC_UTF16BE, hex("00 41 DC 00"), 2, nullptr},
      {"UCS-4 written as a 0 byte", GStringRep::ENC_UCS4_1234,
       hex("00 00 00 41 FF FF FF FF 00 00 00 42"), 4, nullptr},
      {"UCS-4 high value ending in FF", GStringRep::ENC_UCS4_4321,
       hex("41 00 00 00 42 00 00 00 FF 00 00 80"), 8, nullptr},
      {"cut off at the end", GStringRep::ENC_UTF8, hex("61 E2 82"), 1, nullptr},
      {"stray byte at the end", GStringRep::ENC_UTF8, hex("61 62 80"), 2, nullptr},
      {"odd byte at the end", GStringRep::ENC_UTF16LE, hex("41 00 42"), 2, nullptr},
      {"high surrogate at the end", GStringRep::ENC_UTF16LE, hex("41 00 3D D8"), 2, nullptr},
      {"UCS-4 cut off", GStringRep::ENC_UCS4_1234, hex("00 00 00 41 00 00"), 4, nullptr},
      {"nothing decodes", GStringRep::ENC_OTHER, "abc", 0, nullptr},
      // what must pass
      {"high UCS-4 value", GStringRep::ENC_UCS4_1234, hex("80 00 00 41 00 00 00 42"), -1, "BE 42"},
      {"invalid UTF-8 bytes pass", GStringRep::ENC_UTF8, hex("61 FF 80 62"), -1, "61 FF 80 62"},
      // a six-byte form of 0 is no NUL: its lead passes as a stray byte
      {"six-byte zero form", GStringRep::ENC_UTF8, hex("61 FC 80 80 80 80 80 62"), -1,
       "61 FC 80 80 80 80 80 62"},
      {"split pair", GStringRep::ENC_UTF16LE, hex("3D D8 00 DE"), -1, "F0 9F 98 80"},
      {"empty", GStringRep::ENC_OTHER, "", -1, ""},
  };
}

TEST(UnicodeByteStreamUndecodable, EachCauseAtItsOffset) {
  for (const StallCase &c : stall_cases()) {
    const GP<UnicodeByteStream> s = UnicodeByteStream::create(source(c.in), c.kind);
    std::string text;
    // Rows that must decode carry -1, which is also what read_to_end() returns for no error, so
    // one comparison serves both sorts.
    EXPECT_EQ(read_to_end(*s, &text), c.offset) << c.name;
    if (c.offset < 0) {
      EXPECT_EQ(show(text), show(hex(c.text))) << c.name;
    }
  }
}

// The same offsets when the undecodable bytes arrive split between reads
// and partly come from the last one's leftover.
TEST(UnicodeByteStreamUndecodable, OffsetsAcrossSmallReads) {
  for (const StallCase &c : stall_cases()) {
    // Leaves out the rows sized from chunk: their point is where a chunk ends, and at step 1 they
    // would take as many reads as they have bytes.
    if (c.in.size() > 64)
      continue;
    // By 2, the input 61 E2 82 arrives as 61 E2 and then 82. The error still has to name 1, the
    // place of E2, although that byte came with an earlier read.
    for (size_t step : {1, 2, 3}) {
      const GP<UnicodeByteStream> s =
          UnicodeByteStream::create(GP<ByteStream>(new Trickle(c.in, step)), c.kind);
      EXPECT_EQ(read_to_end(*s), c.offset) << c.name << " by " << step;
    }
  }
}

// Once stuck, the stream hands out nothing after the stop, however often
// it is asked.
TEST(UnicodeByteStreamUndecodable, NothingAfterTheStopComesOut) {
  // Eight bytes with the NUL as the last, hence the offset 7 below. The c after it fills more than
  // the rest of a chunk, so some of it is read together with the NUL and some later.
  const std::string in = std::string("line\nab\0", 8) + std::string(chunk, 'c') + "\nmore\n";
  const GP<UnicodeByteStream> s = UnicodeByteStream::create(source(in), GStringRep::ENC_UTF8);
  std::string got;
  // Each round must raise again at the same offset; an empty piece instead would look like a
  // normal end. The text gathered is kept over all rounds, so a leak in a later one is caught too.
  for (int i = 0; i < 3; ++i) {
    try {
      for (;;) {
        const GUTF8String l = s->read_until(0, '\n', true);
        if (!l.length())
          break;
        got += str(l);
      }
      ADD_FAILURE() << "no error";
    } catch (const GException &e) {
      EXPECT_EQ(undecodable_offset(e), 7);
    }
  }
  EXPECT_EQ(got.find('c'), std::string::npos);
  char raw[4];
  // Raw reads are held back as well, not only the decoded text.
  EXPECT_THROW(s->read(raw, sizeof raw), GException);
}

// A seek that fails leaves the source past the stop: the stream stays stuck.
TEST(UnicodeByteStreamUndecodable, AFailedSeekDoesNotUnstick) {
  class NoSeek : public Trickle {
  public:
    using Trickle::Trickle;
    // Refuses without moving, so the source stays where the last read left it, behind the NUL.
    int seek(long, int, bool) override { return -1; }
  };
  const GP<UnicodeByteStream> s = UnicodeByteStream::create(
      GP<ByteStream>(new NoSeek(std::string("ab\0", 3) + "cd\n", 3)), GStringRep::ENC_UTF8);
  EXPECT_EQ(read_to_end(*s), 2);
  // The last argument asks for a failure to be returned rather than raised, and the source's -1
  // must come through.
  EXPECT_EQ(s->seek(0, SEEK_SET, true), -1);
  std::string text;
  EXPECT_EQ(read_to_end(*s, &text), 2);
  EXPECT_EQ(text, "");
}

TEST(UnicodeByteStreamUndecodable, OffsetCountsFromTheSourcesStart) {
  GP<ByteStream> src = source("skip" + std::string("ab\0", 3));
  char skip[4];
  ASSERT_EQ(src->readall(skip, 4), 4u);
  const GP<UnicodeByteStream> s = UnicodeByteStream::create(src, GStringRep::ENC_UTF8);
  // The four bytes consumed before the stream was made count too: 4 plus the 2 letters before the
  // NUL.
  EXPECT_EQ(read_to_end(*s), 6);

  const GP<UnicodeByteStream> other = UnicodeByteStream::create(
      GP<ByteStream>(new Trickle("skip" + std::string("ab\0", 3), 2)), GStringRep::ENC_OTHER);
  // Moves to the source's offset 4 before anything is read. Nothing decodes in this kind, so the
  // first byte met there is the one reported.
  ASSERT_NE(other->seek(4, SEEK_SET, false), -1);
  long at = -1;
  try {
    char raw[4];
    other->read(raw, sizeof raw); // raises itself
  } catch (const GException &e) {
    at = undecodable_offset(e);
  }
  EXPECT_EQ(at, 4);
}

TEST(UnicodeByteStreamUndecodable, DetectionBytes) {
  // Marks are part of the offset: after EF BB BF a NUL is at 3. FF FE 00 00 is taken as a UTF-16
  // mark and a zero unit, so it fails at 2. Inputs under four bytes get no guess from a bare 3C
  // 00, which is read as UTF-8 with a NUL at 1.
  static const struct {
    const char *in;
    long offset;
  } cases[] = {
      {"3C 3F 00 41", 2},
      {"FE FF 00 00 00 3C", 2},
      {"FF FE 00 00 3C 00 00 00", 2},
      {"3C 00 41 42", 1},
      {"00", 0},
      {"EF BB BF 00", 3},
      {"3C 3F C0 80", 2},
      {"FF FE 00 DC", 2},
      {"EF BB BF E2 82", 3},
      {"3C 3F 78 E2", 3},
      {"FE FF 00", 2},
      {"00 00 FE FF 00 00 00 00", 4},
      // inputs shorter than four bytes
      {"00", 0},
      {"FE", 0},
      {"EF BB", 0},
      {"00 3C", 0},
      {"3C 00", 1},
      {"4C 6F A7", 2},
      {"00 00 FE", 0},
      {"3C 00 00", 1},
      {"FE FF 3C", 2},
  };
  for (const auto &c : cases) {
    long at = -1;
    try {
      // Creation is inside the try as well, so an error counts whether detection or reading raises
      // it. If neither does, at stays -1 and the row fails.
      const GP<XMLByteStream> s = XMLByteStream::create(source(hex(c.in)));
      all_text(*s);
    } catch (const GException &e) {
      at = undecodable_offset(e);
    }
    EXPECT_EQ(at, c.offset) << c.in;
  }
}

// After a restart the offsets count from the source's start, past a mark.
TEST(UnicodeByteStreamUndecodable, OffsetsAfterSetEncoding) {
  for (const char *mark : {"", "EF BB BF"}) {
    // The text before the NUL is 9 bytes: 7 for the declaration, the LF and the letter a. The mark
    // adds 0 or 3.
    const long nul = long(hex(mark).size()) + 9;
    const GP<XMLByteStream> s =
        XMLByteStream::create(source(hex(mark) + std::string("<?xml?>\na\0b", 11)));
    s->set_encoding(GUTF8String("utf-8"));
    EXPECT_EQ(read_to_end(*s), nul) << mark;
    // The stream is stuck from the read before. Setting the encoding goes back to the content
    // start and frees it, so the same error can be met afresh.
    s->set_encoding(GStringRep::ENC_UTF8);
    EXPECT_EQ(read_to_end(*s), nul) << mark;
    s->set_encoding(GStringRep::ENC_BYTES); // no stall: the NUL is dropped
    std::string text;
    EXPECT_EQ(read_to_end(*s, &text), -1) << mark;
    EXPECT_EQ(text, "<?xml?>\nab") << mark;
  }
  // a zero unit at the start of the first chunk after the mark
  const std::string in = hex("FF FE") +
                         encode(std::string((chunk + 2) / 2, 'q'), GStringRep::ENC_UTF16LE) +
                         hex("00 00 41 00");
  // 2 bytes of mark and chunk + 2 bytes of letters come before the zero unit, which puts it at
  // chunk + 4. Reads of 3 bytes must give the same sum.
  EXPECT_EQ(read_to_end(*XMLByteStream::create(source(in))), long(chunk + 4));
  EXPECT_EQ(read_to_end(*XMLByteStream::create(GP<ByteStream>(new Trickle(in, 3)))),
            long(chunk + 4));
}

// A direct read at the end of the input raises for a character left cut off.
TEST(UnicodeByteStreamUndecodable, ReadAtTheEnd) {
  const GP<UnicodeByteStream> s =
      UnicodeByteStream::create(source(hex("61 E2 82")), GStringRep::ENC_UTF8);
  char raw[8];
  // The raw bytes are handed out whole, cut character included, because more input might still
  // complete it. Only the next read, which finds the end, can tell that E2 82 stays unfinished,
  // and it reports the offset of E2.
  EXPECT_EQ(s->read(raw, sizeof raw), 3u);
  long at = -1;
  try {
    s->read(raw, sizeof raw);
  } catch (const GException &e) {
    at = undecodable_offset(e);
  }
  EXPECT_EQ(at, 1);
}

// An encoding the stream can't decode isn't refused when it is set; the error comes with the next
// read, at the content start. The piece read before the change shows that the detected encoding
// had worked.
TEST(UnicodeByteStreamUndecodable, UnknownEncodingAfterRestart) {
  static const struct {
    const char *mark;
    const char *name;
  } cases[] = {{"", "ISO-8859-1"}, {"EF BB BF", "UCS-2"}, {"", ""}, {"EF BB BF", nullptr}};
  for (const auto &c : cases) {
    const GP<XMLByteStream> s =
        XMLByteStream::create(source(hex(c.mark) + "<?xml version=\"1.0\"?>\n<a/>\n"));
    // Moves past the content start first, so the offset expected below also proves that the change
    // went back.
    EXPECT_EQ(str(s->read_until(0, '>', true)), "<?xml version=\"1.0\"?>");
    if (c.name)
      s->set_encoding(GUTF8String(c.name));
    else
      s->set_encoding(GStringRep::ENC_OTHER);
    EXPECT_EQ(read_to_end(*s), long(std::strlen(c.mark) ? 3 : 0)) << (c.name ? c.name : "kind");
  }
  // nothing to read after the restart: nothing to raise
  const GP<XMLByteStream> empty = XMLByteStream::create(source(hex("EF BB BF")));
  // With only a mark in the source no byte is left to decode, so even an unknown encoding ends
  // quietly.
  empty->set_encoding(GUTF8String("latin-1"));
  EXPECT_EQ(read_to_end(*empty), -1);
}

// One byte per character: 0 bytes are dropped one by one, wherever they
// stand, and nothing else is lost.
TEST(UnicodeByteStreamBytes, ZeroBytesAreDropped) {
  // the chunks are read from after the four detection bytes
  std::string in = hex("4C 6F A7 94") + std::string("\0\0a\0\0\0b\n", 8);
  in += std::string(chunk - 8, 'c');
  in += std::string("\0\0d\0", 4) + std::string(chunk - 4, '\0'); // begins with 0 bytes
  in += std::string(chunk, '\0');                                 // nothing else
  in += std::string("e\xE9\0f", 4);
  // After the four detection bytes the input is laid out in whole chunks: one that mixes zeros and
  // text, one with a single letter, one of zeros alone, then four bytes. A chunk that yields no
  // text must not be taken for the end, or the final e, E9 and f would be lost.
  const GP<XMLByteStream> s = XMLByteStream::create(source(in));
  std::string text;
  EXPECT_EQ(read_to_end(*s, &text), -1);
  // The literals are broken after \x94 and \xA9 because a hex escape would take the following a, b
  // or f as further digits.
  EXPECT_SAME_TEXT(text, "Lo\xC2\xA7\xC2\x94"
                         "ab\n" +
                             std::string(chunk - 8, 'c') +
                             "de\xC3\xA9"
                             "f");
  // By 2 the reads are a zero and x, two zeros, y and a zero. The middle one gives no text, and
  // the stream has to read on.
  const GP<UnicodeByteStream> t = UnicodeByteStream::create(
      GP<ByteStream>(new Trickle(std::string("\0x\0\0y\0", 6), 2)), GStringRep::ENC_BYTES);
  EXPECT_EQ(read_to_end(*t, &text), -1);
  EXPECT_EQ(text, "xy");
}

// ---------------------------------------------------------------------------
// The byte-stream operations

TEST(UnicodeByteStreamOps, ReadHandsOutRawBytesAndTheirText) {
  const GP<UnicodeByteStream> s =
      UnicodeByteStream::create(source(hex("41 00 42 00 0A 00 43 00")), GStringRep::ENC_UTF16LE);
  char raw[3];
  // Three bytes are one UTF-16 unit and half of the next: 41 00 decodes to A at once, while 42
  // waits for the 00 that the next read brings.
  EXPECT_EQ(s->read(raw, 3), 3u);
  EXPECT_EQ(show(std::string(raw, 3)), "41 00 42");
  EXPECT_EQ(s->tell(), 3);
  // the text of those bytes comes first, the cut unit finished after them
  EXPECT_EQ(str(s->read_until(0, '\n', true)), "AB\n");
  EXPECT_EQ(str(s->read_until(0, '\n', true)), "C");
}

TEST(UnicodeByteStreamOps, SeekAndSetEncodingRestart) {
  const std::string body = encode("<?xml?>\nzweite\n", GStringRep::ENC_UTF16BE);
  const GP<XMLByteStream> s = XMLByteStream::create(source(hex("FE FF") + body));
  EXPECT_EQ(str(s->read_until(0, '\n', true)), "<?xml?>\n");
  s->set_encoding(GStringRep::ENC_UTF16BE);
  EXPECT_EQ(lines(*s), (std::vector<std::string>{"<?xml?>\n", "zweite\n"}));
  // One line before the restart and two after it make 3.
  EXPECT_EQ(s->get_line_count(), 3); // goes on counting
  // 2 for the mark and 16 for the eight characters of the first line at two bytes each.
  ASSERT_NE(s->seek(2 + 16, SEEK_SET, false), -1);
  EXPECT_EQ(str(s->read_until(0, '\n', true)), "zweite\n"); // the kind stays
  s->set_encoding(GUTF8String("utf-8"));
  // The text begins with 00 3C right after the mark, so the first byte is a zero at offset 2.
  EXPECT_EQ(read_to_end(*s), 2); // UTF-16 read as UTF-8 meets a NUL at once
}

// A seek, a write and a flush let the text go but keep the bytes of a
// character that the last read cut off.
TEST(UnicodeByteStreamOps, ResetsKeepTheLeftover) {
  // The rounds try a seek, a flush and a write in turn. In each, the raw read leaves 42 waiting,
  // and a following 00 must complete it to B while the A already decoded is gone.
  for (int op = 0; op < 3; ++op) {
    const GP<ByteStream> mem = ByteStream::create();
    mem->writall(hex("41 00 42 00 43 00").data(), 6);
    ASSERT_NE(mem->seek(0, SEEK_SET, false), -1);
    const GP<UnicodeByteStream> s = UnicodeByteStream::create(mem, GStringRep::ENC_UTF16LE);
    char raw[3];
    ASSERT_EQ(s->read(raw, 3), 3u); // "A" and the first byte of "B"
    if (op == 0) {
      ASSERT_NE(s->seek(3, SEEK_SET, false), -1);
    } else if (op == 1) {
      s->flush();
      ASSERT_NE(s->seek(3, SEEK_SET, false), -1);
    } else {
      // Writes at the end, offset 6, and goes back there, since the write itself moved the source
      // on. The one byte then read is the 00 that completes the leftover 42, and C is not read
      // again, so B alone comes out.
      ASSERT_NE(s->seek(6, SEEK_SET, false), -1);
      EXPECT_EQ(s->write(hex("00").data(), 1), 1u);
      ASSERT_NE(s->seek(6, SEEK_SET, false), -1);
    }
    EXPECT_EQ(show(all_text(*s)), op == 2 ? "42" : "42 43") << op;
  }
}

TEST(UnicodeByteStreamOps, CopiesStartTheirContentWhereTheSourceStands) {
  // The step of 4 matters: detection takes just the first line, and the source stands at 4 when
  // the copy is made. A source that gave out everything at once would put the copy's start at the
  // end.
  const GP<XMLByteStream> a = XMLByteStream::create(GP<ByteStream>(new Trickle("abc\ndef\n", 4)));
  EXPECT_EQ(str(a->read_until(0, '\n', true)), "abc\n");
  const GP<XMLByteStream> b = XMLByteStream::create(*a);
  // Goes back to the copy's own start, 4, and not to the start of the stream it was copied from.
  b->set_encoding(GStringRep::ENC_UTF8);
  EXPECT_EQ(all_text(*b), "def\n");
  // Assigning through the base class copies the decoding state but not the content start, so the
  // restart on the next line returns to 0 and finds both lines.
  static_cast<UnicodeByteStream &>(*a) = *b; // keeps its own content start
  a->set_encoding(GStringRep::ENC_UTF8);
  EXPECT_EQ(all_text(*a), "abc\ndef\n");
}

TEST(UnicodeByteStreamOps, CopiesShareSourceAndState) {
  const GP<XMLByteStream> s =
      XMLByteStream::create(source(hex("FF FE") + encode("a\nb\nc\n", GStringRep::ENC_UTF16LE)));
  EXPECT_EQ(str(s->read_until(0, '\n', true)), "a\n");
  // The text decoded but not yet handed out goes with the copy, so each of the two streams can
  // give out the b line. The line count doesn't go with it and begins at 0.
  const GP<XMLByteStream> copy = XMLByteStream::create(*s);
  EXPECT_EQ(copy->get_line_count(), 0);
  EXPECT_EQ(str(copy->read_until(0, '\n', true)), "b\n");
  EXPECT_EQ(lines(*s), (std::vector<std::string>{"b\n", "c\n"})); // its own position
  static_cast<UnicodeByteStream &>(*s) = *copy;
  // The stream keeps its own count, 3 for a, b and c, rather than the copy's 1. Its position does
  // come from the copy, which has c still to give.
  EXPECT_EQ(s->get_line_count(), 3);
  EXPECT_EQ(str(s->read_until(0, '\n', true)), "c\n");
}

TEST(UnicodeByteStreamOps, WriteAndFlushGoToTheSource) {
  const GP<ByteStream> mem = ByteStream::create();
  const GP<UnicodeByteStream> s = UnicodeByteStream::create(mem, GStringRep::ENC_UTF8);
  EXPECT_EQ(s->write("hello\nworld", 11), 11u);
  s->flush();
  EXPECT_EQ(s->tell(), 11);
  // Writing left the source at its end, so without going back there would be nothing to decode.
  ASSERT_NE(s->seek(0, SEEK_SET, false), -1);
  EXPECT_EQ(lines(*s), (std::vector<std::string>{"hello\n", "world"}));
}

} // namespace
