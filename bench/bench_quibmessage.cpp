// Translating message strings: many parameters, many lines, and the
// definitions of a loaded message file.
#include "ByteStream.h"
#include "QuibMessage.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace QUIB;

namespace {

// A line of an undefined identifier with n parameters: each one becomes a
// Parameter line of its own.
void BM_UnrecognizedManyParameters(benchmark::State &state) {
  GP<QuibMessageLite> cat = new QuibMessageLite;
  std::string msg = "\003X.y";
  for (int i = 0; i < state.range(0); ++i)
    msg += "\tparameter" + std::to_string(i);
  const GUTF8String m(msg.c_str());
  for (auto _ : state)
    benchmark::DoNotOptimize(cat->Translate(m));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(msg.size()));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_UnrecognizedManyParameters)->RangeMultiplier(10)->Range(10, 100000)->Complexity();

// A definition with n markers, each filled from its own parameter.
void BM_DefinedManyMarkers(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  std::string value, msg = "\003A.b";
  for (int i = 1; i <= n; ++i) {
    value += "[%" + std::to_string(i) + "!s!]";
    msg += "\tp" + std::to_string(i);
  }
  const std::string doc = "<M><BODY><MESSAGE name=\"A.b\" value=\"" + value + "\"/></BODY></M>";
  GP<QuibMessageLite> cat = new QuibMessageLite;
  cat->LoadStream(ByteStream::create(doc.data(), doc.size()));
  const GUTF8String m(msg.c_str());
  for (auto _ : state)
    benchmark::DoNotOptimize(cat->Translate(m));
  state.SetComplexityN(n);
}
BENCHMARK(BM_DefinedManyMarkers)->RangeMultiplier(10)->Range(10, 100000)->Complexity();

// A report of many lines, each an identifier from a file of 1000 messages.
void BM_ManyLinesFromAFile(benchmark::State &state) {
  std::string doc = "<M><BODY>";
  for (int i = 0; i < 1000; ++i)
    doc += "<MESSAGE name=\"Id." + std::to_string(i) + "\" value=\"Text %1!s! number %2!d!.\"/>";
  doc += "</BODY></M>";
  GP<QuibMessageLite> cat = new QuibMessageLite;
  cat->LoadStream(ByteStream::create(doc.data(), doc.size()));
  std::string msg;
  for (int i = 0; i < state.range(0); ++i)
    msg += "\003Id." + std::to_string(i % 1000) + "\tfile.xml\t" + std::to_string(i) + "\n";
  const GUTF8String m(msg.c_str());
  for (auto _ : state)
    benchmark::DoNotOptimize(cat->Translate(m));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(msg.size()));
}
BENCHMARK(BM_ManyLinesFromAFile)->Arg(1000)->Arg(100000);

} // namespace

BENCHMARK_MAIN();
