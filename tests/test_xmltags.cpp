// Parsing documents into the tag tree: shapes, attributes, errors, lines.
#include "test_xmltags_support.h"

#include "XMLByteStream.h"

#include <gtest/gtest.h>

#include <string>

using namespace xmltags_test;
using QUIB::GRefList;

namespace {

struct Shape {
  const char *doc;
  const char *tree;
};

TEST(XMLTagsParse, DocumentsGiveTheirTrees) {
  const Shape cases[] = {
      // The root is the top element itself; texts split by the children.
      {"<a x=1 Y=\"2\">t0<b/>t1<c>u</c>t2</a>",
       "a{x=1,y=2}'t0'[b{}'']'t1'[c{}'u']'t2'"},
      {"", "{}''"},
      {" \n\t ", "{}''"},
      {"  <a>t</a>\n\n", "a{}'t'"},
      {"<a>", "a{}''"},
      {"<a><b>x", "a{}''[b{}'x']''"},
      // Comments vanish and the text around them is joined.
      {"<a>x<!--c-->y</a>", "a{}'xy'"},
      {"<a><b/>x<!-- c > d -->y<!---->z</a>", "a{}''[b{}'']'xyz'"},
      // Other "<!" constructs end at their first ">".
      {"<!DOCTYPE a SYSTEM \"a.dtd\">\n<a>t</a>", "a{}'t'"},
      {"<a><![CDATA[a>b]]></a>", "a{}'b]]>'"},
      {"<a>1<![CDATA[x<y]]>2</a>", "a{}'12'"},
      // Only the XML declaration acts; its attributes go to the root.
      {"<?xml-stylesheet href=\"s\"?><a></a>", "a{}''"},
      {"<?xml version=\"1.0\"?>\n<a b=\"c\"></a>", "a{?=,b=c,version=1.0}''"},
      {"<?XML version='1'?><a></a>", "a{?=,version=1}''"},
      {"<?xml?><a></a>", "a{}''"},
      {"<a><?xml v=\"2\"?></a>", "a{?=,v=2}''"},
      {"<a><?pi x > y?>t</a>", "a{}'t'"},
      // Character data stays as read; attribute values are decoded.
      {"<a v=\"&amp;&lt;&#65;&#x42;\">&amp; &lt;\n</a>", "a{v=&<AB}'&amp; &lt;\n'"},
      // A second top-level element merges into the root.
      {"<a x=\"1\" z=\"1\">s<b/></a>\n<c y=\"2\" z=\"2\">t<d/>u</c>",
       "c{x=1,y=2,z=2}'s'[b{}'']'t'[d{}'']'u'"},
      {"<a>x</a> <a>y</a>", "a{}'xy'"},
      {"<a><b/>x</a><a>y<!---->z</a>", "a{}''[b{}'']'xyz'"},
      // Names and end tags: first words, exact bytes, empty names.
      {"<a><b></b junk></a>", "a{}''[b{}'']''"},
      {"<a><>x</></a>", "a{}''[{}'x']''"},
      {"<>t</>", "{}'t'"},
      {"<a\n\tb='1'\n><c\n/></a>", "a{b=1}''[c{}'']''"},
      {"<a><\xc3\xa9 \xc3\xa9=\"\xc3\xa8\"/></a>",
       "a{}''[\xc3\xa9{\xc3\xa9=\xc3\xa8}'']''"},
      // The last byte before ">" decides whether a tag is empty.
      {"<r><a x=/>t</r>", "r{}''[a{x=}'']'t'"},
      {"<r><a x=\"/\">t</a></r>", "r{}''[a{x=/}'t']''"},
      {"<r><a z=3/></r>", "r{}''[a{z=3}'']''"},
      // A "/" inside a start tag ends its attributes, not the element.
      {"<a b='1'/ c='2'>t</a>", "a{b=1}'t'"},
      // A ">" in a quoted value ends the tag already.
      {"<a p=\"1>2\">t</a>", "a{p=1}'2\">t'"},
      {"<?xml v='>' w='1'?><a></a>", "a{v=}''"},
  };
  for (const Shape &c : cases) {
    SCOPED_TRACE(c.doc);
    EXPECT_EQ(picture(*parse(c.doc)), c.tree);
  }
}

TEST(XMLTagsParse, ChildrenByNameInDocumentOrder) {
  GP<kq_XMLTags> r = parse("<r><b n='1'/><c/><b n='2'><b n='3'/></b></r>");
  GRefList<kq_XMLTags> bs = r->find_tags("b");
  ASSERT_EQ(bs.size(), 2);
  EXPECT_EQ(str(bs[bs.first_position()]->get_attributes()["n"]), "1");
  EXPECT_EQ(str(bs[bs.last_position()]->get_attributes()["n"]), "2");
  EXPECT_EQ(r->get_tags_by_name().size(), 2);
  EXPECT_EQ(r->find_tags("c").size(), 1);
  EXPECT_TRUE(r->find_tags("B").is_empty()); // names are exact
  EXPECT_TRUE(r->find_tags("x").is_empty());
  // Each child is the object of its content item.
  EXPECT_EQ(r->get_content()[r->get_content().first_position()].tag,
            bs[bs.first_position()]);
}

TEST(XMLTagsParse, Attributes) {
  const Shape cases[] = {
      // White space around "=" ends the list.
      {"b = 'c' d=\"e\"", "b="},
      {"x=\"1\"y='2'", "x=1,y=2"},
      {"X=1 x=2", "x=2"},
      {"a='it\"s' b=\"it's\"", "a=it\"s,b=it's"},
      {"a=\"no end", "a=no end"},
      {"a b c", "a=,b=,c="},
      {"a=1>b=2", "a=1"},
      {"v=\"&unknown; &amp;\"", "v=&unknown; &"},
      {"  ", ""},
      {"=x", ""},
  };
  for (const Shape &c : cases) {
    SCOPED_TRACE(c.doc);
    QUIB::GHashMap<GUTF8String, GUTF8String> a;
    kq_XMLTags::parse_attributes(c.doc, a, true);
    std::string got;
    std::vector<std::string> parts;
    for (GPosition p = a.first_position(); p; ++p)
      parts.push_back(str(a.key(p)) + "=" + str(a[p]));
    std::sort(parts.begin(), parts.end());
    for (size_t i = 0; i < parts.size(); ++i)
      got += (i ? "," : "") + parts[i];
    EXPECT_EQ(got, c.tree);
  }
  QUIB::GHashMap<GUTF8String, GUTF8String> kept;
  kq_XMLTags::parse_attributes("Mixed=1", kept, false);
  EXPECT_TRUE(kept.contains("Mixed"));
}

TEST(XMLTagsParse, AttributeValueReader) {
  struct Case {
    const char *s;
    const char *value;
    int end;
  } cases[] = {
      {"=\"a b\" c", "a b", 6}, {"='x'", "x", 4},    {"=x y", "x", 2},
      {"=x/>", "x", 2},         {"=\"open", "open", 6}, {"=\"1>2\"", "1", 3},
      {"x", "", 0},             {"=", "", 1},          {"= 'a'", "", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.s);
    const char *end = nullptr;
    EXPECT_EQ(str(kq_XMLTags::parse_attribute_value(c.s, end)), c.value);
    EXPECT_EQ(end - c.s, c.end);
  }
}

TEST(XMLTagsParse, FailuresRaiseTheirIdentifiers) {
  const Shape cases[] = {
      {"<A></a>", "XMLTags.unmatched_end|A|1|a|1"},
      {"<a>\n<b>\n</c>", "XMLTags.unmatched_end|b|2|c|3"},
      {"<a><b></a>", "XMLTags.unmatched_end|b|1|a|1"},
      {"<a></ab>", "XMLTags.unmatched_end|a|1|ab|1"},
      {"<ab></a>", "XMLTags.unmatched_end|ab|1|a|1"},
      // Line ends inside markup count too.
      {"<a>\n<!-- \n -->\n<b/>\n</c>", "XMLTags.unmatched_end|a|1|c|5"},
      {"</a>", "XMLTags.bad_form"},
      {"<a></a></a>", "XMLTags.bad_form"},
      {"<a/>", "XMLTags.no_body"},
      {"<a></a><b/>", "XMLTags.no_body"},
      {"hello<a></a>", "XMLTags.raw_string|hello"},
      {"hello", "XMLTags.raw_string|hello"},
      {"<a></a>x", "XMLTags.raw_string|x"},
      {"<a></a>\n x \n<a></a>", "XMLTags.raw_string|\n x \n"},
      {"<!DOCTYPE a [<!ENTITY e \"v\">]><a></a>", "XMLTags.raw_string|]>"},
      {"<a", "XMLTags.bad_tag|<a"},
      {"<a>t<b x='1'", "XMLTags.bad_tag|<b x='1'"},
      {"<a><!-- x", "XMLTags.bad_tag|<!-- x"},
      {"<a><?pi x", "XMLTags.bad_tag|<?pi x"},
      {"<a><!-- x > y", "XMLTags.bad_comment|<!-- x > y"},
      {"<a><!-- x > y > z >", "XMLTags.bad_comment|<!-- x > y > z >"},
      {"<a><!-->", "XMLTags.bad_comment|<!-->"},
      {"<a><?pi x > y", "XMLTags.bad_PI|<?pi x > y"},
      {"<a><?>", "XMLTags.bad_PI|<?>"},
  };
  for (const Shape &c : cases) {
    SCOPED_TRACE(c.doc);
    EXPECT_EQ(parse_error(c.doc), c.tree);
  }
}

TEST(XMLTagsParse, FailedParseKeepsWhatWasBuilt) {
  GP<kq_XMLTags> root = kq_XMLTags::create();
  const std::string doc = "<a>x<!--c-->y<b>z</b>w<c></d>";
  EXPECT_ANY_THROW(root->init(QUIB::ByteStream::create(doc.data(), doc.size())));
  EXPECT_EQ(picture(*root), "a{}'xy'[b{}'z']'w'[c{}'']''");
}

TEST(XMLTagsParse, ElementNotHeldBySmartPointer) {
  kq_XMLTags loose;
  const std::string doc = "<a></a>";
  try {
    loose.init(QUIB::ByteStream::create(doc.data(), doc.size()));
    ADD_FAILURE() << "no exception";
  } catch (const QUIB::GException &e) {
    EXPECT_EQ(readable(e.cause_text()), "XMLTags.no_GP");
  }
  EXPECT_EQ(str(loose.get_name()), "");
}

TEST(XMLTagsParse, LineNumbers) {
  // The line on which the last character data before the tag ended.
  GP<kq_XMLTags> r = parse("\n<a>\n\n<b/>x\n<c\nk='v'><d/></c></a>");
  EXPECT_EQ(r->get_line(), 2);
  const GRefList<kq_XMLTags> b = r->find_tags("b");
  const GRefList<kq_XMLTags> c = r->find_tags("c");
  EXPECT_EQ(b[b.first_position()]->get_line(), 4);
  EXPECT_EQ(c[c.first_position()]->get_line(), 5);
  // A start tag spanning lines does not move the next element's line.
  const GRefList<kq_XMLTags> d = c[c.first_position()]->find_tags("d");
  EXPECT_EQ(d[d.first_position()]->get_line(), 5);

  GP<kq_XMLTags> part = parse("<a>\n\n<b/></a>");
  EXPECT_EQ(part->get_line(), 1);
  const GRefList<kq_XMLTags> pb = part->find_tags("b");
  EXPECT_EQ(pb[pb.first_position()]->get_line(), 3);
}

TEST(XMLTagsParse, FromADecodingStreamDirectly) {
  const std::string doc = "<a>t</a>";
  GP<QUIB::XMLByteStream> s =
      QUIB::XMLByteStream::create(QUIB::ByteStream::create(doc.data(), doc.size()));
  GP<kq_XMLTags> r = kq_XMLTags::create(*s);
  EXPECT_EQ(picture(*r), "a{}'t'");
  EXPECT_EQ(picture(*kq_XMLTags::create(QUIB::ByteStream::create(doc.data(), doc.size()))),
            "a{}'t'");
}

// Many runs of character data into one field, and a comment holding many
// ">", are joined in linear time.
TEST(XMLTagsParse, ManyPiecesJoinWhole) {
  const int n = 100000;
  std::string doc = "<a>";
  for (int i = 0; i < n; ++i)
    doc += "x<!---->";
  doc += "<!--";
  for (int i = 0; i < n; ++i)
    doc += ">";
  doc += "--><b/>";
  for (int i = 0; i < n; ++i)
    doc += "y<?p?>";
  doc += "</a>";
  GP<kq_XMLTags> r = parse(doc);
  EXPECT_EQ(str(r->get_text()), std::string(n, 'x'));
  const QUIB::kq_XMLItem &item = r->get_content()[r->get_content().first_position()];
  EXPECT_EQ(str(item.text), std::string(n, 'y'));
}

} // namespace
