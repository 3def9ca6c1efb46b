// URLs: construction, copying, validation and the clean-up of the text.
#include "GURL.h"

#include "GException.h"

#include <cstring>
#include <string>

namespace QUIB {

namespace {

inline bool is_scheme_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '+' || c == '-' || c == '.';
}

// Length of the scheme of s, or -1 when it has none.
int scheme_length(const char *s) {
  int i = 0;
  while (is_scheme_char((unsigned char)s[i]))
    ++i;
  return s[i] == ':' ? i : -1;
}

// Every backslash from the scheme's ":" on becomes "/".
GUTF8String slashes_unified(const GUTF8String &text) {
  const char *s = text;
  const int k = scheme_length(s);
  const int from = k < 0 ? 0 : k;
  const char *first = std::strchr(s + from, '\\');
  if (!first)
    return text;
  std::string buf(s, (size_t)text.length());
  for (size_t i = (size_t)(first - s); i < buf.size(); ++i)
    if (buf[i] == '\\')
      buf[i] = '/';
  return GUTF8String(buf.data(), (unsigned int)buf.size());
}

// Replaces every occurrence of pat in path by "/", always at the first
// occurrence, until none is left.
void fold_to_slash(std::string &path, const char *pat, size_t patlen) {
  for (size_t at = path.find(pat, 0, patlen); at != std::string::npos;
       at = path.find(pat, at, patlen))
    path.replace(at, patlen, 1, '/');
}

// Restores a URL's text and clears its flag when a rebuild is cut short.
class RebuildGuard {
public:
  RebuildGuard(GUTF8String &text_, std::atomic<bool> &valid_) : text(text_), valid(valid_), original(text_) {}
  ~RebuildGuard() {
    if (armed) {
      text = original;
      valid = false;
    }
  }
  RebuildGuard(const RebuildGuard &) = delete;
  RebuildGuard &operator=(const RebuildGuard &) = delete;
  void release() { armed = false; }

private:
  GUTF8String &text;
  std::atomic<bool> &valid;
  GUTF8String original;
  bool armed = true;
};

} // namespace

// ---- construction and assignment ----

GURL::GURL() : valid(false) {}

GURL::GURL(const char *url) : url_text(url ? url : ""), valid(false) {}

GURL::GURL(const GUTF8String &url) : url_text(url), valid(false) {}

GURL::GURL(const GNativeMBString &url) : url_text(url.toUTF8String()), valid(false) {
  validate(true);
  if (valid && is_file_url()) {
    url_text = Filename::UTF8(local_path_utf8()).text(true);
    valid = false;
  }
}

GURL::GURL(const GURL &url) : valid(false) {
  if (!url.valid)
    url.validate(true);
  if (url.valid) {
    url_text = url.text();
    validate(false);
  } else {
    url_text = url.url_text;
  }
}

// The source is read under its own monitor, which is left before this
// object's is entered: two threads assigning crosswise cannot deadlock.
GURL &GURL::operator=(const GURL &url) {
  GUTF8String source_text;
  bool source_valid;
  {
    GMonitorGuard source_lock(&url.lock);
    if (!url.valid)
      url.validate(true);
    source_text = url.url_text;
    source_valid = url.valid;
  }
  GMonitorGuard guard(&lock);
  url_text = source_text;
  if (source_valid)
    validate(true);
  else
    valid = false;
  return *this;
}

GURL::~GURL() {}

// ---- validation ----

// Every field init changes is mutable, so const callers may run it.
void GURL::validate(bool nothrow) const { const_cast<GURL *>(this)->init(nothrow); }

void GURL::init(bool nothrow) {
  GMonitorGuard guard(&lock);
  // Set first, so that the steps below read the text without validating
  // again.
  valid = true;
  if (!url_text.length()) {
    arg_names.empty();
    arg_values.empty();
    return;
  }
  const char *s = url_text;
  const int k = scheme_length(s);
  if (k < 2) {
    valid = false;
    if (nothrow)
      return;
    G_THROW(GUTF8String(ERR_MSG("GURL.no_protocol") QUIB_MSG_TAB) + url_text);
  }
  if (k == 4 && !std::strncmp(s, "file:/", 6) &&
      (s[6] != '/' || !std::strcmp(s, "file://localhost/"))) {
    // A local file URL is rebuilt from its file name.  Whatever goes
    // wrong, the URL keeps its original text, query and fragment included.
    RebuildGuard restore(url_text, valid);
    GUTF8String tail;
    const int cut = url_text.contains("#?");
    if (cut >= 0) {
      tail = url_text.substr(cut);
      url_text = url_text.substr(0, cut);
    }
    const GUTF8String name = local_path_utf8();
    if (!name.length()) {
      if (nothrow)
        return;
      G_THROW(ERR_MSG("GURL.fail_to_file"));
    }
    url_text = Filename::UTF8(name).text();
    if (!url_text.length()) {
      if (nothrow)
        return;
      G_THROW(ERR_MSG("GURL.fail_to_URL"));
    }
    url_text += tail;
    restore.release();
  }
  url_text = normalize_path(slashes_unified(url_text));
  split_args();
}

