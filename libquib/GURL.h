// URLs and file names.
//
// A GURL holds its URL as UTF-8 text and, next to it, the decoded query
// arguments.  Constructors only store the text; the first operation that
// needs the normal form validates it: the scheme is checked, local "file:"
// URLs are rebuilt from their file names, backslashes become slashes, the
// path is cleaned and the query is split into its arguments.  Validation
// may rewrite the text into the same resource's normal form, so the text,
// the arguments and the valid flag change under const operations.
//
// In these URLs the fragment (from the first "#") stands before the query
// (after the first "?").  Arguments after one named "QUIBOPTS" (any case)
// are the URL's options.
//
// Locking: each URL has its own recursive monitor, held while it validates,
// while its arguments and options are read or edited, while its fragment or
// query is cleared and while it is tested for being a file URL.  No URL
// monitor is ever held while another URL's monitor is entered (assignment
// reads its source under the source's monitor, leaves it, and only then
// enters its own); the reference-count monitor is always innermost.  The
// unlocked operations (text, fragment reader and replacer, the path
// accessors) must not run while another thread changes the same object.
#ifndef QUIB_GURL_H
#define QUIB_GURL_H

#include "Arrays.h"
#include "GContainer.h"
#include "GString.h"
#include "GThreads.h"

#include <atomic>

namespace QUIB {

class GURL {
public:
  class UTF8;
  class Native;
  class Filename;

  GURL();
  GURL(const char *url);
  GURL(const GUTF8String &url);
  // Converted to UTF-8 and validated at once (never raising a validation
  // error); a file URL is then rebuilt from its local file name.
  GURL(const GNativeMBString &url);
  // url relative to base, which is always taken as a directory; a url that
  // is valid on its own is taken unchanged.
  GURL(const GUTF8String &url, const GURL &base);
  GURL(const GNativeMBString &url, const GURL &base);
  GURL(const GURL &url);
  GURL &operator=(const GURL &url);
  virtual ~GURL();

  // ---- validation and state ----

  // Validates the text; raises on failure unless nothrow, which only
  // leaves the URL not validated.
  void init(bool nothrow = false);
  bool is_valid() const;
  bool is_empty() const;

  // The scheme without its ":"; empty when there is none.
  static GUTF8String protocol_of(const GUTF8String &url);
  GUTF8String protocol_of() const;

  // The clean-up steps of validation.
  void unify_slashes();
  static GUTF8String normalize_path(const GUTF8String &url);
  void normalize_path();

  // The stored text as it stands, never validated.
  operator const char *() const { return url_text; }

  // ---- text and pieces ----

  // A copy of the text, validated first (raising unless nothrow).
  GUTF8String text(bool nothrow = false) const;
  GUTF8String text_for_agent(const GUTF8String &user_agent) const;

  bool is_file_url() const;

  // The local file name of a "file:" URL; for another URL the decoded text
  // after its last "/".
  GUTF8String local_path_utf8() const;
  GNativeMBString local_path_native() const;

  // Where the path part of url begins, given its scheme's length.
  static int path_start_of(const GUTF8String &url, int protocol_length);
  GUTF8String path() const;
  // The directory that holds this URL; a root is its own parent.
  GURL parent() const;
  // The last path segment, still percent-encoded, and decoded.
  GUTF8String last_segment() const;
  GUTF8String decoded_last_segment() const;
  // The text after the last "." of the last segment.
  GUTF8String suffix() const;

  // Equal when the validated texts are, one trailing "/" tolerated.
  bool operator==(const GURL &url) const;
  bool operator!=(const GURL &url) const { return !(*this == url); }

  // ---- percent coding ----

  // Keeps ASCII letters, digits, "/" and "$-_.+!*'(),:~?&;=", turns a
  // backslash into "/" and writes every other byte as "%XX".
  static GUTF8String percent_encode(const GUTF8String &s);
  // "%XX" in either case becomes its byte; bad escapes stay.  A result that
  // is not UTF-8 is read in the locale's encoding (empty when not valid).
  static GUTF8String percent_decode(const GUTF8String &s);

