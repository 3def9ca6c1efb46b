// The library's one exception class and the message-string format.
#ifndef QUIB_GEXCEPTION_H
#define QUIB_GEXCEPTION_H

namespace QUIB {

// A message string is one or more lines joined by LF.  A line that starts
// with QUIB_MSG_MARKER holds an identifier, then TAB-separated parameters,
// then optionally a VT and one nested message.
#define QUIB_MSG_MARKER "\003"
#define QUIB_MSG_TAB "\t"
#define QUIB_MSG_NESTED "\v"

// A message-string literal for an identifier: ERR_MSG("GContainer.bad_args").
#define ERR_MSG(id) QUIB_MSG_MARKER id

class GException {
public:
  GException();
  GException(const char *cause, const char *file, int line,
             const char *function, int origin);
  GException(const GException &exc);
  GException &operator=(const GException &exc);
  virtual ~GException();

  // The cause, or "Invalid exception" when there is none.
  const char *message() const;
  const char *cause_text() const { return cause; }
  const char *file_name() const { return file; }
  const char *function_name() const { return function; }
  int line_number() const { return line; }
  int origin_code() const { return origin; }

  // Compares two message strings by their first identifier (or first line).
  static int compare_cause(const char *s1, const char *s2);
  int compare_cause(const char *s2) const;

  // Shows the exception as one report block on the error stream.
  void print_error() const;

  [[noreturn]] static void raise(const GException &exc);
  [[noreturn]] static void raise(const char *cause, const char *file, int line,
                                 const char *function, int origin);
  [[noreturn]] static void reraise(const GException &exc, const char *cause,
                                   const char *file, int line,
                                   const char *function, int origin);
  [[noreturn]] static void rethrow();

  // The one shared out-of-memory cause; stored by pointer, never copied.
  static const char *const outofmemory;

private:
  const char *cause;
  const char *file;
  const char *function;
  int line;
  int origin;

  void set_cause(const char *c);
  void free_cause();
};

} // namespace QUIB

// Every throw site records its own file, line and signature.
#define G_THROW(msg)                                                          \
  ::QUIB::GException::raise((msg), __FILE__, __LINE__, __PRETTY_FUNCTION__, 0)
#define G_RETHROW ::QUIB::GException::rethrow()

#endif
