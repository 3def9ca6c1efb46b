/*
 * Compares string formatting, entity escaping and entity expansion with exact expected bytes. The
 * parameterized suites feed rows of input and result through one test body each, while single
 * tests cover what a row can't express, such as shared buffers, locale and exit order. Helpers
 * copy results by stored length and pass variable arguments on to vformat. The entity tests work
 * on one built-in table shared by the process, so a test that clears it relies on the next access
 * filling it again.
 */
#include "GContainer.h"
#include "GString.h"
#include "test_gstring_util.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

using QUIB::GHashMap;
using QUIB::GNativeMBString;
using QUIB::GP;
using QUIB::GStringRep;
using QUIB::GUTF8String;

namespace {

// Holds the process in the C locale for a test, restoring it afterwards.
class CLocale : public gstring_test::InCLocale {};

std::string str(const QUIB::GBaseString &s) {
  return std::string(static_cast<const char *>(s), s.length());
}

// The target starts as "stale", so leftover text would show in the result. Arguments must match
// the conversions in f in type, as with printf.
GUTF8String vfmt(const char *f, ...) {
  va_list args;
  va_start(args, f);
  GUTF8String s("stale");
  s.vformat(GUTF8String(f), args);
  va_end(args);
  return s;
}

TEST(Format, PrintfConversions) {
  EXPECT_EQ(str(GUTF8String().format("%d", 42)), "42");
  EXPECT_EQ(str(GUTF8String().format("%s (errno = %d)", "No such file", 2)),
            "No such file (errno = 2)");
  EXPECT_EQ(str(GUTF8String().format("100%% sure")), "100% sure");
  EXPECT_EQ(str(GNativeMBString().format("%s-%u", "n", 7u)), "n-7");
  EXPECT_EQ(str(GUTF8String(GStringRep::UTF8::create_format("&#%lu;", 233ul))), "&#233;");
  EXPECT_EQ(str(vfmt("%c%c", 'o', 'k')), "ok");
}

TEST(Format, EmptyFormatsGiveEmptyText) {
  GUTF8String s("old");
  s.format("");
  EXPECT_EQ(s.length(), 0);
  s = "old";
  // s is refilled first because the previous call left it empty, which would hide a call that did
  // nothing.
  s.format(static_cast<const char *>(nullptr));
  EXPECT_EQ(s.length(), 0);
  EXPECT_EQ(vfmt("").length(), 0);
  EXPECT_EQ(str(GUTF8String().format("%s", "")), "");
}

TEST(Format, LongOutputIsCutAt32767Bytes) {
  // The width right-aligns "x" at index 39999, beyond the cut, so even the last kept byte, index
  // 32766, is a space.
  const GUTF8String s = GUTF8String().format("%40000s", "x");
  EXPECT_EQ(s.length(), 32767);
  EXPECT_EQ(s[0], ' ');
  EXPECT_EQ(s[32766], ' ');
}

TEST(Format, AFormatThatFailsTwiceGivesEmptyText) {
  // vsnprintf refuses a format that ends in a lone percent sign.
  EXPECT_EQ(str(GUTF8String("keep").format("abc%")), "");
}

struct PositionalCase {
  const char *format;
  const char *result;
};

class Positional : public ::testing::TestWithParam<PositionalCase> {};

// Arguments: 7, "x", 2.5.
TEST_P(Positional, DirectivesTakeTheirArgumentByNumber) {
  EXPECT_EQ(str(vfmt(GetParam().format, 7, "x", 2.5)), GetParam().result);
}

// The number picks the argument and the text between the marks is a printf conversion: "%1!03d!"
// turns 7 into "007" and "%2!-3s!" pads "x" to three columns. An argument may be used twice, and a
// space may precede the number. New rows must suit the fixed argument types int, string and
// double.
INSTANTIATE_TEST_SUITE_P(
    Cases, Positional,
    ::testing::Values(PositionalCase{"%2!s! %1!d!", "x 7"},
                      PositionalCase{"[%1!03d!|%2!-3s!] 50%%", "[007|x  ] 50%"},
                      PositionalCase{"%3!.1f! %1!d! %2!s! %1!x!", "2.5 7 x 7"},
                      PositionalCase{"% 1!d!", "7"},
                      // A plain "%d" beside a directive: used unchanged.
                      PositionalCase{"%d %2!s!", "7 %2!s!"},
                      PositionalCase{"no directives %d", "no directives 7"}));

// A number below 1, or a directive without its closing mark: printf gets
// the format exactly as written.
TEST(Format, MalformedDirectivesLeaveTheFormatAsItIs) {
  for (const char *f : {"%0!d!", "%-1!d!", "%1!d", "%1 %2!s!"}) {
    char expect[64];
    // The C library supplies the expected text, so the test needn't spell out how these odd
    // conversions print.
    std::snprintf(expect, sizeof expect, f, 7, "x");
    EXPECT_EQ(str(vfmt(f, 7, "x")), expect) << f;
  }
}

struct EscapeCase {
  const char *text;
  // True also turns characters beyond ASCII into numeric references; false keeps their bytes.
  bool sevenbit;
  const char *result;
};

class Escape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(Escape, UTF8Text) {
  const EscapeCase &c = GetParam();
  EXPECT_EQ(str(GUTF8String(c.text).escapeEntities(c.sevenbit)), c.result) << c.text;
}

// Bytes C3 A9 decode to 3 * 64 + 41 = 233. For the stray byte 0x80 the complement is 4294967295 -
// 128 = 4294967167. "~" (126) becomes a reference even with sevenbit false, while "}" (125) stays.
// The literal is split before "b" because "b" would otherwise be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, Escape,
    ::testing::Values(
        EscapeCase{"a<b & \"c\"", false, "a&lt;b &amp; &quot;c&quot;"},
        EscapeCase{"it's > 1", false, "it&apos;s &gt; 1"},
        EscapeCase{"\t", false, "&#9;"}, EscapeCase{"a\nb\r", false, "a&#10;b&#13;"},
        EscapeCase{"~", false, "&#126;"}, EscapeCase{"\x7f", false, "&#127;"},
        EscapeCase{"plain run ~ then\x01 end}", false, "plain run &#126; then&#1; end}"},
        EscapeCase{"\xC3\xA9", false, "\xC3\xA9"}, EscapeCase{"\xC3\xA9", true, "&#233;"},
        EscapeCase{"\xF0\x9F\x98\x80!", true, "&#128512;!"},
        // An undecodable byte: kept, or its ten-digit complement value.
        EscapeCase{"a\x80" "b", false, "a\x80" "b"},
        EscapeCase{"a\x80" "b", true, "a&#4294967167;b"},
        // A character cut off by the end stops the reading; the rest is copied.
        EscapeCase{"<\xC3", false, "&lt;\xC3"}, EscapeCase{"x<\xE2\x82", true, "x&lt;\xE2\x82"}));

