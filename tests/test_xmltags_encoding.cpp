// Documents in other encodings, the XML declaration's encoding, and
// documents named by a URL.
#include "test_xmltags_support.h"

#include "GURL.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

using namespace xmltags_test;

namespace {

// The code points of UTF-8 text.
std::u32string code_points(const std::string &utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    // The lead byte tells how many continuation bytes follow, and each of those adds six bits. For
    // E2 82 AC, more is 2 and w goes 0x2, 0x82, 0x20AC. The input must be well-formed UTF-8, since
    // nothing here checks that utf8[i + k] exists or is a continuation byte.
    const int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    char32_t w = more == 3 ? c & 0x07 : more == 2 ? c & 0x0F : more == 1 ? c & 0x1F : c;
    for (int k = 1; k <= more; ++k)
      w = (w << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out += w;
    i += 1 + more;
  }
  return out;
}

// Adds no byte order mark of its own. A caller that wants one puts EF BB BF before the text; that
// decodes to U+FEFF and comes out as FE FF or FF FE, depending on big_endian.
std::string utf16(const std::string &utf8, bool big_endian) {
  std::string out;
  auto unit = [&](unsigned u) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += big_endian ? hi : lo;
    out += big_endian ? lo : hi;
  };
  for (char32_t w : code_points(utf8)) {
    // Code points past 0xFFFF need two units. For U+1F600, the last character in body's text, the
    // remainder is 0xF600, which gives 0xD83D and then 0xDE00.
    if (w >= 0x10000) {
      unit(0xD800 + ((w - 0x10000) >> 10));
      unit(0xDC00 + ((w - 0x10000) & 0x3FF));
    } else {
      unit(w);
    }
  }
  return out;
}

// Four bytes per code point, most significant first, so "<" becomes 00 00 00 3C.
std::string ucs4_1234(const std::string &utf8) {
  std::string out;
  for (char32_t w : code_points(utf8))
    for (int shift = 24; shift >= 0; shift -= 8)
      out += static_cast<char>((w >> shift) & 0xFF);
  return out;
}

const std::string body = "\n<a k=\"v\xc3\xa9\">t \xe2\x82\xac \xf0\x9f\x98\x80</a>\n";
// The root of body under a declaration of that encoding.
std::string tree(const char *encoding) {
  // The encoding appears exactly as the declaration spelled it, because attribute values keep
  // their case. "?" sorts before the letters, so that entry comes first.
  return std::string("a{?=,encoding=") + encoding +
         ",k=v\xc3\xa9,version=1.0}'t \xe2\x82\xac \xf0\x9f\x98\x80'";
}

// Returns UTF-8 bytes whatever name is passed. The caller converts them to match the name, or
// leaves them as they are to make the two disagree.
std::string declared(const char *encoding) {
  return std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>" + body;
}

// The root is created before the parse and handed out through the reference, so the caller can
// inspect what was built even when init throws. A fresh root on each call keeps one document's
// tree out of the next.
std::string cause_of(const std::string &doc, GP<kq_XMLTags> &root) {
  root = kq_XMLTags::create();
  try {
    root->init(QUIB::ByteStream::create(doc.data(), doc.size()));
  } catch (const QUIB::GException &e) {
    return readable(e.cause_text());
  }
  return "(none)";
}

TEST(XMLTagsEncoding, DeclarationOfTheStreamsOwnFamilyReadsOn) {
  struct Case {
    const char *encoding;
    std::string doc;
  } cases[] = {
      {"utf-8", declared("utf-8")},
      {"UTF8", "\xef\xbb\xbf" + declared("UTF8")},
      // Big-endian UTF-16 goes on in big-endian, whatever the processor.
      {"UTF-16", utf16(declared("UTF-16"), true)},
      {"utf-16", utf16("\xef\xbb\xbf" + declared("utf-16"), true)},
      {"UCS2", utf16(declared("UCS2"), false)},
      {"UTF16", utf16("\xef\xbb\xbf" + declared("UTF16"), false)},
      {"UCS-4", ucs4_1234(declared("UCS-4"))},
      {"ucs4", ucs4_1234(declared("ucs4"))},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.encoding);
    GP<kq_XMLTags> r = parse(c.doc);
    EXPECT_EQ(picture(*r), tree(c.encoding));
    // Parsed once: the line counts the document's lines only once.
    EXPECT_EQ(r->get_line(), 2);
  }
}

TEST(XMLTagsEncoding, TwoNamesOfOneEncodingParseOnce) {
  // All three declarations write to the root's attributes, so the last spelling, "utf-8", is the
  // one left in the picture. The text "xyz" shows that no piece was read twice.
  const std::string doc = "<?xml version='1.0' encoding='UTF-8'?>\n<a>x<?xml encoding='UTF8'?>"
                          "y<?xml encoding='utf-8'?>z</a>";
  GP<kq_XMLTags> r = parse(doc);
  EXPECT_EQ(picture(*r), "a{?=,encoding=utf-8,version=1.0}'xyz'");
  EXPECT_EQ(r->get_line(), 2);
}

