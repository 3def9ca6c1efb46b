// The parser: a document read piece by piece through a decoding stream
// (character data up to the next "<", markup up to the next ">").
#include "XMLTags.h"
#include "ThreadCancel.h"
#include "XMLTagsWords.h"

#include "ByteStream.h"
#include "XMLByteStream.h"
#include "UnicodeDecode.h"

#include <cstring>
#include <string>
#include <vector>

namespace QUIB {

using namespace xmltags;

namespace {

bool ends_with(const char *s, size_t n, const char *tail, size_t k) {
  return n >= k && std::memcmp(s + n - k, tail, k) == 0;
}

bool is_white(const GUTF8String &s) { return s.firstNonSpace() == s.length(); }

// A message string: the identifier (with its marker), then each parameter
// after a TAB.
GUTF8String message(const char *id, const GUTF8String &p1) {
  return GUTF8String(id) + QUIB_MSG_TAB + p1;
}

// The decoder's kinds grouped by unit size (UCS-4, UTF-16, UTF-8, bytes):
// a declared name of the stream's own group adds nothing to what detection
// found, byte order included.
int family(int kind) {
  namespace ud = unicode_decode;
  if (kind <= ud::UCS4_3412)
    return ud::UCS4;
  if (kind <= ud::UTF16LE)
    return ud::UTF16;
  return kind;
}

} // namespace

// One run of init: the stack of open elements, the line mark and the
// character data not yet stored.
class XMLTagsParser {
public:
  XMLTagsParser(kq_XMLTags &root, XMLByteStream &stream)
      : r(root), in(stream), m(0), switched(false), target(nullptr),
        joined(false) {}

  void run();
  // Stores the character data joined but not yet stored.
  void flush();

private:
  kq_XMLTags &r;
  XMLByteStream &in;
  std::vector<kq_XMLTags *> open; // each is held by its parent or is r
  int m;
  bool switched;
  std::string piece; // a comment or instruction read over several ">"

  // The text field that took the last character data.  Its first run is
  // stored at once; when more runs come (around comments, say) the field's
  // text is joined in a buffer, so that appending stays linear.
  GUTF8String *target;
  std::string more;
  bool joined;