TEST(EscapeEntities, UnchangedTextIsTheSameRepresentation) {
  const GUTF8String plain("plain text, \xC3\xA9");
  // Comparing const char pointers checks addresses, so an equal copy in another buffer would fail.
  EXPECT_EQ(static_cast<const char *>(plain.escapeEntities(false)),
            static_cast<const char *>(plain));
  const GUTF8String empty;
  EXPECT_EQ(empty.escapeEntities(true).length(), 0);
}

TEST_F(CLocale, EscapeNativeTextStopsAtAnUndecodableByte) {
  EXPECT_EQ(str(GNativeMBString("a<b").escapeEntities(false)), "a&lt;b");
  // The second "<" stays raw because it follows the undecodable byte. Below, nothing precedes that
  // byte to escape, so the original buffer comes back.
  EXPECT_EQ(str(GNativeMBString("<\xE9<").escapeEntities(false)), "&lt;\xE9<");
  const GNativeMBString plain("x\xE9<");
  EXPECT_EQ(static_cast<const char *>(plain.escapeEntities(false)),
            static_cast<const char *>(plain));
}

struct ExpandCase {
  const char *text;
  const char *result;
};

class Expand : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(Expand, WithoutAMap) {
  EXPECT_EQ(str(GUTF8String(GetParam().text).expandEntities()), GetParam().result);
}

