// A small, forgiving XML reader that holds a document as a tree of
// elements, and the writer that prints such a tree back.
//
// The parser knows start, end and empty-element tags, comments, processing
// instructions (only the XML declaration acts: its encoding may switch the
// stream's decoder) and skips other "<!" constructs up to their first ">".
// Attribute values are entity-decoded; character data is kept as read.
#ifndef QUIB_XMLTAGS_H
#define QUIB_XMLTAGS_H

#include "GContainer.h"
#include "GSmartPointer.h"
#include "GString.h"

#include <cstdint>

namespace QUIB {

class ByteStream;
class XMLByteStream;
class GURL;
class kq_XMLTags;

// One content item of an element: a child and the character data that
// follows it, up to the next child or the end of the parent.
class kq_XMLItem {
public:
  kq_XMLItem() {}
  explicit kq_XMLItem(const GP<kq_XMLTags> &child) : tag(child) {}

  // The child (when there is one), then the text.
  void write(ByteStream &bs) const;

  GP<kq_XMLTags> tag; // null in an empty item
  GUTF8String text;   // as read: entities and white space kept
};

// One element.  The object a document is parsed into is the document's
// top element itself: there is no separate document node.
class kq_XMLTags : public GPEnabled {
public:
  kq_XMLTags();
  // From the text of a start tag without its "<": the first word names the
  // element, the rest holds its attributes.
  explicit kq_XMLTags(const char *tag);
  // Releases the children without recursion, so a tree of any depth goes.
  ~kq_XMLTags() override;

  kq_XMLTags(const kq_XMLTags &) = delete;
  kq_XMLTags &operator=(const kq_XMLTags &) = delete;

  static GP<kq_XMLTags> create();
  static GP<kq_XMLTags> create(const char *tag);
  // A new empty element filled by init with the same argument.
  static GP<kq_XMLTags> create(const GURL &url);
  static GP<kq_XMLTags> create(const GP<ByteStream> &bs);
  static GP<kq_XMLTags> create(XMLByteStream &xmlbs);

  // Parses a document into this element, which must be held by a GP.
  void init(const GURL &url);
  void init(const GP<ByteStream> &bs);
  void init(XMLByteStream &xmlbs);

  // Reads name=value pairs from t; later names replace earlier ones.
  static void parse_attributes(const char *t,
                               GHashMap<GUTF8String, GUTF8String> &attributes,
                               bool downcase);
  // The value at s (which points at the "="), undecoded; end is set past
  // it.  Without "=" the value is empty and end is s.
  static GUTF8String parse_attribute_value(const char *s, const char *&end);

  void add_tag(GP<kq_XMLTags> child);
  void add_text(GUTF8String text);

  const GUTF8String &get_name() const { return name; }
  const GUTF8String &get_text() const { return text; }
  const GHashMap<GUTF8String, GUTF8String> &get_attributes() const {
    return attributes;
  }
  const GList<kq_XMLItem> &get_content() const { return content; }
  const GHashMap<GUTF8String, GRefList<kq_XMLTags>> &get_tags_by_name() const {
    return tags_by_name;
  }
  int get_line() const { return line; }
  void set_line(int n) { line = n; }

  // The children of that name in document order; empty when none.
  GRefList<kq_XMLTags> find_tags(const char *name) const;
  GPosition contains(GUTF8String name) const;
  // Raises "GContainer.cannot_add" for a name without children.
  const GRefList<kq_XMLTags> &operator[](GUTF8String name) const;
  const GRefList<kq_XMLTags> &operator[](const GPosition &pos) const;

  // For each element of list, each child named tagname that has the
  // attribute attrname is stored in map under that attribute's value.
  static void map_tags(const char *tagname, const char *attrname,
                       GRefList<kq_XMLTags> list,
                       GHashMap<GUTF8String, GP<kq_XMLTags>> &map);

  // Writes the element as XML; top adds a LF after it.
  void write(ByteStream &bs, bool top) const;

private:
  GUTF8String name;
  GHashMap<GUTF8String, GUTF8String> attributes;
  GList<kq_XMLItem> content;
  GUTF8String text;
  GHashMap<GUTF8String, GRefList<kq_XMLTags>> tags_by_name;
  int32_t line;

  friend class XMLTagsParser;
};

} // namespace QUIB

#endif
