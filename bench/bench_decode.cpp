// Decoding byte buffers into UTF-8: GUTF8String::create against iconv(3)
// converting the same bytes, on 1 MiB of ASCII-only and of mixed text.
#include "GString.h"
#include "UnicodeDecode.h"

#include <benchmark/benchmark.h>

#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using QUIB::GStringRep;
using QUIB::GUTF8String;

namespace {

// 1 MiB, 1048576 bytes. This is an upper limit for make_input, which stops short when the next
// character would not fit whole.
const size_t input_size = 1 << 20;
// What the decoding stream reads at a time.
const size_t stream_chunk = 327680;

// One source encoding under both libraries' names for it. iconv_name and kind must mean the same
// byte layout, or the two converters would be timed on different work.
struct Form {
  const char *name;
  const char *iconv_name;
  GStringRep::EncodingKind kind;
};

const Form forms[] = {
    {"utf8", "UTF-8", GStringRep::ENC_UTF8},
    {"utf16le", "UTF-16LE", GStringRep::ENC_UTF16LE},
    {"ucs4le", "UCS-4LE", GStringRep::ENC_UCS4_4321},
};

// Code points of a UTF-8 literal.
std::vector<uint32_t> code_points(const char *utf8) {
  std::vector<uint32_t> out;
  // Unsigned bytes are needed here: with a signed char, lead bytes would turn negative and fail
  // the comparisons below.
  const unsigned char *s = reinterpret_cast<const unsigned char *>(utf8);
  while (*s) {
    uint32_t c = *s++;
    // The lead byte gives the number of continuation bytes and the mask for its own payload. E4 B8
    // AD has two to follow: 0xE4 & 0x0F is 4, then six bits from each further byte make 0x138 and
    // finally 0x4E2D. The bytes are not checked, so the literal must be well-formed UTF-8.
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    c &= more == 3 ? 0x07 : more == 2 ? 0x0F : more == 1 ? 0x1F : 0x7F;
    while (more-- > 0)
      c = (c << 6) | (*s++ & 0x3F);
    out.push_back(c);
  }
  return out;
}

void put(std::string &out, uint32_t c, GStringRep::EncodingKind kind) {
  switch (kind) {
  case GStringRep::ENC_UTF8: {
    unsigned char buf[8];
    // UCS4toUTF8 returns the position after the last byte it wrote, so the difference from buf is
    // the encoded length.
    out.append(reinterpret_cast<char *>(buf),
               size_t(GStringRep::UCS4toUTF8(c, buf) - buf));
    break;
  }
  case GStringRep::ENC_UTF16LE:
    // Beyond the 16-bit range a surrogate pair is written, high half first, each half low byte
    // first. For 0x1F600 the halves are 0xD83D and 0xDE00, giving the bytes 3D D8 00 DE. The low
    // half needs no subtraction, as 0x10000 does not touch the bottom ten bits.
    if (c >= 0x10000) {
      const uint32_t hi = 0xD800 | ((c - 0x10000) >> 10), lo = 0xDC00 | (c & 0x3FF);
      out += char(hi & 0xFF);
      out += char(hi >> 8);
      out += char(lo & 0xFF);
      out += char(lo >> 8);
    } else {
      out += char(c & 0xFF);
      out += char(c >> 8);
    }
    break;
  // Reached by the four-byte form, low byte first: 'A' becomes 41 00 00 00. A new entry in forms
  // with another layout needs its own case above.
  default:
    for (int i = 0; i < 4; ++i)
      out += char((c >> (8 * i)) & 0xFF);
    break;
  }
}

// Up to input_size bytes of text in the form, ending on a whole character.
std::string make_input(const Form &form, bool mixed) {
  static const char *const ascii_lines[] = {
      "The quick brown fox jumps over the lazy dog while the farmer sleeps.\n",
      "  <item id=\"42\" name=\"widget\">A plain line of markup text</item>\n",
      "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod.\n",
  };
  static const char *const mixed_lines[] = {
      "Ça déjà vu: naïve façade, crème brûlée, Ærøskøbing, Łódź.\n",
      "Η γρήγορη καφέ αλεπού πηδά πάνω από τον τεμπέλη σκύλο.\n",
      "中文字符测试文本，日本語のテキスト、한국어 문장입니다。\n",
      "Emoji: 😀 🎉 🚀 👍🏽 and more 🧪🔬 in a line of text.\n",
  };
  // Lines are held as code points and encoded per form, so the forms carry the same character
  // sequence, each cut where its own bytes reach the limit.
  std::vector<std::vector<uint32_t>> lines;
  if (mixed)
    for (const char *l : mixed_lines)
      lines.push_back(code_points(l));
  else
    for (const char *l : ascii_lines)
      lines.push_back(code_points(l));
  std::string out;
  std::string one;
  for (size_t i = 0;; ++i) {
    for (uint32_t c : lines[i % lines.size()]) {
      one.clear();
      put(one, c, form.kind);
      // The only way out of the endless loop. Testing before appending keeps a character from
      // being split; four-byte ASCII text fills the limit exactly, with 262144 characters.
      if (out.size() + one.size() > input_size)
        return out;
      out += one;
    }
  }
}

void decode_once(benchmark::State &state, const Form &form, const std::string &in) {
  size_t out = 0;
  for (auto _ : state) {
    // The string is built and destroyed inside the loop, so its allocation and release are part of
    // the measured time.
    const GUTF8String text = GUTF8String::create(in.data(), (unsigned)in.size(), form.kind);
    out = size_t(text.length());
    benchmark::DoNotOptimize(out);
  }
  // The rate counts source bytes, as in convert_iconv, which makes the two directly comparable.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
  state.counters["out_bytes"] = double(out);
}

// The same on the 128-bit paths alone, as on a processor without 256-bit
// vectors.
void decode_plain(benchmark::State &state, const Form &form, const std::string &in) {
  // The setting is global to the process, so it is put back afterwards; otherwise benchmarks that
  // run later would stay on the narrow paths too.
  const int saved = QUIB::unicode_decode::avx2_forced;
  QUIB::unicode_decode::avx2_forced = 0;
  decode_once(state, form, in);
  QUIB::unicode_decode::avx2_forced = saved;
}

// The decoding stream's road: chunks, each continuing from the last.
void decode_chunked(benchmark::State &state, const Form &form, const std::string &in) {
  for (auto _ : state) {
    // A string made from no bytes supplies the first getLeftover(), so the first chunk goes
    // through the same call as the later ones.
    GUTF8String text = GUTF8String::create(nullptr, 0, form.kind);
    size_t out = 0;
    for (size_t at = 0; at < in.size(); at += stream_chunk) {
      // A full 1048576-byte input makes three chunks of 327680 and a last one of 65536.
      const size_t n = in.size() - at < stream_chunk ? in.size() - at : stream_chunk;
      text = GUTF8String::create(in.data() + at, (unsigned)n, text.getLeftover());
      out += size_t(text.length());
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void convert_iconv(benchmark::State &state, const Form &form, const std::string &in) {
  // iconv_open takes the target encoding first and the source second.
  iconv_t cd = iconv_open("UTF-8", form.iconv_name);
  if (cd == iconv_t(-1)) {
    state.SkipWithError("iconv_open failed");
    return;
  }
  // Three bytes out per byte in is ample: a two-byte UTF-16 unit grows to at most three, and the
  // other forms do not grow.
  std::vector<char> outbuf(in.size() * 3 + 16);
  size_t out = 0;
  for (auto _ : state) {
    // Null arguments put the descriptor back into its initial state. The pointers and counts below
    // are also set anew each time, because iconv advances them.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char *src = const_cast<char *>(in.data());
    size_t srcleft = in.size();
    char *dst = outbuf.data();
    size_t dstleft = outbuf.size();
    if (iconv(cd, &src, &srcleft, &dst, &dstleft) == size_t(-1)) {
      state.SkipWithError("iconv failed");
      // Leaves the loop rather than the function, so the descriptor is still closed.
      break;
    }
    out = size_t(dst - outbuf.data());
    benchmark::DoNotOptimize(out);
  }
  iconv_close(cd);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
  state.counters["out_bytes"] = double(out);
}

} // namespace

int main(int argc, char **argv) {
  static std::vector<std::string> inputs; // alive while the benchmarks run
  // Three forms by two texts make six inputs, so push_back never moves the strings and the
  // references taken from back() stay valid. Raise this when adding a form.
  inputs.reserve(6);
  for (const Form &form : forms) {
    for (bool mixed : {false, true}) {
      inputs.push_back(make_input(form, mixed));
      const std::string &in = inputs.back();
      const std::string base = std::string(form.name) + (mixed ? "/mixed" : "/ascii");
      benchmark::RegisterBenchmark((base + "/quib").c_str(), decode_once, form, in);
      benchmark::RegisterBenchmark((base + "/quib_chunked").c_str(), decode_chunked, form, in);
      benchmark::RegisterBenchmark((base + "/quib_plain").c_str(), decode_plain, form, in);
      benchmark::RegisterBenchmark((base + "/iconv").c_str(), convert_iconv, form, in);
    }
  }
  benchmark::Initialize(&argc, argv);
  // Initialize has taken out the flags it knows, so whatever is left is a mistyped or foreign
  // argument.
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