bool GURL::is_valid() const {
  if (!valid)
    validate(true);
  return valid;
}

bool GURL::is_empty() const { return !url_text.length() || !text().length(); }

GUTF8String GURL::text(bool nothrow) const {
  if (!valid)
    validate(nothrow);
  return url_text;
}

// ---- scheme and path ----

GUTF8String GURL::protocol_of(const GUTF8String &url) {
  const int k = scheme_length(url);
  return k > 0 ? url.substr(0, k) : GUTF8String();
}

GUTF8String GURL::protocol_of() const { return protocol_of(text()); }

void GURL::unify_slashes() { url_text = slashes_unified(text()); }

void GURL::normalize_path() { url_text = normalize_path(text()); }

int GURL::path_start_of(const GUTF8String &url, int protocol_length) {
  const char *u = url;
  const int n = url.length();
  int i = protocol_length + 1;
  if (i >= n)
    return n;
  if (u[i] == '/')
    i += u[i + 1] == '/' ? 2 : 1;
  if (i >= n)
    return n;
  const char *slash = std::strchr(u + i, '/');
  return slash ? (int)(slash - u) : n;
}

GUTF8String GURL::normalize_path(const GUTF8String &url) {
  const char *u = url;
  const int n = url.length();
  const int k = scheme_length(u);
  const int start = path_start_of(url, k < 0 ? 0 : k);
  if (start >= n)
    return url;
  const char *tail = std::strpbrk(u + start, "#?");
  const int end = tail ? (int)(tail - u) : n;
  std::string path(u + start, (size_t)(end - start));

  // Runs of "/" become one.
  size_t w = 0;
  for (size_t r = 0; r < path.size(); ++r)
    if (path[r] != '/' || !w || path[w - 1] != '/')
      path[w++] = path[r];
  path.resize(w);

  fold_to_slash(path, "/./", 3);

  // "/seg/../" becomes "/", until a "/../" stands at the very start.
  for (size_t at = path.find("/../"); at != std::string::npos && at != 0;
       at = path.find("/../")) {
    const size_t before = path.rfind('/', at - 1);
    path.erase(before, at + 3 - before);
  }

  const size_t len = path.size();
  if (len >= 2 && !path.compare(len - 2, 2, "/.")) {
    path.resize(len - 1);
  } else if (len > 3 && !path.compare(len - 3, 3, "/..")) {
    path.resize(path.rfind('/', len - 4) + 1);
  }

  if ((int)path.size() == end - start && !path.compare(0, path.size(), u + start, path.size()))
    return url;
  std::string out(u, (size_t)start);
  out += path;
  out.append(u + end, (size_t)(n - end));
  return GUTF8String(out.data(), (unsigned int)out.size());
}

bool GURL::is_file_url() const {
  need_valid();
  GMonitorGuard guard(&lock);
  const char *s = url_text;
  return scheme_length(s) == 4 && !std::strncmp(s, "file:/", 6);
}

// ---- comparison ----

bool GURL::operator==(const GURL &url) const {
  const GUTF8String a = text();
  const GUTF8String b = url.text();
  const int na = a.length();
  const int nb = b.length();
  const char *sa = a;
  const char *sb = b;
  if (na == nb)
    return !std::memcmp(sa, sb, (size_t)na);
  if (nb == na + 1)
    return sb[na] == '/' && !std::memcmp(sa, sb, (size_t)na);
  if (na == nb + 1)
    return sa[nb] == '/' && !std::memcmp(sa, sb, (size_t)nb);
  return false;
}

unsigned int hash(const GURL &url) {
  const GUTF8String t = url.text();
  const int n = t.length();
  if (n && t[n - 1] == '/')
    return hash(GUTF8String(t, 0, n - 1));
  return hash(t);
}

} // namespace QUIB
