// File-system operations on the local files that "file:" URLs name.  None
// of them reports the system's error number: tests give false, changes 0
// or -1, listings what could be read.
#include "GURL.h"

#include "GContainer.h"
#include "GOS.h"

#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QUIB {

namespace {

bool stat_local(const GURL &url, struct stat &st) {
  return url.is_file_url() && stat(url.local_path_native(), &st) == 0;
}

// A directory's local name joined with one of its entries.
GNativeMBString join(const GNativeMBString &dir, const char *name) {
  const int n = dir.length();
  if (n && dir[n - 1] == '/')
    return dir + name;
  return dir + "/" + name;
}

bool same_bytes(const GNativeMBString &a, const GNativeMBString &b) {
  return a.length() == b.length() && !std::memcmp((const char *)a, (const char *)b, (size_t)a.length());
}

class DirStream {
public:
  explicit DirStream(const char *name) : dir(opendir(name)) {}
  ~DirStream() {
    if (dir)
      closedir(dir);
  }
  DirStream(const DirStream &) = delete;
  DirStream &operator=(const DirStream &) = delete;
  DIR *const dir;
};

// The names in a directory but "." and "..", in the order the system gives
// them; false when the directory cannot be opened.
bool read_names(const char *dir, GList<GNativeMBString> &names) {
  DirStream d(dir);
  if (!d.dir)
    return false;
  while (const struct dirent *e = readdir(d.dir)) {
    const char *n = e->d_name;
    if (n[0] == '.' && (!n[1] || (n[1] == '.' && !n[2])))
      continue;
    names.append(GNativeMBString(n));
  }
  return true;
}

int remove_local(const char *name, bool is_dir) {
  return is_dir ? rmdir(name) : unlink(name);
}

// Removes everything below dir, working on names only: an entry is
// classified without following links, so a link is removed, never entered.
int empty_local(const GNativeMBString &dir, int timeout) {
  GList<GNativeMBString> names;
  if (!read_names(dir, names))
    return -1;
  int rc = 0;
  for (GPosition p = names.first_position(); p && !rc; ++p) {
    const GNativeMBString path = join(dir, names[p]);
    struct stat st;
    const bool is_dir = lstat(path, &st) == 0 && S_ISDIR(st.st_mode);
    if (is_dir && (rc = empty_local(path, timeout)) < 0)
      break;
    rc = remove_local(path, is_dir);
    if (rc < 0 && timeout > 0) {
      GOS::sleep(timeout);
      rc = remove_local(path, is_dir);
    }
  }
  return rc;
}

} // namespace

bool GURL::file_exists() const {
  struct stat st;
  return stat_local(*this, st);
}

bool GURL::is_plain_file() const {
  struct stat st;
  return stat_local(*this, st) && S_ISREG(st.st_mode);
}

bool GURL::is_directory() const {
  struct stat st;
  return stat_local(*this, st) && S_ISDIR(st.st_mode);
}

int GURL::make_dirs() const {
  if (!is_file_url())
    return -1;
  // Climb to the first ancestor that is a directory (a root is its own
  // parent), then create from the outermost missing one inwards.
  const GURL up = parent();
  int rc = 0;
  if (up.text() != text() && !up.is_directory())
    rc = up.make_dirs();
  if (!rc && !is_directory())
    rc = mkdir(local_path_native(), 0755);
  return rc;
}

int GURL::remove_file() const {
  if (!is_file_url())
    return -1;
  return remove_local(local_path_native(), is_directory());
}

GList<GURL> GURL::dir_entries() const {
  GList<GURL> entries;
  if (!is_directory())
    return entries;
  const GNativeMBString dir = local_path_native();
  GList<GNativeMBString> names;
  read_names(dir, names);
  for (GPosition p = names.first_position(); p; ++p) {
    // An entry whose URL leads somewhere else (a name such as "..\x" or
    // "file:\x" is read back as URL text) is left out.
    const GURL entry = GURL::Native(names[p], *this);
    if (same_bytes(entry.local_path_native(), join(dir, names[p])))
      entries.append(entry);
  }
  return entries;
}

int GURL::empty_dir(int timeout) const {
  if (!is_directory())
    return -1;
  return empty_local(local_path_native(), timeout);
}

int GURL::move_to(const GURL &target) const {
  if (!is_file_url() || !target.is_file_url())
    return -1;
  return std::rename(local_path_native(), target.local_path_native());
}

GURL GURL::resolve_links() const {
  // Enough for any chain the system itself would follow; a link that the
  // URL clean-up folds back onto itself stops here too.
  const int max_links = 40;
  GURL r(*this);
  char target[1025 + 1];
  for (int followed = 0; followed < max_links && r.is_file_url(); ++followed) {
    const GNativeMBString name = r.local_path_native();
    struct stat st;
    // stat follows the links: the mode is the final target's, and a plain
    // file shares a bit with the link kind.
    if (stat(name, &st) != 0 || !(st.st_mode & 0xA000))
      break;
    const ssize_t n = readlink(name, target, sizeof(target) - 1);
    if (n <= 0)
      break;
    target[n] = 0;
    // A target whose name does not come back from a URL gives the empty
    // URL: the link itself is then as far as the walk gets.
    const GURL next = GURL::Native(GNativeMBString(target), r.parent());
    if (next.is_empty())
      break;
    r = next;
  }
  return r;
}

} // namespace QUIB
