// The element tree: construction, attributes, building and lookup.
#include "XMLTags.h"
#include "ThreadCancel.h"
#include "XMLTagsWords.h"

#include <cstring>

namespace QUIB {

namespace xmltags {

const char *word_end(const char *p) {
  while (*p && *p != '>' && *p != '/' && !is_space(*p))
    ++p;
  return p;
}

const char *skip_space(const char *p) {
  while (*p && is_space(*p))
    ++p;
  return p;
}

GUTF8String first_word(const char *t, const char *&rest) {
  const char *b = skip_space(t);
  rest = word_end(b);
  return bytes(b, rest);
}

} // namespace xmltags

using namespace xmltags;

namespace {

// Whether lower-casing could change the bytes from b to e: only upper-case
// ASCII letters and characters beyond ASCII can change.
bool may_change_case(const char *b, const char *e) {
  for (; b < e; ++b)
    if ((*b >= 'A' && *b <= 'Z') || static_cast<unsigned char>(*b) >= 0x80)
      return true;
  return false;
}

} // namespace

kq_XMLTags::kq_XMLTags() : line(0) {}

// The name is built in place (an assignment would count its representation
// twice more); tag is then moved past it to the attributes.
kq_XMLTags::kq_XMLTags(const char *tag) : name(first_word(tag ? tag : "", tag)), line(0) {
  parse_attributes(tag, attributes, true);
}

kq_XMLTags::~kq_XMLTags() {
  if (content.is_empty() && tags_by_name.is_empty())
    return;
  // Every child is held by its content item and its entry in tags_by_name.
  // Drop the entries, then move the items to a work list; a child that
  // only its item still holds hands its own items over before it goes, so
  // no destructor ever meets a child with children of its own.  Moving a
  // node allocates nothing.
  tags_by_name.empty();
  GList<kq_XMLItem> doomed;
  for (GPosition p = content.first_position(); p;)
    doomed.insert_before(GPosition(), content, p);
  while (!doomed.is_empty()) {
    GPosition p = doomed.first_position();
    kq_XMLTags *child = doomed[p].tag;
    if (child && child->ref_count() == 1) {
      child->tags_by_name.empty();
      for (GPosition q = child->content.first_position(); q;)
        doomed.insert_before(GPosition(), child->content, q);
    }
    doomed.del(p);
  }
}

GP<kq_XMLTags> kq_XMLTags::create() { return new kq_XMLTags(); }

GP<kq_XMLTags> kq_XMLTags::create(const char *tag) { return new kq_XMLTags(tag); }

void kq_XMLTags::parse_attributes(const char *t,
                                  GHashMap<GUTF8String, GUTF8String> &attributes,
                                  bool downcase) {
  const char *p = t ? t : "";
  for (;;) {
    p = skip_space(p);
    const char *n = p;
    while (*p && *p != '/' && *p != '=' && *p != '>' && !is_space(*p))
      ++p;
    if (p == n)
      return;
    GUTF8String key = bytes(n, p);
    if (downcase && may_change_case(n, p))
      key = key.downcase();
    const char *end = p;
    const GUTF8String value = parse_attribute_value(p, end);
    p = end;
    // Most values hold no reference; they are kept as they are.
    if (std::memchr(static_cast<const char *>(value), '&', value.length()))
      attributes[key] = value.expandEntities();
    else
      attributes[key] = value;
  }
}

GUTF8String kq_XMLTags::parse_attribute_value(const char *s, const char *&end) {
  if (!s || *s != '=') {
    end = s;
    return GUTF8String();
  }
  ++s;
  const char *v = s;
  if (*s == '"' || *s == '\'') {
    const char quote = *s;
    v = ++s;
    while (*s && *s != quote && *s != '>')
      ++s;
    end = *s == quote ? s + 1 : s;
    return bytes(v, s);
  }
  while (*s && *s != '/' && *s != '>' && !is_space(*s))
    ++s;
  end = s;
  return bytes(v, s);
}

QUIB_PASSES_CANCEL void kq_XMLTags::add_tag(GP<kq_XMLTags> child) {
  content.append(kq_XMLItem());
  GPosition last = content.last_position();
  try {
    tags_by_name[child->name].append(child);
  } catch (abi::__forced_unwind &) {
    throw;
  } catch (...) {
    // Keep the two references of every child together.
    content.del(last);
    throw;
  }
  // Moved, not copied: every count taken is a trip through the lock.
  content[last].tag = static_cast<GP<kq_XMLTags> &&>(child);
}

void kq_XMLTags::add_text(GUTF8String t) {
  if (content.is_empty())
    text += t;
  else
    content[content.last_position()].text += t;
}

GRefList<kq_XMLTags> kq_XMLTags::find_tags(const char *n) const {
  const GPosition p = tags_by_name.contains(GUTF8String(n));
  if (!p)
    return GRefList<kq_XMLTags>();
  return tags_by_name[p];
}

GPosition kq_XMLTags::contains(GUTF8String n) const { return tags_by_name.contains(n); }

const GRefList<kq_XMLTags> &kq_XMLTags::operator[](GUTF8String n) const {
  return tags_by_name[n];
}

const GRefList<kq_XMLTags> &kq_XMLTags::operator[](const GPosition &pos) const {
  return tags_by_name[pos];
}

void kq_XMLTags::map_tags(const char *tagname, const char *attrname,
                          GRefList<kq_XMLTags> list,
                          GHashMap<GUTF8String, GP<kq_XMLTags>> &map) {
  const GUTF8String tn(tagname), an(attrname);
  for (GPosition p = list.first_position(); p; ++p) {
    const GP<kq_XMLTags> &e = list[p];
    if (!e)
      continue;
    const GPosition q = e->tags_by_name.contains(tn);
    if (!q)
      continue;
    const GRefList<kq_XMLTags> &children = e->tags_by_name[q];
    for (GPosition c = children.first_position(); c; ++c) {
      const GP<kq_XMLTags> &child = children[c];
      const GPosition a = child->attributes.contains(an);
      if (a)
        map[child->attributes[a]] = child;
    }
  }
}

} // namespace QUIB
