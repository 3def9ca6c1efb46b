// Parsing a document that a URL names.
#include "XMLTags.h"

#include "ByteStream.h"
#include "GURL.h"

namespace QUIB {

void kq_XMLTags::init(const GURL &url) { init(ByteStream::create(url, "rb")); }

GP<kq_XMLTags> kq_XMLTags::create(const GURL &url) {
  GP<kq_XMLTags> tags = new kq_XMLTags();
  tags->init(url);
  return tags;
}

} // namespace QUIB
