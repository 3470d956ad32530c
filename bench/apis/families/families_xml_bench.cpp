// A large answer of every family through the XML engine, each made of the corpus's real items
// (bench/support/corpus_docs.h): GetSellerList (45 MB), GetOrders, findItemsByKeywords,
// GetMultipleItems, Merchant Data responses of mixed entries, Business Policies'
// getSellerProfiles and a Client Alerts answer converted from JSON (32 MB each):
//  - BM_Read/<family>/<stream>: the read into a new answer object from a memory stream, from a
//    view of bytes held elsewhere (TMemoryViewStream), from the file (LoadFromFile), from a file
//    stream (LoadFromStream of a TFileStream) and from a stream the engine knows only as a
//    stream (with its size), beside libxml2 SAX with empty callbacks on the same bytes in memory;
//    medians of rounds alternated in one process; "free_over_read" is the free of the tree read;
//  - the peak of a read: the peak resident set the read adds to a fresh process, per document
//    byte. Bytes the program holds before the read (a memory stream's, those a view looks at) are
//    not counted; a file's are, as far as the read keeps them;
//  - BM_Write/<family>: writing the tree read (SaveToStream) beside pugixml saving an equivalent
//    DOM built beforehand and beside libxml2 building and serialising one (medians of alternated
//    rounds);
//  - BM_Convert: the Client Alerts converter's own time beside the read of what it makes.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <orvo/apis/businesspoliciesmgt/eBayBusinessPoliciesMgtAPI.h>
#include <orvo/apis/clientalerts/eBayClientAlertAPI.h>
#include <orvo/apis/finding/eBayFindingAPI.h>
#include <orvo/apis/merchantdata/eBayMerchantDataAPI.h>
#include <orvo/apis/shopping/eBayShoppingAPI.h>
#include <orvo/apis/trading/eBayTradingAPI.h>
#include <orvo/base/json/orvo_json.h>
#include <orvo/base/xml/orvo_xml.h>
#include "bench/support/corpus_docs.h"
#include "bench/support/measure.h"
#include "bench/support/schema_bench.h"
#include "bench/support/xml_reference.h"

using namespace orvo;
using namespace orvo::bench;

namespace {

constexpr size_t kLarge = 45u << 20;
constexpr size_t kMedium = 32u << 20;

// A stream the engine knows only through TStream's operations: its bytes come in pieces of at
// most 64 KB, as from a socket or a decoder, and it knows its size.
class PieceStream final : public TStream {
 public:
  explicit PieceStream(std::string_view bytes) : bytes_(bytes) {}
  int64_t Read(void* buffer, int64_t count) override {
    const int64_t n = std::min<int64_t>({count, 65536, static_cast<int64_t>(bytes_.size()) - pos_});
    if (n <= 0) return 0;
    std::memcpy(buffer, bytes_.data() + pos_, static_cast<size_t>(n));
    pos_ += n;
    return n;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    const int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? pos_ : Size();
    pos_ = std::clamp<int64_t>(base + offset, 0, Size());
    return pos_;
  }
  int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }
  void SetSize(int64_t) override {}

 private:
  std::string_view bytes_;
  int64_t pos_ = 0;
};

using MakeFn = std::function<corpus_docs::Grown(size_t, std::function<bool(const std::string&)>)>;

struct Family {
  const char* name;
  const ClassInfo* cls;
  const char* root;
  std::string_view ns;
  bool valueElementIsValue;
  size_t bytes;
  MakeFn make;
  // Made in main:
  std::string doc;
  std::string file;
  int items = 0;
  int kinds = 0;
};

enum class Kind { kMemory, kView, kFile, kFileStream, kStream };
constexpr const char* kKindNames[] = {"memory", "view", "file", "file stream", "stream"};

std::vector<Family>& Families() {
  static std::vector<Family> f;
  return f;
}

TORVOXml Engine(const Family& f) {
  TORVOXml e;
  e.SetValueElementIsValue(f.valueElementIsValue);
  return e;
}

