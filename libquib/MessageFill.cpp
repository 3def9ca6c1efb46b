// The walk over a message string and the filling of its markers.  The text
// is built in growable buffers and every marker is found in one pass over
// the definition, so a message with many parameters costs linear time, and
// text that went in (a parameter, a Parameter line) is never read for
// markers again.
#include "MessageFill.h"

#include "GString.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace QUIB {
namespace MessageFill {

namespace {

const char marker = '\003';

const char unrecognized_id[] = "\003QuibMessage.Unrecognized";
const char parameter_id[] = "\003QuibMessage.Parameter";
const char failed_id[] = "\003QuibMessage.failed_to_parse_XML";

// The catalogue's own texts, used when no message file defines them.
const char unrecognized_text[] = "** Unrecognized Quib Message:\n\t** Message name:  %1!s!";
const char parameter_text[] = "\t   Parameter: %1!s!";
const char failed_text[] = "Failed to parse XML message file:\n\t'%1!s!'.";

bool same(const char *s, size_t len, const char *lit) {
  return len == strlen(lit) && memcmp(s, lit, len) == 0;
}

// The first TAB or VT at or after from, or len.
size_t separator(const char *s, size_t from, size_t len) {
  while (from < len && s[from] != '\t' && s[from] != '\v')
    ++from;
  return from;
}

inline bool digit(char c) { return c >= '0' && c <= '9'; }

// Appends printf of fmt with one value.
template <class T> bool append_format(std::string &out, const std::string &fmt, T value) {
  const int n = std::snprintf(nullptr, 0, fmt.c_str(), value);
  if (n < 0)
    return false;
  const size_t at = out.size();
  out.resize(at + static_cast<size_t>(n) + 1);
  std::snprintf(&out[at], static_cast<size_t>(n) + 1, fmt.c_str(), value);
  out.resize(at + static_cast<size_t>(n));
  return true;
}

// Appends n bytes of p, as far as limit allows; false when out is full.
bool put(std::string &out, const char *p, size_t n, size_t limit) {
  if (out.size() >= limit)
    return false;
  out.append(p, std::min(n, limit - out.size()));
  return out.size() < limit;
}

// Finds "!" at or after a position; the positions asked for only grow, so
// one scan of the text serves every marker.
class BangFinder {
public:
  BangFinder(const char *t, size_t len) : t(t), len(len), from(0), at(npos), known(false) {}
  static const size_t npos = static_cast<size_t>(-1);
  size_t next(size_t x) {
    if (x >= len)
      return npos;
    if (known && from <= x && (at == npos || at >= x))
      return at;
    const void *p = memchr(t + x, '!', len - x);
    from = x;
    at = p ? static_cast<size_t>(static_cast<const char *>(p) - t) : npos;
    known = true;
    return at;
  }

private:
  const char *t;
  size_t len, from, at;
  bool known;
};

} // namespace

bool Translator::format(const char *spec, size_t len, const std::string &arg,
                        std::string &out) {
  if (!len || static_cast<unsigned char>(spec[0]) >= 0x80)
    return false;
  const char conv = spec[len - 1];
  if (!strchr("diouxXfs", conv) || !conv)
    return false;
  const bool signed_conv = conv == 'd' || conv == 'i' || conv == 'f';
  const bool alt_conv = conv == 'o' || conv == 'x' || conv == 'X' || conv == 'f';
  // Only what printf defines for this conversion with one value: flags,
  // a width and a precision of at most four digits each.
  size_t i = 0;
  const size_t body = len - 1;
  for (; i < body; ++i) {
    const char c = spec[i];
    if (c == '-')
      continue;
    if ((c == '+' || c == ' ') && signed_conv)
      continue;
    if (c == '#' && alt_conv)
      continue;
    if (c == '0' && conv != 's')
      continue;
    break;
  }
  // A width that starts with "0" is that flag again.
  if (i < body && spec[i] == '0')
    return false;
  size_t start = i;
  while (i < body && digit(spec[i]))
    ++i;
  if (i - start > 4)
    return false;
  if (i < body && spec[i] == '.') {
    start = ++i;
    while (i < body && digit(spec[i]))
      ++i;
    if (i - start > 4)
      return false;
  }
  if (i != body)
    return false;

  if (len == 1 && conv == 's') {
    out += arg; // the common plain "%N!s!"
    return true;
  }
  std::string fmt(1, '%');
  fmt.append(spec, len);
  if (conv == 's')
    return append_format(out, fmt, arg.c_str());
  const GUTF8String value(arg.data(), static_cast<unsigned int>(arg.size()));
  switch (conv) {
  case 'd':
  case 'i':
    return append_format(out, fmt, value.toInt());
  case 'f': {
    int end;
    const double d = value.toDouble(0, end);
    if (end < 0)
      return false;
    return append_format(out, fmt, d);
  }
  default: // the unsigned conversions print the same integer in their base
    return append_format(out, fmt, static_cast<unsigned int>(value.toInt()));
  }
}

void Translator::message(const char *msg, size_t len, std::string &out) const {
  size_t i = 0;
  while (i < len) {
    if (msg[i] == '\n') {
      out += '\n';
      ++i;
      continue;
    }
    const void *lf = memchr(msg + i, '\n', len - i);
    const size_t e = lf ? static_cast<size_t>(static_cast<const char *>(lf) - msg) : len;
    line(msg + i, e - i, out);
    i = e;
  }
}

void Translator::line(const char *s, size_t len, std::string &out, int depth,
                      size_t limit) const {
  if (!len || s[0] != marker) {
    put(out, s, len, limit);
    return;
  }
  const size_t sep = separator(s, 0, len);
  std::string text, number;
  lookup.find(s, sep, text, number);
  bool parameter_message = false;
  if (text.empty()) {
    if (same(s, sep, unrecognized_id)) {
      text = unrecognized_text;
    } else if (same(s, sep, parameter_id)) {
      text = parameter_text;
      parameter_message = true;
    } else if (same(s, sep, failed_id)) {
      text = failed_text;
    } else {
      // The whole line becomes the parameters of the unrecognized message.
      std::string l(unrecognized_id);
      l += '\t';
      l.append(s, len);
      line(l.data(), l.size(), out, depth, limit);
      return;
    }
  } else {
    size_t k = 0;
    while (k < sep && s[k] == marker)
      ++k;
    parameter_message = same(s + k, sep - k, parameter_id + 1);
  }

  std::vector<std::string> args;
  args.push_back(number);
  size_t p = sep;
  while (p < len) {
    const size_t from = p + 1;
    if (s[p] == '\v') {
      // A nested message: the rest of the line, the last parameter.
      if (depth + 1 > max_nesting) {
        args.emplace_back(s + from, len - from);
      } else {
        std::string nested;
        line(s + from, len - from, nested, depth + 1, max_nested_text);
        args.push_back(std::move(nested));
      }
      p = len;
    } else {
      const size_t e = separator(s, from, len);
      args.emplace_back(s + from, e - from);
      p = e;
    }
  }
  fill(text, 0, args, out, depth, limit, parameter_message);
}

void Translator::insert(std::string &text, int num, const std::string &arg) const {
  std::string out;
  fill(text, num, std::vector<std::string>(1, arg), out, 0, no_limit, false);
  text.swap(out);
}

void Translator::fill(const std::string &text, int first,
                      const std::vector<std::string> &args, std::string &out, int depth,
                      size_t limit, bool parameter_message) const {
  const long long last = static_cast<long long>(first) + static_cast<long long>(args.size()) - 1;
  std::vector<char> placed(args.size(), 0);
  const char *const t = text.data();
  const size_t len = text.size();
  BangFinder bang(t, len);
  size_t i = 0, copied = 0;
  for (;;) {
    const void *pc = i < len ? memchr(t + i, '%', len - i) : nullptr;
    if (!pc)
      break;
    const size_t f = static_cast<size_t>(static_cast<const char *>(pc) - t);
    // The head "%" + number + "!", the number as printed in decimal.
    size_t j = f + 1;
    const bool negative = j < len && t[j] == '-';
    if (negative)
      ++j;
    const size_t d0 = j;
    while (j < len && digit(t[j]) && j - d0 <= 11)
      ++j;
    const size_t nd = j - d0;
    if (!nd || nd > 11 || j >= len || t[j] != '!' || (nd > 1 && t[d0] == '0') ||
        (negative && nd == 1 && t[d0] == '0')) {
      i = f + 1;
      continue;
    }
    long long k = 0;
    for (size_t q = d0; q < j; ++q)
      k = k * 10 + (t[q] - '0');
    if (negative)
      k = -k;
    if (k < first || k > last) {
      i = f + 1;
      continue;
    }
    const std::string &arg = args[static_cast<size_t>(k - first)];
    placed[static_cast<size_t>(k - first)] = 1;
    const size_t s = j + 1;
    // The format between the "!"s holds at least one byte, even a "!".
    const size_t g = bang.next(s + 1);
    if (g == BangFinder::npos) {
      i = s; // the marker stays as it is
      continue;
    }
    if (!put(out, t + copied, f - copied, limit))
      return;
    if (!format(t + s, g - s, arg, out))
      out += arg;
    if (out.size() >= limit) {
      out.resize(limit);
      return;
    }
    copied = i = g + 1;
  }
  if (!put(out, t + copied, len - copied, limit))
    return;
  for (size_t a = 0; a < args.size() && out.size() < limit; ++a)
    if (!placed[a] && static_cast<long long>(first) + static_cast<long long>(a) != 0)
      unplaced(args[a], out, depth, limit, parameter_message);
}

void Translator::unplaced(const std::string &arg, std::string &out, int depth, size_t limit,
                          bool parameter_message) const {
  if (!put(out, "\n", 1, limit))
    return;
  if (parameter_message) {
    // The Parameter message's own leftovers go in as they are: filling them
    // through that message again would not end.
    put(out, arg.data(), arg.size(), limit);
    return;
  }
  // The Parameter message with arg as its one parameter.  arg is text that
  // went in already (a nested message's translation may hold TABs, VTs and
  // markers): it is not read as a message line again, which would split it
  // and translate its nested parts once more on every level.
  std::string text, number;
  lookup.find(parameter_id, sizeof parameter_id - 1, text, number);
  if (text.empty())
    text = parameter_text;
  std::vector<std::string> args;
  args.push_back(number);
  args.push_back(arg);
  fill(text, 0, args, out, depth, limit, true);
}

} // namespace MessageFill
} // namespace QUIB
