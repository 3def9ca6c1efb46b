// Message strings into text: lines, parameters, nested messages, markers.
#include "MessageFill.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

using QUIB::MessageFill::Lookup;
using QUIB::MessageFill::Translator;

namespace {

// Definitions held in a plain map; identifiers are looked up without their
// leading marker bytes, as the catalogue does.
class MapLookup : public Lookup {
public:
  MapLookup &define(const std::string &id, const std::string &text,
                    const std::string &number = "") {
    defs[id] = std::make_pair(text, number);
    return *this;
  }
  void find(const char *id, size_t len, std::string &text,
            std::string &number) const override {
    while (len && *id == '\003') {
      ++id;
      --len;
    }
    auto it = defs.find(std::string(id, len));
    if (it != defs.end()) {
      text = it->second.first;
      number = it->second.second;
    }
  }

private:
  std::map<std::string, std::pair<std::string, std::string>> defs;
};

std::string translate(const Lookup &lookup, const std::string &msg) {
  std::string out;
  Translator(lookup).message(msg.data(), msg.size(), out);
  return out;
}

// One marker filled with one parameter.
std::string fill_one(const std::string &text, const std::string &arg) {
  MapLookup defs;
  defs.define("T.t", text);
  return translate(defs, "\003T.t\t" + arg);
}

const std::string unrecognized_head = "** Unrecognized Quib Message:\n\t** Message name:  ";

} // namespace

TEST(MessageWalk, LinesAndPlainText) {
  MapLookup none;
  EXPECT_EQ(translate(none, ""), "");
  EXPECT_EQ(translate(none, "\n\n"), "\n\n");
  EXPECT_EQ(translate(none, "plain\n\nmore text\t\v%1!s!"), "plain\n\nmore text\t\v%1!s!");
  MapLookup defs;
  defs.define("A.b", "first").define("C.d", "second %1!s!");
  EXPECT_EQ(translate(defs, "\003A.b\nplain\n\003C.d\tx\n"), "first\nplain\nsecond x\n");
}

TEST(MessageWalk, UnrecognizedWithoutDefinitions) {
  MapLookup none;
  // The worked example: the identifier, marker included, is parameter 1.
  EXPECT_EQ(translate(none, "\003ByteStream.open_fail\tx.txt"),
            unrecognized_head + "\003ByteStream.open_fail\n\t   Parameter: x.txt");
  EXPECT_EQ(translate(none, "\003"), unrecognized_head + "\003");
  EXPECT_EQ(translate(none, "\003A.b\t\tx"),
            unrecognized_head + "\003A.b\n\t   Parameter: \n\t   Parameter: x");
  // The catalogue's own identifiers have built-in texts.
  EXPECT_EQ(translate(none, "\003QuibMessage.Parameter\tv"), "\t   Parameter: v");
  EXPECT_EQ(translate(none, "\003QuibMessage.failed_to_parse_XML\tfile:///x/messages.xml"),
            "Failed to parse XML message file:\n\t'file:///x/messages.xml'.");
  EXPECT_EQ(translate(none, "\003QuibMessage.Unrecognized\t\003Z"), unrecognized_head + "\003Z");
  // The built-in comparison is exact: a doubled marker is an unknown name.
  EXPECT_EQ(translate(none, "\003\003QuibMessage.Parameter"),
            unrecognized_head + "\003\003QuibMessage.Parameter");
}

TEST(MessageWalk, ParametersAndNesting) {
  MapLookup defs;
  defs.define("A.b", "1=<%1!s!> 2=<%2!s!>").define("N.n", "(%1!s!)");
  EXPECT_EQ(translate(defs, "\003A.b\t\tx"), "1=<> 2=<x>");
  EXPECT_EQ(translate(defs, "\003A.b\tp\t"), "1=<p> 2=<>");
  // After a VT the rest of the line is one nested message; its TABs are its own.
  EXPECT_EQ(translate(defs, "\003A.b\tp\vplain\tq"), "1=<p> 2=<plain\tq>");
  EXPECT_EQ(translate(defs, "\003A.b\vN.n\t1"), "1=<N.n\t1> 2=<%2!s!>");
  EXPECT_EQ(translate(defs, "\003A.b\tp\v\003N.n\v\003N.n\tz"), "1=<p> 2=<((z))>");
  // Parameter 0 is the definition's number.
  defs.define("E.e", "Error %0!d!: %1!s!", "17");
  EXPECT_EQ(translate(defs, "\003E.e\tx"), "Error 17: x");
  defs.define("F.f", "Error %0!d!");
  EXPECT_EQ(translate(defs, "\003F.f"), "Error 0");
}

