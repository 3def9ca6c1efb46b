// Turning message strings into text: the walk over lines, parameters and
// nested messages, and the filling of "%N!spec!" markers.  Private to the
// message layer; the catalogue supplies the definitions through Lookup.
#ifndef QUIB_MESSAGEFILL_H
#define QUIB_MESSAGEFILL_H

#include <cstddef>
#include <string>
#include <vector>

namespace QUIB {
namespace MessageFill {

// Where the texts come from.  find() is given the identifier part of a line,
// marker byte included, and sets text (empty: no definition) and number.
class Lookup {
public:
  virtual ~Lookup() {}
  virtual void find(const char *id, size_t len, std::string &text,
                    std::string &number) const = 0;
};

// Nested messages deeper than this are inserted as they stand.
const int max_nesting = 32;
// The translation of a nested message is cut at this size.  A definition
// that places its parameter twice doubles the text on every level of
// nesting; the cut keeps such a message finite.
const size_t max_nested_text = size_t(1) << 20;
const size_t no_limit = static_cast<size_t>(-1);

// One piece of text, not owned.
struct Span {
  const char *data;
  size_t size;
};

class Translator {
public:
  explicit Translator(const Lookup &lookup) : lookup(lookup) {}

  // Appends the text of a whole message (lines joined by LF).
  void message(const char *msg, size_t len, std::string &out) const;
  // Appends the text of one line, out growing to limit at most.
  void line(const char *line, size_t len, std::string &out, int depth = 0,
            size_t limit = no_limit) const;
  // Fills parameter num into text, as the catalogue's InsertParameter does.
  void insert(std::string &text, int num, const std::string &arg) const;

  // The replacement of one marker with its format spec; false when
  // the format is refused and the parameter goes in unchanged.
  static bool format(const char *spec, size_t len, const std::string &arg,
                     std::string &out);

private:
  // Replaces in text, in one pass, every marker of the parameters numbered
  // first to first + args.size() - 1, and appends a Parameter line for each
  // numbered 1 or more that has no marker.
  void fill(const std::string &text, int first, const std::vector<std::string> &args,
            std::string &out, int depth, size_t limit, bool parameter_message) const;
  void unplaced(const std::string &arg, std::string &out, int depth, size_t limit,
                bool parameter_message) const;

  const Lookup &lookup;
};

} // namespace MessageFill
} // namespace QUIB

#endif
