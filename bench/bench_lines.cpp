// Reading a large XML file line by line, as the converters do: an
// XMLByteStream over the file, read_until(0, '\n', true) to the end, against
// iconv(3) converting the same bytes to UTF-8 in chunks of the same size.
// In UTF-8 and in UTF-16 of both byte orders, each with and without a
// byte-order mark, and UTF-8 in lines of 4 MiB.
//
// The files are written to $TMPDIR (or /tmp), 100 MiB each unless
// QUIB_BENCH_LINES_MB says otherwise, one at a time, and removed after.
// peak_heap_MB is the most heap the reading held at once.
#include "ByteStream.h"
#include "GString.h"
#include "XMLByteStream.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <malloc.h>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

using QUIB::ByteStream;
using QUIB::GP;
using QUIB::GStringRep;
using QUIB::GUTF8String;
using QUIB::XMLByteStream;

// ---------------------------------------------------------------------------
// Heap in use, counted by every allocation of the program.

namespace {
// Counting costs a look-up of each block's size, so it is on only for one
// untimed pass of each benchmark.
bool counting = false;
long heap_now = 0, heap_peak = 0;

void *counted_alloc(size_t n) {
  void *p = std::malloc(n ? n : 1);
  if (!p)
    throw std::bad_alloc();
  if (counting) {
    heap_now += long(malloc_usable_size(p));
    if (heap_now > heap_peak)
      heap_peak = heap_now;
  }
  return p;
}

void counted_free(void *p) {
  if (p && counting)
    heap_now -= long(malloc_usable_size(p));
  std::free(p);
}
} // namespace

void *operator new(size_t n) { return counted_alloc(n); }
void *operator new[](size_t n) { return counted_alloc(n); }
void operator delete(void *p) noexcept { counted_free(p); }
void operator delete[](void *p) noexcept { counted_free(p); }
void operator delete(void *p, size_t) noexcept { counted_free(p); }
void operator delete[](void *p, size_t) noexcept { counted_free(p); }

namespace {

// The most heap that f holds at once beyond what was in use before it.
template <class F> long peak_heap_of(F f) {
  heap_now = heap_peak = 0;
  counting = true;
  f();
  counting = false;
  return heap_peak;
}

// ---------------------------------------------------------------------------
// The input files

struct Form {
  const char *name;
  GStringRep::EncodingKind kind; // UTF8, UTF16LE or UTF16BE
  bool mark;
  bool long_lines;
  const char *iconv_name;
};

const Form forms[] = {
    {"utf8", GStringRep::ENC_UTF8, false, false, "UTF-8"},
    {"utf8_bom", GStringRep::ENC_UTF8, true, false, "UTF-8"},
    {"utf16le", GStringRep::ENC_UTF16LE, false, false, "UTF-16LE"},
    {"utf16le_bom", GStringRep::ENC_UTF16LE, true, false, "UTF-16"},
    {"utf16be", GStringRep::ENC_UTF16BE, false, false, "UTF-16BE"},
    {"utf16be_bom", GStringRep::ENC_UTF16BE, true, false, "UTF-16"},
    {"utf8_4MiB_lines", GStringRep::ENC_UTF8, false, true, "UTF-8"},
};

const unsigned int chunk = 327680; // what the decoding stream reads at a time

size_t file_size() {
  const char *mb = std::getenv("QUIB_BENCH_LINES_MB");
  const long n = mb ? std::atol(mb) : 100;
  return size_t(n > 0 ? n : 100) << 20;
}

void put_utf16(std::string &out, uint32_t c, bool be) {
  auto unit = [&](uint32_t u) {
    out += char(be ? u >> 8 : u & 0xFF);
    out += char(be ? u & 0xFF : u >> 8);
  };
  if (c >= 0x10000) {
    unit(0xD800 | ((c - 0x10000) >> 10));
    unit(0xDC00 | (c & 0x3FF));
  } else {
    unit(c);
  }
}

// UTF-8 text in the form's encoding.
std::string encode(const std::string &utf8, const Form &form) {
  if (form.kind == GStringRep::ENC_UTF8)
    return utf8;
  std::string out;
  const unsigned char *s = reinterpret_cast<const unsigned char *>(utf8.data());
  const unsigned char *e = s + utf8.size();
  while (s < e) {
    uint32_t c = *s++;
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    c &= more == 3 ? 0x07 : more == 2 ? 0x0F : more == 1 ? 0x1F : 0x7F;
    while (more-- > 0)
      c = (c << 6) | (*s++ & 0x3F);
    put_utf16(out, c, form.kind == GStringRep::ENC_UTF16BE);
  }
  return out;
}

// The lines of a message file, mostly markup and ASCII, some of it not.
std::string xml_lines(size_t i) {
  static const char *const lines[] = {
      "  <MESSAGE name=\"ByteStream.cant_read\" value=\"Cannot read stream %zu.\"/>\n",
      "  <item id=\"%zu\" lang=\"fr\">Ça déjà vu : naïve façade, crème brûlée.</item>\n",
      "  <item id=\"%zu\">A plain line of markup text, with &amp; an entity.</item>\n",
      "  <item id=\"%zu\" lang=\"el\">Η γρήγορη καφέ αλεπού 😀</item>\n",
      "    <!-- comment %zu -->\r\n",
  };
  char buf[256];
  std::snprintf(buf, sizeof buf, lines[i % 5], i);
  return buf;
}

std::string make_file(const Form &form) {
  const char *dir = std::getenv("TMPDIR");
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/quib_bench_lines_XXXXXX";
  std::vector<char> name(path.begin(), path.end());
  name.push_back(0);
  const int fd = mkstemp(name.data());
  if (fd < 0)
    return std::string();
  FILE *f = fdopen(fd, "wb");
  const size_t want = file_size();
  size_t size = 0;
  if (form.mark) {
    const std::string mark = encode("\xEF\xBB\xBF", form);
    std::fwrite(mark.data(), 1, mark.size(), f);
    size += mark.size();
  }
  std::string head = encode("<?xml version=\"1.0\"?>\n<MESSAGES>\n", form);
  std::fwrite(head.data(), 1, head.size(), f);
  size += head.size();
  std::string block;
  for (size_t i = 0; size < want; ++i) {
    std::string line;
    if (form.long_lines) {
      while (line.size() < (4u << 20))
        line += "<a>abcdefghijklmnopqrstuvwxyz 0123456789 é</a>";
      line += '\n';
    } else {
      line = xml_lines(i);
    }
    block += encode(line, form);
    if (block.size() >= (1u << 20) || size + block.size() >= want) {
      std::fwrite(block.data(), 1, block.size(), f);
      size += block.size();
      block.clear();
    }
  }
  std::fclose(f);
  return std::string(name.data());
}

// The file of the form now being measured; the previous one is removed.
struct CurrentFile {
  const Form *form = nullptr;
  std::string path;
  ~CurrentFile() { drop(); }
  void drop() {
    if (!path.empty())
      unlink(path.c_str());
    path.clear();
    form = nullptr;
  }
  const std::string &of(const Form &f) {
    if (form != &f) {
      drop();
      path = make_file(f);
      form = &f;
    }
    return path;
  }
} current;

long long bytes_of(const std::string &path) {
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f)
    return 0;
  std::fseek(f, 0, SEEK_END);
  const long long n = std::ftell(f);
  std::fclose(f);
  return n;
}

