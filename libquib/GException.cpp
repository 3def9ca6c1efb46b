/*
 * Carries an error from its throw site to a handler: a cause message, an origin code, and the
 * file, line and function. Each object owns a heap copy of its cause, except that the
 * out-of-memory cause is held by address, so set_cause and free_cause must make the same pointer
 * test. The raise functions build an object and throw it by value, and reraise takes whatever its
 * caller left out from the exception already caught.
 */
#include "GException.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace QUIB {

static const char outofmemory_text[] = ERR_MSG("GException.outofmemory");
const char *const GException::outofmemory = outofmemory_text;

GException::GException()
    : cause(nullptr), file(nullptr), function(nullptr), line(0), origin(0) {}

// Only the cause is copied. The file and function pointers are kept as given, so those strings
// must outlive the exception, as the static ones from G_THROW do.
GException::GException(const char *cause_, const char *file_, int line_,
                       const char *function_, int origin_)
    : cause(nullptr), file(file_), function(function_), line(line_),
      origin(origin_) {
  set_cause(cause_);
}

GException::GException(const GException &exc)
    : cause(nullptr), file(exc.file), function(exc.function), line(exc.line),
      origin(exc.origin) {
  set_cause(exc.cause);
}

GException &GException::operator=(const GException &exc) {
  if (this != &exc) {
    // Copy first so a failed allocation leaves this object as it was.
    GException copy(exc);
    free_cause();
    cause = copy.cause;
    // Ownership has moved here, so copy must forget the block or its destructor would delete it.
    copy.cause = nullptr;
    file = exc.file;
    function = exc.function;
    line = exc.line;
    origin = exc.origin;
  }
  return *this;
}

GException::~GException() {
  free_cause();
  file = nullptr;
  function = nullptr;
}

void GException::set_cause(const char *c) {
  // The test is by address: another string with the same text is copied like any other cause.
  if (!c || c == outofmemory) {
    cause = c;
    return;
  }
  const size_t n = std::strlen(c) + 1;
  char *copy = new char[n];
  std::memcpy(copy, c, n);
  cause = copy;
}

void GException::free_cause() {
  if (cause && cause != outofmemory)
    delete[] cause;
  cause = nullptr;
}

const char *GException::message() const {
  return cause ? cause : "Invalid exception";
}

// Length of the first identifier or plain line: up to the first TAB or LF.
static size_t first_line_length(const char *s) {
  return std::strcspn(s, "\t\n");
}

int GException::compare_cause(const char *s1, const char *s2) {
  // An empty or null s2 never matches, so two empty causes give -1, not 0.
  if (!s2 || !*s2)
    return (s1 && *s1) ? 1 : -1;
  if (!s1 || !*s1)
    return -1;
  const size_t n1 = first_line_length(s1);
  const size_t n2 = first_line_length(s2);
  // A marker plus "A.b" is 4 bytes on both sides, so differing parameters after the TAB still give
  // 0.
  if (n1 == n2)
    return std::strncmp(s1, s2, n1);
  return std::strcmp(s1, s2);
}

int GException::compare_cause(const char *s2) const {
  return compare_cause(cause, s2);
}

void GException::raise(const GException &exc) { throw GException(exc); }

void GException::raise(const char *cause, const char *file, int line,
                       const char *function, int origin) {
  throw GException(cause, file, line, function, origin);
}

void GException::reraise(const GException &exc, const char *cause,
                         const char *file, int line, const char *function,
                         int origin) {
  // With nothing to override, the exception is copied whole and keeps its own origin; the origin
  // argument is then ignored.
  if (!cause && !file && !function && line == 0)
    throw GException(exc);
  throw GException(cause ? cause : exc.message(), file ? file : exc.file,
                   line ? line : exc.line, function ? function : exc.function,
                   origin);
}

// Valid only while an exception is being handled; otherwise the language calls std::terminate.
void GException::rethrow() { throw; }

} // namespace QUIB
