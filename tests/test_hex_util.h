// Bytes written and shown as hexadecimal pairs, for the decoder tests.
#ifndef QUIB_TEST_HEX_UTIL_H
#define QUIB_TEST_HEX_UTIL_H

#include <string>

namespace hex_test {

// "41 00 3D D8" -> the four bytes.
inline std::string hex(const char *text) {
  std::string out;
  unsigned v = 0;
  int digits = 0;
  for (const char *p = text;; ++p) {
    const char c = *p;
    if (c >= '0' && c <= '9') {
      v = v * 16 + unsigned(c - '0');
      ++digits;
    } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
      v = v * 16 + unsigned((c | 0x20) - 'a' + 10);
      ++digits;
    } else {
      if (digits)
        out += char(v);
      v = 0;
      digits = 0;
      if (!c)
        break;
    }
  }
  return out;
}

// The four bytes -> "41 00 3D D8".
inline std::string show(const std::string &s) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (!out.empty())
      out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

} // namespace hex_test

#endif
