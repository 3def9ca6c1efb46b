// Speed of the UTF-8 coders and the whole-string conversions.
#include "GString.h"

#include <benchmark/benchmark.h>

#include <clocale>
#include <string>

using QUIB::GP;
using QUIB::GStringRep;

namespace {

// A line of mostly ASCII text with some accented letters and a symbol.
std::string mixed_line(size_t n) {
  // 36 bytes holding three two-byte letters and one three-byte symbol, 31 characters in all.
  static const char piece[] = "Le caf\xC3\xA9 co\xC3\xBBte 3 \xE2\x82\xAC, na\xC3\xAFve <tag> ";
  std::string s;
  // Whole pieces are appended, so no character is cut and the result can exceed n: a request for
  // 80 gives 108 bytes, one for 4096 gives 4104.
  while (s.size() < n)
    s += piece;
  return s;
}

std::string ascii_line(size_t n) {
  std::string s;
  while (s.size() < n)
    s += "The quick brown fox jumps over the lazy dog, <x a=\"1\"/> ";
  return s;
}

// Callers pass the real text length, not the benchmark argument, since the line builders overshoot
// it.
void set_items(benchmark::State &state, size_t bytes) {
  state.SetBytesProcessed((int64_t)(state.iterations() * bytes));
}

void BM_DecodeUTF8(benchmark::State &state) {
  const std::string s = mixed_line((size_t)state.range(0));
  for (auto _ : state) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(s.data());
    const unsigned char *e = p + s.size();
    unsigned long sum = 0;
    // UTF8toUCS4 moves p forward itself, and a zero value ends the loop. The sample holds no NUL
    // character that could end it early.
    while (unsigned long w = GStringRep::UTF8toUCS4(p, e))
      sum += w;
    benchmark::DoNotOptimize(sum);
  }
  set_items(state, s.size());
}
BENCHMARK(BM_DecodeUTF8)->Arg(80)->Arg(4096);

void BM_EncodeUTF8(benchmark::State &state) {
  const std::string s = mixed_line((size_t)state.range(0));
  // Decoding happens once, ahead of the timed loop, so that only encoding is measured.
  std::basic_string<uint32_t> values;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(s.data());
  while (unsigned long w = GStringRep::UTF8toUCS4(p, s.data() + s.size()))
    values += (uint32_t)w;
  // Six bytes are reserved per value, more than any character of the sample takes. Each pass
  // overwrites the same buffer from its start.
  std::string out(values.size() * 6 + 1, '\0');
  for (auto _ : state) {
    unsigned char *q = reinterpret_cast<unsigned char *>(&out[0]);
    for (uint32_t w : values)
      q = GStringRep::UCS4toUTF8(w, q);
    benchmark::DoNotOptimize(q);
  }
  set_items(state, s.size());
}
BENCHMARK(BM_EncodeUTF8)->Arg(80)->Arg(4096);

void run_to_native(benchmark::State &state, const char *locale, const std::string &s,
                   GStringRep::EscapeMode mode) {
  // Copied into a string because a later setlocale call may overwrite the storage behind the
  // returned pointer.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  // A failed setlocale leaves the locale as it was, so this early return has nothing to restore.
  if (!std::setlocale(LC_ALL, locale)) {
    state.SkipWithError("locale missing");
    return;
  }
  GP<GStringRep> r = GStringRep::UTF8::create(s.c_str());
  for (auto _ : state) {
    GP<GStringRep> n = r->toNative(mode);
    benchmark::DoNotOptimize(n.get());
  }
  set_items(state, s.size());
  // The locale belongs to the whole process; without this the following benchmarks would inherit
  // it.
  std::setlocale(LC_ALL, saved.c_str());
}

void BM_ToNativeUTF8LocaleAscii(benchmark::State &state) {
  run_to_native(state, "C.UTF-8", ascii_line((size_t)state.range(0)),
                GStringRep::ENTITY_ESCAPED);
}
BENCHMARK(BM_ToNativeUTF8LocaleAscii)->Arg(80)->Arg(4096);

void BM_ToNativeUTF8LocaleMixed(benchmark::State &state) {
  run_to_native(state, "C.UTF-8", mixed_line((size_t)state.range(0)),
                GStringRep::ENTITY_ESCAPED);
}
BENCHMARK(BM_ToNativeUTF8LocaleMixed)->Arg(80)->Arg(4096);

// The text and mode match BM_ToNativeUTF8LocaleMixed, so the difference between the two results
// comes from the locale.
void BM_ToNativeCLocaleReferences(benchmark::State &state) {
  run_to_native(state, "C", mixed_line((size_t)state.range(0)), GStringRep::ENTITY_ESCAPED);
}
BENCHMARK(BM_ToNativeCLocaleReferences)->Arg(80)->Arg(4096);

void BM_ToUTF8UTF8LocaleMixed(benchmark::State &state) {
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, "C.UTF-8");
  const std::string s = mixed_line((size_t)state.range(0));
  // Created after the locale switch, so the native string and its conversion both run under the
  // UTF-8 locale.
  GP<GStringRep> r = GStringRep::Native::create(s.c_str());
  for (auto _ : state) {
    GP<GStringRep> u = r->toUTF8(true);
    benchmark::DoNotOptimize(u.get());
  }
  set_items(state, s.size());
  std::setlocale(LC_ALL, saved.c_str());
}
BENCHMARK(BM_ToUTF8UTF8LocaleMixed)->Arg(80)->Arg(4096);

void BM_CopyUTF16(benchmark::State &state) {
  const std::string s = mixed_line((size_t)state.range(0));
  GP<GStringRep> r = GStringRep::UTF8::create(s.c_str());
  // UTF-16 never needs more units than UTF-8 needs bytes: one to three bytes give one unit, four
  // give two. The byte count plus one is therefore enough room.
  std::basic_string<unsigned short> buf(s.size() + 1, 0);
  for (auto _ : state)
    benchmark::DoNotOptimize(r->copyUTF16(&buf[0], (unsigned int)buf.size()));
  set_items(state, s.size());
}
BENCHMARK(BM_CopyUTF16)->Arg(80)->Arg(4096);

} // namespace

BENCHMARK_MAIN();
