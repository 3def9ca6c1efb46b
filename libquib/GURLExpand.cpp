// Turning a file name as a user writes it into an absolute path.
#include "GURL.h"

#include "GException.h"
#include "GOS.h"

#include <cstring>

#include <pwd.h>
#include <unistd.h>

namespace QUIB {

namespace {

inline bool is_sep(char c) { return c == '/' || c == '\\'; }

// Drive letters are ASCII whatever the locale.
inline bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline char upper(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }

inline size_t span_non_sep(const char *s) {
  size_t n = 0;
  while (s[n] && !is_sep(s[n]))
    ++n;
  return n;
}

// The root prefix an expanded path begins with: a drive ("C:"), a network
// root (two separators and a host), or nothing.
size_t root_length(const char *p) {
  if (is_letter(p[0]) && p[1] == ':')
    return 2;
  if (is_sep(p[0]) && is_sep(p[1]) && p[2] && !is_sep(p[2]))
    return 2 + span_non_sep(p + 2);
  return 0;
}

// The home directory a leading "~" stands for.  On success s moves past the
// "~", the user name and the separators after them.
bool find_home(const char *&s, GUTF8String &home) {
  const char *const user = s + 1;
  const size_t user_len = span_non_sep(user);
  const struct passwd *pw = nullptr;
  if (!user_len) {
    home = GOS::getenv("HOME");
    if (!home.length()) {
      const GUTF8String logname = GOS::getenv("LOGNAME");
      if (logname.length())
        pw = getpwnam(logname.toNativeString(GStringRep::UNKNOWN_ESCAPED));
      else
        pw = getpwuid(getuid());
    }
  } else {
    // The user name's bytes as they stand in the name.
    pw = getpwnam(GUTF8String(user, (unsigned int)user_len));
  }
  if (pw && pw->pw_dir)
    home = GNativeMBString(pw->pw_dir).toUTF8String();
  if (!home.length())
    return false;
  s = user + user_len;
  while (is_sep(*s))
    ++s;
  return true;
}

} // namespace

GUTF8String GURL::expand_name(const GUTF8String &name, const char *from) {
  return expand_name(name, from, true);
}

GUTF8String GURL::expand_name(const GUTF8String &name, const char *from,
                              bool expand_home) {
  const size_t limit = 9 * (size_t)name.length() + 1034;
  const char *s = name;

  GUTF8String home;
  const bool home_base = expand_home && *s == '~' && find_home(s, home);

  // The base is asked for only when the name needs it, so that an absolute
  // name still expands where the current directory cannot be read.  The
  // current directory here never begins with a drive or a network root.
  const bool explicit_base = home_base || from;
  GUTF8String base;
  bool have_base = false;
  auto get_base = [&]() -> const GUTF8String & {
    if (!have_base) {
      if (home_base)
        base = expand_name(home, 0, false);
      else if (from)
        base = expand_name(from, 0, true);
      else
        base = GOS::cwd();
      have_base = true;
    }
    return base;
  };

  // The root prefix (up to two pieces) and the text the path starts with.
  const char *pre1 = "", *pre2 = "";
  size_t pre1_len = 0, pre2_len = 0;
  const char *path = "/";
  size_t path_len = 1;
  bool add_slash = false;
  char drive[2];

  if (is_sep(s[0]) && is_sep(s[1])) {
    while (is_sep(*s))
      ++s;
    if (*s) {
      const size_t host_len = span_non_sep(s);
      if (2 + host_len > limit)
        G_THROW(ERR_MSG("GURL.big_name"));
      pre1 = "//";
      pre1_len = 2;
      pre2 = s;
      pre2_len = host_len;
      s += host_len;
    }
  } else if (is_sep(s[0])) {
    ++s;
    if (explicit_base) {
      const GUTF8String &b = get_base();
      pre1 = b;
      pre1_len = root_length(b);
    }
  } else if (is_letter(s[0]) && s[1] == ':') {
    const bool absolute = is_sep(s[2]);
    drive[0] = upper(s[0]);
    drive[1] = ':';
    pre1 = drive;
    pre1_len = 2;
    if (!absolute && explicit_base) {
      const GUTF8String &b = get_base();
      const char *const bp = b;
      if (upper(bp[0]) == drive[0] && bp[1] == ':') {
        pre1 = bp;
        path = bp + 2;
        path_len = (size_t)b.length() - 2;
      }
    }
    // Another drive's current directory has no source here: its root
    // serves.
    s += absolute ? 3 : 2;
  } else {
    // Relative: the path continues the base.  The base's own root prefix is
    // kept apart so that ".." stops at it.
    const GUTF8String &b = get_base();
    const char *const bp = b;
    const size_t blen = (size_t)b.length();
    pre1 = bp;
    pre1_len = root_length(bp);
    path = bp + pre1_len;
    path_len = blen - pre1_len;
    add_slash = blen && !is_sep(bp[blen - 1]);
  }

  // Room for the limit and for a base longer than it, with the separators
  // written before the tests and the terminator.
  const size_t start_len = pre1_len + pre2_len + path_len + (add_slash ? 1 : 0);
  const size_t room = (limit > start_len ? limit : start_len) + 2;
  char *buf = nullptr;
  GBuffer<char> gbuf(buf, room);
  std::memcpy(buf, pre1, pre1_len);
  std::memcpy(buf + pre1_len, pre2, pre2_len);
  const size_t pstart = pre1_len + pre2_len;
  std::memcpy(buf + pstart, path, path_len);
  size_t len = pstart + path_len;
  if (add_slash)
    buf[len++] = '/';

  for (;;) {
    while (is_sep(*s))
      ++s;
    if (!*s)
      break;
    const char *const comp = s;
    const size_t comp_len = span_non_sep(s);
    s += comp_len;
    if (len == pstart)
      buf[len++] = '/';
    if (comp_len == 1 && comp[0] == '.')
      continue;
    if (comp_len == 2 && comp[0] == '.' && comp[1] == '.') {
      size_t end = len;
      while (end > pstart + 1 && is_sep(buf[end - 1]))
        --end;
      size_t i = end;
      while (i > pstart + 1 && !is_sep(buf[i - 1]))
        --i;
      if (i > pstart + 1)
        len = i - 1;
      else // at the root: stay there
        len = is_sep(buf[pstart]) ? pstart + 1 : pstart;
      continue;
    }
    if (!is_sep(buf[len - 1])) {
      if (len + 1 > limit)
        G_THROW(ERR_MSG("GURL.big_name"));
      buf[len++] = '/';
    }
    if (len + comp_len > limit)
      G_THROW(ERR_MSG("GURL.big_name"));
    std::memcpy(buf + len, comp, comp_len);
    len += comp_len;
  }

  if (len == pstart)
    buf[len++] = '/';
  if (len > limit)
    G_THROW(ERR_MSG("GURL.big_name"));
  return GUTF8String(buf, (unsigned int)len);
}

} // namespace QUIB