// An encoding the decoder does not know is switched to, and the stream
// then refuses the content from its start.
TEST(XMLTagsEncoding, UnknownEncodingFailsAtTheStartOfTheContent) {
  GP<kq_XMLTags> r;
  // The number after the bar is where the content starts: 0 without a mark, 3 after the UTF-8
  // mark, and 2 after the same mark in UTF-16.
  EXPECT_EQ(cause_of(declared("ISO-8859-1"), r), "UnicodeByteStream.undecodable|0");
  // The declaration's attributes reach the root before the switch fails, while "<a" has not been
  // read yet, so the name and text are still empty.
  EXPECT_EQ(picture(*r), "{?=,encoding=ISO-8859-1,version=1.0}''");
  EXPECT_EQ(cause_of("\xef\xbb\xbf" + declared("windows-1252"), r),
            "UnicodeByteStream.undecodable|3");
  EXPECT_EQ(cause_of(utf16("\xef\xbb\xbf" + declared("US-ASCII"), true), r),
            "UnicodeByteStream.undecodable|2");
  // Also from a declaration well past the stream's first chunk.
  const std::string far(400000, 'x');
  EXPECT_EQ(cause_of("<a>" + far + "<?xml encoding='ISO-8859-1'?></a>", r),
            "UnicodeByteStream.undecodable|0");
  // Same distance into the document, but the name fits the stream, so reading simply goes on and
  // the text is complete on both sides of the declaration.
  EXPECT_EQ(cause_of("<a>" + far + "<?xml encoding='utf-8'?>y</a>", r), "(none)");
  EXPECT_EQ(str(r->get_text()), far + "y");
}

// A name of another family switches: little-endian UTF-16 read again as
// UTF-8 stops at the first 0 byte.  The name may also come from the top
// element, since every declaration looks at the root's attributes.
TEST(XMLTagsEncoding, NameOfAnotherFamilySwitches) {
  GP<kq_XMLTags> r;
  // In little-endian order "<" is 3C 00, so the 0 byte sits at offset 1. In the big-endian case
  // below, the mark takes two bytes and "<" starts with its 0 byte, at offset 2.
  EXPECT_EQ(cause_of(utf16(declared("UTF-8"), false), r), "UnicodeByteStream.undecodable|1");
  EXPECT_EQ(cause_of(utf16("\xef\xbb\xbf" + declared("utf8"), true), r),
            "UnicodeByteStream.undecodable|2");
  // This declaration names no encoding itself; the name found is the one the start tag left on the
  // root.
  EXPECT_EQ(cause_of("<a encoding='ISO-8859-1'><?xml version='1.0'?></a>", r),
            "UnicodeByteStream.undecodable|0");
  EXPECT_EQ(picture(*r), "a{?=,encoding=ISO-8859-1,version=1.0}''");
}

TEST(XMLTagsEncoding, EmptyEncodingNameSwitchesNothing) {
  // The empty value is still stored as an attribute, and the text after it is read normally.
  EXPECT_EQ(picture(*parse("<?xml encoding=''?><a>t</a>")), "a{?=,encoding=}'t'");
}

class XMLTagsURL : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/xmltags_test_XXXXXX";
    // mkdtemp writes the final name over the X characters, so tmpl has to be a writable array and
    // not a pointer to a literal.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    // The files go first, because rmdir removes only an empty directory. A test that creates files
    // without file() would leave the directory behind.
    for (const std::string &f : files)
      std::remove(f.c_str());
    rmdir(dir.c_str());
  }
  std::string file(const char *name, const std::string &content) {
    const std::string path = dir + "/" + name;
    // Binary mode and an explicit size matter here: UTF-16 content holds 0 bytes, and a newline
    // must not be translated.
    FILE *f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f) {
      std::fwrite(content.data(), 1, content.size(), f);
      std::fclose(f);
    }
    files.push_back(path);
    return path;
  }
  std::string dir;
  std::vector<std::string> files;
};

TEST_F(XMLTagsURL, ParsesTheFileAURLNames) {
  // The space and the non-ASCII letter in the name check that the path survives the trip through
  // the URL.
  const std::string path = file("doc \xc3\xa9.xml", utf16("\xef\xbb\xbf" + declared("UTF-16"), true));
  GP<kq_XMLTags> r = kq_XMLTags::create(QUIB::GURL::Filename::UTF8(path.c_str()));
  EXPECT_EQ(picture(*r), tree("UTF-16"));

  // The two-step form, create and then init with a URL, must give the same tree as the one-step
  // create above.
  GP<kq_XMLTags> again = kq_XMLTags::create();
  again->init(QUIB::GURL::Filename::UTF8(path.c_str()));
  EXPECT_EQ(picture(*again), tree("UTF-16"));
}

TEST_F(XMLTagsURL, MissingFileRaisesTheStreamsError) {
  try {
    kq_XMLTags::create(QUIB::GURL::Filename::UTF8((dir + "/none.xml").c_str()));
    ADD_FAILURE() << "no exception";
  } catch (const QUIB::GException &e) {
    // rfind with position 0 can match only at the start, so this is a prefix test. The text after
    // the second bar is left open and printed on failure.
    EXPECT_EQ(readable(e.cause_text()).rfind("ByteStream.open_fail|none.xml|", 0), 0u)
        << readable(e.cause_text());
  }
}

} // namespace
