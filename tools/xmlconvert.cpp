#include "xmlconvert.h"

#include "ByteStream.h"
#include "GContainer.h"
#include "GException.h"
#include "GSmartPointer.h"
#include "GString.h"
#include "GURL.h"
#include "QuibMessage.h"
#include "XMLByteStream.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace QUIB {

namespace {

// The second line of the banner; it must hold no "%".
const char notice[] =
    "Reads the input in the encoding its first bytes show; \"-\" names the "
    "standard input or output.\n";
const char usage[] = "Usage: %s <infile> <outfile>\n";

[[noreturn]] void raise_system_error(int err) { G_THROW(strerror(err)); }

// The report of a file that cannot be made, in the form the file streams use.
[[noreturn]] void raise_open_fail(const GURL &url, int err) {
  GUTF8String msg(ERR_MSG("ByteStream.open_fail") QUIB_MSG_TAB);
  msg += url.last_segment();
  msg += QUIB_MSG_TAB;
  msg += GNativeMBString(strerror(err)).toUTF8String();
  G_THROW((const char *)msg);
}

// Where the converted text goes.
//
// An existing regular file with a single link is replaced whole: the text is
// written to a new file made beside it with its permission bits, and its
// owner and group where the user may give them, and that is renamed over it
// only once every byte is written and the file closed.  A
// failure removes the new file and leaves the old one as it was, also when
// a file is converted onto itself.  The standard output, symbolic links,
// files of other kinds or with further links, and files in a folder that
// takes no new file are written in place; a new file is written directly.
//
// The stream does not own the FILE, so that closing it is checked: a full
// disk often shows only when the last buffer goes out.
class OutputFile {
public:
  explicit OutputFile(const GURL &url);
  ~OutputFile() { discard(); }
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;

  ByteStream &stream() { return *bs; }
  // Flushes and closes the output, then puts a new file in its place.
  void commit();

private:
  GP<ByteStream> bs;
  FILE *file;
  GNativeMBString path; // the file that was named
  std::string temp;     // the new file while it is not yet renamed

  void open(const GURL &url);
  bool open_beside(const GURL &url, const struct stat &old);
  void discard();
};

OutputFile::OutputFile(const GURL &url) : file(nullptr) {
  try {
    open(url);
  } catch (...) {
    discard();
    throw;
  }
}

void OutputFile::open(const GURL &url) {
  if (url.decoded_last_segment() == "-") {
    bs = ByteStream::create(url, "wb");
    return;
  }
  path = url.local_path_native();
  struct stat old;
  if (lstat(path, &old) == 0 && S_ISREG(old.st_mode) && old.st_nlink == 1 &&
      open_beside(url, old))
    return;
  file = fopen(path, "wb");
  if (!file)
    raise_open_fail(url, errno);
  bs = ByteStream::create(file, "wb", false);
}

// False when the old file is to be written in place: it is write-protected
// (refused then as writing it would be), or its folder takes no new file or
// lets no new file take the old one's place (a folder with the sticky bit,
// such as /tmp, lets only the owner of the file or of the folder rename over
// it).  Other failures are reported.
bool OutputFile::open_beside(const GURL &url, const struct stat &old) {
  if (faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0)
    return false;
  const char *p = path;
  const char *slash = strrchr(p, '/');
  std::string name(p, slash ? slash + 1 - p : 0);
  const uid_t me = geteuid();
  if (me != 0 && old.st_uid != me) {
    struct stat folder;
    if (stat(name.empty() ? "." : name.c_str(), &folder) != 0 ||
        ((folder.st_mode & S_ISVTX) && folder.st_uid != me))
      return false;
  }
  name += ".quib-XXXXXX";
  const int fd = mkostemp(&name[0], O_CLOEXEC);
  if (fd < 0) {
    if (errno == EACCES || errno == EPERM || errno == EROFS)
      return false;
    raise_open_fail(url, errno);
  }
  temp = name;
  // The old file's owner and group too, where the user may give them
  // (always as root): a conversion does not take a file from its owner.
  if (old.st_uid != me || old.st_gid != getegid()) {
    if (fchown(fd, old.st_uid, old.st_gid) != 0 && fchown(fd, (uid_t)-1, old.st_gid) != 0) {
      // Neither is the user's to give: the new file stays the user's own.
    }
  }
  if (fchmod(fd, old.st_mode & 0777) != 0 || !(file = fdopen(fd, "wb"))) {
    const int err = errno;
    close(fd);
    raise_open_fail(url, err);
  }
  bs = ByteStream::create(file, "wb", false);
  return true;
}

void OutputFile::commit() {
  bs->flush();
  if (file) {
    bs = GP<ByteStream>();
    FILE *f = file;
    file = nullptr;
    if (fclose(f) != 0)
      raise_system_error(errno);
  }
  if (!temp.empty()) {
    if (rename(temp.c_str(), path) != 0)
      raise_system_error(errno);
    temp.clear();
  }
}

void OutputFile::discard() {
  bs = GP<ByteStream>();
  if (file) {
    fclose(file);
    file = nullptr;
  }
  if (!temp.empty()) {
    unlink(temp.c_str());
    temp.clear();
  }
}

void show_usage(const GObjectArray<GUTF8String> &args, int argc,
                const LineConverter &converter) {
  GUTF8String name;
  if (argc > 0)
    name = GURL::Filename::UTF8(args[0]).decoded_last_segment();
  GUTF8String format(converter.banner);
  format += notice;
  format += usage;
  print_error_utf8(format, (const char *)name, (const char *)name);
}

int convert(int argc, char **argv, LineConverter &converter) {
  // Every operand as UTF-8; one that is not valid in the locale's encoding
  // becomes the empty name.
  GObjectArray<GUTF8String> args(0, argc - 1);
  for (int i = 0; i < argc; ++i)
    args[i] = GUTF8String(GNativeMBString(argv[i]));

  if (argc <= 2 || args[1] == "-help" || args[1] == "--help") {
    show_usage(args, argc, converter);
    return 0;
  }

  const GURL::Filename::UTF8 input(args[1]);
  const GURL::Filename::UTF8 output(args[argc - 1]);

  // The whole input is read and converted before the output is touched, so
  // a failure up to here leaves no output file and an old one unchanged.
  GP<ByteStream> text = ByteStream::create();
  {
    GP<XMLByteStream> in = XMLByteStream::create(ByteStream::create(input, "rb"));
    for (;;) {
      const GUTF8String line = in->read_until(0, '\n', true);
      if (!line.length())
        break;
      converter.convert_line(line, *text);
    }
  } // closes the input, which may be the output too
  text->seek(0, SEEK_SET, false);

  OutputFile out(output);
  converter.write_mark(out.stream());
  out.stream().copy_from(*text, 0);
  out.commit();
  return 0;
}

} // namespace

int run_converter(int argc, char **argv, LineConverter &converter) {
  setlocale(LC_ALL, "");
  // Before anything is translated, so that a report finds the message files.
  catalogue_set_program_name(argv[0]);
  try {
    try {
      return convert(argc, argv, converter);
    } catch (const GException &ex) {
      ex.print_error();
    }
  } catch (const std::bad_alloc &) {
    // Also when the report itself runs out: one line that needs no memory.
    fflush(nullptr);
    fputs("out of memory\n", stderr);
  }
  return 1;
}

} // namespace QUIB
