// Parsing a generated 20 MB document into the tag tree, and writing the
// tree back: many small elements with attributes, some long text.
#include "ByteStream.h"
#include "XMLTags.h"

#include <benchmark/benchmark.h>

#include <string>

using QUIB::ByteStream;
using QUIB::GP;
using QUIB::kq_XMLTags;

namespace {

// The size is tested only before a group is added, so the document runs past these 20,971,520
// bytes by up to one group and the closing tag.
const size_t document_size = 20u << 20;

std::string make_document() {
  std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<!-- generated for the benchmark -->\n<catalogue lang=\"en\">\n";
  std::string para;
  while (para.size() < 8000)
    para += "Long running text with an &amp; entity, caf\xc3\xa9 and \xe2\x82\xac signs, "
            "line after line.\n";
  for (unsigned i = 0; doc.size() < document_size; ++i) {
    const std::string n = std::to_string(i);
    doc += "  <group id=\"g" + n + "\" kind='small'>\n";
    for (int j = 0; j < 8; ++j)
      doc += "    <entry id=\"" + n + "." + std::to_string(j) +
             "\" name=\"entry &lt;" + n + "&gt;\" flag=yes/>\n";
    // The literal is split after \x9f because a hex escape takes in every hex digit that follows,
    // and the "e" of the word would be read as one.
    doc += "    <label Lang=\"de\" value=\"Gr\xc3\xbc\xc3\x9f" "e\">text &amp; more</label>\n";
    // Groups 0, 64, 128 and so on carry the long text.
    if (i % 64 == 0)
      doc += "    <note>" + para + "</note>\n";
    doc += "  </group>\n";
  }
  doc += "</catalogue>\n";
  return doc;
}

const std::string &document() {
  // Built on the first call, which both benchmarks make before their timed loops, and then shared.
  static const std::string doc = make_document();
  return doc;
}

void BM_Parse(benchmark::State &state) {
  const std::string &doc = document();
  for (auto _ : state) {
    // The tree goes out of scope within the iteration, so its release is timed too.
    GP<kq_XMLTags> root = kq_XMLTags::create(ByteStream::create_static(doc.data(), doc.size()));
    benchmark::DoNotOptimize(root.get());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

void BM_Write(benchmark::State &state) {
  const std::string &doc = document();
  GP<kq_XMLTags> root = kq_XMLTags::create(ByteStream::create_static(doc.data(), doc.size()));
  for (auto _ : state) {
    // A fresh stream each time keeps output from piling up across iterations.
    GP<ByteStream> out = ByteStream::create();
    root->write(*out, true);
    benchmark::DoNotOptimize(out.get());
  }
  // The rate counts bytes of the source document, not bytes written.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
