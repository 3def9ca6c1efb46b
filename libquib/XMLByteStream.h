// The decoding stream that detects the encoding of XML input.  It is
// declared with its base class, the decoding stream of any encoding.
#ifndef QUIB_XMLBYTESTREAM_H
#define QUIB_XMLBYTESTREAM_H

#include "UnicodeByteStream.h"

#endif
