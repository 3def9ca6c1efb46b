// The light catalogue: the one catalogue object of the process, the queue of
// message streams, and the lookup of definitions in the loaded trees.
#include "QuibMessage.h"

#include "ByteStream.h"
#include "CatalogueState.h"
#include "MessageFill.h"
#include "XMLTags.h"

#include <new>
#include <string>

namespace QUIB {

namespace {

// Set when the statics below are destroyed at exit; plain bools, so they
// outlive every object.
bool instance_gone = false;
bool queue_gone = false;

struct InstanceHolder {
  GP<QuibMessageLite> catalogue;
  ~InstanceHolder() { instance_gone = true; }
};

struct QueueHolder {
  GRefList<ByteStream> streams;
  ~QueueHolder() { queue_gone = true; }
};

// The catalogue's definitions as the text filler asks for them.
class CatalogueLookup : public MessageFill::Lookup {
public:
  explicit CatalogueLookup(const QuibMessageLite &catalogue, bool empty)
      : catalogue(catalogue), empty(empty) {}
  void find(const char *id, size_t len, std::string &text,
            std::string &number) const override {
    if (empty)
      return;
    // The markers go here, which saves FindText a copy of the identifier.
    while (len && *id == '\003') {
      ++id;
      --len;
    }
    GUTF8String t, n;
    catalogue.FindText(GUTF8String(id, static_cast<unsigned int>(len)), t, n);
    text.assign(t, static_cast<size_t>(t.length()));
    number.assign(n, static_cast<size_t>(n.length()));
  }

private:
  const QuibMessageLite &catalogue;
  const bool empty;
};

GUTF8String to_string(const std::string &s) {
  return GUTF8String(s.data(), static_cast<unsigned int>(s.size()));
}

} // namespace

namespace CatalogueState {

bool finished() { return instance_gone; }

const QuibMessageLite &after_exit() {
  // Built in static storage and never destroyed.
  alignas(QuibMessageLite) static unsigned char room[sizeof(QuibMessageLite)];
  static const QuibMessageLite *late = new (room) QuibMessageLite;
  return *late;
}

} // namespace CatalogueState

const QuibMessageLite &(*QuibMessageLite::Factory)() = &QuibMessageLite::MakeLiteCatalogue;

QuibMessageLite::QuibMessageLite() {}

QuibMessageLite::~QuibMessageLite() {}

GP<QuibMessageLite> &QuibMessageLite::Instance() {
  if (instance_gone) {
    alignas(GP<QuibMessageLite>) static unsigned char room[sizeof(GP<QuibMessageLite>)];
    static GP<QuibMessageLite> *none = new (room) GP<QuibMessageLite>();
    return *none;
  }
  static InstanceHolder holder;
  return holder.catalogue;
}

GRefList<ByteStream> &QuibMessageLite::PendingStreams() {
  if (queue_gone) {
    alignas(GRefList<ByteStream>) static unsigned char room[sizeof(GRefList<ByteStream>)];
    static GRefList<ByteStream> *none = new (room) GRefList<ByteStream>();
    return *none;
  }
  static QueueHolder holder;
  return holder.streams;
}

const QuibMessageLite &QuibMessageLite::MakeLiteCatalogue() {
  if (instance_gone)
    return CatalogueState::after_exit();
  GP<QuibMessageLite> &instance = Instance();
  if (!instance)
    instance = new QuibMessageLite;
  QuibMessageLite &catalogue = *instance;
  if (!queue_gone) {
    GRefList<ByteStream> &queue = PendingStreams();
    while (!queue.is_empty()) {
      // Taken off the queue first: a stream that fails to load is not read
      // again from wherever it stopped.
      GPosition first = queue.first_position();
      GP<ByteStream> bs = queue[first];
      queue.del(first);
      catalogue.LoadStream(bs);
    }
  }
  return catalogue;
}

void QuibMessageLite::QueueStream(const GP<ByteStream> &bs) {
  if (!queue_gone)
    PendingStreams().append(bs);
}

void QuibMessageLite::LoadStream(const GP<ByteStream> &bs) {
  GP<kq_XMLTags> root = kq_XMLTags::create();
  root->init(bs);
  GRefList<kq_XMLTags> bodies = root->find_tags("BODY");
  if (!bodies.is_empty())
    kq_XMLTags::map_tags("MESSAGE", "name", bodies, message_map);
}

GUTF8String QuibMessageLite::Translate(const GUTF8String &message) const {
  const CatalogueLookup lookup(*this, message_map.is_empty());
  const MessageFill::Translator translator(lookup);
  std::string out;
  if (load_errors.length()) {
    // Cleared first, so that they are shown once.
    const GUTF8String errors = load_errors;
    load_errors.empty();
    translator.message(errors, static_cast<size_t>(errors.length()), out);
    out += '\n';
  }
  translator.message(message, static_cast<size_t>(message.length()), out);
  return to_string(out);
}

GUTF8String QuibMessageLite::TranslateOne(const GUTF8String &line) const {
  const CatalogueLookup lookup(*this, message_map.is_empty());
  std::string out;
  MessageFill::Translator(lookup).line(line, static_cast<size_t>(line.length()), out);
  return to_string(out);
}

void QuibMessageLite::FindText(const GUTF8String &id, GUTF8String &text,
                               GUTF8String &number) const {
  if (message_map.is_empty())
    return;
  const char *s = id;
  int k = 0;
  while (s[k] == '\003')
    ++k;
  const GPosition pos = message_map.contains(k ? id.substr(k) : id);
  if (!pos)
    return;
  const GP<kq_XMLTags> &element = message_map[pos];
  if (!element)
    return;
  const GHashMap<GUTF8String, GUTF8String> &attributes = element->get_attributes();
  const GPosition value = attributes.contains("value");
  if (value) {
    text = attributes[value];
  } else {
    // The character data before the first child, without the line break
    // after the start tag and without trailing white space.
    const GUTF8String &c = element->get_text();
    const int size = c.length();
    const int lf = c.search('\n');
    int nw = c.firstNonSpace();
    if (nw >= size)
      nw = -1;
    const int end = nw < 0 ? 0 : c.trailingSpaceStart();
    const int from = (lf < 0 || nw < 0 || nw < lf) ? 0 : lf + 1;
    text = end > from ? GUTF8String(c.substr(from, end - from)).expandEntities() : GUTF8String();
  }
  const GPosition num = attributes.contains("number");
  if (num)
    number = attributes[num];
}

void QuibMessageLite::InsertParameter(GUTF8String &text, int num, const GUTF8String &arg) const {
  const CatalogueLookup lookup(*this, message_map.is_empty());
  std::string t(text, static_cast<size_t>(text.length()));
  MessageFill::Translator(lookup).insert(t, num, std::string(arg, static_cast<size_t>(arg.length())));
  text = to_string(t);
}

void QuibMessageLite::PrintError(const GUTF8String &message) {
  const GUTF8String text = Factory().Translate(message);
  print_error_utf8("%s\n", static_cast<const char *>(text));
}

GUTF8String QuibMessageLite::TranslateUTF8(const GUTF8String &message) {
  return Factory().Translate(message);
}

GNativeMBString QuibMessageLite::TranslateNative(const GUTF8String &message) {
  return TranslateUTF8(message).toNativeString(GStringRep::UNKNOWN_ESCAPED);
}

} // namespace QUIB
