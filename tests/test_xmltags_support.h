// Helpers shared by the tag-tree tests: parsing a document held in memory,
// a readable picture of a tree and of an exception's cause.
#ifndef QUIB_TESTS_XMLTAGS_SUPPORT_H
#define QUIB_TESTS_XMLTAGS_SUPPORT_H

#include "ByteStream.h"
#include "GException.h"
#include "XMLTags.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace xmltags_test {

using QUIB::GP;
using QUIB::GPosition;
using QUIB::GUTF8String;
using QUIB::kq_XMLTags;

inline std::string str(const GUTF8String &s) {
  return std::string(static_cast<const char *>(s), static_cast<size_t>(s.length()));
}

inline GP<kq_XMLTags> parse(const std::string &doc) {
  GP<kq_XMLTags> root = kq_XMLTags::create();
  root->init(QUIB::ByteStream::create(doc.data(), doc.size()));
  return root;
}

// A cause with its marker dropped and each TAB shown as "|".
inline std::string readable(const char *cause) {
  std::string s = cause ? cause : "(null)";
  if (!s.empty() && s[0] == '\003')
    s.erase(0, 1);
  std::replace(s.begin(), s.end(), '\t', '|');
  return s;
}

// The cause of what parsing doc raises, or "(none)".
inline std::string parse_error(const std::string &doc) {
  try {
    parse(doc);
  } catch (const QUIB::GException &e) {
    return readable(e.cause_text());
  }
  return "(none)";
}

// name{attributes in name order}'text' then [child]'text' per item.
inline std::string picture(const kq_XMLTags &e) {
  std::string s = str(e.get_name());
  std::vector<std::pair<std::string, std::string>> attrs;
  for (GPosition p = e.get_attributes().first_position(); p; ++p)
    attrs.emplace_back(str(e.get_attributes().key(p)), str(e.get_attributes()[p]));
  std::sort(attrs.begin(), attrs.end());
  s += "{";
  for (size_t i = 0; i < attrs.size(); ++i)
    s += (i ? "," : "") + attrs[i].first + "=" + attrs[i].second;
  s += "}'" + str(e.get_text()) + "'";
  for (GPosition p = e.get_content().first_position(); p; ++p) {
    const QUIB::kq_XMLItem &item = e.get_content()[p];
    s += "[" + (item.tag ? picture(*item.tag) : std::string("-")) + "]'" +
         str(item.text) + "'";
  }
  return s;
}

} // namespace xmltags_test

#endif
