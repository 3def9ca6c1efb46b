// Memory streams as the converters use them: every line appended to one
// stream, which is then copied to the output file.
#include "ByteStream.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

using QUIB::ByteStream;
using QUIB::GP;
using QUIB::GUTF8String;

namespace {

// 64 MiB of output in lines of the given length.
void BM_MemoryAppendLines(benchmark::State &state) {
  const size_t line_length = (size_t)state.range(0);
  const size_t total = 64u << 20;
  const std::string line(line_length - 1, 'x');
  const std::string text = line + "\n";
  for (auto _ : state) {
    GP<ByteStream> out = ByteStream::create();
    for (size_t done = 0; done < total; done += line_length)
      out->writall(text.data(), (unsigned int)line_length);
    benchmark::DoNotOptimize(out->tell());
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)total);
}
BENCHMARK(BM_MemoryAppendLines)->Arg(16)->Arg(80)->Arg(4096)->Unit(benchmark::kMillisecond);

// The same through write_text of UTF-8 lines, as the converters write.
void BM_MemoryWriteTextLines(benchmark::State &state) {
  const size_t total = 64u << 20;
  const GUTF8String line(std::string(79, 'x').append("\n").c_str());
  for (auto _ : state) {
    GP<ByteStream> out = ByteStream::create();
    for (size_t done = 0; done < total; done += 80)
      out->write_text(line);
    benchmark::DoNotOptimize(out->tell());
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)total);
}
BENCHMARK(BM_MemoryWriteTextLines)->Unit(benchmark::kMillisecond);

// A 64 MiB memory stream copied into a file stream on /dev/null and into
// another memory stream.
void BM_CopyFromMemory(benchmark::State &state) {
  const size_t total = 64u << 20;
  const std::string chunk(1 << 16, 'y');
  GP<ByteStream> src = ByteStream::create();
  for (size_t done = 0; done < total; done += chunk.size())
    src->writall(chunk.data(), (unsigned int)chunk.size());
  const bool to_file = state.range(0) != 0;
  FILE *null = to_file ? std::fopen("/dev/null", "wb") : nullptr;
  if (to_file && !null) {
    state.SkipWithError("no /dev/null");
    return;
  }
  GP<ByteStream> file = to_file ? ByteStream::create(null, "wb", true) : GP<ByteStream>();
  for (auto _ : state) {
    src->seek(0);
    GP<ByteStream> dst = to_file ? file : ByteStream::create();
    benchmark::DoNotOptimize(dst->copy_from(*src));
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)total);
}
BENCHMARK(BM_CopyFromMemory)->ArgName("to_file")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