// A read of `f`'s document through `kind` into a new object. `memory` holds the document for the
// memory stream, `doc` for the view and the stream.
std::unique_ptr<TXWSDLClass> Read(const Family& f, Kind kind, TMemoryStream& memory, std::string_view doc,
                                  const std::string& file) {
  std::unique_ptr<TXWSDLClass> obj(TXWSDLClass::CreateByClass(*f.cls, nullptr));
  TORVOXml engine = Engine(f);
  switch (kind) {
    case Kind::kMemory:
      memory.SetPosition(0);
      engine.XMLStreamToXWSDLObject(obj.get(), memory, nullptr);
      break;
    case Kind::kView: {
      TMemoryViewStream view(doc.data(), static_cast<int64_t>(doc.size()));
      engine.XMLStreamToXWSDLObject(obj.get(), view, nullptr);
      break;
    }
    case Kind::kFile:
      engine.XMLFileToXWSDLObject(obj.get(), file, nullptr);
      break;
    case Kind::kFileStream: {
      TFileStream s(file, TFileMode::fmOpenRead);
      engine.XMLStreamToXWSDLObject(obj.get(), s, nullptr);
      break;
    }
    case Kind::kStream: {
      PieceStream s(doc);
      engine.XMLStreamToXWSDLObject(obj.get(), s, nullptr);
      break;
    }
  }
  return obj;
}

void BM_Read(benchmark::State& state) {
  const Family& f = Families()[static_cast<size_t>(state.range(0))];
  const auto kind = static_cast<Kind>(state.range(1));
  state.SetLabel(std::string(f.name) + ", " + kKindNames[state.range(1)]);
  TMemoryStream memory;
  memory.Assign(f.doc);
  Series m(3);
  for (auto _ : state) {
    Read(f, kind, memory, f.doc, f.file).reset();  // the first cycle
    m = Alternate(kRounds, 3,
                  {[&](Series& out) {
                     const double t0 = Now();
                     std::unique_ptr<TXWSDLClass> obj = Read(f, kind, memory, f.doc, f.file);
                     const double t1 = Now();
                     obj.reset();
                     out.samples[0].push_back(t1 - t0);
                     out.samples[1].push_back(Now() - t1);
                   },
                   [&](Series& out) {
                     const double t0 = Now();
                     SaxEmpty(f.doc);
                     out.samples[2].push_back(Now() - t0);
                   }});
    state.SetIterationTime(m.Median(0));
  }
  const double mb = static_cast<double>(f.doc.size()) / 1e6;
  state.counters["doc_MB"] = mb;
  state.counters["items"] = f.items;
  state.counters["real_items"] = f.kinds;
  state.counters["ours_MBps"] = mb / m.Median(0);
  state.counters["sax_MBps"] = mb / m.Median(2);
  state.counters["read_over_sax"] = m.Median(2) / m.Median(0);
  state.counters["free_over_read"] = m.Median(1) / m.Median(0);
  state.counters["peak_B_per_doc_B"] =
      RunFreshProcess({"--peak", std::to_string(state.range(0)), std::to_string(state.range(1)), f.file});
}

// In a fresh process: the peak resident bytes a read of `file` through `kind` adds, per document
// byte; printed.
int PeakMain(size_t family, int kind, const std::string& file) {
  const Family& f = Families()[family];
  std::string doc;
  TMemoryStream memory;
  if (kind == static_cast<int>(Kind::kMemory)) memory.LoadFromFile(file);
  if (kind == static_cast<int>(Kind::kView) || kind == static_cast<int>(Kind::kStream)) doc = ReadFile(file);
  const size_t size = static_cast<size_t>(TFileStream(file, TFileMode::fmOpenRead).Size());
  std::unique_ptr<TXWSDLClass> obj;
  const double perByte = PeakPerDocByte(size, [&] { obj = Read(f, static_cast<Kind>(kind), memory, doc, file); });
  std::printf("%.4f\n", perByte);
  return 0;
}

// ---- writing -----------------------------------------------------------------------------------

std::vector<WriteCase>& WriteCases() {
  static std::vector<WriteCase> cases;
  return cases;
}

void BM_Write(benchmark::State& state) {
  const WriteCase& w = WriteCases()[static_cast<size_t>(state.range(0))];
  state.SetLabel(w.name);
  WriteTimes t{};
  for (auto _ : state) {
    w.Ours();  // the first cycle
    t = MeasureWrite(w);
    state.SetIterationTime(t.ours);
  }
  const double mb = static_cast<double>(w.bytes) / 1e6;
  state.counters["doc_MB"] = mb;
  state.counters["ours_MBps"] = mb / t.ours;
  state.counters["pugixml_MBps"] = mb / t.pugi;
  state.counters["libxml2_MBps"] = mb / t.ref;
  state.counters["ours_over_pugixml"] = t.pugi / t.oursBesidePugi;
  state.counters["ours_over_libxml2"] = t.ref / t.ours;
  state.counters["same_text"] = w.sameText ? 1 : 0;
  state.counters["pugixml_same_text"] = w.pugiSameText ? 1 : 0;
}

