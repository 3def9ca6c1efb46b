// The profile directories, where the message and language files are looked
// for, and the program name that leads to the program's own directory.
#include "QuibMessage.h"

#include "ByteStream.h"
#include "CatalogueState.h"
#include "GOS.h"
#include "GURL.h"
#include "ProfileSearch.h"
#include "XMLTags.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <new>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace QUIB {

namespace {

typedef GHashMap<GUTF8String, void *> NameSet;
typedef GHashMap<GUTF8String, GP<kq_XMLTags>> LanguageMap;

// Set when the statics below are destroyed at exit.
bool name_gone = false;
bool profiles_gone = false;
// Set until the one computation of the profile list begins.
bool profiles_pending = true;

struct NameHolder {
  GUTF8String name;
  ~NameHolder() { name_gone = true; }
};

struct ProfileHolder {
  GList<GURL> list;
  GUTF8String errors; // language files that could not be read
  ~ProfileHolder() { profiles_gone = true; }
};

ProfileHolder &profiles() {
  static ProfileHolder holder;
  return holder;
}

void AddProfileDirectory(const GURL &dir, NameSet &seen, GList<GURL> &list) {
  if (dir.is_empty())
    return;
  const GUTF8String text = dir.text();
  if (seen.contains(text) || !dir.is_directory())
    return;
  seen[text] = nullptr;
  list.append(dir);
}

GList<GURL> SearchPathDirectories() {
  GList<GURL> dirs;
  for (const std::string &piece : ProfileSearch::path_pieces(::getenv("PATH")))
    dirs.append(GURL::Filename::Native(
        GNativeMBString(piece.data(), static_cast<unsigned int>(piece.size()))));
  return dirs;
}

// The directory of the running program, from its name: a name with a "/"
// is a path (relative to the current directory unless absolute), a bare
// name is looked for in PATH.  Empty when the program is not found there
// as a plain file.
GURL ModuleDirectory() {
  const GUTF8String name = QuibMessage::InvocationName();
  if (!name.length())
    return GURL();
  GURL program;
  if (name.search('/') >= 0) {
    program = GURL::Filename::UTF8(name);
    if (!program.is_plain_file())
      return GURL();
  } else {
    const GList<GURL> dirs = SearchPathDirectories();
    NameSet tried;
    bool found = false;
    for (GPosition p = dirs.first_position(); p && !found; ++p) {
      const GURL candidate = GURL::UTF8(name, dirs[p]);
      const GUTF8String text = candidate.text();
      if (tried.contains(text))
        continue;
      if (candidate.is_plain_file()) {
        program = candidate;
        found = true;
      } else {
        tried[text] = nullptr;
      }
    }
    if (!found)
      return GURL();
  }
  program = program.resolve_links();
  if (!program.is_empty())
    program = program.parent();
  return program;
}

GUTF8String home_directory() {
  GUTF8String home = GOS::getenv("HOME");
  if (!home.length()) {
    const struct passwd *pw = getpwuid(getuid());
    if (pw && pw->pw_dir)
      home = GNativeMBString(pw->pw_dir).toUTF8String();
  }
  return home;
}

// The locale name of LC_CTYPE as the environment sets it; the category is
// set back when that differs from what it was.
GUTF8String locale_name() {
  const char *now = setlocale(LC_CTYPE, nullptr);
  const std::string before = now ? now : "";
  const char *env = setlocale(LC_CTYPE, "");
  const std::string name = env ? env : "";
  if (env && name != before && now)
    setlocale(LC_CTYPE, before.c_str());
  return GUTF8String(name.c_str());
}

// The language map of each base directory's "languages.xml".  A file that
// cannot be read, does not parse or has not exactly one BODY is recorded
// and gives no map.
GList<LanguageMap> language_maps(const GList<GURL> &bases, GUTF8String &errors) {
  GList<LanguageMap> maps;
  for (GPosition d = bases.first_position(); d; ++d) {
    const GURL f = GURL::UTF8("languages.xml", bases[d]);
    if (!f.is_plain_file())
      continue;
    LanguageMap map;
    try {
      GP<kq_XMLTags> root = kq_XMLTags::create();
      {
        GP<ByteStream> bs = ByteStream::create(f, "rb");
        root->init(bs);
      }
      const GRefList<kq_XMLTags> bodies = root->find_tags("BODY");
      if (bodies.size() != 1)
        G_THROW(ERR_MSG("XMLAnno.extra_body"));
      kq_XMLTags::map_tags("LANGUAGE", "locale", bodies, map);
    } catch (const GException &ex) {
      if (errors.length())
        errors += "\n";
      errors += CatalogueState::failed_file_line(f, ex);
      continue;
    }
    maps.append(map);
  }
  return maps;
}

void add_existing(GList<GURL> &list, const GUTF8String &name, const GURL &base) {
  const GURL dir = GURL::UTF8(name, base);
  if (dir.is_directory())
    list.append(dir);
}

// One pass over the cuts of a locale name; it ends at the first cut that a
// language map knows.
void locale_pass(const GUTF8String &locale, const GList<LanguageMap> &maps,
                 const GList<GURL> &bases, GList<GURL> &ld, GList<GURL> &od) {
  for (int k : ProfileSearch::locale_cuts(locale, locale.length())) {
    const GUTF8String p = locale.substr(0, k);
    const GUTF8String q = GUTF8String("downcase^") + p.downcase();
    GP<kq_XMLTags> hit;
    bool found = false;
    for (GPosition m = maps.first_position(); m && !found; ++m) {
      const LanguageMap &map = maps[m];
      GPosition at = map.contains(p);
      if (!at)
        at = map.contains(q);
      if (at) {
        hit = map[at];
        found = true;
      }
    }
    if (found) {
      const GPosition src = hit ? hit->get_attributes().contains("src") : GPosition();
      if (src) {
        const GUTF8String s = hit->get_attributes()[src];
        for (GPosition d = bases.first_position(); d; ++d) {
          add_existing(ld, s, bases[d]);
          add_existing(od, GUTF8String("osi/") + s, bases[d]);
        }
      }
      return;
    }
    for (GPosition d = bases.first_position(); d; ++d) {
      add_existing(ld, p, bases[d]);
      add_existing(od, GUTF8String("osi/") + p, bases[d]);
    }
  }
}

void compute_profiles(GList<GURL> &list, GUTF8String &errors) {
  NameSet seen;
  GList<GURL> bases;
  const GUTF8String config = GOS::getenv("QUIB_CONFIG_DIR");
  if (config.length())
    AddProfileDirectory(GURL::Filename::UTF8(config), seen, bases);
  const GURL module = ModuleDirectory();
  if (!module.is_empty() && module.is_directory()) {
    AddProfileDirectory(module, seen, bases);
    const GURL up = module.parent();
    AddProfileDirectory(GURL::UTF8("share/quib", up), seen, bases);
    AddProfileDirectory(GURL::UTF8("share/quib", up.parent()), seen, bases);
  }
  AddProfileDirectory(GURL::Filename::UTF8("/usr/share/quib"), seen, bases);
  const GUTF8String home = home_directory();
  if (home.length())
    AddProfileDirectory(GURL::UTF8(".Quib", GURL::Filename::UTF8(home)), seen, bases);
  AddProfileDirectory(GURL::Filename::UTF8("/etc/Quib/"), seen, bases);
  seen.empty();

  const GUTF8String locale = locale_name();
  const GList<LanguageMap> maps = language_maps(bases, errors);
  GList<GURL> ld, od;
  locale_pass(locale, maps, bases, ld, od);
  if (ld.is_empty())
    locale_pass("C", maps, bases, ld, od);

  for (GPosition p = ld.first_position(); p; ++p)
    AddProfileDirectory(ld[p], seen, list);
  for (GPosition p = bases.first_position(); p; ++p)
    AddProfileDirectory(bases[p], seen, list);
  for (GPosition p = od.first_position(); p; ++p)
    AddProfileDirectory(od[p], seen, list);
  for (GPosition p = bases.first_position(); p; ++p)
    AddProfileDirectory(GURL::UTF8("osi", bases[p]), seen, list);
}

} // namespace