// Digits are read up to the first other character and the rest is dropped through the semicolon,
// so "&#65xyz;" gives "A"; with no digits the text stays. Expansion is a single pass: "&amp;lt;"
// ends as "&lt;". In "&x&lt;" the name runs from the first ampersand, so nothing matches.
INSTANTIATE_TEST_SUITE_P(
    Cases, Expand,
    ::testing::Values(ExpandCase{"&lt;&gt;&amp;&apos;&quot;", "<>&'\""},
                      ExpandCase{"&#65;&#x42;&#X43;", "ABC"}, ExpandCase{"a&#0;b", "ab"},
                      ExpandCase{"&#zz;", "&#zz;"}, ExpandCase{"&#65xyz;", "A"},
                      ExpandCase{"&#233;&#x1F600;", "\xC3\xA9\xF0\x9F\x98\x80"},
                      ExpandCase{"&#;&#x;", "&#;&#x;"}, ExpandCase{"&nbsp;", "&nbsp;"},
                      ExpandCase{"a & b", "a & b"},
                      ExpandCase{"&lt; then & alone", "< then & alone"},
                      ExpandCase{"&;", "&;"}, ExpandCase{"&LT;", "&LT;"},
                      ExpandCase{"&x&lt;", "&x&lt;"}, ExpandCase{"&a b;", "&a b;"},
                      ExpandCase{"&amp;lt;", "&lt;"}, ExpandCase{"x;&gt", "x;&gt"}));

TEST(ExpandEntities, CallersMapComesFirst) {
  GHashMap<GUTF8String, GUTF8String> map;
  map["lt"] = "less";
  map["nbsp"] = "\xC2\xA0";
  // "lt" comes from the caller's map, and "gt", absent there, falls back to the built-in table.
  EXPECT_EQ(str(GUTF8String("&lt;&nbsp;&gt;").expandEntities(map)), "less\xC2\xA0>");
  EXPECT_EQ(map.size(), 2) << "the caller's map is a copy";
}

TEST(ExpandEntities, UnchangedTextIsReturnedItself) {
  const GUTF8String t("nothing &here");
  EXPECT_EQ(static_cast<const char *>(t.expandEntities()), static_cast<const char *>(t));
  EXPECT_EQ(GUTF8String().expandEntities().length(), 0);
}

TEST(BuiltinEntities, HoldsTheFiveAndRefillsWhenEmptied) {
  GHashMap<GUTF8String, GUTF8String> &t = GStringRep::builtinEntities();
  EXPECT_EQ(&t, &GStringRep::builtinEntities());
  // Size is checked before the lookups because operator[] can add a missing key.
  EXPECT_EQ(t.size(), 5);
  EXPECT_EQ(str(t["quot"]), "\"");
  EXPECT_EQ(str(t["apos"]), "'");
  t.empty();
  EXPECT_EQ(GStringRep::builtinEntities().size(), 5);
  EXPECT_EQ(str(GUTF8String("&amp;").expandEntities()), "&");
}

// Expands after the table has been destroyed at exit.
void expand_at_exit() {
  const GUTF8String r = GUTF8String("&lt;").expandEntities();
  // An exit handler reports through the status: 0 for the right text, 3 for a wrong one. _exit
  // ends the process at once, without running further handlers.
  _exit(std::strcmp(r, "<") == 0 ? 0 : 3);
}

TEST(BuiltinEntitiesDeathTest, UsableAfterItsDestructionAtExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process
  // Exit handlers run in reverse order of registration, so expand_at_exit must be registered
  // before the first use of the table. Status 0 instead of the 1 given to exit proves the handler
  // ran to its end.
  EXPECT_EXIT(
      {
        std::atexit(expand_at_exit); // runs after the table's own handler
        GStringRep::builtinEntities();
        std::exit(1);
      },
      ::testing::ExitedWithCode(0), "");
}

} // namespace
