// The report block of a caught exception on the error stream.
#include "ByteStream.h"
#include "GException.h"
#include "QuibMessage.h"

#include "test_quibmessage_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

using namespace QUIB;

namespace {

// Must stay above bare_cases, which uses it while being initialized; objects in one source file
// are initialized in order of definition. The message name follows with its \003 still in front.
const std::string unrecognized_head = "** Unrecognized Quib Message:\n\t** Message name:  ";

// Returns the whole block, so the comparisons also cover the blank line that ends a report.
std::string report(const GException &ex) {
  return quibtest::capture_stderr([&] { ex.print_error(); });
}

// The inputs are pointers so that a case can pass null for a cause, file or function that is
// absent. A line number of 0 or below drops the ":line" part, and a null file drops the location
// line even when a line number is given.
struct ReportCase {
  const char *cause;
  const char *file;
  int line;
  const char *function;
  std::string expected;
};

// Without any message file: the catalogue's built-in texts.
const ReportCase bare_cases[] = {
    {nullptr, nullptr, 0, nullptr, "*** Invalid exception\n\n"},
    {"plain text", "libquib/X.cpp", 12, "void f()",
     "*** plain text\n*** (libquib/X.cpp:12)\n*** 'void f()'\n\n"},
    {"plain text", "libquib/X.cpp", 0, nullptr, "*** plain text\n*** (libquib/X.cpp)\n\n"},
    {"plain text", "libquib/X.cpp", -3, nullptr, "*** plain text\n*** (libquib/X.cpp)\n\n"},
    {"plain text", nullptr, 12, "int g(int)", "*** plain text\n*** 'int g(int)'\n\n"},
    // The file name and signature are values, never formats.
    {"100% %s", "dir%s/%d.cpp", 7, "void h(const char *) [T = %n]",
     "*** 100% %s\n*** (dir%s/%d.cpp:7)\n*** 'void h(const char *) [T = %n]'\n\n"},
    {"\003ByteStream.open_fail\tx.txt\tNo such file or directory\nsecond line", "f.cpp", 1,
     nullptr,
     "*** " + unrecognized_head +
         "\003ByteStream.open_fail\n\t   Parameter: x.txt\n\t   Parameter: No such file or "
         "directory\nsecond line\n*** (f.cpp:1)\n\n"},
};

TEST(ErrorReport, BlocksWithoutMessageFiles) {
  // The environment is isolated before the first report, so no message file is picked up. In the
  // last case each TAB starts a parameter, which gets a line of its own, and the newline ends the
  // message, so "second line" passes through unchanged.
  QUIB_IN_FRESH_PROCESS({
    quibtest::TempDir tmp;
    quibtest::isolate_environment(tmp.path());
    catalogue_set_program_name("test_print_error");
    for (const ReportCase &c : bare_cases)
      EXPECT_EQ(report(GException(c.cause, c.file, c.line, c.function, 0)), c.expected);
  });
}

TEST(ErrorReport, BlocksWithAMessageFile) {
  // The directory must be set before the first report loads the catalogue. Parameters arrive as
  // text and are converted by the definition's markers: "ab" is padded to six columns, 2.25
  // becomes "  2.2" and 255 becomes "ff". In the last case \v introduces a parameter that is
  // itself a message, so its translation appears inside the outer text.
  QUIB_IN_FRESH_PROCESS({
    quibtest::TempDir tmp;
    quibtest::isolate_environment(tmp.path());
    setenv("QUIB_CONFIG_DIR", (quibtest::source_dir() + "/tests/data/messages").c_str(), 1);
    catalogue_set_program_name("test_print_error");
    EXPECT_EQ(report(GException("\003ByteStream.open_fail\tx.txt\tNo such file or directory",
                                "libquib/ByteStream.cpp", 80, "void open()", 0)),
              "*** Cannot open 'x.txt': No such file or directory.\n"
              "*** (libquib/ByteStream.cpp:80)\n*** 'void open()'\n\n");
    // A second line of the text stands without the prefix.
    EXPECT_EQ(report(GException("\003Test.two_lines\tthe test", nullptr, 0, nullptr, 0)),
              "***   First line of the test,\n  second line.\n\n");
    EXPECT_EQ(report(GException("\003Test.numbered\tab\t2.25\t255", nullptr, 0, nullptr, 0)),
              "*** Error 42: ab    |  2.2|ff\n\n");
    EXPECT_EQ(report(GException("\003Test.overridden\n\003Test.nested\v\003Test.overridden",
                                nullptr, 0, nullptr, 0)),
              "*** from more.xml\nouter (from more.xml)\n\n");
  });
}

TEST(ErrorReport, BufferedOutputComesFirst) {
  // Both descriptors share one open file and hence one write position, so the file shows the true
  // order of output. The text for stdout has no newline and sits in its buffer; it comes first
  // only if print_error flushes before writing. The flush before the redirection keeps earlier
  // output out of the file, and the one before the restore keeps this output in it.
  QUIB_IN_FRESH_PROCESS({
    quibtest::TempDir tmp;
    quibtest::isolate_environment(tmp.path());
    const std::string both = tmp.path("both");
    std::FILE *f = std::fopen(both.c_str(), "w");
    std::fflush(nullptr);
    const int out = dup(1), err = dup(2);
    dup2(fileno(f), 1);
    dup2(fileno(f), 2);
    std::fputs("buffered output ", stdout);
    GException("plain", nullptr, 0, nullptr, 0).print_error();
    std::fflush(nullptr);
    dup2(out, 1);
    dup2(err, 2);
    std::fclose(f);
    EXPECT_EQ(quibtest::read_file(both), "buffered output *** plain\n\n");
  });
}

// When the catalogue cannot be had, the message goes out as it stands and
// the report ends normally.
TEST(ErrorReport, AFailingTranslationStillGivesTheWholeBlock) {
  // The end tag does not match, so loading the queued document fails during the first report. The
  // fallback drops the \003 and turns TAB and \v into spaces, but keeps the newline.
  QUIB_IN_FRESH_PROCESS({
    QuibMessageLite::QueueStream(
        ByteStream::create("<M><BODY></X>", 13));
    const GException ex("\003ByteStream.open_fail\tx.txt\vnested\tpart\nline two", "g.cpp", 5,
                        "void k()", 0);
    EXPECT_EQ(report(ex), "*** ByteStream.open_fail x.txt nested part\nline two\n"
                          "*** (g.cpp:5)\n*** 'void k()'\n\n");
    // The stream that failed is gone; the next report is translated.
    EXPECT_EQ(report(GException("\003A.b", nullptr, 0, nullptr, 0)),
              "*** " + unrecognized_head + "\003A.b\n\n");
  });
}

} // namespace
