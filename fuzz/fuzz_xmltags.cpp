// The XML tag tree: whatever parses, written back, parses to the same tree.
//
// The input is a document.  A failure to parse is an exception and nothing
// else.  A tree the writer can round-trip (every element named with name
// characters, attribute names that lower-case to themselves, text that
// UTF-8 decoding keeps, and a top element that holds something) is written out and parsed again: names, attribute maps, texts and child order must agree
// (line numbers need not).
#include "ByteStream.h"
#include "GContainer.h"
#include "GException.h"
#include "GString.h"
#include "XMLTags.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace QUIB;

namespace {

void check(bool ok) {
  if (!ok)
    abort();
}

bool name_char(unsigned char c, bool first) {
  if (c >= 0x80 || isalpha(c) || c == '_' || c == ':')
    return true;
  return !first && (isdigit(c) || c == '-' || c == '.');
}

bool good_name(const GUTF8String &name) {
  const char *s = name;
  if (!*s)
    return false;
  for (const char *p = s; *p; ++p)
    if (!name_char(static_cast<unsigned char>(*p), p == s))
      return false;
  return true;
}

// Every element of the tree, parents before children, without recursion.
std::vector<const kq_XMLTags *> elements(const kq_XMLTags &top) {
  std::vector<const kq_XMLTags *> all{&top};
  for (size_t i = 0; i < all.size(); ++i) {
    const GList<kq_XMLItem> &content = all[i]->get_content();
    for (GPosition p = content.first_position(); p; ++p)
      if (content[p].tag)
        all.push_back(content[p].tag);
  }
  return all;
}

// Attribute names are stored in lower case, and lower-casing ends a name
// before a character that the end of the name cuts off: such a name loses
// bytes at each parse (a name of one cut-off character becomes empty), so
// only trees whose names are not empty and lower-case to themselves can
// come back the same.
bool stable_attribute_names(const kq_XMLTags &e) {
  const GHashMap<GUTF8String, GUTF8String> &attributes = e.get_attributes();
  for (GPosition p = attributes.first_position(); p; ++p)
    if (!attributes.key(p).length() || attributes.key(p).downcase() != attributes.key(p))
      return false;
  return true;
}

// The written tree is read back as UTF-8, and the UTF-8 decoder reads an
// over-long form as its character: text that another decoder wrote that way
// (large UCS-4 values) reads back changed.  Only text that UTF-8 decoding
// keeps as it is can come back the same.
bool stable_text(const GUTF8String &s) {
  GUTF8String again = GUTF8String::create(static_cast<const char *>(s), s.length(),
                                          GStringRep::ENC_UTF8);
  return again == s;
}

bool stable_element(const kq_XMLTags &e) {
  if (!stable_text(e.get_name()) || !stable_text(e.get_text()))
    return false;
  const GHashMap<GUTF8String, GUTF8String> &attributes = e.get_attributes();
  for (GPosition p = attributes.first_position(); p; ++p)
    if (!stable_text(attributes.key(p)) || !stable_text(attributes[p]))
      return false;
  const GList<kq_XMLItem> &content = e.get_content();
  for (GPosition p = content.first_position(); p; ++p)
    if (!stable_text(content[p].text))
      return false;
  return true;
}

bool round_trips(const kq_XMLTags &top) {
  if (top.get_content().is_empty() && top.get_text().length() == 0)
    return false;
  for (const kq_XMLTags *e : elements(top))
    if (!good_name(e->get_name()) || !stable_attribute_names(*e) || !stable_element(*e))
      return false;
  return true;
}

bool same_attributes(const kq_XMLTags &a, const kq_XMLTags &b) {
  const GHashMap<GUTF8String, GUTF8String> &ma = a.get_attributes();
  const GHashMap<GUTF8String, GUTF8String> &mb = b.get_attributes();
  if (ma.size() != mb.size())
    return false;
  for (GPosition p = ma.first_position(); p; ++p) {
    GPosition q = mb.contains(ma.key(p));
    if (!q || mb[q] != ma[p])
      return false;
  }
  return true;
}

bool same_tree(const kq_XMLTags &a, const kq_XMLTags &b) {
  std::vector<std::pair<const kq_XMLTags *, const kq_XMLTags *>> todo{{&a, &b}};
  while (!todo.empty()) {
    auto [x, y] = todo.back();
    todo.pop_back();
    if (x->get_name() != y->get_name() || x->get_text() != y->get_text() ||
        !same_attributes(*x, *y))
      return false;
    const GList<kq_XMLItem> &cx = x->get_content();
    const GList<kq_XMLItem> &cy = y->get_content();
    if (cx.size() != cy.size())
      return false;
    GPosition q = cy.first_position();
    for (GPosition p = cx.first_position(); p; ++p, ++q) {
      const kq_XMLItem &ix = cx[p];
      const kq_XMLItem &iy = cy[q];
      if (ix.text != iy.text || !ix.tag != !iy.tag)
        return false;
      if (ix.tag)
        todo.emplace_back(ix.tag, iy.tag);
    }
  }
  return true;
}

GP<kq_XMLTags> parse(const void *bytes, size_t size) {
  GP<kq_XMLTags> tree = kq_XMLTags::create();
  tree->init(ByteStream::create_static(bytes, size));
  return tree;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  GP<kq_XMLTags> first;
  try {
    first = parse(data, size);
  } catch (const GException &) {
    return 0;
  }
  if (!round_trips(*first))
    return 0;
  try {
    GP<ByteStream> out = ByteStream::create();
    first->write(*out, true);
    TArray<char> written = out->get_contents();
    GP<kq_XMLTags> second = parse(written.size() ? &written[0] : "", size_t(written.size()));
    check(same_tree(*first, *second));
  } catch (const GException &) {
    abort();
  }
  return 0;
}
