// The base stream's own slots and the operations built on the slots.
#include "ByteStream.h"
#include "GException.h"
#include "test_bytestream_util.h"
#include "test_gurl_util.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

using QUIB::ByteStream;
using QUIB::GNativeMBString;
using QUIB::GP;
using QUIB::GUTF8String;
using namespace bytestream_test;

namespace {

// A stream that can only move forward: reads come from a string, at most
// max_read bytes a call, and every requested size is recorded.  With
// lying_tell set, tell reports one byte less than was read.
class ForwardStream : public ByteStream {
public:
  explicit ForwardStream(std::string bytes, size_t max_read = (size_t)-1)
      : data(std::move(bytes)), max_read(max_read) {}
  size_t read(void *buffer, unsigned int size) override {
    requests.push_back(size);
    size_t n = std::min<size_t>({size, max_read, data.size() - pos});
    std::memcpy(buffer, data.data() + pos, n);
    pos += n;
    return n;
  }
  long tell() override { return (long)pos - (lying_tell && pos ? 1 : 0); }

  std::string data;
  size_t max_read;
  size_t pos = 0;
  bool lying_tell = false;
  std::vector<unsigned int> requests;
};

// Takes at most max_write bytes a call; 0 makes every write fail.
class Sink : public ByteStream {
public:
  explicit Sink(size_t max_write = (size_t)-1) : max_write(max_write) {}
  size_t write(const void *buffer, unsigned int size) override {
    const size_t n = std::min<size_t>(size, max_write);
    bytes.append(static_cast<const char *>(buffer), n);
    return n;
  }
  long tell() override { return (long)bytes.size(); }
  std::string bytes;
  size_t max_write;
};

std::string contents(ByteStream &bs) {
  bs.seek(0);
  return read_rest(bs);
}

TEST(ByteStreamBase, DefaultSlotsRefuseToReadAndWrite) {
  Sink s;
  char c;
  ForwardStream f("abc");
  EXPECT_EQ(cause_of([&] { static_cast<ByteStream &>(s).read(&c, 1); }),
            ERR_MSG("ByteStream.cant_read"));
  EXPECT_EQ(cause_of([&] { f.write("x", 1); }), ERR_MSG("ByteStream.cant_write"));
  EXPECT_EQ(cause_of([&] { f.scanf("%d", &c); }), ERR_MSG("ByteStream.not_implemented"));
  EXPECT_FALSE(f.is_static());
  EXPECT_EQ(f.text_mode, ByteStream::TEXT_AUTO);
}

TEST(ByteStreamBase, BigEndianIntegers) {
  GP<ByteStream> bs = ByteStream::create();
  bs->write8(0x1FF);
  bs->write16(0xABCD);
  bs->write24(0xEFBBBF);
  bs->write32(0x12345678);
  EXPECT_EQ(contents(*bs), std::string("\xFF\xAB\xCD\xEF\xBB\xBF\x12\x34\x56\x78", 10));
  bs->seek(0);
  EXPECT_EQ(bs->read8(), 0xFFu); // no sign extension
  EXPECT_EQ(bs->read16(), 0xABCDu);
  EXPECT_EQ(bs->read24(), 0xEFBBBFu);
  EXPECT_EQ(bs->read32(), 0x12345678u);
  EXPECT_EQ(cause_of([&] { bs->read8(); }), ERR_MSG("EOF"));
}

TEST(ByteStreamBase, ShortIntegerReadRaisesAndConsumes) {
  GP<ByteStream> bs = ByteStream::create("\x7F", 1);
  EXPECT_EQ(cause_of([&] { bs->read16(); }), ERR_MSG("EOF"));
  EXPECT_EQ(bs->tell(), 1);
  GP<ByteStream> three = ByteStream::create("abc", 3);
  EXPECT_EQ(cause_of([&] { three->read32(); }), ERR_MSG("EOF"));
  EXPECT_EQ(three->tell(), 3);
}

TEST(ByteStreamBase, WritallLoopsOverShortWritesAndRaisesOnZero) {
  Sink dribble(3);
  EXPECT_EQ(dribble.writall("abcdefgh", 8), 8u);
  EXPECT_EQ(dribble.bytes, "abcdefgh");
  EXPECT_EQ(dribble.writall("x", 0), 0u);

  Sink stuck(0);
  EXPECT_EQ(cause_of([&] { stuck.writall("a", 1); }), ERR_MSG("ByteStream.write_error"));
  EXPECT_EQ(cause_of([&] { stuck.write16(1); }), ERR_MSG("ByteStream.write_error"));
  // write8 is one write call; a result other than 1 is a system error.
  EXPECT_NE(cause_of([&] { stuck.write8(1); }), "(nothing raised)");
}

TEST(ByteStreamBase, ReadallGathersShortReads) {
  ForwardStream f("0123456789", 3);
  char buf[16] = {};
  EXPECT_EQ(f.readall(buf, 8), 8u);
  EXPECT_EQ(std::string(buf, 8), "01234567");
  EXPECT_EQ(f.readall(buf, 8), 2u); // short only at the end, no error
}

TEST(ByteStreamBase, CopyFromChunking) {
  const std::string big(400000, 'q');
  struct Case {
    size_t size;
    size_t copied;
    std::vector<unsigned int> requests;
  } cases[] = {
      {0, 400000, {204800, 204800, 204800}},
      {10, 10, {10}},
      {300000, 300000, {204800, 95200}},
  };
  for (const Case &c : cases) {
    ForwardStream src(big);
    Sink dst;
    EXPECT_EQ(dst.copy_from(src, c.size), c.copied) << c.size;
    EXPECT_EQ(dst.bytes.size(), c.copied);
    EXPECT_EQ(src.requests, c.requests) << c.size;
  }
  // A short read does not end the copy; only a read of 0 does.
  ForwardStream dribble("abcdefghijklmnop", 5);
  Sink dst;
  EXPECT_EQ(dst.copy_from(dribble), 16u);
  EXPECT_EQ(dst.bytes, "abcdefghijklmnop");
}

// A read that fails with a negative count, as a system read does.
class FailingRead : public ByteStream {
public:
  size_t read(void *, unsigned int) override {
    errno = EIO;
    return (size_t)-1;
  }
  long tell() override { return 0; }
};

TEST(ByteStreamBase, NegativeReadCountIsTheSystemError) {
  FailingRead bad;
  char buf[8];
  EXPECT_EQ(cause_of([&] { bad.readall(buf, 8); }), strerror(EIO));
  Sink dst;
  EXPECT_EQ(cause_of([&] { dst.copy_from(bad); }), strerror(EIO));
  EXPECT_EQ(cause_of([&] { dst.copy_from(bad, 5); }), strerror(EIO));
  EXPECT_EQ(dst.bytes, "");
}

TEST(ByteStreamBase, ForwardSeek) {
  struct Case {
    long offset;
    int whence;
    bool nothrow;
    int result;
    const char *cause; // nullptr: no raise
    size_t pos_after;
  } cases[] = {
      {4, SEEK_SET, false, 0, nullptr, 4},
      {2, SEEK_CUR, false, 0, nullptr, 4}, // from 2
      {1, SEEK_SET, false, 0, ERR_MSG("ByteStream.backward"), 2},
      {1, SEEK_SET, true, -1, nullptr, 2},
      {-1, SEEK_CUR, true, -1, nullptr, 2},
      {3, SEEK_END, false, 0, ERR_MSG("ByteStream.backward"), 2},
      {-3, SEEK_END, true, -1, nullptr, 2},
      {0, SEEK_END, false, 0, nullptr, 10},
      {0, 3, true, 0, ERR_MSG("ByteStream.bad_arg"), 2},
      {20, SEEK_SET, true, 0, ERR_MSG("EOF"), 10},
  };
  for (const Case &c : cases) {
    ForwardStream f("0123456789");
    f.pos = 2;
    int result = 0;
    const std::string cause = cause_of([&] { result = f.seek(c.offset, c.whence, c.nothrow); });
    if (c.cause) {
      EXPECT_EQ(cause, c.cause) << c.offset << " " << c.whence;
    } else {
      EXPECT_EQ(cause, "(nothing raised)") << c.offset << " " << c.whence;
      EXPECT_EQ(result, c.result) << c.offset << " " << c.whence;
    }
    EXPECT_EQ(f.pos, c.pos_after) << c.offset << " " << c.whence;
  }
  // Skips go in reads of at most 1024 bytes.
  ForwardStream f(std::string(3000, 'x'));
  EXPECT_EQ(f.seek(2500), 0);
  EXPECT_EQ(f.requests, (std::vector<unsigned int>{1024, 1024, 452}));
}

TEST(ByteStreamBase, ForwardSeekChecksTellAfterEverySkip) {
  ForwardStream f("0123456789");
  f.lying_tell = true;
  EXPECT_EQ(cause_of([&] { f.seek(5); }), ERR_MSG("ByteStream.seek"));
}

TEST(ByteStreamBase, SizeOfForwardOnlyStreamReadsToEndThenRaises) {
  ForwardStream f("0123456789");
  f.pos = 1;
  EXPECT_EQ(cause_of([&] { f.size(); }), ERR_MSG("ByteStream.backward"));
  EXPECT_EQ(f.pos, 10u);

  ForwardStream empty("");
  EXPECT_EQ(empty.size(), 0);

  // A stream that cannot seek to its end has no size.
  struct NoEnd : ForwardStream {
    NoEnd() : ForwardStream("abc") {}
    int seek(long, int, bool nothrow) override {
      if (nothrow)
        return -1;
      G_THROW(ERR_MSG("ByteStream.backward"));
    }
  } noend;
  EXPECT_EQ(noend.size(), -1);
}

TEST(ByteStreamBase, ReadAtOnForwardOnlyStream) {
  ForwardStream f("0123456789");
  char buf[4] = {};
  EXPECT_EQ(f.read_at(buf, 3, 5), 3u);
  EXPECT_EQ(std::string(buf, 3), "567");
  EXPECT_EQ(f.pos, 8u); // the seek back cannot go backwards
  // Behind the position the stream reads from where it stands.
  EXPECT_EQ(f.read_at(buf, 2, 0), 2u);
  EXPECT_EQ(std::string(buf, 2), "89");
}

class ByteStreamTextMode : public ::testing::Test {
protected:
  void SetUp() override {
    saved = std::setlocale(LC_ALL, nullptr);
    ASSERT_TRUE(std::setlocale(LC_ALL, "C"));
  }
  void TearDown() override { std::setlocale(LC_ALL, saved.c_str()); }
  std::string saved;
};

TEST_F(ByteStreamTextMode, FirstTextFixesTheModeAndLaterTextIsConverted) {
  GP<ByteStream> bs = ByteStream::create();
  EXPECT_EQ(bs->write_text(GUTF8String("caf\xC3\xA9")), 5u);
  EXPECT_EQ(bs->text_mode, ByteStream::TEXT_UTF8);
  EXPECT_EQ(bs->write_text(GNativeMBString("!")), 1u);
  EXPECT_EQ(bs->text_mode, ByteStream::TEXT_UTF8);
  EXPECT_EQ(contents(*bs), "caf\xC3\xA9!");

  GP<ByteStream> native = ByteStream::create();
  native->write_text(GNativeMBString("ab"));
  EXPECT_EQ(native->text_mode, ByteStream::TEXT_NATIVE);
  // The C locale cannot hold the character: its UTF-8 bytes go unchanged,
  // and the mode stays.
  EXPECT_EQ(native->write_text(GUTF8String("\xC3\xA9")), 2u);
  EXPECT_EQ(native->text_mode, ByteStream::TEXT_NATIVE);
  EXPECT_EQ(contents(*native), "ab\xC3\xA9");
}

TEST_F(ByteStreamTextMode, EmptyTextFixesTheModeOfAFreshStream) {
  GP<ByteStream> a = ByteStream::create();
  EXPECT_EQ(a->write_text(GUTF8String()), 0u);
  EXPECT_EQ(a->text_mode, ByteStream::TEXT_UTF8);
  GP<ByteStream> b = ByteStream::create();
  EXPECT_EQ(b->write_text(GNativeMBString()), 0u);
  EXPECT_EQ(b->text_mode, ByteStream::TEXT_NATIVE);
}

TEST_F(ByteStreamTextMode, RawWritesIgnoreTheMode) {
  GP<ByteStream> bs = ByteStream::create();
  bs->writall("x", 1);
  bs->write16(0x4142);
  GP<ByteStream> src = ByteStream::create("yz", 2);
  bs->copy_from(*src);
  EXPECT_EQ(bs->text_mode, ByteStream::TEXT_AUTO);
  EXPECT_EQ(contents(*bs), "xAByz");
}

TEST_F(ByteStreamTextMode, AFailedWriteLeavesTheMode) {
  Sink stuck(0);
  EXPECT_EQ(cause_of([&] { stuck.write_text(GUTF8String("a")); }),
            ERR_MSG("ByteStream.write_error"));
  EXPECT_EQ(stuck.text_mode, ByteStream::TEXT_AUTO);
}

TEST_F(ByteStreamTextMode, WriteFormatted) {
  GP<ByteStream> bs = ByteStream::create();
  EXPECT_EQ(bs->write_formatted("%d-%s", 42, "x"), 4u);
  EXPECT_EQ(bs->text_mode, ByteStream::TEXT_UTF8);
  EXPECT_EQ(contents(*bs), "42-x");
}

// In a locale that holds some characters but not all, text of the other
// kind is converted; UTF-8 text with a character the locale lacks goes
// whole as its UTF-8 bytes.  Neither conversion changes the mode.
TEST(ByteStreamTextConversion, OtherKindIsConvertedInTheLocale) {
  gurl_test::Latin1LocaleScope latin1;
  if (!latin1.ok)
    GTEST_SKIP() << "no Latin-1 locale";
  struct Case {
    bool native_first;
    const char *text; // of the other kind
    std::string bytes;
  } cases[] = {
      {true, "caf\xC3\xA9", "caf\xE9"},
      {true, "\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC"},
      {true, "a\xF0\x9F\x98\x80", "a\xF0\x9F\x98\x80"},
      {false, "caf\xE9", "caf\xC3\xA9"},
      {false, "\xFF", "\xC3\xBF"},
  };
  for (const Case &c : cases) {
    GP<ByteStream> bs = ByteStream::create();
    const ByteStream::TextMode mode =
        c.native_first ? ByteStream::TEXT_NATIVE : ByteStream::TEXT_UTF8;
    if (c.native_first) {
      bs->write_text(GNativeMBString(""));
      EXPECT_EQ(bs->write_text(GUTF8String(c.text)), c.bytes.size()) << c.text;
    } else {
      bs->write_text(GUTF8String(""));
      EXPECT_EQ(bs->write_text(GNativeMBString(c.text)), c.bytes.size()) << c.text;
    }
    EXPECT_EQ(bs->text_mode, mode) << c.text;
    EXPECT_EQ(contents(*bs), c.bytes) << c.text;
  }
}

} // namespace
