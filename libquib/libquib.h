// Everything the library offers.
#ifndef QUIB_LIBQUIB_H
#define QUIB_LIBQUIB_H

#include "Arrays.h"
#include "ByteStream.h"
#include "GContainer.h"
#include "GException.h"
#include "GOS.h"
#include "GSmartPointer.h"
#include "GString.h"
#include "GThreads.h"
#include "GURL.h"
#include "QuibMessage.h"
#include "UnicodeByteStream.h"
#include "XMLTags.h"

#endif
