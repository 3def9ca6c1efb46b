/*
 * Checks how an exception object stores its cause, file, line, function and origin code, and how
 * these survive copying, assignment, throwing and reraising. Comparing pointers as well as text
 * tells an owned copy of the cause from the one shared text for memory exhaustion. A table fixes
 * the sign that comparing two causes gives. In the throwing tests FAIL() follows the call, so a
 * call that returns is reported instead of passing unnoticed.
 */
#include "GException.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using QUIB::GException;

namespace {

TEST(GException, DefaultIsEmpty) {
  GException e;
  EXPECT_EQ(e.cause_text(), nullptr);
  // With no cause stored, message() falls back to a fixed text while cause_text() stays null, so
  // callers can still tell the two states apart.
  EXPECT_STREQ(e.message(), "Invalid exception");
  EXPECT_EQ(e.file_name(), nullptr);
  EXPECT_EQ(e.function_name(), nullptr);
  EXPECT_EQ(e.line_number(), 0);
  EXPECT_EQ(e.origin_code(), 0);
}

TEST(GException, CauseIsOwnedCopy) {
  char buf[] = "\003Some.thing\tparam";
  GException e(buf, "f.cpp", 12, "void f()", 7);
  // Changing the caller's buffer afterwards shows that the constructor copied the text and did not
  // keep the pointer.
  buf[1] = 'X';
  EXPECT_STREQ(e.cause_text(), "\003Some.thing\tparam");
  EXPECT_NE(e.cause_text(), buf);
  EXPECT_STREQ(e.file_name(), "f.cpp");
  EXPECT_EQ(e.line_number(), 12);
  EXPECT_STREQ(e.function_name(), "void f()");
  EXPECT_EQ(e.origin_code(), 7);

  GException copy(e);
  EXPECT_STREQ(copy.cause_text(), e.cause_text());
  // Two objects holding the same pointer would both free it, so each needs a copy of its own.
  EXPECT_NE(copy.cause_text(), e.cause_text());
  EXPECT_EQ(copy.origin_code(), 7);

  GException assigned;
  assigned = e;
  EXPECT_STREQ(assigned.cause_text(), e.cause_text());
  EXPECT_NE(assigned.cause_text(), e.cause_text());
  EXPECT_EQ(assigned.line_number(), 12);
}

TEST(GException, SelfAssignmentKeepsCause) {
  GException e(ERR_MSG("A.b"), "f", 1, "g", 0);
  const char *before = e.cause_text();
  GException &self = e;
  e = self;
  // The very same pointer must remain: freeing the old cause first would destroy the text about to
  // be copied.
  EXPECT_EQ(e.cause_text(), before);
  EXPECT_STREQ(e.cause_text(), "\003A.b");
}

// This cause is recognised by its address, not its text, so storing or copying it needs no
// allocation for the text.
TEST(GException, OutOfMemoryCauseIsSharedByPointer) {
  GException e(GException::outofmemory, "f", 1, "g", 0);
  EXPECT_EQ(e.cause_text(), GException::outofmemory);
  GException copy(e);
  EXPECT_EQ(copy.cause_text(), GException::outofmemory);
  // The target starts with an owned cause, so the assignment has to switch from an owned text to
  // the shared one.
  GException assigned(ERR_MSG("Other.x"), nullptr, 0, nullptr, 0);
  assigned = e;
  EXPECT_EQ(assigned.cause_text(), GException::outofmemory);
  EXPECT_STREQ(GException::outofmemory, "\003GException.outofmemory");
  // The same text at another address is copied like any other cause.
  std::string same(GException::outofmemory);
  GException other(same.c_str(), nullptr, 0, nullptr, 0);
  EXPECT_NE(other.cause_text(), same.c_str());
  EXPECT_NE(other.cause_text(), GException::outofmemory);
}

struct CompareCase {
  const char *s1;
  const char *s2;
  int sign; // expected sign of the result
};

class CompareCause : public ::testing::TestWithParam<CompareCase> {};

// Reduces a result to -1, 0 or 1, because a strcmp result promises only its sign: 5 becomes 1 and
// -3 becomes -1.
static int sign(int v) { return (v > 0) - (v < 0); }

TEST_P(CompareCause, Sign) {
  const CompareCase &c = GetParam();
  // A null cause is replaced in the failure text, as streaming a null char pointer is undefined.
  EXPECT_EQ(sign(GException::compare_cause(c.s1, c.s2)), c.sign)
      << (c.s1 ? c.s1 : "(null)") << " vs " << (c.s2 ? c.s2 : "(null)");
}

// Null and empty both count as no cause, and a missing first cause gives -1 even against another
// missing one, so the result is not an ordering to sort by. Tab and newline end the identifier. In
// the row with "\003A.bc\tp" the first difference is 'c' against a tab, hence 1.
INSTANTIATE_TEST_SUITE_P(
    Table, CompareCause,
    ::testing::Values(
        CompareCase{nullptr, nullptr, -1}, CompareCase{"", "", -1},
        CompareCase{"", nullptr, -1}, CompareCase{"\003A.b", nullptr, 1},
        CompareCase{"\003A.b", "", 1}, CompareCase{nullptr, "\003A.b", -1},
        CompareCase{"", "\003A.b", -1},
        // Same identifier, different parameters.
        CompareCase{"\003A.b\tone", "\003A.b\ttwo", 0},
        CompareCase{"\003A.b\nnext", "\003A.b\tx", 0},
        // One identifier a prefix of the other: whole-string strcmp.
        CompareCase{"\003A.b", "\003A.bc", -1},
        CompareCase{"\003A.bc\tp", "\003A.b\tp", 1},
        // VT does not end the identifier for this comparison.
        CompareCase{"\003A.b\v\003C.d", "\003A.b\v\003E.f", -1},
        CompareCase{"plain", "plain", 0}));

TEST(GException, CompareCauseMember) {
  GException e(ERR_MSG("ByteStream.EOF\tx"), nullptr, 0, nullptr, 0);
  EXPECT_EQ(e.compare_cause(ERR_MSG("ByteStream.EOF")), 0);
  EXPECT_NE(e.compare_cause(ERR_MSG("ByteStream.EOG")), 0);
  GException empty;
  // An exception without a cause does not match an empty text either.
  EXPECT_EQ(empty.compare_cause(""), -1);
}

TEST(GException, RaiseThrowsCopy) {
  GException src(ERR_MSG("A.b"), "file", 3, "fn", 9);
  try {
    GException::raise(src);
    FAIL();
  } catch (const GException &e) {
    EXPECT_STREQ(e.cause_text(), "\003A.b");
    // The thrown object has its own cause, so it stays valid after src is gone.
    EXPECT_NE(e.cause_text(), src.cause_text());
    EXPECT_EQ(e.origin_code(), 9);
  }
}

TEST(GException, ThrowMacroRecordsSite) {
  int line = 0;
  try {
    // This must stay directly above the throw, since the expected line is computed as the next
    // one.
    line = __LINE__ + 1;
    G_THROW(ERR_MSG("GContainer.bad_args"));
  } catch (const GException &e) {
    EXPECT_STREQ(e.cause_text(), "\003GContainer.bad_args");
    EXPECT_EQ(e.line_number(), line);
    // The recorded path is the one given to the compiler, so the build has to pass it relative to
    // the project root.
    EXPECT_STREQ(e.file_name(), "tests/test_gexception.cpp");
    // The test macro puts this code in a member function called TestBody, and the rest of the
    // signature differs between compilers.
    EXPECT_NE(std::strstr(e.function_name(), "TestBody"), nullptr);
    EXPECT_EQ(e.origin_code(), 0);
  }
}

TEST(GException, ReraiseExactCopy) {
  GException src(ERR_MSG("A.b"), "file", 3, "fn", 9);
  try {
    // No cause, file, line or function is supplied, so the exception passes through whole and the
    // origin 5 is ignored.
    GException::reraise(src, nullptr, nullptr, 0, nullptr, 5);
    FAIL();
  } catch (const GException &e) {
    EXPECT_STREQ(e.cause_text(), "\003A.b");
    EXPECT_STREQ(e.file_name(), "file");
    EXPECT_EQ(e.line_number(), 3);
    EXPECT_STREQ(e.function_name(), "fn");
    EXPECT_EQ(e.origin_code(), 9); // the given exception's origin
  }
}

TEST(GException, ReraiseFillsGaps) {
  GException src(ERR_MSG("A.b"), "file", 3, "fn", 9);
  try {
    // One supplied field is enough to build a new exception: the file and origin come from the
    // call, the rest from src.
    GException::reraise(src, nullptr, "other", 0, nullptr, 5);
    FAIL();
  } catch (const GException &e) {
    EXPECT_STREQ(e.cause_text(), "\003A.b");
    EXPECT_STREQ(e.file_name(), "other");
    EXPECT_EQ(e.line_number(), 3);
    EXPECT_STREQ(e.function_name(), "fn");
    EXPECT_EQ(e.origin_code(), 5);
  }
  GException nocause(nullptr, "file", 3, "fn", 0);
  try {
    GException::reraise(nocause, nullptr, nullptr, 8, nullptr, 0);
    FAIL();
  } catch (const GException &e) {
    EXPECT_STREQ(e.cause_text(), "Invalid exception");
    EXPECT_EQ(e.line_number(), 8);
  }
}

TEST(GException, Rethrow) {
  try {
    try {
      G_THROW(ERR_MSG("A.b"));
    } catch (const GException &) {
      // Called while the inner handler is active, so there is a current exception to pass on to
      // the outer one.
      GException::rethrow();
    }
    FAIL();
  } catch (const GException &e) {
    EXPECT_STREQ(e.cause_text(), "\003A.b");
  }
}

} // namespace
