// Percent coding over long path texts, and turning file names into
// validated URLs as the converters and the catalogue do for every file.

#include "GURL.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace QUIB;

namespace {

// A path of plain segments with a space and an escape-worthy byte here and
// there, as file names are.
std::string sample_path(size_t n) {
  const char *segment = "/usr/share/doc/some package/r\xC3\xA9sum\xC3\xA9_1.0";
  std::string s;
  while (s.size() < n)
    s += segment;
  return s;
}

void BM_PercentEncode(benchmark::State &st) {
  const GUTF8String path(sample_path(st.range(0)).c_str());
  for (auto _ : st)
    benchmark::DoNotOptimize(GURL::percent_encode(path));
  st.SetBytesProcessed(st.iterations() * path.length());
}
BENCHMARK(BM_PercentEncode)->Arg(256)->Arg(64 << 10);

void BM_PercentEncodeUnchanged(benchmark::State &st) {
  std::string s;
  while (s.size() < (size_t)st.range(0))
    s += "/usr/share/doc/package/file-1.0.txt";
  const GUTF8String path(s.c_str());
  for (auto _ : st)
    benchmark::DoNotOptimize(GURL::percent_encode(path));
  st.SetBytesProcessed(st.iterations() * path.length());
}
BENCHMARK(BM_PercentEncodeUnchanged)->Arg(256)->Arg(64 << 10);

void BM_PercentDecode(benchmark::State &st) {
  const GUTF8String encoded = GURL::percent_encode(sample_path(st.range(0)).c_str());
  for (auto _ : st)
    benchmark::DoNotOptimize(GURL::percent_decode(encoded));
  st.SetBytesProcessed(st.iterations() * encoded.length());
}
BENCHMARK(BM_PercentDecode)->Arg(256)->Arg(64 << 10);

void BM_FilenameToValidatedUrl(benchmark::State &st) {
  const GUTF8String name("/usr/share/doc/some package/./messages.xml");
  for (auto _ : st) {
    GURL::Filename::UTF8 url(name);
    benchmark::DoNotOptimize(url.text());
  }
}
BENCHMARK(BM_FilenameToValidatedUrl);

void BM_LocalPathOfFileUrl(benchmark::State &st) {
  const GURL url("file://localhost/usr/share/doc/some%20package/messages.xml");
  url.is_valid();
  for (auto _ : st)
    benchmark::DoNotOptimize(url.local_path_native());
}
BENCHMARK(BM_LocalPathOfFileUrl);

} // namespace

BENCHMARK_MAIN();
