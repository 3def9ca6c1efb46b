// File streams on the file a URL names; a last segment "-" stands for the
// standard input or output.
#include "ByteStream.h"
#include "GException.h"
#include "GURL.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace QUIB {

GUTF8String ByteStream::Stdio::init(const GURL &url, const char *mode) {
  // An unusable mode must never reach fopen, which would create or
  // truncate the file before the mode is refused.
  if (!mode_is_valid(mode))
    return GUTF8String(ERR_MSG("ByteStream.bad_mode"));
  if (url.decoded_last_segment() != "-") {
    const GNativeMBString name = url.local_path_native();
    file = fopen(name, mode);
    if (!file) {
      // Taken at once: building the message runs system calls of its own.
      const int e = errno;
      const GUTF8String reason = GNativeMBString(strerror(e)).toUTF8String();
      GUTF8String msg(ERR_MSG("ByteStream.open_fail") QUIB_MSG_TAB);
      msg += url.last_segment();
      msg += QUIB_MSG_TAB;
      msg += reason;
      G_THROW((const char *)msg);
    }
    owns_file = true;
  }
  return init(mode);
}

GP<ByteStream> ByteStream::create(const GURL &url, const char *mode) {
  if (!mode)
    mode = "rb";
  Stdio *stream = new Stdio();
  GP<ByteStream> result(stream);
  // For reading, a file that can be opened comes first, so a file named
  // "-" is read as itself.
  if (!std::strcmp(mode, "rb")) {
    const int fd = open(url.local_path_native(), O_RDONLY, 0777);
    if (fd >= 0) {
      FILE *f = fdopen(fd, "rb");
      if (f) {
        const GUTF8String error = stream->init(f, "rb", true);
        if (error.length())
          G_THROW((const char *)error);
        return result;
      }
      close(fd);
    }
  }
  const GUTF8String error = stream->init(url, mode);
  if (error.length())
    G_THROW((const char *)error);
  return result;
}

} // namespace QUIB