// ---------------------------------------------------------------------------
// The two readers

// The converters' loop; the bytes of text and the lines it gave.
void lines_of(const std::string &path, size_t &out, size_t &count) {
  out = 0;
  count = 0;
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f)
    return;
  const GP<XMLByteStream> in = XMLByteStream::create(ByteStream::create(f, "rb", true));
  for (;;) {
    const GUTF8String line = in->read_until(0, '\n', true);
    if (!line.length())
      break;
    out += size_t(line.length());
    ++count;
  }
}

void read_lines(benchmark::State &state, const Form *form) {
  const std::string &path = current.of(*form);
  if (path.empty()) {
    state.SkipWithError("cannot write the input file");
    return;
  }
  size_t out = 0, count = 0;
  const long peak = peak_heap_of([&] { lines_of(path, out, count); });
  for (auto _ : state) {
    lines_of(path, out, count);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes_of(path));
  state.counters["out_MB"] = double(out) / 1e6;
  state.counters["lines"] = double(count);
  state.counters["peak_heap_MB"] = double(peak) / 1e6;
}

// iconv in chunks of the stream's size, a character cut off by one chunk
// carried to the next; the bytes it wrote.
size_t iconv_of(const std::string &path, iconv_t cd, std::vector<char> &inbuf,
                std::vector<char> &outbuf) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f)
    return 0;
  size_t out = 0, carried = 0;
  for (;;) {
    const size_t n = std::fread(inbuf.data() + carried, 1, chunk, f);
    if (!n)
      break;
    char *src = inbuf.data();
    size_t left = carried + n;
    char *dst = outbuf.data();
    size_t room = outbuf.size();
    if (iconv(cd, &src, &left, &dst, &room) == size_t(-1) && errno != EINVAL) {
      out = 0;
      break;
    }
    std::memmove(inbuf.data(), src, left);
    carried = left;
    out += size_t(dst - outbuf.data());
    benchmark::DoNotOptimize(outbuf.data());
  }
  std::fclose(f);
  return out;
}

void convert_iconv(benchmark::State &state, const Form *form) {
  const std::string &path = current.of(*form);
  if (path.empty()) {
    state.SkipWithError("cannot write the input file");
    return;
  }
  iconv_t cd = iconv_open("UTF-8", form->iconv_name);
  if (cd == iconv_t(-1)) {
    state.SkipWithError("iconv_open failed");
    return;
  }
  std::vector<char> inbuf(chunk + 8), outbuf(4 * size_t(chunk) + 64);
  size_t out = 0;
  const long peak = peak_heap_of([&] { out = iconv_of(path, cd, inbuf, outbuf); });
  for (auto _ : state) {
    out = iconv_of(path, cd, inbuf, outbuf);
    if (!out) {
      state.SkipWithError("iconv failed");
      break;
    }
  }
  iconv_close(cd);
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes_of(path));
  state.counters["out_MB"] = double(out) / 1e6;
  // the two chunk buffers, allocated once, and what iconv and stdio take
  state.counters["peak_heap_MB"] = double(peak + long(inbuf.size() + outbuf.size())) / 1e6;
}

} // namespace

int main(int argc, char **argv) {
  for (const Form &form : forms) {
    const std::string base = std::string("lines/") + form.name;
    benchmark::RegisterBenchmark((base + "/quib").c_str(), read_lines, &form)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((base + "/iconv").c_str(), convert_iconv, &form)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  current.drop();
  return 0;
}
