// Writing a tree back as XML, without recursion, so a tree of any depth
// can be written.
#include "XMLTags.h"

#include "ByteStream.h"

#include <string>
#include <vector>

namespace QUIB {

namespace {

void append(std::string &s, const GUTF8String &t) {
  s.append(static_cast<const char *>(t), static_cast<size_t>(t.length()));
}

void put(ByteStream &bs, const std::string &s) {
  bs.writall(s.data(), static_cast<unsigned int>(s.size()));
}

void put_text(ByteStream &bs, const GUTF8String &text) {
  if (text.length())
    bs.write_text(text);
}

// An element's start tag ("<name attributes>" or "<name attributes/>") and
// its own text; true when its content and end tag are still to come.
// An element without a name writes nothing at all.
bool open_element(ByteStream &bs, const kq_XMLTags &e, std::string &s) {
  if (!e.get_name().length())
    return false;
  s.assign("<");
  append(s, e.get_name());
  const GHashMap<GUTF8String, GUTF8String> &attributes = e.get_attributes();
  for (GPosition p = attributes.first_position(); p; ++p) {
    s += ' ';
    append(s, attributes.key(p));
    s += "=\"";
    append(s, attributes[p].escapeEntities(false));
    s += '"';
  }
  const bool body = !e.get_content().is_empty() || e.get_text().length();
  s += body ? ">" : "/>";
  put(bs, s);
  if (body)
    put_text(bs, e.get_text());
  return body;
}

void close_element(ByteStream &bs, const kq_XMLTags &e, std::string &s) {
  s.assign("</");
  append(s, e.get_name());
  s += '>';
  put(bs, s);
}

// Writes e and everything below it; after, when given, is the text that
// follows e in its parent.
void write_tree(ByteStream &bs, const kq_XMLTags &e, const GUTF8String *after) {
  struct Open {
    const kq_XMLTags *element;
    GPosition next;            // the next item of its content
    const GUTF8String *after; // the text after it, or null
  };
  std::string s;
  std::vector<Open> stack;
  if (open_element(bs, e, s))
    stack.push_back(Open{&e, e.get_content().first_position(), after});
  else if (after)
    put_text(bs, *after);
  while (!stack.empty()) {
    Open &top = stack.back();
    if (!top.next) {
      close_element(bs, *top.element, s);
      const GUTF8String *text = top.after;
      stack.pop_back();
      if (text)
        put_text(bs, *text);
      continue;
    }
    const kq_XMLItem &item = top.element->get_content()[top.next];
    ++top.next;
    if (item.tag && open_element(bs, *item.tag, s))
      stack.push_back(Open{item.tag, item.tag->get_content().first_position(), &item.text});
    else
      put_text(bs, item.text);
  }
}

} // namespace

void kq_XMLTags::write(ByteStream &bs, bool top) const {
  write_tree(bs, *this, nullptr);
  if (top)
    bs.writall("\n", 1);
}

void kq_XMLItem::write(ByteStream &bs) const {
  if (tag)
    write_tree(bs, *tag, &text);
  else
    put_text(bs, text);
}

} // namespace QUIB
