// Words of tags and attribute lists, shared by the tree and the parser.
// Private to the library.
#ifndef QUIB_XMLTAGSWORDS_H
#define QUIB_XMLTAGSWORDS_H

#include "GString.h"

#include <cctype>

namespace QUIB {
namespace xmltags {

// White space as the C library's isspace sees it; bytes from 0x80 up are
// passed as what they are, never as negative values.
inline bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

const char *skip_space(const char *p);
// The bytes from b to e (up to a NUL), the new representation handed over
// to the string without counting it again.
inline GUTF8String bytes(const char *b, const char *e) {
  return GUTF8String(GStringRep::UTF8::create(b, 0, static_cast<int>(e - b)));
}
// The end of a word: a NUL, ">", "/" or white space.
const char *word_end(const char *p);
// The word after leading white space; rest is set just past it.
GUTF8String first_word(const char *t, const char *&rest);

} // namespace xmltags
} // namespace QUIB

#endif
