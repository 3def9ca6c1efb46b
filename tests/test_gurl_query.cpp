// URLs: query arguments, options and the fragment.
#include "test_gurl_util.h"

#include <utility>
#include <vector>

using namespace gurl_test;
using QUIB::DArray;

namespace {

// A vector of pairs rather than a map, so comparisons also check the order of the arguments and
// keep repeated names apart.
typedef std::vector<std::pair<std::string, std::string>> Args;

Args args_of(const GURL &u) {
  Args r;
  for (int i = 0; i < u.query_count(); ++i)
    r.emplace_back(str(u.query_name(i)), str(u.query_value(i)));
  return r;
}

// Walks the array's own bounds, both inclusive, so the array need not start at 0; a hi_bound below
// lo_bound gives an empty vector.
std::vector<std::string> strings_of(const DArray<GUTF8String> &a) {
  std::vector<std::string> r;
  for (int i = a.lo_bound(); i <= a.hi_bound(); ++i)
    r.push_back(str(a[i]));
  return r;
}

TEST(GURLQuery, SplittingCases) {
  // Both "&" and ";" separate arguments, empty pieces are dropped, and the first "=" ends the
  // name. The first "?" starts the query even after a "#", so "#f?x=1" gives x=1, while in
  // "?x=1#f" the "#f" belongs to the value. In "%41%zz+1" only %41 is a valid escape and becomes
  // "A"; "%zz" and "+" stay as written.
  const struct {
    const char *url;
    Args args;
  } cases[] = {
      {"ftp://h/p?x=1&y=2;z", {{"x", "1"}, {"y", "2"}, {"z", ""}}},
      {"ftp://h/p?&&x", {{"x", ""}}},
      {"ftp://h/p?", {}},
      {"ftp://h/p", {}},
      {"ftp://h/p?=v", {{"", "v"}}},
      {"ftp://h/p?x=1=2", {{"x", "1=2"}}},
      {"ftp://h/p?x=", {{"x", ""}}},
      {"ftp://h/p?x=%41%zz+1", {{"x", "A%zz+1"}}},
      {"ftp://h/p?x=1#f", {{"x", "1#f"}}},
      {"ftp://h/p#f?x=1", {{"x", "1"}}},
      {"ftp://h/p?a%20b=c%3Dd;;", {{"a b", "c=d"}}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(args_of(GURL(c.url)), c.args) << c.url;
}

TEST(GURLQuery, IndexRules) {
  GURL u("ftp://h/p?x=1&y=2");
  // With two arguments, index 2 is just past the end and reads as empty, whereas a negative index
  // raises.
  EXPECT_EQ(str(u.query_name(2)), "");
  EXPECT_EQ(str(u.query_value(2)), "");
  EXPECT_EQ(raised([&] { u.query_name(-1); }), "arrays.ill_sub");
  EXPECT_EQ(raised([&] { u.query_value(-1); }), "arrays.ill_sub");
  EXPECT_EQ(strings_of(u.query_names()), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(strings_of(u.query_values()), (std::vector<std::string>{"1", "2"}));
}

TEST(GURLQuery, CopiesOfTheArraysStayUnchangedByEdits) {
  GURL u("ftp://h/p?x=1&QUIBOPTS&o=2");
  // Both arrays are taken before one edit grows the query and another empties it, so an array
  // still tied to the URL would fail the checks below. The marker QUIBOPTS is listed by
  // query_names but is not itself an option.
  DArray<GUTF8String> names = u.query_names();
  DArray<GUTF8String> opts = u.option_values();
  u.add_option("p", "3");
  u.clear_query();
  EXPECT_EQ(strings_of(names), (std::vector<std::string>{"x", "QUIBOPTS", "o"}));
  EXPECT_EQ(strings_of(opts), (std::vector<std::string>{"2"}));
  EXPECT_EQ(u.query_count(), 0);
}

TEST(GURLOptions, Readers) {
  // The marker is matched without regard to letter case. It counts as one of the three arguments,
  // and options are numbered from the argument after it, so option 0 is argument 2.
  GURL u("ftp://h/p?x=1&quibopts&o=2");
  EXPECT_EQ(u.query_count(), 3);
  EXPECT_EQ(u.option_count(), 1);
  EXPECT_EQ(str(u.option_name(0)), "o");
  EXPECT_EQ(str(u.option_value(0)), "2");
  EXPECT_EQ(str(u.option_name(1)), "");
  // Unlike query_name, the option readers give an empty string for a negative index.
  EXPECT_EQ(str(u.option_name(-1)), "");
  EXPECT_EQ(str(u.option_value(-1)), "");
  EXPECT_EQ(strings_of(u.option_names()), (std::vector<std::string>{"o"}));
  EXPECT_EQ(strings_of(u.option_values()), (std::vector<std::string>{"2"}));

  // Three ways to have no options: no marker, a longer name that merely begins like it, and a
  // marker with nothing after it.
  for (const char *t : {"ftp://h/p?x=1", "ftp://h/p?QUIBOPTSX&o", "ftp://h/p?o&QuibOpts"}) {
    GURL n(t);
    EXPECT_EQ(n.option_count(), 0) << t;
    EXPECT_EQ(str(n.option_name(0)), "") << t;
    EXPECT_EQ(n.option_names().size(), 0) << t;
    EXPECT_EQ(n.option_values().size(), 0) << t;
  }
  // Only the first marker counts; a later one is an option.
  GURL two("ftp://h/p?QUIBOPTS&a&QUIBOPTS&b=1");
  EXPECT_EQ(strings_of(two.option_names()), (std::vector<std::string>{"a", "QUIBOPTS", "b"}));
}

TEST(GURLOptions, Editors) {
  GURL u("ftp://h/p?x=1");
  // The first option brings the marker with it; later ones reuse that marker, and a repeated name
  // is appended, not replaced.
  u.add_option("o", "2");
  EXPECT_EQ(str(u.text()), "ftp://h/p?x=1&QUIBOPTS&o=2");
  u.add_option("o", "3");
  EXPECT_EQ(str(u.text()), "ftp://h/p?x=1&QUIBOPTS&o=2&o=3");
  EXPECT_EQ(u.option_count(), 2);
  // A null value writes the name alone, without "=".
  u.add_option("n", nullptr);
  EXPECT_EQ(str(u.text()), "ftp://h/p?x=1&QUIBOPTS&o=2&o=3&n");

  GURL c("ftp://h/p?x=1&QUIBOPTS&o=2");
  c.clear_options();
  EXPECT_EQ(str(c.text()), "ftp://h/p?x=1");
  EXPECT_EQ(c.query_count(), 1);
  GURL plain("ftp://h/p?x=%41;;y");
  // Without a marker the query is still rebuilt: %41 becomes "A", the empty piece between the
  // semicolons goes, and "&" joins the rest.
  plain.clear_options();
  EXPECT_EQ(str(plain.text()), "ftp://h/p?x=A&y");
  GURL first("ftp://h/p?QUIBOPTS&o=1");
  first.clear_options();
  EXPECT_EQ(str(first.text()), "ftp://h/p");

  // Names and values are written with the unreserved set left alone.
  GURL amp("ftp://h/p#f");
  amp.add_option("a&b", "c d");
  EXPECT_EQ(str(amp.text()), "ftp://h/p#f?QUIBOPTS&a&b=c%20d");
  // The space was escaped but the "&" was not, so reading the text back splits the name into two
  // arguments.
  EXPECT_EQ(args_of(GURL(amp.text())), (Args{{"QUIBOPTS", ""}, {"a", ""}, {"b", "c d"}}));
}

TEST(GURLQuery, ClearQuery) {
  GURL u("ftp://h/p#f?x=1");
  u.clear_query();
  EXPECT_EQ(str(u.text()), "ftp://h/p#f");
  EXPECT_EQ(u.query_count(), 0);
  GURL none("ftp://h/p");
  none.clear_query();
  EXPECT_EQ(str(none.text()), "ftp://h/p");
}

TEST(GURLFragment, ReadAndClear) {
  // A "#" starts the fragment only when it comes before the first "?", and the fragment ends at
  // that "?". A second "#" is part of the fragment, as in "a#b". A bare "#" reads as empty, yet
  // clearing removes it.
  const struct {
    const char *url, *frag, *cleared;
  } cases[] = {
      {"ftp://h/p#a%20b?x", "a b", "ftp://h/p?x"},
      {"ftp://h/p?x#f", "", "ftp://h/p?x#f"},
      {"ftp://h/p#f?x=1", "f", "ftp://h/p?x=1"},
      {"ftp://h/p#a#b", "a#b", "ftp://h/p"},
      {"ftp://h/p", "", "ftp://h/p"},
      {"ftp://h/p#", "", "ftp://h/p"},
  };
  for (const auto &c : cases) {
    GURL u(c.url);
    EXPECT_EQ(str(u.fragment()), c.frag) << c.url;
    u.clear_fragment();
    EXPECT_EQ(str(u.text()), c.cleared) << c.url;
  }
  GURL both("ftp://h/p#f?x=1");
  both.clear_fragment_and_query();
  EXPECT_EQ(str(both.text()), "ftp://h/p");
  EXPECT_EQ(both.query_count(), 0);
}

TEST(GURLFragment, SetFragment) {
  // The new fragment goes in front of the query, so in the third case the old "#q" stays behind as
  // part of the value "1#q". An empty fragment still writes its "#".
  const struct {
    const char *url, *frag, *out;
  } cases[] = {
      {"ftp://h/p#f?x=1", "n o", "ftp://h/p#n%20o?x=1"},
      {"ftp://h/p", "", "ftp://h/p#"},
      {"ftp://h/p?x=1#q", "g", "ftp://h/p#g?x=1#q"},
      // A "?" in the fragment cannot start a query.
      {"ftp://h/p", "a?b=1", "ftp://h/p#a%3Fb=1"},
      {"ftp://h/p?x=1", "?y", "ftp://h/p#%3Fy?x=1"},
  };
  for (const auto &c : cases) {
    GURL u(c.url);
    const int before = u.query_count();
    u.set_fragment(c.frag);
    EXPECT_EQ(str(u.text()), c.out) << c.url;
    EXPECT_EQ(str(u.fragment()), c.frag) << c.url;
    EXPECT_EQ(u.query_count(), before) << c.url;
    // The text read afresh holds the same arguments.
    EXPECT_EQ(args_of(GURL(u.text())), args_of(u)) << c.url;
  }
}

TEST(GURLQuery, InvalidUrlRaisesBeforeAnythingChanges) {
  GURL u("dir/p?x=1#f");
  // The identifier, a TAB and the URL, as raised returns them once the leading \003 is removed.
  const std::string want = "GURL.no_protocol\tdir/p?x=1#f";
  EXPECT_EQ(raised([&] { u.split_query(); }), want);
  EXPECT_EQ(raised([&] { u.join_query(); }), want);
  EXPECT_EQ(raised([&] { u.query_count(); }), want);
  EXPECT_EQ(raised([&] { u.query_name(0); }), want);
  EXPECT_EQ(raised([&] { u.query_values(); }), want);
  EXPECT_EQ(raised([&] { u.option_count(); }), want);
  EXPECT_EQ(raised([&] { u.option_values(); }), want);
  EXPECT_EQ(raised([&] { u.clear_query(); }), want);
  EXPECT_EQ(raised([&] { u.clear_options(); }), want);
  EXPECT_EQ(raised([&] { u.add_option("o", "1"); }), want);
  EXPECT_EQ(raised([&] { u.fragment(); }), want);
  EXPECT_EQ(raised([&] { u.set_fragment("g"); }), want);
  EXPECT_EQ(raised([&] { u.clear_fragment(); }), want);
  EXPECT_EQ(raised([&] { u.clear_fragment_and_query(); }), want);
  // Read through stored, which does not validate, to show that the failed editors left the text
  // alone.
  EXPECT_EQ(stored(u), "dir/p?x=1#f");
}

} // namespace