TEST(MessageWalk, UnplacedParametersGetParameterLines) {
  MapLookup defs;
  defs.define("T.t", "T %1!s!");
  EXPECT_EQ(translate(defs, "\003T.t\ta\tb\tc"),
            "T a\n\t   Parameter: b\n\t   Parameter: c");
  // A head without its closing "!" still counts as the parameter's place.
  defs.define("U.u", "%1!s");
  EXPECT_EQ(translate(defs, "\003U.u\tv"), "%1!s");
  EXPECT_EQ(translate(defs, "\003U.u\t"), "%1!s");
  // "%1!" never matches inside "%12!".
  defs.define("V.v", "%12!s!");
  EXPECT_EQ(translate(defs, "\003V.v\tv"), "%12!s!\n\t   Parameter: v");
}

TEST(MessageWalk, FileDefinedCatalogueTexts) {
  MapLookup defs;
  // A Parameter text without its marker: its own leftovers go in as they are.
  defs.define("QuibMessage.Parameter", "P:").define("A.b", "t");
  EXPECT_EQ(translate(defs, "\003A.b\tx\ty"), "t\nP:\nx\nP:\ny");
  MapLookup more;
  more.define("QuibMessage.Parameter", "[%1!s!]");
  EXPECT_EQ(translate(more, "\003QuibMessage.Parameter\ta\tb"), "[a]\nb");
  // A file-defined Unrecognized keeps its Parameter lines.
  MapLookup unrec;
  unrec.define("QuibMessage.Unrecognized", "U %1!s!");
  EXPECT_EQ(translate(unrec, "\003Foo\ta"), "U \003Foo\n\t   Parameter: a");
}

TEST(MessageWalk, InsertedTextIsNeverScannedAgain) {
  MapLookup defs;
  defs.define("A.b", "%1!s! and %2!s!");
  EXPECT_EQ(translate(defs, "\003A.b\t%2!s!\tX"), "%2!s! and X");
  EXPECT_EQ(translate(defs, "\003A.b\t%1!d!%2!s!\t%1!s!"), "%1!d!%2!s! and %1!s!");
  // Neither are the Parameter lines appended for unplaced parameters.
  defs.define("C.c", "%0!s!", "n");
  EXPECT_EQ(translate(defs, "\003C.c\t%0!s!\t%1!s!"),
            "n\n\t   Parameter: %0!s!\n\t   Parameter: %1!s!");
  // A marker found right after a replacement is filled.
  EXPECT_EQ(fill_one("%1!d!%1!d!", "007"), "77");
}

TEST(MessageWalk, AnUnplacedNestedMessageIsShownWhole) {
  MapLookup none;
  // The inner translation, TABs and line feeds included, is one parameter.
  EXPECT_EQ(translate(none, "\003Outer\tp\v\003Inner\tq"),
            unrecognized_head + "\003Outer\n\t   Parameter: p\n\t   Parameter: " +
                unrecognized_head + "\003Inner\n\t   Parameter: q");
  MapLookup defs;
  defs.define("QuibMessage.Parameter", "<%1!s!>", "7");
  EXPECT_EQ(translate(defs, "\003Outer\v\003Inner\ta\tb"),
            unrecognized_head + "\003Outer\n<" + unrecognized_head +
                "\003Inner\n<a>\n<b>>");
}

// Text that went in is never read as a message line again: a Parameter text
// holding VTs and identifiers, with deep nesting, would otherwise be
// translated again on every level, twice as often each.
TEST(MessageWalk, ParameterTextsWithNestedSyntaxDoNotMultiply) {
  MapLookup defs;
  defs.define("QuibMessage.Parameter", "%1!s!\v\003A.n\v\003A.n\t%0!s!", "\v\003B");
  std::string msg;
  for (int i = 0; i < 40; ++i)
    msg += "\003A.n\tx\v";
  msg += "end";
  const std::string text = translate(defs, msg);
  EXPECT_LT(text.size(), 1000000u);
  EXPECT_NE(text.find("end"), std::string::npos);
}

// A definition that places its parameter twice doubles the text on every
// level of nesting: 2^32 copies at the deepest one, unless a nested text
// is cut at its limit.
TEST(MessageWalk, NestedTextsAreCutAtTheirLimit) {
  MapLookup defs;
  defs.define("D.d", "(%1!s!|%1!s!)");
  std::string msg;
  for (int i = 0; i < 40; ++i)
    msg += "\003D.d\v";
  msg += "end";
  const std::string text = translate(defs, msg);
  EXPECT_LE(text.size(), 2 * QUIB::MessageFill::max_nested_text + 8);
  EXPECT_EQ(text.substr(0, 4), "((((");
  // Below the limit nothing is cut.
  std::string small;
  for (int i = 0; i < 3; ++i)
    small += "\003D.d\v";
  EXPECT_EQ(translate(defs, small + "e"), "(((e|e)|(e|e))|((e|e)|(e|e)))");
}

TEST(MessageWalk, NestingDeeperThanTheLimitStaysAsWritten) {
  MapLookup defs;
  defs.define("N.n", "(%1!s!)");
  std::string msg;
  for (int i = 0; i < 40; ++i)
    msg += "\003N.n\v";
  msg += "end";
  std::string raw;
  for (int i = 0; i < 40 - 33; ++i)
    raw += "\003N.n\v";
  raw += "end";
  EXPECT_EQ(translate(defs, msg), std::string(33, '(') + raw + std::string(33, ')'));
}