// ---- the converter -----------------------------------------------------------------------------

std::string& AlertsJson() {
  static std::string json;
  return json;
}

void BM_Convert(benchmark::State& state) {
  const Family* alerts = nullptr;
  for (const Family& f : Families())
    if (f.valueElementIsValue) alerts = &f;
  if (!alerts) return;
  TMemoryStream in, converted;
  in.Assign(AlertsJson());
  converted.Assign(alerts->doc);
  Series m(3);
  for (auto _ : state) {
    m = Alternate(kRounds, 3,
                  {[&](Series& out) {
                     const double t0 = Now();
                     const std::string doc = JsonStreamToUTF8XMLString(in, "GetUserAlertsResponse");
                     benchmark::DoNotOptimize(doc.data());
                     out.samples[0].push_back(Now() - t0);
                   },
                   [&](Series& out) {
                     const double t0 = Now();
                     Read(*alerts, Kind::kMemory, converted, {}, {}).reset();
                     out.samples[1].push_back(Now() - t0);
                   },
                   [&](Series& out) {
                     const double t0 = Now();
                     SaxEmpty(alerts->doc);
                     out.samples[2].push_back(Now() - t0);
                   }});
    state.SetIterationTime(m.Median(0));
  }
  state.counters["json_MB"] = static_cast<double>(AlertsJson().size()) / 1e6;
  state.counters["document_MB"] = static_cast<double>(alerts->doc.size()) / 1e6;
  state.counters["convert_over_read"] = m.Median(0) / m.Median(1);
  state.counters["read_over_sax"] = m.Median(2) / m.Median(1);
  state.counters["convert_and_read_over_sax"] = m.Median(2) / (m.Median(0) + m.Median(1));
}

// ---- the documents -----------------------------------------------------------------------------

