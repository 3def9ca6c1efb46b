// The detecting decoding stream, read line by line as the converters do.
//
// Input: one byte that chooses the form, one that chooses how the text is
// read, then the text.  Form 0 hands the bytes over as they are: the stream
// must hand out text or raise "UnicodeByteStream.undecodable", nothing else.
// The other forms take the bytes as UTF-8; when they are valid, hold no
// U+0000 and do not begin with U+FEFF or U+FFFE, they are encoded as UTF-8
// (with or without a mark) or UTF-16 (with a mark, or beginning "<?") and
// must come back exactly.
#include "ByteStream.h"
#include "GException.h"
#include "GString.h"
#include "XMLByteStream.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace QUIB;

namespace {

// The code points of valid UTF-8 text, or false.
bool decode_utf8(const std::string &s, std::u32string &out) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = s[i];
    uint32_t cp;
    size_t len;
    if (c < 0x80) {
      cp = c;
      len = 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
      cp = c & 0x1F;
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      cp = c & 0x0F;
      len = 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      cp = c & 0x07;
      len = 4;
    } else {
      return false;
    }
    if (i + len > s.size())
      return false;
    for (size_t k = 1; k < len; ++k) {
      unsigned char d = s[i + k];
      if ((d & 0xC0) != 0x80)
        return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    out.push_back(cp);
    i += len;
  }
  return true;
}

void put16(std::string &out, unsigned u, bool big) {
  char hi = char(u >> 8), lo = char(u & 0xFF);
  out += big ? hi : lo;
  out += big ? lo : hi;
}

std::string utf16(const std::u32string &cps, bool big) {
  std::string out;
  for (char32_t cp : cps) {
    if (cp >= 0x10000) {
      put16(out, 0xD800 + ((cp - 0x10000) >> 10), big);
      put16(out, 0xDC00 + ((cp - 0x10000) & 0x3FF), big);
    } else {
      put16(out, unsigned(cp), big);
    }
  }
  return out;
}

bool is_undecodable(const GException &e) {
  const char *id = "\003UnicodeByteStream.undecodable";
  const char *c = e.cause_text();
  return c && strncmp(c, id, strlen(id)) == 0 && (c[strlen(id)] == '\t' || !c[strlen(id)]);
}

// Everything the stream hands out, read as the converters read (LF
// included) or as the tag parser reads (up to "<", then up to ">").
std::string read_all(const std::string &bytes, unsigned how) {
  GP<ByteStream> source = ByteStream::create_static(bytes.data(), bytes.size());
  GP<XMLByteStream> in = XMLByteStream::create(source);
  std::string got;
  if (how % 2 == 0) {
    const size_t limit = how % 4 == 2 ? 7 : 0;
    for (;;) {
      GUTF8String line = in->read_until(limit, '\n', true);
      if (line.length() == 0)
        break;
      got.append(line, size_t(line.length()));
    }
  } else {
    for (;;) {
      GUTF8String data = in->read_until(0, '<', false);
      got.append(data, size_t(data.length()));
      GUTF8String markup = in->read_until(0, '>', true);
      got.append(markup, size_t(markup.length()));
      if (data.length() == 0 && markup.length() == 0)
        break;
    }
  }
  return got;
}

void check(bool ok) {
  if (!ok)
    abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2)
    return 0;
  const unsigned form = data[0] % 6;
  const unsigned how = data[1];
  std::string text(reinterpret_cast<const char *>(data + 2), size - 2);

  if (form == 0) {
    try {
      read_all(text, how);
    } catch (const GException &e) {
      check(is_undecodable(e));
    }
    return 0;
  }

  std::u32string cps;
  if (!decode_utf8(text, cps))
    return 0;
  for (char32_t cp : cps)
    if (cp == 0)
      return 0;
  if (!cps.empty() && (cps[0] == 0xFEFF || cps[0] == 0xFFFE))
    return 0;

  std::string bytes;
  switch (form) {
  case 1: // UTF-8, no mark
    bytes = text;
    break;
  case 2: // UTF-8 after its mark
    bytes = "\xEF\xBB\xBF" + text;
    break;
  case 3: // UTF-16 after a mark, either order
  case 4: {
    const bool big = form == 3;
    bytes = big ? "\xFE\xFF" : "\xFF\xFE";
    bytes += utf16(cps, big);
    break;
  }
  case 5: { // UTF-16 without a mark, recognised by its "<?"
    cps.insert(cps.begin(), {U'<', U'?'});
    text = "<?" + text;
    bytes = utf16(cps, how & 0x80);
    break;
  }
  }
  try {
    check(read_all(bytes, how) == text);
  } catch (const GException &) {
    abort();
  }
  return 0;
}
