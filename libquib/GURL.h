// URLs and file names.
#ifndef QUIB_GURL_H
#define QUIB_GURL_H

#include "GString.h"

namespace QUIB {

class GURL {
public:
  // The absolute path of a file name, in UTF-8.  A leading "~" or "~user"
  // becomes that home directory; a relative name is taken against `from`
  // (UTF-8, itself expanded first) or, when `from` is null, the current
  // directory; drive letters ("C:") and network roots ("//host") are
  // honoured; "." is dropped, ".." applied (never above the root), and the
  // components are joined with "/".  Both '/' and '\' separate.  Raises
  // "GURL.big_name" when the result would pass 9 * length(name) + 1034 bytes.
  static GUTF8String expand_name(const GUTF8String &name, const char *from = 0);

  // The same with "~" handling chosen: when expand_home is false a leading
  // "~" of the name is an ordinary character.  `from` is expanded with "~"
  // handling in either case.  A name read back from a file URL is expanded
  // this way, and so is the home directory found for "~", so that a home
  // directory that itself begins with "~" cannot recurse.
  static GUTF8String expand_name(const GUTF8String &name, const char *from,
                                 bool expand_home);
};

} // namespace QUIB

#endif
