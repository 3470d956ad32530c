// Merchant Data bulk files through the XML engine, each against libxml2 on the same bytes in the
// same run, as medians of rounds that alternate the two sides:
//  - reading a BulkDataExchangeResponses file of about 12 MB of mixed entries, made of every
//    response entry the corpus holds of the calls the schema lists (bench/support/corpus_docs.h),
//    beside a libxml2 SAX pass with empty callbacks;
//  - the peak memory of that read, per entry and per document byte: the peak resident size of a
//    fresh process that reads the file, less that of one that only loads the unit and the bytes,
//    beside the same for libxml2 building its tree of the file;
//  - writing a BulkDataExchangeRequests file of about 2 MB of mixed entries, made of the request
//    entries the corpus holds, beside libxml2 building and serialising the same element tree.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include <orvo/apis/merchantdata/eBayMerchantDataAPI.h>
#include <orvo/base/xml/orvo_xml.h>
#include "bench/support/corpus_docs.h"
#include "bench/support/measure.h"
#include "bench/support/schema_bench.h"
#include "bench/support/xml_reference.h"
#include "tests/support/schema_walk.h"

using namespace orvo;
using namespace orvo::bench;

namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = fs::path(ORVO_SOURCE_DIR) / ".." / "shared" / "corpus" / "merchantdata";
constexpr size_t kResponsesBytes = 12u << 20;
constexpr size_t kRequestsBytes = 2u << 20;
constexpr int kRounds = 15;

struct DocFree {
  void operator()(xmlDoc* d) const noexcept { xmlFreeDoc(d); }
};
using XmlDoc = std::unique_ptr<xmlDoc, DocFree>;

// ---- reading -----------------------------------------------------------------------------------

std::unique_ptr<TeBayMD_BulkDataExchangeResponses> Read(TMemoryStream& s) {
  auto obj = TeBayMD_BulkDataExchangeResponses::Make();
  s.SetPosition(0);
  TORVOXml().XMLStreamToXWSDLObject(obj.get(), s, nullptr);
  return obj;
}

corpus_docs::Grown& Responses() {
  static corpus_docs::Grown doc;
  return doc;
}

template <class T>
bool Reads(const std::string& doc) {
  return ReadsWhole(T::kClassInfo, doc);
}

void BM_ReadResponses(benchmark::State& state) {
  const std::string& doc = Responses().doc;
  TMemoryStream s;
  s.Assign(doc);
  Series m(2);
  for (auto _ : state) {
    Read(s).reset();  // the first cycle
    m = Alternate(kRounds, 2,
                  {[&](Series& out) {
                     const double t0 = Now();
                     auto obj = Read(s);
                     out.samples[0].push_back(Now() - t0);
                     obj.reset();  // freeing is not part of the read
                   },
                   [&](Series& out) {
                     const double t0 = Now();
                     SaxEmpty(doc);
                     out.samples[1].push_back(Now() - t0);
                   }});
    state.SetIterationTime(m.Median(0));
  }
  const double mb = static_cast<double>(doc.size()) / 1e6;
  const int entries = Responses().items;
  state.counters["entries"] = entries;
  state.counters["real_entries"] = Responses().kinds;
  state.counters["objects_per_entry"] = schema_walk::ReachableObjects(*Read(s)) / entries;
  state.counters["doc_MB"] = mb;
  state.counters["ours_MBps"] = mb / m.Median(0);
  state.counters["sax_MBps"] = mb / m.Median(1);
  state.counters["ours_over_sax"] = m.Median(1) / m.Median(0);
}

// ---- peak memory in fresh processes ------------------------------------------------------------

// What a child process does with the file before it reports its peak resident size (KB). Every
// mode holds the bytes once.
int MeasureInChild(std::string_view mode, const char* file) {
  eBayMerchantDataAPI_Initialize();
  TMemoryStream bytes;
  bytes.LoadFromFile(file);
  std::unique_ptr<TXWSDLClass> tree;
  XmlDoc dom;
  if (mode == "read") {
    tree = Read(bytes);
  } else if (mode == "dom") {
    dom.reset(xmlReadMemory(reinterpret_cast<const char*>(bytes.Memory()), static_cast<int>(bytes.Size()), "r.xml",
                            nullptr, XML_PARSE_NONET));
  }
  std::printf("%zu\n", PeakResidentBytes() / 1024);
  return 0;
}

double PeakKB(const char* mode, const std::string& file) { return RunFreshProcess({"--peak", mode, file}); }