TEST(MessageWalk, ManyParameters) {
  MapLookup none;
  std::string msg = "\003X.y";
  std::string expected = unrecognized_head + "\003X.y";
  for (int i = 0; i < 100000; ++i) {
    msg += "\tp" + std::to_string(i);
    expected += "\n\t   Parameter: p" + std::to_string(i);
  }
  EXPECT_EQ(translate(none, msg), expected);
}

struct FormatCase {
  std::string text;
  std::string arg;
  std::string expected;
};

class MarkerFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(MarkerFormat, Fills) {
  const FormatCase &c = GetParam();
  EXPECT_EQ(fill_one(c.text, c.arg), c.expected) << c.text << " with '" << c.arg << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Conversions, MarkerFormat,
    ::testing::Values(FormatCase{"%1!d!", "42abc", "42"}, FormatCase{"%1!d!", "abc", "0"},
                      FormatCase{"%1!i!", "-7", "-7"}, FormatCase{"%1!5.2f!", "3.14159", " 3.14"},
                      FormatCase{"%1!5.2f!", "abc", " 0.00"}, FormatCase{"%1!5.2f!", "", ""},
                      FormatCase{"%1!-4s!|", "ab", "ab  |"}, FormatCase{"%1!x!", "255", "ff"},
                      FormatCase{"%1!X!", "255", "FF"}, FormatCase{"%1!o!", "8", "10"},
                      FormatCase{"%1!u!", "-1", "4294967295"}, FormatCase{"%1!s!", "", ""},
                      FormatCase{"<%1!.2s!>", "abcd", "<ab>"},
                      FormatCase{"%1!+05d!", "42", "+0042"}, FormatCase{"%1!#x!", "255", "0xff"},
                      FormatCase{"%1! d!", "5", " 5"}, FormatCase{"%1!#.0f!", "2", "2."},
                      FormatCase{"%1!08.3f!", "-1.5", "-001.500"},
                      FormatCase{"[%1!1234d!]", "1", "[" + std::string(1233, ' ') + "1]"}));

// Whatever printf would read differently from one value of the conversion's
// type inserts the parameter unchanged.
INSTANTIATE_TEST_SUITE_P(
    Refused, MarkerFormat,
    ::testing::Values(FormatCase{"%1!ld!", "5", "5"}, FormatCase{"%1!lld!", "5", "5"},
                      FormatCase{"%1!hd!", "5", "5"}, FormatCase{"%1!Lf!", "5", "5"},
                      FormatCase{"%1!*d!", "5", "5"}, FormatCase{"%1!.*f!", "5", "5"},
                      FormatCase{"%1!1$d!", "5", "5"}, FormatCase{"%1!%d!", "5", "5"},
                      FormatCase{"%1!s%s!", "5", "5"}, FormatCase{"%1!d%n!", "5", "5"},
                      FormatCase{"%1!12345d!", "5", "5"}, FormatCase{"%1!.12345f!", "5", "5"},
                      FormatCase{"%1!+s!", "5", "5"}, FormatCase{"%1!#d!", "5", "5"},
                      FormatCase{"%1!0s!", "5", "5"}, FormatCase{"%1! u!", "5", "5"},
                      FormatCase{"%1!n!", "5", "5"}, FormatCase{"%1!c!", "65", "65"},
                      FormatCase{"%1!e!", "5", "5"}, FormatCase{"%1!!!", "5", "5"},
                      FormatCase{"%1!\xc3\xa9s!", "5", "5"}, FormatCase{"%1!5.2.1f!", "5", "5"}));

// A long parameter goes in whole, through a conversion as well.
TEST(MessageWalk, LongParametersAreNotCut) {
  const std::string big(100000, 'x');
  EXPECT_EQ(fill_one("<%1!s!>", big), "<" + big + ">");
  EXPECT_EQ(fill_one("<%1!-5s!>", big), "<" + big + ">");
  EXPECT_EQ(fill_one("<%1!.99s!>", big), "<" + big.substr(0, 99) + ">");
}

TEST(MessageWalk, InsertParameterAlone) {
  MapLookup none;
  Translator tr(none);
  std::string text = "a %1!s! b %12!s! c %1!d!";
  tr.insert(text, 1, "7");
  EXPECT_EQ(text, "a 7 b %12!s! c 7");
  tr.insert(text, 12, "z");
  EXPECT_EQ(text, "a 7 b z c 7");
  // No marker: a Parameter line for a numbered parameter, nothing for 0.
  tr.insert(text, 0, "n");
  EXPECT_EQ(text, "a 7 b z c 7");
  tr.insert(text, 3, "q");
  EXPECT_EQ(text, "a 7 b z c 7\n\t   Parameter: q");
}
