// URLs: validation, normal forms, copying and assignment.
#include "test_gurl_util.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace gurl_test;

namespace {

TEST(GURLValidation, EmptyUrlIsValidAndHasNoArguments) {
  GURL u;
  EXPECT_TRUE(u.is_valid());
  EXPECT_TRUE(u.is_empty());
  EXPECT_EQ(str(u.text()), "");
  EXPECT_EQ(u.query_count(), 0);
  // A null C string gives the same empty, valid URL as the default constructor.
  EXPECT_TRUE(GURL((const char *)nullptr).is_empty());

  // The target starts with two arguments, so the zero count after the assignment shows that the
  // old ones were dropped and not left behind.
  GURL v("ftp://h/p?x=1&y=2");
  EXPECT_EQ(v.query_count(), 2);
  v = GURL();
  EXPECT_EQ(v.query_count(), 0);
  EXPECT_TRUE(v.is_empty());
}

TEST(GURLValidation, TextWithoutSchemeOfTwoCharactersIsInvalid) {
  // Each text fails for its own reason: "C" and "1" are one character long, ":x" has an empty
  // scheme, "dir/file" and "x" have no colon, and the last has bytes outside ASCII before its
  // colon.
  for (const char *t : {"C:/dir/file", "dir/file", ":x", "1:x", "x", "\xC3\xA9t\xC3\xA9:x"}) {
    SCOPED_TRACE(t);
    GURL u(t);
    EXPECT_FALSE(u.is_valid());
    EXPECT_EQ(stored(u), t);
    // The expected message is the message id, a tab and the offending text. is_empty() and
    // query_count() raise it too because they validate first, while text(true) hands back the
    // stored text.
    EXPECT_EQ(raised([&] { u.text(); }), std::string("GURL.no_protocol\t") + t);
    EXPECT_EQ(str(u.text(true)), t);
    EXPECT_EQ(raised([&] { u.is_empty(); }), std::string("GURL.no_protocol\t") + t);
    EXPECT_EQ(raised([&] { u.query_count(); }), std::string("GURL.no_protocol\t") + t);
    // Still not validated: every later use tries again.
    EXPECT_FALSE(u.is_valid());
  }
}

TEST(GURLValidation, ValidationErrorsComeFromInit) {
  try {
    GURL("dir/x").text();
    FAIL() << "no exception";
  } catch (const GException &e) {
    // The signature is compared in full, but the file name by substring and the line by sign, so a
    // build path or an edit that moves lines does not break the test. Renaming init or changing
    // its parameters does.
    EXPECT_STREQ(e.function_name(), "void QUIB::GURL::init(bool)");
    EXPECT_NE(std::strstr(e.file_name(), "libquib/GURL"), nullptr);
    EXPECT_GT(e.line_number(), 0);
  }
}

// The static protocol_of scans text and applies no length rule: "1:x" yields "1" here although a
// URL with that text is invalid. Without a colon, or with a space or non-ASCII byte before it, the
// result is empty.
TEST(GURLValidation, SchemeOfText) {
  const struct {
    const char *url, *scheme;
  } cases[] = {
      {"svn+ssh://host/x", "svn+ssh"}, {"x+:y", "x+"},   {":x", ""},
      {"1:x", "1"},                    {"abc", ""},      {"a-b.c:d", "a-b.c"},
      {"\xC3\xA9t\xC3\xA9:x", ""},     {"ab cd:x", ""},  {"", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(str(GURL::protocol_of(c.url)), c.scheme) << c.url;
  // Two characters are the shortest scheme that validates, and the second may be a plus sign.
  EXPECT_TRUE(GURL("x+:y").is_valid());
  EXPECT_EQ(str(GURL("svn+ssh://host/x").protocol_of()), "svn+ssh");
  // The member form validates the URL first, so text without a scheme raises here instead of
  // giving an empty string.
  EXPECT_EQ(raised([] { GURL("dir/x").protocol_of(); }), "GURL.no_protocol\tdir/x");
}

TEST(GURLValidation, ConstructorsOnlyStoreTheText) {
  GURL u("ftp://h//x/./y");
  // stored() must be read before text(), because text() validates and writes the normal form back
  // into the object.
  EXPECT_EQ(stored(u), "ftp://h//x/./y");
  EXPECT_EQ(str(u.text()), "ftp://h/x/y");
  EXPECT_EQ(stored(u), "ftp://h/x/y");
}

// Backslashes turn into slashes even in the query and fragment, but slash and dot cleaning stops
// at "?" or "#". A ".." removes the segment before it and stays when none is left: in "/a/../../b"
// the first ".." cancels "a", the second has nothing to cancel, and "/../b" remains. A final "."
// or ".." that is resolved leaves a trailing slash.
TEST(GURLNormalForm, PathIsCleanedSchemeAndAuthorityAreNot) {
  const struct {
    const char *in, *out;
  } cases[] = {
      {"FILE:/dir", "FILE:/dir"},
      {"file:///tmp//a", "file:///tmp/a"},
      {"ftp:\\\\host\\dir\\f", "ftp://host/dir/f"},
      {"ftp://h/p?x=a\\b#c\\d", "ftp://h/p?x=a/b#c/d"},
      {"ftp://host//a/./b/../c?x=/../y#f", "ftp://host/a/c?x=/../y#f"},
      {"ftp://host/a/b/..", "ftp://host/a/"},
      {"ftp://host/a/.", "ftp://host/a/"},
      {"ftp://host/.", "ftp://host/"},
      {"ftp://host/..", "ftp://host/.."},
      {"ftp://host/../a", "ftp://host/../a"},
      {"ftp://host/../a/../b", "ftp://host/../a/../b"},
      {"ftp://host/a/../../b", "ftp://host/../b"},
      {"ftp://host/a/b/../..", "ftp://host/"},
      {"ftp://host/a/./././b", "ftp://host/a/b"},
      {"ftp://host/a////b//", "ftp://host/a/b/"},
      {"ftp://host/a/b/c/../../d", "ftp://host/a/d"},
      {"ftp://host/a/.b/..c/...", "ftp://host/a/.b/..c/..."},
      {"ftp://host", "ftp://host"},
      {"ftp://host?u=//x", "ftp://host?u=/x"},
      {"ftp://host/a#f//g?x", "ftp://host/a#f//g?x"},
      {"ftp:/x//y", "ftp:/x/y"},
      {"mailto:user", "mailto:user"},
      {"ab:", "ab:"},
  };
  for (const auto &c : cases) {
    GURL u(c.in);
    EXPECT_EQ(str(u.text()), c.out) << c.in;
    // Normalizing a normal form must change nothing, since text that was already cleaned can be
    // cleaned again after a copy or an assignment.
    EXPECT_EQ(str(GURL::normalize_path(GUTF8String(c.out))), c.out) << "not stable: " << c.in;
  }
}

TEST(GURLNormalForm, PathStart) {
  const struct {
    const char *url;
    int k, start;
  } cases[] = {
      {"ftp://h/a", 3, 7}, {"ftp:/x/y", 3, 6}, {"ftp:x/y", 3, 5},  {"ftp://h", 3, 7},
      {"ftp:", 3, 4},      {"ftp:/", 3, 5},    {"ftp://h?u=/x", 3, 10},
  };
  for (const auto &c : cases)
    EXPECT_EQ(GURL::path_start_of(c.url, c.k), c.start) << c.url;
}

class GURLFileRebuild : public TempCwd {};

// The single-slash form is converted to a local name and back, which adds "//localhost". The tail
// starts at the first "?" or "#", so in "a#f?x=1" the whole "#f?x=1" is carried over.
TEST_F(GURLFileRebuild, LocalFileUrlsAreRebuiltKeepingTheirTail) {
  const struct {
    const char *in, *out;
  } cases[] = {
      {"file:/tmp/a", "file://localhost/tmp/a"},
      {"file:/tmp/a?x=1", "file://localhost/tmp/a?x=1"},
      {"file:/tmp/a#f?x=1", "file://localhost/tmp/a#f?x=1"},
      {"file:/tmp/./b/../a", "file://localhost/tmp/a"},
      {"file:/", "file://localhost/"},
      {"file://localhost/", "file://localhost/"},
      // These are not rebuilt, only cleaned.
      {"file://localhost/dir//x", "file://localhost/dir/x"},
      {"file:///dir", "file:///dir"},
      {"file://host/dir", "file://host/dir"},
  };
  for (const auto &c : cases) {
    GURL u(c.in);
    EXPECT_EQ(str(u.text()), c.out) << c.in;
    EXPECT_TRUE(u.is_valid());
  }
  // The arguments must survive the rebuild as well; a name without "=" such as "y" still counts as
  // one.
  GURL q("file:/tmp/a?x=1&y");
  EXPECT_EQ(q.query_count(), 2);
  EXPECT_EQ(str(q.query_name(1)), "y");
}

// A "~" read back from a file URL is part of the path, never a home
// directory.
TEST_F(GURLFileRebuild, TildeInAFileUrlIsAnOrdinaryCharacter) {
  EXPECT_EQ(str(GURL("file:/~/x").text()), "file://localhost/~/x");
  EXPECT_EQ(str(GURL("file:/~/x").local_path_utf8()), "/~/x");
  EXPECT_EQ(str(GURL("file://localhost/~/x").local_path_utf8()), "/~/x");
  // "C|" comes back as the drive "C:", without the slash that stands before it in the URL.
  EXPECT_EQ(str(GURL("file://localhost/C|/~/x").local_path_utf8()), "C:/~/x");
  EXPECT_EQ(str(GURL("file:~root/x").local_path_utf8()), "/~root/x");
}

// A rebuild that fails keeps the URL's original text, query and fragment
// included, for every later copy and for text(true).
TEST_F(GURLFileRebuild, FailedRebuildKeepsTheOriginalText) {
  // The locale is fixed so that the outcome for the byte E9 does not depend on the environment the
  // tests run in.
  LocaleScope utf8("C.UTF-8");
  ASSERT_TRUE(utf8.ok);
  // The escaped byte is neither UTF-8 nor valid in the locale: no file name.
  const char *t = "file:/a%E9?x=1#f";
  GURL u(t);
  EXPECT_EQ(raised([&] { u.text(); }), "GURL.fail_to_file");
  EXPECT_EQ(stored(u), t);
  EXPECT_FALSE(u.is_valid());
  EXPECT_EQ(str(u.text(true)), t);
  GURL copy(u);
  EXPECT_EQ(stored(copy), t);
  GURL assigned;
  assigned = u;
  EXPECT_EQ(stored(assigned), t);
}

// Where the expansion needs the current directory and it is gone, the
// rebuild raises and the URL keeps its original text; where it does not,
// the rebuild succeeds.
TEST_F(GURLFileRebuild, RebuildWhoseExpansionRaisesKeepsTheOriginalText) {
  const std::string gone = dir + "/gone";
  // Entering the directory before removing it leaves the process with a current directory that no
  // longer has a path.
  ASSERT_EQ(mkdir(gone.c_str(), 0700), 0);
  ASSERT_EQ(chdir(gone.c_str()), 0);
  ASSERT_EQ(rmdir(gone.c_str()), 0);
  const char *t = "file:/tmp/a?x=1#f";
  GURL u(t);
  const std::string failure = raised([&] { u.text(); });
  if (failure.empty()) {
    EXPECT_EQ(str(u.text()), "file://localhost/tmp/a?x=1#f");
  } else {
    EXPECT_EQ(stored(u), t);
    // text(true) does not hide this failure, unlike the failed rebuild in the test above, where it
    // returns the original text.
    EXPECT_NE(raised([&] { u.text(true); }), "");
    EXPECT_EQ(stored(u), t);
  }
  // The same object is used again from an existing directory: an earlier failure must not stick,
  // so validation is retried and now succeeds.
  ASSERT_EQ(chdir(dir.c_str()), 0);
  EXPECT_EQ(str(u.text()), "file://localhost/tmp/a?x=1#f");
  EXPECT_EQ(u.query_count(), 1);
}

TEST(GURLCopy, CopyValidatesTheSourceFirst) {
  GURL src("ftp://h//a?x=1");
  GURL copy(src);
  // The source itself is normalized, although the copy is all that was asked for.
  EXPECT_EQ(stored(src), "ftp://h/a?x=1");
  EXPECT_EQ(stored(copy), "ftp://h/a?x=1");
  EXPECT_EQ(copy.query_count(), 1);
  EXPECT_EQ(str(copy.query_value(0)), "1");

  // A source that fails validation does not make the copy constructor raise; the copy takes the
  // text and is invalid too.
  GURL bad("dir/x");
  GURL bad_copy(bad);
  EXPECT_EQ(stored(bad_copy), "dir/x");
  EXPECT_FALSE(bad_copy.is_valid());
}

TEST(GURLAssign, AssignmentCopiesTextAndRebuildsArguments) {
  GURL a("ftp://h/a?x=1");
  GURL b("ftp://h//b?y=2&z=3");
  // As with copying, the source is validated first, so "//b" arrives in the target as "/b".
  a = b;
  EXPECT_EQ(stored(a), "ftp://h/b?y=2&z=3");
  EXPECT_EQ(a.query_count(), 2);
  EXPECT_EQ(str(a.query_name(1)), "z");
  // Changing the source later leaves the target alone.
  b.clear_query();
  EXPECT_EQ(a.query_count(), 2);

  GURL bad("dir/x");
  // The target was valid with two arguments; it must take over the invalid state along with the
  // text.
  a = bad;
  EXPECT_FALSE(a.is_valid());
  EXPECT_EQ(stored(a), "dir/x");

  GURL self("ftp://h//s");
  self = self;
  EXPECT_EQ(str(self.text()), "ftp://h/s");
}

// Two threads assign two URLs to each other crosswise: neither may hold
// one URL's monitor while it waits for the other's.
TEST(GURLAssign, CrosswiseAssignmentInTwoThreadsDoesNotDeadlock) {
  // The two URLs have different argument counts, so text from one paired with arguments from the
  // other would show up at the end.
  GURL a("ftp://h/a?x=1");
  GURL b("ftp://h/b?y=2&z=3");
  const int rounds = 20000;
  std::atomic<int> finished{0};
  std::thread t1([&] {
    for (int i = 0; i < rounds; ++i)
      a = b;
    ++finished;
  });
  std::thread t2([&] {
    for (int i = 0; i < rounds; ++i)
      b = a;
    ++finished;
  });
  // Completion is polled against a deadline because join() on a deadlocked thread would never
  // return. On timeout the process aborts, as the threads cannot be joined and still use a and b.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (finished < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (finished < 2) {
    std::fprintf(stderr, "crosswise assignment deadlocked\n");
    std::abort();
  }
  t1.join();
  t2.join();
  // Which URL ends up where depends on the interleaving, so both texts are accepted and just the
  // match between text and argument count is checked.
  for (const GURL *u : {&a, &b}) {
    const std::string t = str(u->text());
    ASSERT_TRUE(t == "ftp://h/a?x=1" || t == "ftp://h/b?y=2&z=3") << t;
    EXPECT_EQ(u->query_count(), t == "ftp://h/a?x=1" ? 1 : 2);
  }
}

// One thread keeps replacing a URL's arguments while another takes copies
// of them and lets them go: the copies must not share the URL's storage,
// whose plain count the URL changes under its lock and the reader would
// release without it.
TEST(GURLAssign, ArgumentCopiesTakenWhileAnotherThreadAssigns) {
  const GURL two("ftp://h/a?x=1&y=2");
  // QUIBOPTS counts as an argument like the others, which makes three here against two in the
  // other URL.
  const GURL three("ftp://h/b?QUIBOPTS&o=1&p=2");
  GURL u(two);
  const int rounds = 20000;
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::thread writer([&] {
    for (int i = 0; i < rounds; ++i)
      u = (i & 1) ? two : three;
    stop = true;
  });
  std::thread reader([&] {
    while (!stop) {
      // Names and values come from separate calls, and an assignment may fall between them. Their
      // sizes may therefore differ, but each must be 2 or 3. Both copies are released at the end
      // of every pass, while the writer may be running.
      const QUIB::DArray<GUTF8String> names = u.query_names();
      const QUIB::DArray<GUTF8String> values = u.query_values();
      if ((names.size() != 2 && names.size() != 3) || (values.size() != 2 && values.size() != 3))
        ++bad;
    }
  });
  writer.join();
  reader.join();
  EXPECT_EQ(bad, 0);
}

TEST(GURLState, OperatorConstCharNeverValidates) {
  GURL u("ftp://h//x");
  const char *p = u;
  EXPECT_STREQ(p, "ftp://h//x");
  EXPECT_TRUE(u.is_valid());
  // The conversion is done again because is_valid() has replaced the stored text, and p was taken
  // before that.
  EXPECT_STREQ((const char *)u, "ftp://h/x");
}

} // namespace