// Whether `f`'s reader takes `doc` whole.
bool Reads(const Family& f, const std::string& doc) {
  std::unique_ptr<TXWSDLClass> obj(TXWSDLClass::CreateByClass(*f.cls, nullptr));
  TMemoryStream s;
  s.Assign(doc);
  try {
    Engine(f).XMLStreamToXWSDLObject(obj.get(), s, nullptr);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

void Add(const char* name, const ClassInfo& cls, const char* root, std::string_view ns, bool valueElementIsValue,
         size_t bytes, MakeFn make) {
  Family& f = Families().emplace_back();
  f.name = name;
  f.cls = &cls;
  f.root = root;
  f.ns = ns;
  f.valueElementIsValue = valueElementIsValue;
  f.bytes = bytes;
  f.make = std::move(make);
}

void AddFamilies() {
  using corpus_docs::Grown;
  Add("GetSellerList", TeBayT_GetSellerListResponse::kClassInfo, "GetSellerListResponse", kNsEBLBase, false, kLarge,
      corpus_docs::SellerList);
  Add("GetOrders", TeBayT_GetOrdersResponse::kClassInfo, "GetOrdersResponse", kNsEBLBase, false, kMedium,
      corpus_docs::Orders);
  Add("findItemsByKeywords", TeBayF_FindItemsByKeywordsResponse::kClassInfo, "findItemsByKeywordsResponse", kNsSearch,
      false, kMedium, corpus_docs::Finding);
  Add("GetMultipleItems", TeBayS_GetMultipleItemsResponse::kClassInfo, "GetMultipleItemsResponse", kNsEBLBase, false,
      kMedium, corpus_docs::Shopping);
  Add("Merchant Data mixed entries", TeBayMD_BulkDataExchangeResponses::kClassInfo, "BulkDataExchangeResponses",
      kNsEBLBase, false, kMedium, corpus_docs::MerchantDataMixed);
  Add("getSellerProfiles", TeBayBPM_GetSellerProfilesResponse::kClassInfo, "getSellerProfilesResponse", kNsSelling,
      false, kMedium, corpus_docs::SellerProfiles);
  Add("GetUserAlerts from JSON", TeBayCA_GetUserAlertsResponseType::kClassInfo, "GetUserAlertsResponse", {}, true,
      kMedium, [](size_t bytes, std::function<bool(const std::string&)>) {
        Grown json = corpus_docs::UserAlertsJson(bytes);
        AlertsJson() = json.doc;
        TMemoryStream in;
        in.Assign(json.doc);
        json.doc = JsonStreamToUTF8XMLString(in, "GetUserAlertsResponse");
        return json;
      });
}

void MakeDocuments() {
  for (Family& f : Families()) {
    const corpus_docs::Grown g = f.make(f.bytes, [&f](const std::string& doc) { return Reads(f, doc); });
    f.doc = g.doc;
    f.items = g.items;
    f.kinds = g.kinds;
    if (f.doc.empty() || !Reads(f, f.doc)) {
      std::fprintf(stderr, "%s: no document of real items could be made and read\n", f.name);
      f.doc.clear();
      continue;
    }
    f.file = WriteTempFile(f.doc);
  }
}

void StartUnits() {
  eBayTradingAPI_Initialize();
  eBayFindingAPI_Initialize();
  eBayShoppingAPI_Initialize();
  eBayMerchantDataAPI_Initialize();
  eBayBusinessPoliciesMgtAPI_Initialize();
  eBayClientAlertAPI_Initialize();
}

}  // namespace

int main(int argc, char** argv) {
  xmlInitParser();
  StartUnits();
  AddFamilies();
  if (argc == 5 && std::strcmp(argv[1], "--peak") == 0)
    return PeakMain(std::strtoul(argv[2], nullptr, 10), std::atoi(argv[3]), argv[4]);
  // One read of a document written by --write-documents, and writes of its tree, for a profiler:
  // ORVO_BENCH_WRITE=N writes it N times (1 when not a number).
  if (argc == 4 && std::strcmp(argv[1], "--read-once") == 0) {
    const Family& f = Families()[std::strtoul(argv[2], nullptr, 10)];
    TMemoryStream s;
    s.LoadFromFile(argv[3]);
    std::unique_ptr<TXWSDLClass> tree = Read(f, Kind::kMemory, s, {}, {});
    if (const char* writes = std::getenv("ORVO_BENCH_WRITE")) {
      const long n = std::max(1L, std::strtol(writes, nullptr, 10));
      for (long i = 0; i < n; ++i) {
        TMemoryStream out;
        tree->SaveToStream(out, f.root, f.ns);
      }
    }
    return 0;
  }
  // The documents into a folder, for profiling one read at a time (the corpus stays outside).
  if (argc == 3 && std::strcmp(argv[1], "--write-documents") == 0) {
    MakeDocuments();
    for (size_t i = 0; i < Families().size(); ++i) {
      const Family& f = Families()[i];
      if (f.file.empty()) continue;
      const std::filesystem::path to = std::filesystem::path(argv[2]) / (std::to_string(i) + ".xml");
      std::filesystem::copy_file(f.file, to, std::filesystem::copy_options::overwrite_existing);
      std::remove(f.file.c_str());
      std::printf("%s %s: %.1f MB, %d items of %d real ones\n", to.c_str(), f.name, f.doc.size() / 1e6, f.items,
                  f.kinds);
    }
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (!std::filesystem::is_directory(corpus_docs::Root())) {
    std::fprintf(stderr, "no corpus at %s: the benchmarks need its documents\n", corpus_docs::Root().c_str());
  } else {
    MakeDocuments();
    for (size_t i = 0; i < Families().size(); ++i) {
      if (Families()[i].doc.empty()) continue;
      for (int k = 0; k < static_cast<int>(std::size(kKindNames)); ++k)
        benchmark::RegisterBenchmark("BM_Read", BM_Read)
            ->Args({static_cast<int64_t>(i), k})
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    for (const Family& f : Families()) {
      if (f.doc.empty()) continue;
      WriteCase& w = WriteCases().emplace_back();
      w.name = f.name;
      w.root = f.root;
      w.ns = std::string(f.ns);
      TMemoryStream s;
      s.Assign(f.doc);
      w.tree = Read(f, Kind::kMemory, s, {}, {});
      w.Prepare();
    }
    for (size_t i = 0; i < WriteCases().size(); ++i)
      benchmark::RegisterBenchmark("BM_Write", BM_Write)
          ->Arg(static_cast<int64_t>(i))
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Convert", BM_Convert)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const Family& f : Families())
    if (!f.file.empty()) std::remove(f.file.c_str());
  WriteCases().clear();
  return 0;
}
