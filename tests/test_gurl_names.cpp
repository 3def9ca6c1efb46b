// URLs: percent coding, file-name URLs, local file names and the pieces of
// a URL.
#include "test_gurl_util.h"

using namespace gurl_test;
using QUIB::GNativeMBString;
using QUIB::GStringRep;

namespace {

// The expected set is checked from both sides: fixed samples first, then a string holding each
// byte from 1 to 255. A backslash is the one byte that turns into another unescaped byte, so
// "c\\d" comes out as "c/d" and encoding cannot be undone for it.
TEST(GURLPercent, EncodeKeepsExactlyTheUnreservedSet) {
  EXPECT_EQ(str(GURL::percent_encode("a b/c\\d%#")), "a%20b/c/d%25%23");
  EXPECT_EQ(str(GURL::percent_encode("\xC3\xA9")), "%C3%A9");
  const char kept[] = "$-_.+!*'(),:~?&;=abcxyzABCXYZ0189/";
  EXPECT_EQ(str(GURL::percent_encode(kept)), kept);
  EXPECT_EQ(str(GURL::percent_encode("")), "");
  // Every other byte is escaped with upper-case digits.
  std::string all;
  // Zero is left out: strchr would find it in the set's own terminator and count it as kept.
  for (int c = 1; c < 256; ++c)
    all += (char)c;
  const std::string e = str(GURL::percent_encode(GUTF8String(all.data(), (unsigned)all.size())));
  std::string expect;
  for (int c = 1; c < 256; ++c) {
    // The c < 128 guard keeps isalnum from accepting high bytes as letters under some locales;
    // byte 0xE9 must come out as "%E9" whatever the locale.
    if (std::strchr("$-_.+!*'(),:~?&;=/", c) || (c < 128 && isalnum(c)))
      expect += (char)c;
    else if (c == '\\')
      expect += '/';
    else {
      // Room for "%", two digits and the terminator: byte 0x20 gives "%20".
      char buf[4];
      std::snprintf(buf, sizeof(buf), "%%%02X", c);
      expect += buf;
    }
  }
  EXPECT_EQ(e, expect);
}

TEST(GURLPercent, DecodeCases) {
  // The locale is fixed because bytes that are not UTF-8 get a second reading in it. Here that
  // reading fails too, so "%E9" gives the empty text; under a Latin-1 locale the same input would
  // give a letter.
  LocaleScope utf8("C.UTF-8");
  ASSERT_TRUE(utf8.ok);
  // A "%" without two hex digits after it stands for itself and scanning resumes at the next byte:
  // in "%%41" the first "%" stays and "%41" becomes "A". A decoded zero ends the text, so "a%00b"
  // gives "a". "%C0%AF" is an overlong "/" and "%ED%A0%80" a lone surrogate, both ill-formed as
  // UTF-8.
  const struct {
    const char *in, *out;
  } cases[] = {
      {"%c3%A9", "\xC3\xA9"}, {"100%", "100%"}, {"%zz", "%zz"},   {"%%41", "%A"},
      {"%4", "%4"},           {"a%00b", "a"},   {"a+b", "a+b"},   {"%41%42c", "ABc"},
      {"%E9", ""},            {"", ""},         {"%2", "%2"},     {"%2g", "%2g"},
      // Decoded bytes that are not well-formed UTF-8 are not UTF-8 text,
      // nor text of this locale.
      {"caf%E9%20au", ""},    {"%80", ""},      {"%C0%AF", ""},   {"%ED%A0%80", ""},
      {"%F0%9F%98%80", "\xF0\x9F\x98\x80"},
      {"%EF%BF%BD", "\xEF\xBF\xBD"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(str(GURL::percent_decode(c.in)), c.out) << c.in;
}

TEST(GURLPercent, DecodedBytesThatAreNotUtf8AreReadInTheLocale) {
  Latin1LocaleScope latin1;
  if (!latin1.ok)
    GTEST_SKIP() << "no Latin-1 locale";
  // Byte 0xE9 is U+00E9 in Latin-1, which is C3 A9 in UTF-8.
  EXPECT_EQ(str(GURL::percent_decode("%E9")), "\xC3\xA9");
  EXPECT_EQ(str(GURL::percent_decode("caf%E9%20au%20lait")), "caf\xC3\xA9 au lait");
  // Valid UTF-8 is taken as it is, whatever the locale.
  EXPECT_EQ(str(GURL::percent_decode("%C3%A9")), "\xC3\xA9");
}

TEST(GURLPercent, RoundTrip) {
  // No sample holds a backslash, since it would come back as "/" and break the round trip.
  const char *texts[] = {"a b", "100%", "\xC3\xA9t\xC3\xA9 #1", "x?y=z&w", ""};
  for (const char *t : texts)
    EXPECT_EQ(str(GURL::percent_decode(GURL::percent_encode(t))), t);
}

class GURLFilename : public TempCwd {};

TEST_F(GURLFilename, FileNameUrls) {
  const struct {
    const char *name;
    std::string stored, text;
  } cases[] = {
      {"x y", "file://localhost/" + dir + "/x%20y", "file://localhost" + dir + "/x%20y"},
      {"-", "file://localhost/" + dir + "/-", "file://localhost" + dir + "/-"},
      {"//srv/s/f", "file://srv/s/f", "file://srv/s/f"},
      {"C:/x", "file://localhost/C:/x", "file://localhost/C:/x"},
      {"/home/u/a b", "file://localhost//home/u/a%20b", "file://localhost/home/u/a%20b"},
      {"\xEF\xBB\xBF/x", "file://localhost//x", "file://localhost/x"},
      {"~/f", "file://localhost/" + home_dir + "/f", "file://localhost" + home_dir + "/f"},
      {"", "", ""},
      {"\xEF\xBB\xBF", "", ""},
  };
  for (const auto &c : cases) {
    GURL::Filename::UTF8 u(c.name);
    // Read before text(), while the stored form still has its double slash; text() answers with
    // the normal form.
    EXPECT_EQ(stored(u), c.stored) << c.name;
    EXPECT_EQ(str(u.text()), c.text) << c.name;
  }
  EXPECT_EQ(str(GURL::Filename::UTF8("-").decoded_last_segment()), "-");
  EXPECT_EQ(str(GURL::Filename::Native(GNativeMBString("a")).text()),
            "file://localhost" + dir + "/a");
  EXPECT_EQ(str(GURL::Filename(GUTF8String("a")).text()), "file://localhost" + dir + "/a");
}

TEST_F(GURLFilename, ExpansionErrorsPassToTheCaller) {
  // A home directory far longer than the limit the name "~" allows.
  const std::string long_home = "/" + std::string(2000, 'h');
  // The last argument makes setenv replace a HOME that is already set.
  setenv("HOME", long_home.c_str(), 1);
  EXPECT_EQ(raised([] { GURL::Filename::UTF8 u("~"); }), "GURL.big_name");
  EXPECT_EQ(raised([] { GURL::Filename::Native u(GNativeMBString("~/x")); }), "GURL.big_name");
  // Read back from a URL, the "~" is no home directory: nothing to pass.
  EXPECT_EQ(str(GURL("file:/~").local_path_utf8()), "/~");
}

TEST_F(GURLFilename, LocalPathOfAFileNameUrlIsThePathAgain) {
  // A "~" is a home directory just at the start of a name, so "/~/x" must come back unchanged.
  // "100%" is stored as "100%25" and decoded once on the way back.
  const std::string paths[] = {
      dir + "/100%", dir + "/a b", dir + "/\xC3\xA9", "C:/x", "//srv/share/x", "/", "/~/x",
  };
  for (const std::string &p : paths) {
    GURL::Filename::UTF8 u(p.c_str());
    EXPECT_EQ(str(u.local_path_utf8()), p) << p;
  }
  GURL::Filename::UTF8 back("a\\b");
  EXPECT_EQ(str(back.local_path_utf8()), dir + "/a/b");
  EXPECT_EQ(stored(GURL::Filename::UTF8((dir + "/100%").c_str())), "file://localhost/" + dir + "/100%25");

  // A "?" passes unencoded: the URL holds a query, the file name keeps it.
  GURL::Filename::UTF8 q("a?b");
  // The segment ends at the "?", while the local path takes in the query text, so the two disagree
  // about this file's name.
  EXPECT_EQ(q.query_count(), 1);
  EXPECT_EQ(str(q.last_segment()), "a");
  EXPECT_EQ(str(q.local_path_utf8()), dir + "/a?b");
}

TEST_F(GURLFilename, LocalPathForms) {
  // "localhost" is dropped from the path, while another host is kept as "//srv". A drive may stand
  // in the host's place or after it, with ":" or "|", and its letter comes out in upper case. For
  // a scheme other than file, the result is the decoded last segment: "f%20g" gives "f g", and a
  // URL ending in "/" gives the empty text.
  const struct {
    const char *url, *path;
  } cases[] = {
      {"file:///tmp/x", "/tmp/x"},
      {"file:/tmp/x", "/tmp/x"},
      {"file:tmp/x", "/tmp/x"},
      {"file://localhost/tmp/x", "/tmp/x"},
      {"file://localhost/tmp/a?b", "/tmp/a?b"},
      {"file://C:/x", "C:/x"},
      {"file://C|/x", "C:/x"},
      {"file:///c|/x", "C:/x"},
      {"file://localhost/C|/x", "C:/x"},
      {"file://localhost/c|/dir/f", "C:/dir/f"},
      {"file://srv/share/x", "//srv/share/x"},
      {"file://localhost/a/../b", "/b"},
      {"ftp://h/d/f%20g", "f g"},
      {"ftp://h/d/", ""},
      {"", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(str(GURL(c.url).local_path_utf8()), c.path) << c.url;
  EXPECT_EQ(std::string((const char *)GURL("file:///tmp/x").local_path_native()), "/tmp/x");
  EXPECT_EQ(raised([] { GURL("dir/x").local_path_utf8(); }), "GURL.no_protocol\tdir/x");
}

// The normal form is already stored before text() or is_valid() is called. Text that fails
// validation raises nothing here: it is kept as given and is_valid() reports false.
TEST_F(GURLFilename, NativeTextIsValidatedAtOnceAndFileUrlsRebuilt) {
  GURL ftp(GNativeMBString("ftp://h//x"));
  EXPECT_EQ(stored(ftp), "ftp://h/x");
  GURL file(GNativeMBString("file:///tmp//x"));
  EXPECT_EQ(stored(file), "file://localhost/tmp/x");
  EXPECT_EQ(str(file.text()), "file://localhost/tmp/x");
  GURL bad(GNativeMBString("dir/x"));
  EXPECT_EQ(stored(bad), "dir/x");
  EXPECT_FALSE(bad.is_valid());
}

TEST_F(GURLFilename, UrlRelativeToABase) {
  const GURL dir_base("file://localhost/w/");
  // The base counts as a directory even without a trailing slash: "f.xml" against ".../etc/app"
  // lands inside app, not beside it. A leading "/" replaces the base's whole path, and text with
  // its own scheme, such as "ab:c", ignores the base.
  const struct {
    const char *url;
    GURL base;
    const char *text;
  } cases[] = {
      {"", dir_base, ""},
      {"ab:c", dir_base, "ab:c"},
      {"ftp://h/x", dir_base, "ftp://h/x"},
      {"a b", dir_base, "file://localhost/w/a%20b"},
      {"/x", GURL("ftp://h/a/b"), "ftp://h/x"},
      {"/x/f", GURL("file://localhost/a/b/"), "file://localhost/x/f"},
      {"f.xml", GURL("file://localhost/etc/app"), "file://localhost/etc/app/f.xml"},
      {"f.xml", GURL("file://localhost/etc/app/"), "file://localhost/etc/app/f.xml"},
      {"../f.xml", GURL("file://localhost/a/b/"), "file://localhost/a/f.xml"},
      {"\\x", GURL("file://localhost/a/"), "file://localhost/a/x"},
      {"/x", GURL("mailto:u"), "mailto://x"},
  };
  for (const auto &c : cases) {
    GURL::UTF8 u(c.url, c.base);
    EXPECT_EQ(str(u.text()), c.text) << c.url << " against " << stored(c.base);
  }
  // The join adds a slash before "/x", which text() later folds.
  EXPECT_EQ(stored(GURL::UTF8("/x", GURL("ftp://h/a/b"))), "ftp://h//x");
  // The error names the base, not the relative text, because the base is what fails validation.
  EXPECT_EQ(raised([] { GURL::UTF8("/x", GURL("dir/y")); }), "GURL.no_protocol\tdir/y");
}

TEST_F(GURLFilename, NativeUrlRelativeToABase) {
  // "c:x" is joined to the base as a name, unlike "ab:c" in the UTF8 cases above. An empty base
  // gives the empty URL.
  GURL::Native c(GNativeMBString("c:x"), GURL("file://localhost/w/"));
  EXPECT_EQ(str(c.text()), "file://localhost/w/c:x");
  EXPECT_EQ(str(c.local_path_utf8()), "/w/c:x");
  GURL::Native empty(GNativeMBString("x"), GURL());
  EXPECT_TRUE(empty.is_empty());
  GURL::Native ftp(GNativeMBString("y z"), GURL("ftp://h/d"));
  EXPECT_EQ(str(ftp.text()), "ftp://h/d/y%20z");
}

TEST(GURLPieces, Parent) {
  // The query and fragment are dropped before the last slash is sought, so the "/" in "?x=/y" does
  // not count. A trailing slash belongs to the last segment: the parent of "/a/b/" is "/a/".
  const struct {
    const char *url, *parent;
  } cases[] = {
      {"file://localhost/a/b", "file://localhost/a/"},
      {"file://localhost/a/b/", "file://localhost/a/"},
      {"file://localhost/a", "file://localhost/"},
      {"file://localhost/", "file://localhost/"},
      {"ftp://h/a/b?x=/y#f", "ftp://h/a/"},
      {"ftp://h", "ftp://h/"},
      {"mailto:x", "mailto:/"},
      {"", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(str(GURL(c.url).parent().text()), c.parent) << c.url;
  // Climbing ends at the root.
  GURL u("ftp://h/a/b/c/d");
  int steps = 0;
  // The root is its own parent, which ends the loop after d, c, b and a are removed in four steps.
  // The bound of 10 keeps a parent() that never settles from hanging the test.
  for (GURL p = u.parent(); p != u && steps < 10; p = u.parent(), ++steps)
    u = p;
  EXPECT_EQ(str(u.text()), "ftp://h/");
  EXPECT_EQ(steps, 4);
  EXPECT_EQ(raised([] { GURL("x/y").parent(); }), "GURL.no_protocol\tx/y");
}

TEST(GURLPieces, SegmentsAndSuffix) {
  // The suffix is what follows the last plain dot of the segment before decoding: "c.d%2Ee" gives
  // "d%2Ee", not "e". A dot in a directory name, as in "a.b/c", gives no suffix.
  const struct {
    const char *url, *segment, *decoded, *suffix;
  } cases[] = {
      {"file://localhost/tmp/a%20b.txt?x", "a%20b.txt", "a b.txt", "txt"},
      {"file://localhost/tmp/", "", "", ""},
      {"mailto:x", ":x", ":x", ""},
      {"ftp://h/a.tar.gz", "a.tar.gz", "a.tar.gz", "gz"},
      {"ftp://h/.profile", ".profile", ".profile", "profile"},
      {"ftp://h/a.", "a.", "a.", ""},
      {"file://localhost/w/a.b/c", "c", "c", ""},
      {"file://localhost/w/c.d%2Ee", "c.d%2Ee", "c.d.e", "d%2Ee"},
      {"ftp://h/a#f/g", "a", "a", ""},
      {"", "", "", ""},
  };
  for (const auto &c : cases) {
    GURL u(c.url);
    EXPECT_EQ(str(u.last_segment()), c.segment) << c.url;
    EXPECT_EQ(str(u.decoded_last_segment()), c.decoded) << c.url;
    EXPECT_EQ(str(u.suffix()), c.suffix) << c.url;
  }
}

// Unlike the local path, path() leaves escapes such as "%20" encoded.
TEST(GURLPieces, PathOfAUrl) {
  EXPECT_EQ(str(GURL("ftp://h/a/b?x").path()), "/a/b?x");
  EXPECT_EQ(str(GURL("mailto:x").path()), "");
  EXPECT_EQ(str(GURL("file://localhost/home/u/a%20b").path()), "/home/u/a%20b");
  EXPECT_EQ(str(GURL("file://localhost/C|/x").path()), "C:/x");
  EXPECT_EQ(str(GURL("file://srv/share/x").path()), "//srv/share/x");
}

TEST(GURLPieces, FileUrlTest) {
  // The test is case-sensitive and wants a slash after the colon, so "file:x" is no file URL.
  const struct {
    const char *url;
    bool file;
  } cases[] = {
      {"FILE:/x", false}, {"file:x", false}, {"file:///x", true},
      {"ftp://h/x", false}, {"", false},     {"files:/x", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(GURL(c.url).is_file_url(), c.file) << c.url;
}

TEST(GURLPieces, TextForAgent) {
  GURL f("file://localhost/w/a%20b");
  EXPECT_EQ(str(f.text_for_agent("Agent/4.0 (compatible; MSIE 5.0)")), "file:///w/a b");
  EXPECT_EQ(str(f.text_for_agent("Microsoft thing")), "file:///w/a b");
  EXPECT_EQ(str(f.text_for_agent("")), "file://localhost/w/a%20b");
  EXPECT_EQ(str(f.text_for_agent("Agent/5.0")), "file://localhost/w/a%20b");
  EXPECT_EQ(str(GURL("ftp://h/x").text_for_agent("MSIE")), "ftp://h/x");
}

TEST(GURLCompare, OneTrailingSlashIsTolerated) {
  // Comparison works on normal forms: "a//" is first folded to "a/", which then differs from "a"
  // by the one tolerated slash. A trailing "?" gets no such tolerance.
  const struct {
    const char *a, *b;
    bool equal;
  } cases[] = {
      {"ftp://h/a", "ftp://h/a/", true},  {"ftp://h/a/", "ftp://h/a", true},
      {"ftp://h/a", "ftp://h/ab", false}, {"ftp://h/a", "ftp://h/a/b", false},
      {"ftp://h/a", "ftp://h/a", true},   {"ftp://h/a", "ftp://h/b", false},
      {"ftp://h//a", "ftp://h/a", true},  {"", "", true},
      {"ftp://h/a", "ftp://h/a//", true}, {"ftp://h/a", "ftp://h/a?", false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(GURL(c.a) == GURL(c.b), c.equal) << c.a << " " << c.b;
    EXPECT_EQ(GURL(c.a) != GURL(c.b), !c.equal) << c.a << " " << c.b;
    // Equal URLs must hash alike to work as keys. Unequal ones may still collide, so nothing is
    // checked for them.
    if (c.equal) {
      EXPECT_EQ(hash(GURL(c.a)), hash(GURL(c.b))) << c.a << " " << c.b;
    }
  }
  // The hash is that of the text without the tolerated trailing slash.
  EXPECT_EQ(hash(GURL("ftp://h/a")), QUIB::hash(GUTF8String("ftp://h/a")));
  EXPECT_EQ(raised([] { (void)(GURL("ftp://h/") == GURL("x")); }), "GURL.no_protocol\tx");
}

} // namespace