  void add_text(const GUTF8String &raw);
  void end_tag(const GUTF8String &tag);
  void start_tag(const GUTF8String &tag);
  void instruction(GUTF8String tag);
  void comment(const GUTF8String &tag);
  // Reads on until the markup ends with tail and is at least min bytes
  // long; an input that ends first raises id with what was read.
  GUTF8String read_on(const GUTF8String &tag, const char *tail, size_t min,
                      const char *id);
  void switch_encoding();
};

void XMLTagsParser::run() {
  if (r.ref_count() == 0)
    G_THROW(ERR_MSG("XMLTags.no_GP"));
  const GUTF8String lead = in.read_until(0, '<', false);
  m = in.get_line_count();
  if (!is_white(lead))
    G_THROW(message(ERR_MSG("XMLTags.raw_string"), lead));
  for (;;) {
    const GUTF8String tag = in.read_until(0, '>', true);
    const int len = tag.length();
    if (!len)
      break;
    const char *t = tag;
    if (t[len - 1] != '>')
      G_THROW(message(ERR_MSG("XMLTags.bad_tag"), tag));
    switch (t[1]) {
    case '/':
      end_tag(tag);
      break;
    case '?':
      instruction(tag);
      break;
    case '!':
      // Any other "<!" construct ends at its first ">" and is dropped.
      if (t[2] == '-' && t[3] == '-')
        comment(tag);
      break;
    default:
      start_tag(tag);
      break;
    }
    // Made in place each time: assigning to a string kept across the loop
    // would count every piece twice more.
    const GUTF8String raw = in.read_until(0, '<', false);
    if (!raw.length())
      continue;
    m = in.get_line_count();
    if (!open.empty())
      add_text(raw);
    else if (!is_white(raw))
      G_THROW(message(ERR_MSG("XMLTags.raw_string"), raw));
  }
  flush();
}

void XMLTagsParser::add_text(const GUTF8String &raw) {
  kq_XMLTags *e = open.back();
  GUTF8String *t = e->content.is_empty()
                       ? &e->text
                       : &e->content[e->content.last_position()].text;
  if (t != target) {
    flush();
    target = t;
    if (t->length())
      *t += raw;
    else
      *t = raw;
    return;
  }
  if (!joined) {
    more.assign(static_cast<const char *>(*t), static_cast<size_t>(t->length()));
    joined = true;
  }
  more.append(static_cast<const char *>(raw), static_cast<size_t>(raw.length()));
}

void XMLTagsParser::flush() {
  if (!target)
    return;
  GUTF8String *t = target;
  target = nullptr;
  if (!joined)
    return;
  joined = false;
  *t = GUTF8String(more.data(), static_cast<unsigned int>(more.size()));
  more.clear();
}

void XMLTagsParser::end_tag(const GUTF8String &tag) {
  // The name is compared where it stands; a string is made only to report it.
  const char *b = skip_space(static_cast<const char *>(tag) + 2);
  const char *e = word_end(b);
  if (open.empty())
    G_THROW(ERR_MSG("XMLTags.bad_form"));
  const kq_XMLTags *top = open.back();
  const size_t n = static_cast<size_t>(e - b);
  if (n != static_cast<size_t>(top->name.length()) ||
      std::memcmp(b, static_cast<const char *>(top->name), n) != 0)
    G_THROW(message(ERR_MSG("XMLTags.unmatched_end"), top->name) + QUIB_MSG_TAB +
            GUTF8String(top->line) + QUIB_MSG_TAB + bytes(b, e) + QUIB_MSG_TAB +
            GUTF8String(m + 1));
  open.pop_back();
}

void XMLTagsParser::start_tag(const GUTF8String &tag) {
  const char *t = tag;
  const bool empty = t[tag.length() - 2] == '/';
  if (!open.empty()) {
    kq_XMLTags *child = new kq_XMLTags(t + 1);
    GP<kq_XMLTags> held = child;
    child->line = m + 1;
    // Handed over, not copied: each count taken is a trip through the lock.
    open.back()->add_tag(static_cast<GP<kq_XMLTags> &&>(held));
    if (!empty)
      open.push_back(child);
    return;
  }
  if (empty)
    G_THROW(ERR_MSG("XMLTags.no_body"));
  // A later top-level element merges into the root.
  const char *rest = nullptr;
  r.name = first_word(t + 1, rest);
  kq_XMLTags::parse_attributes(rest, r.attributes, true);
  r.line = m + 1;
  open.push_back(&r);
}

GUTF8String XMLTagsParser::read_on(const GUTF8String &tag, const char *tail,
                                   size_t min, const char *id) {
  const size_t k = std::strlen(tail);
  const size_t n = static_cast<size_t>(tag.length());
  if (n >= min && ends_with(tag, n, tail, k))
    return tag;
  piece.assign(static_cast<const char *>(tag), n);
  do {
    const GUTF8String more_markup = in.read_until(0, '>', true);
    if (!more_markup.length())
      G_THROW(message(id, GUTF8String(piece.data(), static_cast<unsigned int>(piece.size()))));
    piece.append(static_cast<const char *>(more_markup),
                 static_cast<size_t>(more_markup.length()));
  } while (piece.size() < min || !ends_with(piece.data(), piece.size(), tail, k));
  return GUTF8String(piece.data(), static_cast<unsigned int>(piece.size()));
}

void XMLTagsParser::instruction(GUTF8String tag) {
  tag = read_on(tag, "?>", 4, ERR_MSG("XMLTags.bad_PI"));
  const char *rest = nullptr;
  const GUTF8String target_name = first_word(static_cast<const char *>(tag) + 2, rest);
  if (target_name.downcase() != "xml")
    return;
  kq_XMLTags::parse_attributes(rest, r.attributes, true);
  switch_encoding();
}

void XMLTagsParser::comment(const GUTF8String &tag) {
  read_on(tag, "-->", 7, ERR_MSG("XMLTags.bad_comment"));
}

void XMLTagsParser::switch_encoding() {
  const GPosition p = r.attributes.contains("encoding");
  if (!p || switched)
    return;
  const GUTF8String name = r.attributes[p].upcase();
  if (!name.length())
    return;
  // A name of the decoder's own family would only re-read the document in
  // the processor's byte order; one switch at most, or two names of one
  // encoding would restart the document forever.
  if (family(unicode_decode::kind_from_name(name)) == family(in.get_encoding_kind()))
    return;
  switched = true;
  in.set_encoding(name);
}

QUIB_PASSES_CANCEL void kq_XMLTags::init(XMLByteStream &xmlbs) {
  XMLTagsParser parser(*this, xmlbs);
  try {
    parser.run();
  } catch (abi::__forced_unwind &) {
    throw;
  } catch (...) {
    // The tree keeps what was parsed before the failure.
    try {
      parser.flush();
    } catch (abi::__forced_unwind &) {
      throw;
    } catch (...) {
    }
    throw;
  }
}

void kq_XMLTags::init(const GP<ByteStream> &bs) {
  GP<XMLByteStream> xmlbs = XMLByteStream::create(bs);
  init(*xmlbs);
}

GP<kq_XMLTags> kq_XMLTags::create(const GP<ByteStream> &bs) {
  GP<kq_XMLTags> tags = new kq_XMLTags();
  tags->init(bs);
  return tags;
}

GP<kq_XMLTags> kq_XMLTags::create(XMLByteStream &xmlbs) {
  GP<kq_XMLTags> tags = new kq_XMLTags();
  tags->init(xmlbs);
  return tags;
}

} // namespace QUIB
