// Reading answers of the Shopping and Finding units, each against a libxml2 SAX pass with empty
// callbacks over the same bytes in the same run (the Trading reading benchmark's reference):
//  - the real GetMultipleItems answer of the corpus as it stands;
//  - a findItemsByKeywords answer of about 170 KB made of every item of the corpus's Finding
//    answers in turn, each copy with its own ids and titles (bench/support/corpus_docs.h).
// The two sides alternate, round by round, and each figure is the median of its rounds. A read is
// the creation of the answer object and the parse into it, as in the Trading benchmark; freeing
// the tree is not part of it.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <orvo/apis/finding/eBayFindingAPI.h>
#include <orvo/apis/shopping/eBayShoppingAPI.h>
#include <orvo/base/xml/orvo_xml.h>
#include "bench/support/corpus_docs.h"
#include "bench/support/measure.h"
#include "bench/support/schema_bench.h"
#include "bench/support/xml_reference.h"

using namespace orvo;
using namespace orvo::bench;

namespace {

const std::filesystem::path kCorpus = std::filesystem::path(ORVO_SOURCE_DIR) / ".." / "shared" / "corpus";

constexpr size_t kFindingBytes = 170u << 10;
constexpr int kRounds = 201;

std::string ReadCorpusFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  if (!f) throw Exception("cannot read " + p.string());
  return std::string(std::istreambuf_iterator<char>(f), {});
}

struct Case {
  const char* name;
  const ClassInfo* cls;
  int items;
  std::string doc;
};

std::vector<Case>& Cases() {
  static std::vector<Case> cases;
  return cases;
}

std::unique_ptr<TXWSDLClass> Read(const ClassInfo& cls, TMemoryStream& s) {
  s.SetPosition(0);
  std::unique_ptr<TXWSDLClass> obj(TXWSDLClass::CreateByClass(cls, nullptr));
  TORVOXml().XMLStreamToXWSDLObject(obj.get(), s, nullptr);
  return obj;
}

void BM_Read(benchmark::State& state) {
  const Case& c = Cases()[static_cast<size_t>(state.range(0))];
  state.SetLabel(c.name);
  TMemoryStream s;
  s.Assign(c.doc);
  Series m(2);
  for (auto _ : state) {
    Read(*c.cls, s).reset();  // the first cycle
    m = Alternate(kRounds, 2,
                  {[&](Series& out) {
                     const double t0 = Now();
                     std::unique_ptr<TXWSDLClass> obj = Read(*c.cls, s);
                     out.samples[0].push_back(Now() - t0);
                   },
                   [&](Series& out) {
                     const double t0 = Now();
                     SaxEmpty(c.doc);
                     out.samples[1].push_back(Now() - t0);
                   }});
    state.SetIterationTime(m.Median(0));
  }
  const double mb = static_cast<double>(c.doc.size()) / 1e6;
  state.counters["doc_KB"] = static_cast<double>(c.doc.size()) / 1024;
  state.counters["items"] = c.items;
  state.counters["ours_MBps"] = mb / m.Median(0);
  state.counters["sax_MBps"] = mb / m.Median(1);
  state.counters["ours_over_sax"] = m.Median(1) / m.Median(0);
}

}  // namespace

int main(int argc, char** argv) {
  xmlInitParser();
  eBayShoppingAPI_Initialize();
  eBayFindingAPI_Initialize();
  benchmark::Initialize(&argc, argv);
  if (!std::filesystem::is_directory(kCorpus)) {
    std::fprintf(stderr, "no corpus at %s: the read benchmarks need its documents\n", kCorpus.c_str());
  } else {
    Cases().push_back({"GetMultipleItems, the real large answer", &TeBayS_GetMultipleItemsResponse::kClassInfo, 4,
                       ReadCorpusFile(kCorpus / "shopping" / "GetMultipleItemsResponse-large-real.xml")});
    const corpus_docs::Grown finding = corpus_docs::Finding(kFindingBytes, [](const std::string& doc) {
      return ReadsWhole(TeBayF_FindItemsByKeywordsResponse::kClassInfo, doc);
    });
    Cases().push_back({"findItemsByKeywords of the corpus's items", &TeBayF_FindItemsByKeywordsResponse::kClassInfo,
                       finding.items, finding.doc});
    for (size_t i = 0; i < Cases().size(); ++i)
      benchmark::RegisterBenchmark("BM_Read", BM_Read)
          ->Arg(static_cast<int64_t>(i))
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Cases().clear();
  eBayFindingAPI_Finalize();
  eBayShoppingAPI_Finalize();
  return 0;
}
