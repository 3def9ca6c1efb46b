// The full catalogue: the switch to it, and the loading of "messages.xml"
// with the message files it includes from the profile directories.
#include "QuibMessage.h"

#include "ByteStream.h"
#include "CatalogueState.h"
#include "GURL.h"
#include "XMLTags.h"

namespace QUIB {

namespace {

void join_line(GUTF8String &errors, const GUTF8String &line) {
  if (!line.length())
    return;
  if (errors.length())
    errors += "\n";
  errors += line;
}

// Finds the message file name in the first of dirs that holds it as a plain
// file that can be read, parses and has a BODY or a HEAD; then its includes,
// depth first, from that file's directory.  BODY elements go to bodies in
// that order.  Files that cannot be read or parsed are recorded in the
// result and passed over.
GUTF8String ReadMessageFile(const GList<GURL> &dirs, const GUTF8String &name,
                            GRefList<kq_XMLTags> &bodies,
                            GHashMap<GUTF8String, void *> &visited) {
  GUTF8String errors;
  bool taken = false;
  for (GPosition d = dirs.first_position(); d && !taken; ++d) {
    const GURL f = GURL::UTF8(name, dirs[d]);
    if (!f.is_plain_file())
      continue;
    visited[name] = nullptr;
    GP<kq_XMLTags> root = kq_XMLTags::create();
    try {
      GP<ByteStream> bs = ByteStream::create(f, "rb");
      root->init(bs);
    } catch (const GException &ex) {
      join_line(errors, CatalogueState::failed_file_line(f, ex));
      continue;
    }
    const GRefList<kq_XMLTags> found = root->find_tags("BODY");
    if (!found.is_empty()) {
      taken = true;
      for (GPosition b = found.first_position(); b; ++b)
        bodies.append(found[b]);
    }
    const GRefList<kq_XMLTags> heads = root->find_tags("HEAD");
    if (!heads.is_empty()) {
      taken = true;
      GHashMap<GUTF8String, GP<kq_XMLTags>> includes;
      kq_XMLTags::map_tags("INCLUDE", "name", heads, includes);
      GList<GURL> here;
      here.append(f.parent());
      for (GPosition i = includes.first_position(); i; ++i) {
        const GUTF8String &n = includes.key(i);
        if (!visited.contains(n))
          join_line(errors, ReadMessageFile(here, n, bodies, visited));
      }
    }
  }
  return errors;
}

GUTF8String LoadMessageFiles(GHashMap<GUTF8String, GP<kq_XMLTags>> &map) {
  GRefList<kq_XMLTags> bodies;
  const GList<GURL> dirs = QuibMessage::GetProfilePaths();
  GUTF8String errors = CatalogueState::take_profile_errors();
  GHashMap<GUTF8String, void *> visited;
  join_line(errors, ReadMessageFile(dirs, "messages.xml", bodies, visited));
  if (!bodies.is_empty())
    kq_XMLTags::map_tags("MESSAGE", "name", bodies, map);
  return errors;
}

} // namespace

GUTF8String CatalogueState::failed_file_line(const GURL &file, const GException &ex) {
  GUTF8String line = ERR_MSG("QuibMessage.failed_to_parse_XML") "\t";
  line += file.text(true);
  line += "\n";
  line += ex.message();
  return line;
}

QuibMessage::QuibMessage() {}

QuibMessage::~QuibMessage() {}

void QuibMessage::UseFullMessages() { QuibMessageLite::Factory = &QuibMessage::MakeFullCatalogue; }

const QuibMessageLite &QuibMessage::MakeFullCatalogue() {
  if (CatalogueState::finished())
    return CatalogueState::after_exit();
  GP<QuibMessageLite> &instance = QuibMessageLite::Instance();
  if (!instance) {
    QuibMessage *full = new QuibMessage;
    instance = full;
    full->LoadProfiles();
  }
  return QuibMessageLite::MakeLiteCatalogue();
}

void QuibMessage::LoadProfiles() { load_errors = LoadMessageFiles(message_map); }

void QuibMessage::QueueStream(const GP<ByteStream> &bs) {
  UseFullMessages();
  QuibMessageLite::QueueStream(bs);
}

GUTF8String QuibMessage::TranslateUTF8(const GUTF8String &message) {
  UseFullMessages();
  return QuibMessageLite::TranslateUTF8(message);
}

GNativeMBString QuibMessage::TranslateNative(const GUTF8String &message) {
  UseFullMessages();
  return QuibMessageLite::TranslateNative(message);
}

void QuibMessage::PrintError(const GUTF8String &message) {
  UseFullMessages();
  QuibMessageLite::PrintError(message);
}

} // namespace QUIB
