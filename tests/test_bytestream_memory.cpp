// Memory streams, static views, the wrapper, duplication and whole-stream
// readers.
#include "ByteStream.h"
#include "GException.h"
#include "test_bytestream_util.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

using QUIB::ByteStream;
using QUIB::GBuffer;
using QUIB::GP;
using QUIB::GUTF8String;
using QUIB::TArray;
using namespace bytestream_test;

namespace {

// A memory stream whose block table can be looked at.
class Probe : public ByteStream::Memory {
public:
  // Entries in the block table, whether or not a block hangs on them.
  size_t slots() const { return block_slots; }
  // The range check comes first, so an index beyond the table answers false and reads nothing
  // outside it.
  bool has_block(size_t b) const { return b < block_slots && blocks[b]; }
};

// Moves the stream's position. The result is cut to the count readall gives, so a short read shows
// as a shorter string, and a '?' left in it would mean a byte that was counted but never stored.
std::string read_span(ByteStream &bs, long pos, size_t n) {
  bs.seek(pos);
  std::string out(n, '?');
  out.resize(bs.readall(&out[0], (unsigned int)n));
  return out;
}

// The letters repeat every 26 bytes, which does not divide the block size: 4096 % 26 is 14, so the
// second block starts with 'o'. Blocks that were swapped or shifted would therefore show.
std::string pattern(size_t n) {
  std::string s(n, 0);
  for (size_t i = 0; i < n; ++i)
    s[i] = (char)('a' + i % 26);
  return s;
}

TEST(MemoryStream, WriteSizeRewindRead) {
  GP<Probe> mem = new Probe;
  const std::string bytes = pattern(5000);
  EXPECT_EQ(mem->write(bytes.data(), 5000), 5000u);
  // 5000 bytes take two blocks of 4096 (4096 + 904), while the table already has its first 16
  // entries.
  EXPECT_EQ(mem->slots(), 16u);
  EXPECT_TRUE(mem->has_block(0));
  EXPECT_TRUE(mem->has_block(1));
  EXPECT_FALSE(mem->has_block(2));
  EXPECT_EQ(mem->size(), 5000);
  EXPECT_EQ(mem->tell(), 5000);
  EXPECT_EQ(mem->seek(0), 0);
  char buf[6000];
  // Asking for more than there is gives what is left, and at the end 0 with no raise.
  EXPECT_EQ(mem->read(buf, 6000), 5000u);
  EXPECT_EQ(std::string(buf, 5000), bytes);
  EXPECT_EQ(mem->read(buf, 6000), 0u);
  EXPECT_FALSE(mem->is_static());
}

TEST(MemoryStream, OverwriteKeepsLengthAndExtendFromEnd) {
  GP<ByteStream> mem = ByteStream::create("0123456789", 10);
  EXPECT_EQ(mem->tell(), 0);
  mem->seek(3);
  // Offsets 3 to 5 are replaced in place; the length grows only when a write passes the old end,
  // as the two bytes added there take it from 10 to 12.
  mem->writall("abc", 3);
  EXPECT_EQ(mem->size(), 10);
  mem->seek(0, SEEK_END);
  mem->writall("XY", 2);
  EXPECT_EQ(mem->size(), 12);
  mem->seek(0);
  EXPECT_EQ(read_rest(*mem), "012abc6789XY");
}

TEST(MemoryStream, TableDoublesFromSixteenEntries) {
  GP<Probe> mem = new Probe;
  const std::string chunk(65536, 'z');
  // 65536 bytes are exactly 16 blocks, which fills the first table without growing it.
  mem->writall(chunk.data(), 65536);
  EXPECT_EQ(mem->slots(), 16u);
  mem->write8('!'); // the 65537th byte
  EXPECT_EQ(mem->slots(), 32u);
  // Past 1 MiB: 257 blocks take a table of 512 entries, not 272.
  for (int i = 0; i < 14; ++i)
    mem->writall(chunk.data(), 65536);
  // One byte less than the others, making up for the '!' above: 65537 + 14 * 65536 + 65535 is
  // 1048576, or exactly 256 blocks. The next byte needs block 257.
  mem->writall(chunk.data(), 65535);
  EXPECT_EQ(mem->size(), 1 << 20);
  EXPECT_EQ(mem->slots(), 256u);
  mem->write8('!');
  EXPECT_EQ(mem->slots(), 512u);
  // The 65537th byte lies at offset 65536, the first of the block that made the table grow.
  // Finding it, and a 'z' after it, shows that later growth kept the earlier blocks.
  mem->seek(65536);
  EXPECT_EQ(mem->read8(), (unsigned)'!');
  EXPECT_EQ(mem->read8(), (unsigned)'z');
}

TEST(MemoryStream, WritesAcrossBlockBoundaries) {
  // Pieces of awkward sizes land exactly, whatever block boundary they cross.
  GP<ByteStream> mem = ByteStream::create();
  const std::string bytes = pattern(3 * 4096 + 123);
  size_t done = 0;
  // The pieces are 1, 4, 13, 40, 121, 364, 1093 and 3280 bytes, then the 7495 left of 12411. The
  // 3280 bytes start at 1636 and cross offset 4096; the last piece starts at 4916 and crosses both
  // 8192 and 12288.
  for (unsigned int step = 1; done < bytes.size(); step = step * 3 + 1) {
    const unsigned int n = (unsigned int)std::min<size_t>(step, bytes.size() - done);
    mem->writall(bytes.data() + done, n);
    done += n;
  }
  mem->seek(0);
  EXPECT_EQ(read_rest(*mem), bytes);
  char buf[5000];
  // The size comes before the position. Offsets 4000 to 8999 touch three blocks: the end of the
  // first, all of the second and the start of the third.
  EXPECT_EQ(mem->read_at(buf, 5000, 4000), 5000u);
  EXPECT_EQ(std::string(buf, 5000), bytes.substr(4000, 5000));
}

TEST(MemoryStream, Seeks) {
  GP<ByteStream> mem = ByteStream::create("0123456789", 10);
  // A memory stream raises on a bad seek even when the third argument is true, unlike a FILE
  // stream, which then answers -1.
  EXPECT_EQ(cause_of([&] { mem->seek(0, 3, true); }),
            ERR_MSG("bad_arg") "\tByteStream::Memory::seek()");
  EXPECT_EQ(cause_of([&] { mem->seek(-1, SEEK_SET, true); }), ERR_MSG("ByteStream.seek_error2"));
  EXPECT_EQ(cause_of([&] { mem->seek(-11, SEEK_END, true); }), ERR_MSG("ByteStream.seek_error2"));
  // Adding LONG_MAX to the length 10 would overflow; the seek is refused and does not wrap to a
  // negative position.
  EXPECT_EQ(cause_of([&] { mem->seek(LONG_MAX, SEEK_END, true); }),
            ERR_MSG("ByteStream.seek_error2"));
  // Success is 0 here, not the new position, so callers must ask tell: 4, then 4 + 2 = 6, then 10
  // + 10 = 20.
  EXPECT_EQ(mem->seek(4), 0);
  EXPECT_EQ(mem->seek(2, SEEK_CUR), 0);
  EXPECT_EQ(mem->tell(), 6);
  EXPECT_EQ(mem->seek(10, SEEK_END), 0);
  EXPECT_EQ(mem->tell(), 20);
  char c;
  // Being past the end is allowed: reads give 0 bytes and the length stays 10. Only the write at
  // offset 20 makes it 21.
  EXPECT_EQ(mem->read(&c, 1), 0u);
  EXPECT_EQ(mem->size(), 10);
  mem->write8('E');
  EXPECT_EQ(mem->size(), 21);
  // Offsets 8 to 20 hold "89", ten zeros for the gap and the 'E'. The length 13 is given because a
  // plain C string would stop at the first zero.
  EXPECT_EQ(read_span(*mem, 8, 13), std::string("89\0\0\0\0\0\0\0\0\0\0E", 13));
}

TEST(MemoryStream, ReadAtNeverMovesThePosition) {
  GP<ByteStream> mem = ByteStream::create("0123456789", 10);
  mem->seek(3);
  char buf[8] = {};
  struct Case {
    int pos;
    size_t size;
    std::string got;
  } cases[] = {{0, 4, "0123"}, {8, 8, "89"}, {10, 4, ""}, {50, 4, ""}, {-1, 4, ""}};
  for (const Case &c : cases) {
    EXPECT_EQ(mem->read_at(buf, c.size, c.pos), c.got.size()) << c.pos;
    EXPECT_EQ(std::string(buf, c.got.size()), c.got) << c.pos;
    EXPECT_EQ(mem->tell(), 3);
  }
}

TEST(MemoryStream, EmptyAndReuse) {
  GP<Probe> mem = new Probe;
  // Three blocks of a byte that is not zero, so that any leftover would be seen.
  const std::string junk(3 * 4096, '\xAA');
  mem->writall(junk.data(), (unsigned int)junk.size());
  mem->empty();
  EXPECT_EQ(mem->size(), 0);
  EXPECT_EQ(mem->tell(), 0);
  // empty drops the blocks themselves and does not merely reset the length.
  EXPECT_FALSE(mem->has_block(0));
  mem->writall("new", 3);
  EXPECT_EQ(mem->size(), 3);
  // Nothing of the old content shows through in what was not rewritten.
  mem->seek(2 * 4096 + 7);
  // Written at offset 8199, which makes the length 8200. Between "new" and this byte lie 8196
  // bytes that no write touched since the stream was emptied, and they must be 0.
  mem->write8('!');
  const std::string all = read_span(*mem, 0, 2 * 4096 + 8);
  EXPECT_EQ(all.substr(0, 3), "new");
  EXPECT_EQ(all.substr(3, 2 * 4096 + 4), std::string(2 * 4096 + 4, '\0'));
  EXPECT_EQ(all.back(), '!');
}

// Bytes never written read as 0, in a gap after a seek past the end and in
// the unwritten parts of a block; a write into a gap lands where it belongs.
TEST(MemoryStream, GapsReadAsZeroAndTakeWrites) {
  {
    // Leave dirty freed blocks about for the next stream to pick up.
    GP<ByteStream> dirty = ByteStream::create();
    const std::string junk(16 * 4096, '\xAA');
    dirty->writall(junk.data(), (unsigned int)junk.size());
  }
  GP<Probe> mem = new Probe;
  mem->writall("head", 4);
  mem->seek(2000);
  mem->writall("mid", 3);
  mem->seek(5 * 4096 + 100);
  mem->writall("tail", 4);
  // The three writes touch only the first and the sixth block; the four between have no memory of
  // their own.
  EXPECT_FALSE(mem->has_block(2));
  const int len = 5 * 4096 + 104;
  EXPECT_EQ(mem->size(), len);

  std::string expect(len, '\0');
  expect.replace(0, 4, "head");
  expect.replace(2000, 3, "mid");
  expect.replace(5 * 4096 + 100, 4, "tail");
  // Compared inside EXPECT_TRUE, so a failure does not print 20 KB of text twice.
  EXPECT_TRUE(read_span(*mem, 0, len) == expect);

  char buf[300];
  // Filled with '?' first, so the zeros found afterwards must have been stored by read_at: for a
  // block that does not exist it has to write zeros, not skip over the place.
  std::memset(buf, '?', sizeof buf);
  EXPECT_EQ(mem->read_at(buf, 300, 3 * 4096 - 150), 300u);
  EXPECT_EQ(std::string(buf, 300), std::string(300, '\0'));

  // Into the gap, below the length, across a block boundary.
  mem->seek(3 * 4096 - 2);
  // "GA" ends block 2 and "P!" begins block 3, so one write creates both blocks. That is why
  // offset 3 * 4096 holds 'P' below.
  mem->writall("GAP!", 4);
  EXPECT_TRUE(mem->has_block(2));
  EXPECT_TRUE(mem->has_block(3));
  EXPECT_EQ(mem->size(), len);
  expect.replace(3 * 4096 - 2, 4, "GAP!");
  EXPECT_TRUE(read_span(*mem, 0, len) == expect);

  TArray<char> all = mem->get_contents();
  // hi_bound is the last valid index, hence one less than the length.
  ASSERT_EQ(all.hi_bound(), len - 1);
  EXPECT_EQ(all[4096], 0);
  EXPECT_EQ(all[3 * 4096], 'P');
}

// Positions and lengths are 64-bit: a stream can reach far past 2 GiB, and
// only the blocks written are allocated.
TEST(MemoryStream, PositionsBeyondFourGiB) {
  GP<Probe> mem = new Probe;
  // Five bytes below 4 GiB: "01234" lies before that limit and "56789" from it on, so a position
  // kept in 32 bits would wrap in the middle of the write.
  const long at = (4L << 30) - 5;
  mem->seek(at);
  mem->writall("0123456789", 10);
  EXPECT_EQ(mem->tell(), at + 10);
  // size returns an int and gives -1 when the length does not fit; here tell still gives the exact
  // end.
  EXPECT_EQ(mem->size(), -1); // above INT_MAX
  EXPECT_EQ(read_span(*mem, at, 10), "0123456789");
  // The literal is in two parts because "\001" would be read as one octal escape.
  EXPECT_EQ(read_span(*mem, at - 3, 5), std::string("\0\0\0" "01", 5));
  EXPECT_EQ(read_span(*mem, 3L << 30, 8), std::string(8, '\0'));
  mem->seek(-4, SEEK_END);
  // The last four bytes are '6' to '9', and read32 puts the first one in the highest place.
  EXPECT_EQ(mem->read32(), 0x36373839u);
  EXPECT_FALSE(mem->has_block(0));
  EXPECT_FALSE(mem->has_block((size_t)(3L << 30) / 4096));
  // The last block has index 2^20, so 2^20 + 1 entries are needed, and doubling from 16 reaches
  // that at 2^21. The table thus follows the highest position, though hardly any blocks exist.
  EXPECT_EQ(mem->slots(), 1u << 21);
  // A memory stream too large for a static copy is copied as a stream.
  EXPECT_FALSE(mem->duplicate(1)->is_static());
}

TEST(MemoryStream, IndexOperator) {
  GP<ByteStream::Memory> mem = new ByteStream::Memory;
  mem->init("abc", 3);
  // The operator gives a reference to the stored byte, so it both reads and changes the stream in
  // place.
  EXPECT_EQ((*mem)[1], 'b');
  (*mem)[1] = 'B';
  mem->seek(5000);
  mem->write8('z');
  EXPECT_EQ((*mem)[4095], 0); // a gap block is made on demand
  (*mem)[4095] = 'q';
  EXPECT_EQ(read_span(*mem, 0, 3), "aBc");
  EXPECT_EQ(read_span(*mem, 4095, 1), "q");
  // The 'z' at offset 5000 makes the length 5001, so 5000 is the last valid index and the length
  // itself is refused.
  EXPECT_EQ(cause_of([&] { (*mem)[5001]; }),
            ERR_MSG("bad_arg") "\tByteStream::Memory::operator[]()");
  EXPECT_EQ(cause_of([&] { (*mem)[-1]; }),
            ERR_MSG("bad_arg") "\tByteStream::Memory::operator[]()");
}

TEST(MemoryStream, CreateCopiesTheBytes) {
  char bytes[] = "hello";
  GP<ByteStream> mem = ByteStream::create(bytes, 5);
  // Changing the caller's array afterwards must not show in the stream.
  bytes[0] = 'J';
  EXPECT_EQ(mem->tell(), 0);
  EXPECT_EQ(read_rest(*mem), "hello");
  // A null pointer is accepted together with a size of 0 and gives an empty stream.
  GP<ByteStream> none = ByteStream::create(nullptr, 0);
  EXPECT_EQ(none->size(), 0);
  GP<ByteStream::Memory> direct = new ByteStream::Memory;
  EXPECT_EQ(direct->init("xy", 2), GUTF8String());
  EXPECT_EQ(direct->tell(), 0);
}

TEST(StaticStream, ReadSeekAndRefuseWrites) {
  const char bytes[] = "0123456789";
  // The array has an eleventh byte, its closing zero, which the size 10 keeps out of the stream.
  GP<ByteStream> view = ByteStream::create_static(bytes, 10);
  EXPECT_TRUE(view->is_static());
  char buf[8] = {};
  EXPECT_EQ(view->read(buf, 4), 4u);
  EXPECT_EQ(std::string(buf, 4), "0123");
  EXPECT_EQ(view->seek(-2, SEEK_END), 0);
  EXPECT_EQ(view->read(buf, 4), 2u);
  EXPECT_EQ(std::string(buf, 2), "89");
  EXPECT_EQ(view->read(buf, 4), 0u);
  EXPECT_EQ(view->size(), 10);
  EXPECT_EQ(cause_of([&] { view->write("x", 1); }), ERR_MSG("ByteStream.cant_write"));
  EXPECT_EQ(cause_of([&] { view->seek(0, 7, true); }),
            ERR_MSG("bad_arg") "\tByteStream::Static::seek()");
  // The reads have left the position at 10, so going back 11 would end at -1.
  EXPECT_EQ(cause_of([&] { view->seek(-11, SEEK_CUR, true); }), ERR_MSG("ByteStream.seek_error2"));
  EXPECT_EQ(view->seek(40), 0);
  EXPECT_EQ(view->read(buf, 4), 0u);
  // The base positioned read.
  EXPECT_EQ(view->read_at(buf, 3, 6), 3u);
  EXPECT_EQ(std::string(buf, 3), "678");
  // The positioned read must bring back the position it found, even one past the end.
  EXPECT_EQ(view->tell(), 40);
}

TEST(StaticStream, DuplicateIsAViewFromThePosition) {
  const char bytes[] = "0123456789";
  struct Case {
    long pos;
    size_t size;
    std::string view;
  } cases[] = {{4, 3, "456"}, {4, 100, "456789"}, {10, 3, ""}, {4, 0, ""}, {0, 10, "0123456789"}};
  // The view is clipped to what is left: 100 bytes asked for at offset 4 give 6. A size of 0 gives
  // an empty view here, while duplicate(0) on the memory streams below takes the whole rest.
  for (const Case &c : cases) {
    GP<ByteStream::Static> view = new ByteStream::Static(bytes, 10);
    view->seek(c.pos);
    GP<ByteStream> dup = view->duplicate(c.size);
    EXPECT_TRUE(dup->is_static());
    EXPECT_EQ(dup->size(), (int)c.view.size()) << c.pos << " " << c.size;
    EXPECT_EQ(read_rest(*dup), c.view) << c.pos << " " << c.size;
    EXPECT_EQ(view->tell(), c.pos);
  }
}

TEST(StaticStream, DuplicateKeepsItsSourceAlive) {
  GP<ByteStream> mem = ByteStream::create("abcdefgh", 8);
  GP<ByteStream> owned = mem->duplicate(0); // a static copy owning its bytes
  ASSERT_TRUE(owned->is_static());
  owned->seek(2);
  // The cast selects the duplicate of Static, which makes a view into owned's bytes and not
  // another copy.
  GP<ByteStream> view = static_cast<ByteStream::Static &>(*owned).duplicate(4);
  // This test now holds no reference to the source, so the view itself must keep the bytes alive
  // until it is read.
  owned = nullptr;
  mem = nullptr;
  EXPECT_EQ(read_rest(*view), "cdef");
}

TEST(StreamDuplicate, FromAMemoryStream) {
  const std::string bytes = pattern(100);
  GP<ByteStream> mem = ByteStream::create(bytes.data(), 100);
  mem->seek(40);
  // From offset 40 the rest is 60 bytes. The copy starts at its own position 0, and the source is
  // put back at 40 so that the next duplicate starts from the same place.
  GP<ByteStream> rest = mem->duplicate(0);
  EXPECT_TRUE(rest->is_static());
  EXPECT_EQ(rest->tell(), 0);
  EXPECT_EQ(read_rest(*rest), bytes.substr(40));
  EXPECT_EQ(mem->tell(), 40);
  GP<ByteStream> ten = mem->duplicate(10);
  EXPECT_EQ(read_rest(*ten), bytes.substr(40, 10));
  EXPECT_EQ(mem->tell(), 40);
  // Nothing left: an empty memory copy.
  mem->seek(100);
  GP<ByteStream> none = mem->duplicate(0);
  EXPECT_FALSE(none->is_static());
  EXPECT_EQ(none->size(), 0);
}

// A stream that promises more bytes than it gives, and can seek.
class Shortfall : public ByteStream {
public:
  size_t read(void *buffer, unsigned int size) override {
    // Gives 6 bytes in all, although size() promises 20. The comparison comes before the
    // subtraction because 6 - pos is unsigned and would wrap to a huge count after a seek beyond
    // 6.
    const size_t n = std::min<size_t>(size, pos < 6 ? 6 - pos : 0);
    std::memset(buffer, 'k', n);
    pos += n;
    return n;
  }
  long tell() override { return (long)pos; }
  int seek(long offset, int, bool) override {
    pos = (size_t)offset;
    return 0;
  }
  int size() override { return 20; }
  size_t pos = 0;
};

TEST(StreamDuplicate, AShortSourceGivesAShortCopy) {
  Shortfall src;
  GP<ByteStream> copy = src.duplicate(0);
  // The copy is as long as the bytes that came, with no padding up to the promised 20.
  EXPECT_EQ(copy->size(), 6);
  EXPECT_EQ(read_rest(*copy), "kkkkkk");
}

TEST(StreamDuplicate, FromAStreamOfUnknownSize) {
  // Through a wrapper over a forward-only reader the size cannot be found
  // without raising; a stream without a size is copied into memory.
  class NoSize : public ByteStream {
  public:
    size_t read(void *buffer, unsigned int size) override {
      // pos moves only by what was read and this class has no seek of its own, so it never passes
      // 5 and the subtraction cannot wrap.
      const size_t n = std::min<size_t>(size, 5 - pos);
      std::memcpy(buffer, "vwxyz" + pos, n);
      pos += n;
      return n;
    }
    long tell() override { return (long)pos; }
    int size() override { return -1; }
    size_t pos = 0;
  };
  NoSize src;
  GP<ByteStream> copy = src.duplicate(0);
  EXPECT_FALSE(copy->is_static());
  EXPECT_EQ(copy->tell(), 0);
  EXPECT_EQ(read_rest(*copy), "vwxyz");
}

TEST(StreamGetContents, WholeStreamFromOffsetZero) {
  GP<ByteStream> empty = ByteStream::create();
  TArray<char> none = empty->get_contents();
  EXPECT_EQ(none.lo_bound(), 0);
  // An empty array has bounds 0 and -1, so it has no first element whose address could be taken.
  EXPECT_EQ(none.hi_bound(), -1);

  GP<ByteStream> mem = ByteStream::create("hello", 5);
  // get_contents ignores this position when it reads, giving all 5 bytes, and restores it
  // afterwards.
  mem->seek(2);
  TArray<char> all = mem->get_contents();
  ASSERT_EQ(all.hi_bound(), 4);
  EXPECT_EQ(std::string(&all[0], 5), "hello");
  EXPECT_EQ(mem->tell(), 2);

  const char bytes[] = "xyz";
  GP<ByteStream> view = ByteStream::create_static(bytes, 3);
  TArray<char> v = view->get_contents();
  EXPECT_EQ(std::string(&v[0], 3), "xyz");
}

TEST(StreamReadAll, StopsAtTheFirstNul) {
  // The size 4 carries the zero and the 'c' into the stream; they are lost only when the bytes
  // become a string.
  GP<ByteStream> mem = ByteStream::create("ab\0c", 4);
  EXPECT_EQ(std::string((const char *)mem->read_all_utf8()), "ab");
  GP<ByteStream> empty = ByteStream::create();
  EXPECT_EQ(empty->read_all_utf8().length(), 0);
  // 0xE9 alone is not valid UTF-8, and the native reader must hand it on unchanged.
  GP<ByteStream> native = ByteStream::create("n\xE9", 2);
  EXPECT_EQ(std::string((const char *)native->read_all_native()), "n\xE9");
}

// Reads a memory stream but cannot tell its size.
class Unsized : public ByteStream::Wrapper {
public:
  explicit Unsized(const GP<ByteStream> &s) : Wrapper(s) {}
  int size() override { return -1; }
};

TEST(StreamReadAll, StreamOfUnknownSizeGrowsItsBuffer) {
  const std::string bytes = pattern(70000);
  // Without a size the reader cannot allocate once and must grow as the bytes come. The pattern
  // holds no zero byte, so the text is not cut before 70000.
  GP<ByteStream> src = new Unsized(ByteStream::create(bytes.data(), bytes.size()));
  const GUTF8String text = src->read_all_utf8();
  EXPECT_EQ(text.length(), 70000);
  EXPECT_TRUE(std::string((const char *)text) == bytes);
}

TEST(StreamReadToBuffer, KnownSizeFromTheMiddle) {
  GP<ByteStream> mem = ByteStream::create("0123456789", 10);
  mem->seek(6);
  char *buf = nullptr;
  GBuffer<char> holder(buf);
  mem->read_to_buffer(buf, holder);
  // The buffer has room for the whole 10 bytes and a closing zero, though only the 4 after the
  // position are read; callers must take the text's length from the zero, not from the holder.
  EXPECT_EQ((size_t)holder, 11u); // sized from the whole stream
  EXPECT_STREQ(buf, "6789");
}

TEST(StreamWrapper, ForwardsAndUsesTheBaseSize) {
  const char bytes[] = "0123456789";
  GP<ByteStream> inner = ByteStream::create_static(bytes, 10);
  GP<ByteStream> w = new ByteStream::Wrapper(inner);
  EXPECT_FALSE(w->is_static());
  EXPECT_EQ(w->size(), 10);
  char buf[4];
  EXPECT_EQ(w->read(buf, 3), 3u);
  // The wrapper keeps no position of its own: reading through it moves the stream inside, and so
  // would any other user of that stream.
  EXPECT_EQ(inner->tell(), 3);
  EXPECT_EQ(w->seek(1, SEEK_CUR), 0);
  EXPECT_EQ(w->tell(), 4);
  // Offset 8 is read and the shared position returns to 4.
  EXPECT_EQ(w->read_at(buf, 2, 8), 2u);
  EXPECT_EQ(std::string(buf, 2), "89");
  EXPECT_EQ(w->tell(), 4);
  // The stream inside is static, so the write is refused through the wrapper as well.
  EXPECT_EQ(cause_of([&] { w->write("x", 1); }), ERR_MSG("ByteStream.cant_write"));

  GP<ByteStream> mem = ByteStream::create();
  GP<ByteStream> wm = new ByteStream::Wrapper(mem);
  wm->writall("ab", 2);
  wm->flush();
  EXPECT_EQ(mem->size(), 2);
}

TEST(StreamWrapper, AroundNothingRaisesInsteadOfCrashing) {
  // With no stream inside, reading, writing, tell and seek each raise a cause that a caller can
  // catch, while flush has nothing to do and passes quietly.
  GP<ByteStream> w = new ByteStream::Wrapper();
  char c;
  EXPECT_EQ(cause_of([&] { w->read(&c, 1); }), ERR_MSG("ByteStream.cant_read"));
  EXPECT_EQ(cause_of([&] { w->write(&c, 1); }), ERR_MSG("ByteStream.cant_write"));
  EXPECT_EQ(cause_of([&] { w->tell(); }), ERR_MSG("ByteStream.not_implemented"));
  EXPECT_EQ(cause_of([&] { w->seek(0); }), ERR_MSG("ByteStream.not_implemented"));
  w->flush();
}

} // namespace
