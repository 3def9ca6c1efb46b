// Searches, comparison, case mapping, scanners and the hash over texts of
// a few kilobytes, as the XML reader and the converters meet them.

#include "GString.h"

#include <benchmark/benchmark.h>

#include <clocale>
#include <string>

using namespace QUIB;

namespace {

std::string sample(size_t n, bool ascii) {
  const char *word = ascii ? "lorem ipsum dolor sit amet " : "l\xC3\xB6rem \xC3\xAFpsum d\xC3\xB6lor ";
  std::string s;
  while (s.size() < n)
    s += word;
  return s;
}

void BM_SearchSubstring(benchmark::State &st) {
  // The match stands at the very end, and the filler contains no 'n', so a forward search crosses
  // the whole text without a partial match.
  const GP<GStringRep> r = GStringRep::UTF8::create((sample(st.range(0), true) + "needle").c_str());
  for (auto _ : st)
    benchmark::DoNotOptimize(r->search("needle"));
  st.SetBytesProcessed(st.iterations() * r->size);
}
BENCHMARK(BM_SearchSubstring)->Arg(4096);

void BM_RsearchSubstring(benchmark::State &st) {
  // Mirror of BM_SearchSubstring: the match is at the front, the far end for a search that starts
  // from the back.
  const GP<GStringRep> r = GStringRep::UTF8::create(("needle" + sample(st.range(0), true)).c_str());
  for (auto _ : st)
    benchmark::DoNotOptimize(r->rsearch("needle"));
  st.SetBytesProcessed(st.iterations() * r->size);
}
BENCHMARK(BM_RsearchSubstring)->Arg(4096);

void BM_Rcontains(benchmark::State &st) {
  // '<' occurs only at index 0 and '&' nowhere, so a scan from the right has to reach the first
  // byte.
  const GP<GStringRep> r = GStringRep::UTF8::create(("<" + sample(st.range(0), true)).c_str());
  for (auto _ : st)
    benchmark::DoNotOptimize(r->rcontains("<&"));
  st.SetBytesProcessed(st.iterations() * r->size);
}
BENCHMARK(BM_Rcontains)->Arg(4096);

void BM_Compare(benchmark::State &st) {
  const std::string s = sample(st.range(0), true);
  // b is a with one byte added, so no difference shows up until a is used up and the length
  // decides.
  const GUTF8String a(s.c_str()), b((s + "x").c_str());
  for (auto _ : st)
    benchmark::DoNotOptimize(a < b);
  st.SetBytesProcessed(st.iterations() * a.length());
}
BENCHMARK(BM_Compare)->Arg(4096);

void BM_Upcase(benchmark::State &st) {
  // Set in this function, so a run filtered down to this benchmark has the same locale as a full
  // one.
  setlocale(LC_ALL, "C.UTF-8");
  const GP<GStringRep> r = GStringRep::UTF8::create(sample(st.range(0), st.range(1)).c_str());
  for (auto _ : st)
    benchmark::DoNotOptimize(r->upcase());
  st.SetBytesProcessed(st.iterations() * r->size);
}
// The first argument is the text size, the second selects ASCII (1) or accented text (0).
BENCHMARK(BM_Upcase)->Args({64, 1})->Args({4096, 1})->Args({4096, 0});

void BM_UpcaseUnchanged(benchmark::State &st) {
  setlocale(LC_ALL, "C.UTF-8");
  // The text is already upper case, so this is the case where mapping changes nothing. Its length
  // is exactly the argument.
  const GP<GStringRep> r = GStringRep::UTF8::create(std::string(st.range(0), 'A').c_str());
  for (auto _ : st)
    benchmark::DoNotOptimize(r->upcase());
  st.SetBytesProcessed(st.iterations() * r->size);
}
BENCHMARK(BM_UpcaseUnchanged)->Arg(4096);

void BM_TrailingSpace(benchmark::State &st) {
  setlocale(LC_ALL, "C.UTF-8");
  // The sample itself ends in a space, so the trailing run is four spaces long; the first
  // non-space is at index 2.
  const GP<GStringRep> r =
      GStringRep::UTF8::create(("  " + sample(st.range(0), st.range(1)) + "   ").c_str());
  for (auto _ : st) {
    benchmark::DoNotOptimize(r->firstNonSpace());
    benchmark::DoNotOptimize(r->trailingSpaceStart());
  }
  st.SetBytesProcessed(st.iterations() * r->size);
}
BENCHMARK(BM_TrailingSpace)->Args({4096, 1})->Args({4096, 0});

void BM_Hash(benchmark::State &st) {
  const GUTF8String s(sample(st.range(0), true).c_str());
  for (auto _ : st)
    benchmark::DoNotOptimize(hash(s));
  st.SetBytesProcessed(st.iterations() * s.length());
}
// The sample is made of whole words, so the argument 32 gives 54 bytes, which is what the rate
// counts.
BENCHMARK(BM_Hash)->Arg(32)->Arg(4096);

} // namespace

BENCHMARK_MAIN();
