// The tag tree as a library object: building, lookup, writing, releasing.
#include "test_xmltags_support.h"

#include <gtest/gtest.h>

#include <string>

using namespace xmltags_test;
using QUIB::ByteStream;
using QUIB::GHashMap;
using QUIB::GRefList;
using QUIB::kq_XMLItem;

namespace {

// tell gives the length only while the stream still stands at the end of the output, so it is read
// before the seek back to the start. The final resize cuts the string to the bytes actually read,
// which makes a short read show up as a mismatch.
std::string written(const kq_XMLTags &e, bool top) {
  GP<ByteStream> bs = ByteStream::create();
  e.write(*bs, top);
  const long n = bs->tell();
  std::string out(static_cast<size_t>(n), '\0');
  bs->seek(0, SEEK_SET, false);
  out.resize(bs->readall(&out[0], static_cast<unsigned int>(n)));
  return out;
}

// Catches GException alone; any other exception type leaves the helper and fails the test.
template <class F> std::string error_of(F f) {
  try {
    f();
  } catch (const QUIB::GException &e) {
    return readable(e.cause_text());
  }
  return "(none)";
}

TEST(XMLTagsTree, ElementFromStartTagText) {
  // Leading blanks are skipped and the element name keeps its case, while the attribute name X is
  // stored as x. An attribute without a value gets an empty one, and ">" ends the list.
  GP<kq_XMLTags> e = kq_XMLTags::create("  Name X='1' y=2 z>");
  EXPECT_EQ(picture(*e), "Name{x=1,y=2,z=}''");
  EXPECT_EQ(e->get_line(), 0);
  EXPECT_EQ(picture(*kq_XMLTags::create()), "{}''");
  EXPECT_EQ(picture(kq_XMLTags("b/>")), "b{}''");
  e->set_line(42);
  EXPECT_EQ(e->get_line(), 42);
}

TEST(XMLTagsTree, AddTagAndText) {
  GP<kq_XMLTags> r = kq_XMLTags::create("r");
  r->add_text("a");
  r->add_text("b");
  GP<kq_XMLTags> c1 = kq_XMLTags::create("c n=1");
  GP<kq_XMLTags> d = kq_XMLTags::create("d");
  GP<kq_XMLTags> c2 = kq_XMLTags::create("c n=2");
  r->add_tag(c1);
  r->add_text("x");
  r->add_tag(d);
  r->add_tag(c2);
  r->add_text("y");
  r->add_text("z");
  // Text added before the first child belongs to the element itself; later text belongs to the
  // item of the latest child. So "x" follows the first c, d has none, and "y" and "z" join after
  // the second c.
  EXPECT_EQ(picture(*r), "r{}'ab'[c{n=1}'']'x'[d{}'']''[c{n=2}'']'yz'");
  const GRefList<kq_XMLTags> &cs = (*r)["c"];
  ASSERT_EQ(cs.size(), 2);
  EXPECT_EQ(cs[cs.first_position()], c1);
  EXPECT_EQ(cs[cs.last_position()], c2);
}

TEST(XMLTagsTree, Lookup) {
  GP<kq_XMLTags> r = parse("<r><a/><b/><a/></r>");
  EXPECT_EQ(r->find_tags("a").size(), 2);
  EXPECT_TRUE(r->find_tags("none").is_empty());
  // find_tags gives a copy.
  GRefList<kq_XMLTags> copy = r->find_tags("a");
  copy.empty();
  EXPECT_EQ(r->find_tags("a").size(), 2);

  // The position converts to false when the name is missing, and otherwise serves both operator[]
  // and the key lookup in get_tags_by_name.
  const GPosition pos = r->contains("b");
  ASSERT_TRUE(pos);
  EXPECT_EQ((*r)[pos].size(), 1);
  EXPECT_EQ(str(r->get_tags_by_name().key(pos)), "b");
  EXPECT_FALSE(r->contains("B"));
  EXPECT_EQ((*r)["a"].size(), 2);

  // Unlike find_tags, which gives an empty list for a missing name, operator[] raises an error.
  EXPECT_EQ(error_of([&] { (*r)["none"]; }), "GContainer.cannot_add");
  EXPECT_EQ(error_of([&] { (*r)[GPosition()]; }), "GContainer.bad_pos_null");
  GP<kq_XMLTags> other = parse("<o><b/></o>");
  // A position belongs to the map it came from: this one is valid in other, yet r refuses it, and
  // with a different cause than for a null position.
  const GPosition foreign = other->contains("b");
  EXPECT_EQ(error_of([&] { (*r)[foreign]; }), "GContainer.bad_pos_cont");
}

TEST(XMLTagsTree, MapTags) {
  GP<kq_XMLTags> one = parse("<B><M name='x' v='1'/><M v='skip'/><N name='y'/>"
                             "<M name='z' v='2'/><M name='x' v='3'/></B>");
  // NAME is found under "name" because parsing stores attribute names in lower case.
  GP<kq_XMLTags> two = parse("<B><M NAME='x' v='4'/><M name='w' v='5'/></B>");
  GRefList<kq_XMLTags> list;
  list.append(one);
  list.append(GP<kq_XMLTags>());
  list.append(two);
  GHashMap<GUTF8String, GP<kq_XMLTags>> map;
  // The null entry, the M without a name and the N element add nothing. A later element replaces
  // an earlier one with the same key, also across list entries: x goes from 1 to 3 to 4, leaving
  // three keys.
  kq_XMLTags::map_tags("M", "name", list, map);
  ASSERT_EQ(map.size(), 3);
  EXPECT_EQ(str(map["x"]->get_attributes()["v"]), "4");
  EXPECT_EQ(str(map["z"]->get_attributes()["v"]), "2");
  EXPECT_EQ(str(map["w"]->get_attributes()["v"]), "5");

  GHashMap<GUTF8String, GP<kq_XMLTags>> kept;
  kept["k"] = one;
  // An empty list leaves the map as it was; map_tags does not clear it first.
  kq_XMLTags::map_tags("M", "name", GRefList<kq_XMLTags>(), kept);
  EXPECT_EQ(kept.size(), 1);
}

TEST(XMLTagsTree, WritesDocumentOrderWithAttributesInMapOrder) {
  GP<kq_XMLTags> r = parse("<a x=1 Y=\"2\">t0<b/>t1<c>u</c>t2</a>");
  // The expected attributes are collected by walking the same map, so the test does not depend on
  // the order in which the map keeps them.
  std::string attrs;
  for (GPosition p = r->get_attributes().first_position(); p; ++p)
    attrs += " " + str(r->get_attributes().key(p)) + "=\"" +
             str(r->get_attributes()[p]) + "\"";
  EXPECT_EQ(written(*r, true), "<a" + attrs + ">t0<b/>t1<c>u</c>t2</a>\n");
  EXPECT_EQ(written(*r, false), "<a" + attrs + ">t0<b/>t1<c>u</c>t2</a>");
}

// In values, "~" is written as a numeric reference, whereas the letter read from &#233; goes out
// as its two UTF-8 bytes.
TEST(XMLTagsTree, WriterCases) {
  struct Case {
    const char *doc;
    const char *out;
  } cases[] = {
      // Texts go out as stored; values, stored decoded, are escaped again.
      {"<a>&amp;&lt; x\n</a>", "<a>&amp;&lt; x\n</a>\n"},
      {"<a v=\"&lt;&amp;&quot;~&#9;&#233;'\"></a>",
       "<a v=\"&lt;&amp;&quot;&#126;&#9;\xc3\xa9&apos;\"/>\n"},
      // "/>" only when there is neither text nor content.
      {"<a><b> </b><c></c></a>", "<a><b> </b><c/></a>\n"},
      {"<a><b/></a>", "<a><b/></a>\n"},
      // A nameless element writes nothing, children and text included.
      {"<><b>x</b></>", "\n"},
      {"", "\n"},
      {"<a><>x<b/></>y</a>", "<a>y</a>\n"},
      // The declaration's attributes are the root's.
      {"<?xml version='1.0'?><a></a>", "<a ?=\"\" version=\"1.0\"/>\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.doc);
    EXPECT_EQ(written(*parse(c.doc), true), c.out);
  }
}

TEST(XMLTagsTree, WrittenTreeParsesToTheSameTree) {
  const char *doc = "<r a='&lt;&amp;&gt;' b='x&#9;y' c='\"&apos;'>t&amp;<e k='~'/>"
                    "\n u <f><g>v</g>w</f>x</r>";
  GP<kq_XMLTags> r = parse(doc);
  // Pictures are compared, not bytes, because the written form may differ from doc: the value "~"
  // comes back as &#126; and still decodes to the same tree.
  EXPECT_EQ(picture(*parse(written(*r, true))), picture(*r));
}

TEST(XMLTagsTree, ItemWritesItsChildThenItsText) {
  GP<kq_XMLTags> r = parse("<r><a k='v'>x</a>tail</r>");
  const kq_XMLItem &item = r->get_content()[r->get_content().first_position()];
  GP<ByteStream> bs = ByteStream::create();
  // All three items write to one stream with nothing between them, so the expected string also
  // shows that an item without a child writes just its text and an empty item writes nothing.
  item.write(*bs);
  kq_XMLItem bare;
  bare.text = "only";
  bare.write(*bs);
  kq_XMLItem nothing;
  nothing.write(*bs);
  const long n = bs->tell();
  std::string out(static_cast<size_t>(n), '\0');
  bs->seek(0, SEEK_SET, false);
  bs->readall(&out[0], static_cast<unsigned int>(n));
  EXPECT_EQ(out, "<a k=\"v\">x</a>tailonly");
}

// 100 000 nested elements: parsed, written back and freed without
// exhausting the stack.
TEST(XMLTagsTree, DeepNesting) {
  const int depth = 100000;
  std::string doc;
  for (int i = 0; i < depth; ++i)
    doc += "<e>";
  doc += "core";
  for (int i = 0; i < depth; ++i)
    doc += "</e>t";
  // Drops the "t" after the outermost end tag, since text outside the root raises an error. With
  // depth 2 the document would be <e><e>core</e>t</e>.
  doc.resize(doc.size() - 1);
  GP<kq_XMLTags> r = parse(doc);
  int levels = 1;
  // Walks down with a loop, because picture() calls itself once per level and would need a stack
  // as deep as the tree.
  const kq_XMLTags *e = r;
  while (!e->get_content().is_empty()) {
    e = e->get_content()[e->get_content().first_position()].tag;
    ++levels;
  }
  EXPECT_EQ(levels, depth);
  EXPECT_EQ(str(e->get_text()), "core");
  EXPECT_EQ(written(*r, false), doc);
  // Releases the whole chain at once. From here e points into freed elements and must not be used
  // until it is set again from middle.
  r = nullptr;

  // A subtree that something else still holds survives its parent.
  r = parse(doc);
  // r keeps the whole tree alive while middle steps down, so moving the pointer frees nothing; the
  // upper half goes when r is cleared.
  GP<kq_XMLTags> middle = r;
  for (int i = 0; i < depth / 2; ++i)
    middle = middle->get_content()[middle->get_content().first_position()].tag;
  r = nullptr;
  levels = 1;
  for (e = middle; !e->get_content().is_empty(); ++levels)
    e = e->get_content()[e->get_content().first_position()].tag;
  // After 50 000 steps down from the root, middle and the elements below it make up the other 50
  // 000 levels.
  EXPECT_EQ(levels, depth - depth / 2);
  EXPECT_EQ(middle->find_tags("e").size(), 1);
}

} // namespace
