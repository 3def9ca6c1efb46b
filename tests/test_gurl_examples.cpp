// URLs: worked cases of normal forms, local names, agent texts and copies
// that the other URL tests do not reach.
#include "test_gurl_util.h"

using namespace gurl_test;

namespace {

TEST(GURLExamples, NormalForms) {
  const struct {
    const char *in, *out;
  } cases[] = {
      {"ftp://host/a/..", "ftp://host/"},
      {"ftp://host/seg/../x", "ftp://host/x"},
      {"ftp://host/seg/../", "ftp://host/"},
      {"ftp://host/a/b/../c/./d/..", "ftp://host/a/c/"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(str(GURL(c.in).text()), c.out) << c.in;
}

TEST(GURLExamples, LocalNames) {
  const struct {
    const char *url, *path;
  } cases[] = {
      {"file:home/u/x", "/home/u/x"},
      {"file:///", "/"},
      {"file://localhost/", "/"},
      {"file:///C:/x", "C:/x"},
      {"file:/c:/x", "C:/x"},
      {"file:c|/x", "C:/x"},
      {"file://localhost/a%20b?q#f", "/a b?q#f"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(str(GURL(c.url).local_path_utf8()), c.path) << c.url;
}

TEST(GURLExamples, TextForAnAgentIsThePlainLocalName) {
  const char *agent = "Agent/4.0 (compatible; MSIE 5.0)";
  const struct {
    const char *url, *text;
  } cases[] = {
      {"file://localhost/w/a%20b", "file:///w/a b"},
      {"file://localhost/C:/x", "file://C:/x"},
      {"file://localhost/c|/x", "file://C:/x"},
      {"file://srv/share/x", "file:////srv/share/x"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(str(GURL(c.url).text_for_agent(agent)), c.text) << c.url;
}

// The source validates as it stands ('file:' then a backslash is no local
// URL to rebuild until the backslash is a slash), but its normal text is
// one, whose rebuild finds no file name: the copy's own validation raises.
TEST(GURLExamples, CopyOfAValidUrlRaisesWhenItsTextFailsAgain) {
  LocaleScope utf8("C.UTF-8");
  ASSERT_TRUE(utf8.ok);
  GURL src("file:\\%E9");
  EXPECT_TRUE(src.is_valid());
  EXPECT_EQ(stored(src), "file:/%E9");
  EXPECT_EQ(raised([&] { GURL copy(src); }), "GURL.fail_to_file");
}

} // namespace