  // ---- file names ----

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

  // ---- the local file of a "file:" URL ----
  // For another URL the tests are false, the changes give -1 and the
  // listing is empty.  No result comes from the system's error number.

  bool is_plain_file() const; // a regular file, links followed
  bool is_directory() const;  // links followed
  bool file_exists() const;   // anything, a FIFO, socket or device too
  // Creates the directory and its missing parents (mode 0755, less the
  // process's mask); 0 when it exists at the end.
  int make_dirs() const;
  // unlink, or rmdir for a directory (which must be empty).
  int remove_file() const;
  // The entries but "." and "..", in the system's order; an entry whose
  // URL would lead outside the directory is left out.
  GList<GURL> dir_entries() const;
  // Removes everything inside the directory, deepest first, never
  // following a link below it; a failed removal is tried once more after
  // timeout milliseconds when timeout > 0.  The directory itself stays.
  int empty_dir(int timeout) const;
  int move_to(const GURL &target) const;
  // The URL reached by following symbolic links, at most 40 of them; a link
  // to a directory is not followed, and another scheme is returned as it is.
  GURL resolve_links() const;

  // ---- query arguments, options and fragment ----

  void split_query();
  void join_query();
  int query_count() const;
  GUTF8String query_name(int n) const;
  GUTF8String query_value(int n) const;
  DArray<GUTF8String> query_names() const;
  DArray<GUTF8String> query_values() const;

  int option_count() const;
  GUTF8String option_name(int n) const;
  GUTF8String option_value(int n) const;
  DArray<GUTF8String> option_names() const;
  DArray<GUTF8String> option_values() const;

  void clear_query();
  void clear_options();
  void add_option(const GUTF8String &name, const char *value);

  GUTF8String fragment() const;
  void set_fragment(const GUTF8String &frag);
  void clear_fragment();
  void clear_fragment_and_query();

private:
  // init for const callers: every field it changes is a cache of the text.
  void validate(bool nothrow) const;
  // Validates when not validated, raising on failure.
  void need_valid() const {
    if (!valid)
      validate(false);
  }
  // Rebuilds both argument arrays from the query of the text, under lock.
  void split_args() const;
  // The index of the option marker in arg_names, or -1.  Caller holds lock.
  int marker_index() const;

  mutable GMonitor lock;
  mutable GUTF8String url_text;
  mutable DArray<GUTF8String> arg_names;
  mutable DArray<GUTF8String> arg_values;
  // Read by locked operations before they take the lock.
  mutable std::atomic<bool> valid;

  friend class Filename;
};

// A URL given in UTF-8, optionally relative to a base.
class GURL::UTF8 : public GURL {
public:
  UTF8(const GUTF8String &url) : GURL(url) {}
  UTF8(const GUTF8String &url, const GURL &base) : GURL(url, base) {}
  ~UTF8() override {}
};

// A URL given in the locale's encoding, optionally relative to a base.
class GURL::Native : public GURL {
public:
  Native(const GNativeMBString &url) : GURL(url) {}
  Native(const GNativeMBString &url, const GURL &base) : GURL(url, base) {}
  ~Native() override {}
};

// A file name, made absolute (against the current directory, "~"
// expanded) and turned into a "file:" URL.
class GURL::Filename : public GURL {
public:
  class UTF8;
  class Native;

  Filename(const GUTF8String &name);
  Filename(const GNativeMBString &name);
  ~Filename() override {}
};

class GURL::Filename::UTF8 : public GURL::Filename {
public:
  UTF8(const GUTF8String &name) : Filename(name) {}
  ~UTF8() override {}
};

class GURL::Filename::Native : public GURL::Filename {
public:
  Native(const GNativeMBString &name) : Filename(name) {}
  ~Native() override {}
};

// The hash of URL keys: the string hash of the text without one trailing
// "/", so that it agrees with equality.
unsigned int hash(const GURL &url);

} // namespace QUIB

#endif