void BM_ReadPeakMemory(benchmark::State& state) {
  const std::string& doc = Responses().doc;
  const fs::path file = fs::temp_directory_path() / ("orvo-md-bench-" + std::to_string(getpid()) + ".xml");
  std::ofstream(file, std::ios::binary) << doc;
  double base = 0, ours = 0, dom = 0;
  for (auto _ : state) {
    base = PeakKB("base", file.string());
    ours = PeakKB("read", file.string()) - base;
    dom = PeakKB("dom", file.string()) - base;
  }
  fs::remove(file);
  state.counters["peak_KB_ours"] = ours;
  state.counters["peak_KB_libxml2_tree"] = dom;
  state.counters["peak_B_per_entry"] = ours * 1024 / Responses().items;
  state.counters["peak_B_per_doc_B"] = ours * 1024 / static_cast<double>(doc.size());
  state.counters["ours_over_libxml2_tree"] = ours / dom;
}

// ---- writing -----------------------------------------------------------------------------------

struct Requests {
  std::unique_ptr<TeBayMD_BulkDataExchangeRequests> tree;
  PlainNode plain;
  size_t bytes = 0;
  int entries = 0;
  int kinds = 0;
  bool sameText = false;
};

Requests& TheRequests() {
  static Requests r = [] {
    Requests q;
    const corpus_docs::Grown g =
        corpus_docs::MerchantDataRequestsMixed(kRequestsBytes, Reads<TeBayMD_BulkDataExchangeRequests>);
    q.entries = g.items;
    q.kinds = g.kinds;
    q.tree = TeBayMD_BulkDataExchangeRequests::Make();
    TMemoryStream in;
    in.Assign(g.doc);
    q.tree->LoadFromStream(in);
    q.plain.name = "BulkDataExchangeRequests";
    ToPlain(q.tree.get(), q.plain);
    TMemoryStream s;
    q.tree->SaveToStream(s, "BulkDataExchangeRequests", kNsEBLBase);
    q.bytes = static_cast<size_t>(s.Size());
    // Both sides write the same document, declaration and line ends aside.
    auto body = [](std::string t) {
      t.erase(0, t.find("<BulkDataExchangeRequests"));
      while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
      return t;
    };
    std::string reference;
    Libxml2Write(q.plain, std::string(kNsEBLBase), [&](std::string_view b) { reference = b; });
    q.sameText = body(s.ToString()) == body(reference);
    return q;
  }();
  return r;
}

void BM_WriteRequests(benchmark::State& state) {
  Requests& r = TheRequests();
  const std::string ns(kNsEBLBase);
  Series m(2);
  size_t refBytes = 0;
  for (auto _ : state) {
    m = Alternate(kRounds, 2,
                  {[&](Series& out) {
                     const double t0 = Now();
                     {
                       TMemoryStream s;
                       r.tree->SaveToStream(s, "BulkDataExchangeRequests", kNsEBLBase);
                       benchmark::DoNotOptimize(s.Memory());
                     }
                     out.samples[0].push_back(Now() - t0);
                   },
                   [&](Series& out) {
                     // The serialised document's size, not a copy of it: our side makes none either.
                     const double t0 = Now();
                     Libxml2Write(r.plain, ns, [&](std::string_view b) { refBytes = b.size(); });
                     out.samples[1].push_back(Now() - t0);
                   }});
    state.SetIterationTime(m.Median(0));
  }
  const double mb = static_cast<double>(r.bytes) / 1e6;
  state.counters["entries"] = r.entries;
  state.counters["real_entries"] = r.kinds;
  state.counters["doc_MB"] = mb;
  state.counters["ours_MBps"] = mb / m.Median(0);
  state.counters["libxml2_MBps"] = static_cast<double>(refBytes) / 1e6 / m.Median(1);
  state.counters["ours_over_libxml2"] = (mb / m.Median(0)) / (static_cast<double>(refBytes) / 1e6 / m.Median(1));
  state.counters["same_text"] = r.sameText ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--peak") == 0) return MeasureInChild(argv[2], argv[3]);
  xmlInitParser();
  eBayMerchantDataAPI_Initialize();
  benchmark::Initialize(&argc, argv);
  if (!fs::is_directory(kCorpus)) {
    std::fprintf(stderr, "no corpus at %s: the benchmarks need its documents\n", kCorpus.c_str());
  } else {
    Responses() = corpus_docs::MerchantDataMixed(kResponsesBytes, Reads<TeBayMD_BulkDataExchangeResponses>);
    benchmark::RegisterBenchmark("BM_ReadResponses", BM_ReadResponses)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ReadPeakMemory", BM_ReadPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_WriteRequests", BM_WriteRequests)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  TheRequests().tree.reset();
  eBayMerchantDataAPI_Finalize();
  return 0;
}
