// XML escaping and entity expansion over texts of a few kilobytes, as the
// tag-tree writer and reader meet them.

#include "GString.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace QUIB;

namespace {

// Repeats whole words until at least n bytes are reached, so a multibyte character is never cut at
// the end.
std::string sample(size_t n, const char *word) {
  std::string s;
  while (s.size() < n)
    s += word;
  return s;
}

void BM_EscapePlain(benchmark::State &st) {
  const GUTF8String t(sample(st.range(0), "lorem ipsum d\xC3\xB6lor sit amet ").c_str());
  for (auto _ : st)
    benchmark::DoNotOptimize(t.escapeEntities(false));
  // The rate counts the input length, not the longer escaped result.
  st.SetBytesProcessed(st.iterations() * t.length());
}
BENCHMARK(BM_EscapePlain)->Arg(4096);

// Six of the 17 bytes in each repeat are markup characters, so unescaped runs are short, in
// contrast to BM_EscapePlain.
void BM_EscapeMarkup(benchmark::State &st) {
  const GUTF8String t(sample(st.range(0), "a < b && \"c\" > d\t").c_str());
  for (auto _ : st)
    benchmark::DoNotOptimize(t.escapeEntities(false));
  st.SetBytesProcessed(st.iterations() * t.length());
}
BENCHMARK(BM_EscapeMarkup)->Arg(4096);

// Passes true where the others pass false. The text has no markup, only two two-byte letters in
// every 14 bytes.
void BM_EscapeSevenBit(benchmark::State &st) {
  const GUTF8String t(sample(st.range(0), "l\xC3\xB6rem \xC3\xAFpsum ").c_str());
  for (auto _ : st)
    benchmark::DoNotOptimize(t.escapeEntities(true));
  st.SetBytesProcessed(st.iterations() * t.length());
}
BENCHMARK(BM_EscapeSevenBit)->Arg(4096);

void BM_EscapeNative(benchmark::State &st) {
  // Pure ASCII, so the result does not hinge on how the locale reads bytes above 0x7F.
  const GNativeMBString t(sample(st.range(0), "lorem ipsum <dolor> sit amet ").c_str());
  for (auto _ : st)
    benchmark::DoNotOptimize(t.escapeEntities(false));
  st.SetBytesProcessed(st.iterations() * t.length());
}
BENCHMARK(BM_EscapeNative)->Arg(4096);

// Mixes named references with a numeric one. &#233; shrinks from six bytes to two in UTF-8, and
// the rate counts the unexpanded text.
void BM_ExpandEntities(benchmark::State &st) {
  const GUTF8String t(sample(st.range(0), "a &lt; b &amp;&amp; &#233; &quot;c&quot; ").c_str());
  for (auto _ : st)
    benchmark::DoNotOptimize(t.expandEntities());
  st.SetBytesProcessed(st.iterations() * t.length());
}
BENCHMARK(BM_ExpandEntities)->Arg(4096);

} // namespace

BENCHMARK_MAIN();
