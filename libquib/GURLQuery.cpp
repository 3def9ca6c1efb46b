// URLs: query arguments, options and the fragment.
//
// The fragment runs from the first "#" up to the first "?"; the query is
// everything after the first "?", a "#" in it included.
#include "GURL.h"

#include <cstring>
#include <string>

namespace QUIB {

namespace {

// Holds a URL's query in two forms that must agree: the text in url_text and the parallel arrays
// arg_names and arg_values, where one index describes one argument. split_args rebuilds the arrays
// from the text; join_query writes the text from the arrays, so add_option and clear_options
// change the arrays first and then join. Options are the arguments after a marker argument,
// numbered from 0 behind it. Fragment edits rewrite the text alone, because they copy the query
// unchanged.
const char marker_name[] = "QUIBOPTS";

// Appends one argument to both arrays.
void append_arg(DArray<GUTF8String> &names, DArray<GUTF8String> &values,
                const GUTF8String &name, const GUTF8String &value) {
  const int count = names.size();
  // The upper bound is inclusive: with count 2, resize(0, 2) makes room for index 2, the new last
  // element.
  names.resize(0, count);
  values.resize(0, count);
  names[count] = name;
  values[count] = value;
}

// Elements from..size-1 of a, renumbered from 0.
DArray<GUTF8String> tail_of(const DArray<GUTF8String> &a, int from) {
  DArray<GUTF8String> r;
  const int k = a.size() - from;
  // k is 0 when the marker is the last argument; r then stays empty.
  if (k >= 1) {
    r.resize(0, k - 1);
    for (int j = 0; j < k; ++j)
      r[j] = a[from + j];
  }
  return r;
}

// The length of the text before its first "?".
inline int before_query(const char *s) { return (int)std::strcspn(s, "?"); }

// The length of the text before its first "#" or "?".
inline int before_fragment(const char *s) { return (int)std::strcspn(s, "#?"); }

} // namespace

// ---- splitting and joining ----

void GURL::split_query() {
  need_valid();
  split_args();
}

// The query is cut at its separators before anything is decoded, so an escaped "%26" stays inside
// its value instead of splitting it. "?a=1&&b;c=" gives a with "1", then b and c with empty
// values; the empty piece is skipped.
void GURL::split_args() const {
  GMonitorGuard guard(&lock);
  // Emptied before the early return, so that a URL without a query does not keep old arguments.
  arg_names.empty();
  arg_values.empty();
  const char *s = url_text;
  const char *q = std::strchr(s, '?');
  if (!q || !q[1])
    return;
  for (const char *p = q + 1; *p;) {
    const size_t len = std::strcspn(p, "&;");
    if (len) {
      const char *eq = static_cast<const char *>(std::memchr(p, '=', len));
      const size_t name_len = eq ? (size_t)(eq - p) : len;
      const GUTF8String name(p, (unsigned int)name_len);
      const GUTF8String value =
          eq ? GUTF8String(eq + 1, (unsigned int)(len - name_len - 1)) : GUTF8String();
      append_arg(arg_names, arg_values, percent_decode(name), percent_decode(value));
    }
    p += len;
    if (*p)
      ++p;
  }
}

// Everything before the "?" is kept, the fragment included. An empty value is written without "=",
// so "?a=&b=1" comes back as "?a&b=1".
void GURL::join_query() {
  need_valid();
  // clear_options and add_option already hold this lock when they call here, so it has to allow
  // re-entry by the same thread.
  GMonitorGuard guard(&lock);
  const char *s = url_text;
  std::string out(s, (size_t)before_query(s));
  const DArray<GUTF8String> &names = arg_names;
  const DArray<GUTF8String> &values = arg_values;
  const int count = names.size();
  for (int i = 0; i < count; ++i) {
    out += i ? '&' : '?';
    const GUTF8String name = percent_encode(names[i]);
    out.append(name, (size_t)name.length());
    const GUTF8String value = percent_encode(values[i]);
    if (value.length()) {
      out += '=';
      out.append(value, (size_t)value.length());
    }
  }
  url_text = GUTF8String(out.data(), (unsigned int)out.size());
}

// ---- arguments ----

int GURL::query_count() const {
  need_valid();
  return arg_names.size();
}

GUTF8String GURL::query_name(int n) const {
  need_valid();
  GMonitorGuard guard(&lock);
  const DArray<GUTF8String> &names = arg_names;
  return n >= names.size() ? GUTF8String() : names[n];
}

GUTF8String GURL::query_value(int n) const {
  need_valid();
  GMonitorGuard guard(&lock);
  const DArray<GUTF8String> &values = arg_values;
  return n >= values.size() ? GUTF8String() : values[n];
}

// The caller gets storage of its own: a shared one would have its plain
// count released by the caller without this URL's lock while the URL
// changes the same count under it.
DArray<GUTF8String> GURL::query_names() const {
  need_valid();
  GMonitorGuard guard(&lock);
  DArray<GUTF8String> r(arg_names);
  r.detach();
  return r;
}

DArray<GUTF8String> GURL::query_values() const {
  need_valid();
  GMonitorGuard guard(&lock);
  DArray<GUTF8String> r(arg_values);
  r.detach();
  return r;
}

// ---- options ----

int GURL::marker_index() const {
  const DArray<GUTF8String> &names = arg_names;
  const int count = names.size();
  for (int i = 0; i < count; ++i)
    if (names[i].upcase() == marker_name)
      return i;
  return -1;
}

int GURL::option_count() const {
  need_valid();
  GMonitorGuard guard(&lock);
  const int m = marker_index();
  // With 5 arguments and the marker at index 2, the options are 3 and 4: 5 - 1 - 2 = 2.
  return m < 0 ? 0 : arg_names.size() - 1 - m;
}

GUTF8String GURL::option_name(int n) const {
  need_valid();
  GMonitorGuard guard(&lock);
  const int m = marker_index();
  const DArray<GUTF8String> &names = arg_names;
  // Without the test on m, a missing marker (-1) would make option 0 the ordinary argument at
  // index 0.
  if (m < 0 || n < 0 || m + 1 + n >= names.size())
    return GUTF8String();
  return names[m + 1 + n];
}

GUTF8String GURL::option_value(int n) const {
  need_valid();
  GMonitorGuard guard(&lock);
  const int m = marker_index();
  const DArray<GUTF8String> &values = arg_values;
  if (m < 0 || n < 0 || m + 1 + n >= arg_names.size())
    return GUTF8String();
  return values[m + 1 + n];
}

DArray<GUTF8String> GURL::option_names() const {
  need_valid();
  GMonitorGuard guard(&lock);
  const int m = marker_index();
  return m < 0 ? DArray<GUTF8String>() : tail_of(arg_names, m + 1);
}

DArray<GUTF8String> GURL::option_values() const {
  need_valid();
  GMonitorGuard guard(&lock);
  const int m = marker_index();
  return m < 0 ? DArray<GUTF8String>() : tail_of(arg_values, m + 1);
}

// ---- editors ----

void GURL::clear_query() {
  need_valid();
  GMonitorGuard guard(&lock);
  arg_names.empty();
  arg_values.empty();
  const char *s = url_text;
  const int q = before_query(s);
  if (s[q])
    url_text = url_text.substr(0, q);
}

void GURL::clear_options() {
  need_valid();
  GMonitorGuard guard(&lock);
  const int m = marker_index();
  if (m >= 0) {
    // The inclusive bound m - 1 drops the marker together with its options and keeps the m
    // arguments before it.
    arg_names.resize(0, m - 1);
    arg_values.resize(0, m - 1);
  }
  // Runs even when no marker was found, so the query text is rewritten in join_query's form either
  // way.
  join_query();
}

// Adding "zoom" with "2" to "?a=1" gives "?a=1&QUIBOPTS&zoom=2". An option of the same name is not
// replaced, and a null value counts as empty.
void GURL::add_option(const GUTF8String &name, const char *value) {
  need_valid();
  GMonitorGuard guard(&lock);
  if (marker_index() < 0)
    append_arg(arg_names, arg_values, GUTF8String(marker_name), GUTF8String());
  append_arg(arg_names, arg_values, name, GUTF8String(value ? value : ""));
  join_query();
}

// ---- fragment ----

GUTF8String GURL::fragment() const {
  const GUTF8String t = text();
  const char *s = t;
  const int end = before_query(s);
  // The search ends at the "?", so a "#" inside the query is not taken for a fragment: "u#a?b#c"
  // gives "a", and "u?x#y" gives nothing.
  const char *hash_mark = static_cast<const char *>(std::memchr(s, '#', (size_t)end));
  if (!hash_mark)
    return GUTF8String();
  const int from = (int)(hash_mark - s) + 1;
  return percent_decode(t.substr(from, end - from));
}

void GURL::set_fragment(const GUTF8String &frag) {
  const GUTF8String t = text();
  const char *s = t;
  const int before = before_fragment(s);
  const int query = before_query(s);
  // A "?" in the fragment would start a query that the arguments do not
  // hold: it is written escaped.
  std::string out(s, (size_t)before);
  out += '#';
  // percent_encode escapes "#" but keeps "?", which is why only the latter is handled in the loop.
  const GUTF8String e = percent_encode(frag);
  for (const char *p = e; *p; ++p) {
    if (*p == '?')
      out += "%3F";
    else
      out += *p;
  }
  // Skips the old fragment and resumes at the "?": in "p#old?q", before is 1 and query is 5,
  // giving "p#new?q".
  out += s + query;
  url_text = GUTF8String(out.data(), (unsigned int)out.size());
}

void GURL::clear_fragment() {
  need_valid();
  GMonitorGuard guard(&lock);
  const char *s = url_text;
  const int before = before_fragment(s);
  const int query = before_query(s);
  // Equal lengths mean that the "?" or the end comes before any "#", so there is no fragment to
  // remove.
  if (before == query)
    return;
  std::string out(s, (size_t)before);
  out += s + query;
  url_text = GUTF8String(out.data(), (unsigned int)out.size());
}

void GURL::clear_fragment_and_query() {
  clear_fragment();
  clear_query();
}

} // namespace QUIB
