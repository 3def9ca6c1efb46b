// What the light and the full catalogue share of the process-wide state.
// Private to the message layer.
#ifndef QUIB_CATALOGUESTATE_H
#define QUIB_CATALOGUESTATE_H

#include "GString.h"

namespace QUIB {

class GException;
class GURL;
class QuibMessageLite;

namespace CatalogueState {

// True once the catalogue's holder has been destroyed at exit.
bool finished();
// The catalogue that serves after that: empty, never destroyed, so a late
// message still gets the built-in texts and no file is read.
const QuibMessageLite &after_exit();

// The errors met reading the language files, taken once for the load errors.
GUTF8String take_profile_errors();
// The two lines that record a message or language file that could not be
// read or parsed.
GUTF8String failed_file_line(const GURL &file, const GException &ex);

} // namespace CatalogueState
} // namespace QUIB

#endif