std::vector<int> ProfileSearch::locale_cuts(const char *name, int length) {
  std::vector<int> cuts;
  if (length > 0)
    cuts.push_back(length);
  for (char c : {'@', '.', '_', ' '}) {
    const void *at = std::memchr(name, c, static_cast<size_t>(length > 0 ? length : 0));
    if (at && at != name)
      cuts.push_back(static_cast<int>(static_cast<const char *>(at) - name));
  }
  return cuts;
}

std::vector<std::string> ProfileSearch::path_pieces(const char *path) {
  std::vector<std::string> pieces;
  if (!path)
    return pieces;
  for (const char *p = path;;) {
    const char *e = std::strchr(p, ':');
    if (!e)
      e = p + std::strlen(p);
    if (e > p)
      pieces.emplace_back(p, static_cast<size_t>(e - p));
    if (!*e)
      break;
    p = e + 1;
  }
  return pieces;
}

GUTF8String CatalogueState::take_profile_errors() {
  if (profiles_gone)
    return GUTF8String();
  GUTF8String errors = profiles().errors;
  profiles().errors.empty();
  return errors;
}

GList<GURL> QuibMessage::GetProfilePaths() {
  if (profiles_gone)
    return GList<GURL>();
  ProfileHolder &holder = profiles();
  if (profiles_pending) {
    // Attempted once per process, also when it fails.
    profiles_pending = false;
    compute_profiles(holder.list, holder.errors);
  }
  return holder.list;
}

GUTF8String &QuibMessage::InvocationName() {
  UseFullMessages();
  if (name_gone) {
    alignas(GUTF8String) static unsigned char room[sizeof(GUTF8String)];
    static GUTF8String *none = new (room) GUTF8String();
    return *none;
  }
  static NameHolder holder;
  return holder.name;
}

void QuibMessage::SetInvocationName(const GUTF8String &name) {
  InvocationName() = name;
  QuibMessageLite::Factory = &QuibMessage::MakeFullCatalogue;
}

} // namespace QUIB
