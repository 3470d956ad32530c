// Trading documents through the XML engine (bench/support/schema_bench.h says how each figure is
// taken), every figure beside references measured in the same run on the same bytes:
//  - reading GetSellerList answers of about 1.3 MB and 45 MB and GetOrders answers of about
//    1.2 MB and 33 MB, made of the corpus's real items and orders (every one the corpus holds, in turn, each
//    copy with its own ids and texts: bench/support/corpus_docs.h), beside libxml2 SAX and
//    pugixml's DOM;
//  - the peak memory of a read: the peak resident set it adds to a fresh process, per document
//    byte, beside pugixml's;
//  - a read followed by a walk that calls every accessor of every object it reaches (through a
//    non-const tree building the children of absent elements, and theirs; through a const one
//    answering them with their classes' stand-ins, building nothing), and a read followed by a
//    walk that calls every accessor of every object the read put in the tree and goes on into
//    what the tree held only (as a program reading its answer does), each both ways, beside
//    libxml2 SAX; the peak memory of each per document byte; the free of a read tree and the free
//    and the write of a walked tree beside those of a tree only read; the speed ratios again with
//    freed memory kept (SAX allocates nothing, so with the allocator's defaults only our side pays
//    for fresh pages each round);
//  - writing a fully populated AddItem request and the GetSellerList tree, beside libxml2 building
//    and serialising an equivalent DOM, with the allocator's defaults and with freed memory kept.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <orvo/apis/trading/eBayTradingAPI.h>
#include <orvo/base/xml/orvo_xml.h>
#include "bench/support/corpus_docs.h"
#include "bench/support/schema_bench.h"
#include "bench/support/schema_tree.h"

using namespace orvo;
using namespace orvo::bench;

namespace {

constexpr size_t kSmallSellerList = 1300u << 10;
constexpr size_t kLargeSellerList = 45u << 20;
constexpr size_t kSmallOrders = 1200u << 10;
constexpr size_t kLargeOrders = 33u << 20;

// ---- reading -----------------------------------------------------------------------------------

struct Case {
  const ClassInfo* cls;
  int items;
  std::string doc;
  std::string file;   // the document for the fresh processes
  std::string label;  // what the document holds
};

// The classes of the cases, by index (the fresh processes get the index).
const ClassInfo* const kReadClasses[] = {&TeBayT_GetSellerListResponse::kClassInfo,
                                         &TeBayT_GetSellerListResponse::kClassInfo,
                                         &TeBayT_GetOrdersResponse::kClassInfo,
                                         &TeBayT_GetOrdersResponse::kClassInfo};

std::vector<Case>& Cases() {
  static std::vector<Case> cases;
  return cases;
}

void BM_Read(benchmark::State& state) {
  const Case& c = Cases()[static_cast<size_t>(state.range(0))];
  state.SetLabel(c.label);
  TMemoryStream s;
  s.Assign(c.doc);
  RunRead(state, c.doc, [&] { return ReadTree(*c.cls, s); });
  state.counters["objects_per_item"] = static_cast<double>(BuiltObjects(ReadTree(*c.cls, s).get())) / c.items;
  const auto index = std::to_string(state.range(0));
  state.counters["peak_B_per_doc_B"] = RunFreshProcess({"--peak", "ours", index, c.file});
  state.counters["pugixml_peak_B_per_doc_B"] = RunFreshProcess({"--peak", "pugixml", index, c.file});
}

// ---- reading and walking every accessor ---------------------------------------------------------

// The walks after a read, by the name the fresh processes get.
enum Walk { kBuildEvery, kReadEvery, kAskTree, kAskTreeConst, kWalks };
const char* const kWalkNames[kWalks] = {"walk", "const-walk", "tree-walk", "tree-const-walk"};

std::unique_ptr<TXWSDLClass> ReadAndWalk(const ClassInfo& cls, TMemoryStream& s, Walk walk) {
  std::unique_ptr<TXWSDLClass> obj = ReadTree(cls, s);
  switch (walk) {
    case kBuildEvery: BuildEveryChild(*obj); break;
    case kReadEvery: ReadEveryChild(std::as_const(*obj)); break;
    case kAskTree: AskEveryAccessorOfTheTree(*obj); break;
    default: AskEveryAccessorOfTheTree(std::as_const(*obj)); break;
  }
  return obj;
}

double WriteSeconds(const TXWSDLClass& tree, const char* root) {
  const double t0 = Now();
  TMemoryStream out;
  tree.SaveToStream(out, root, kNsEBLBase);
  benchmark::DoNotOptimize(out.Memory());
  return Now() - t0;
}

// Medians of alternated rounds: read and each walk (and the walk alone), the free of a tree
// walked by building every child; read alone and its free; SAX; the write of a walked tree and of
// a tree only read. With freed memory kept (the second argument; for the rest of the process, so
// those rows come last) the walks building hundreds of megabytes take pages the allocator already
// holds, as SAX, which allocates nothing, never pays for any: the speed ratios only, the peaks
// being those of the rows with the allocator's defaults.
void BM_ReadWalk(benchmark::State& state) {
  const Case& c = Cases()[static_cast<size_t>(state.range(0))];
  const bool kept = state.range(1) != 0;
  if (kept && !KeepFreedMemory()) return state.SkipWithError("the allocator setting was refused");
  state.SetLabel(c.label + (kept ? ", freed memory kept" : ", allocator defaults"));
  TMemoryStream s;
  s.Assign(c.doc);
  const char* root = c.cls == &TeBayT_GetOrdersResponse::kClassInfo ? "GetOrdersResponse" : "GetSellerListResponse";
  const std::unique_ptr<TXWSDLClass> readOnly = ReadTree(*c.cls, s);
  const std::unique_ptr<TXWSDLClass> walked = ReadAndWalk(*c.cls, s, kBuildEvery);
  // Series: per walk its read and walk, then the walk alone; then the rest.
  enum { kWalkFree = 2 * kWalks, kRead, kReadFree, kSax, kWrite, kCount };
  Series m(kCount);
  std::vector<Step> steps;
  for (int w = 0; w < kWalks; ++w)
    steps.push_back([&, w](Series& out) {
      const double t0 = Now();
      std::unique_ptr<TXWSDLClass> obj = ReadTree(*c.cls, s);
      const double t1 = Now();
      switch (w) {
        case kBuildEvery: BuildEveryChild(*obj); break;
        case kReadEvery: ReadEveryChild(std::as_const(*obj)); break;
        case kAskTree: AskEveryAccessorOfTheTree(*obj); break;
        default: AskEveryAccessorOfTheTree(std::as_const(*obj)); break;
      }
      const double t2 = Now();
      obj.reset();
      out.samples[w].push_back(t2 - t0);
      out.samples[kWalks + w].push_back(t2 - t1);
      if (w == kBuildEvery) out.samples[kWalkFree].push_back(Now() - t2);
    });
  steps.push_back([&](Series& out) {
    const double t0 = Now();
    std::unique_ptr<TXWSDLClass> obj = ReadTree(*c.cls, s);
    const double t1 = Now();
    obj.reset();
    out.samples[kRead].push_back(t1 - t0);
    out.samples[kReadFree].push_back(Now() - t1);
  });
  steps.push_back([&](Series& out) {
    const double t0 = Now();
    SaxEmpty(c.doc);
    out.samples[kSax].push_back(Now() - t0);
  });
  steps.push_back(
      [&](Series& out) { out.samples[kWrite].push_back(WriteSeconds(*walked, root) / WriteSeconds(*readOnly, root)); });
  for (auto _ : state) {
    for (int w = 0; w < kWalks; ++w) ReadAndWalk(*c.cls, s, static_cast<Walk>(w)).reset();  // the first cycles
    m = Alternate(kRounds, kCount, steps);
    state.SetIterationTime(m.Median(kBuildEvery));
  }
  const double sax = m.Median(kSax), read = m.Median(kRead);
  const char* const names[kWalks] = {"walk", "const_walk", "tree_walk", "tree_const_walk"};
  const auto index = std::to_string(state.range(0));
  for (int w = 0; w < kWalks; ++w) {
    state.counters[std::string("read_") + names[w] + "_over_sax"] = sax / m.Median(w);
    state.counters[std::string(names[w]) + "_over_read"] = m.Median(kWalks + w) / read;
  }
  state.counters["read_over_sax"] = sax / read;
  state.counters["free_over_read"] = m.Median(kReadFree) / read;
  state.counters["free_after_walk_over_after_read"] = m.Median(kWalkFree) / m.Median(kReadFree);
  state.counters["write_after_walk_over_after_read"] = m.Median(kWrite);
  if (kept) return;
  for (int w = 0; w < kWalks; ++w)
    state.counters[std::string(names[w]) + "_peak_B_per_doc_B"] = RunFreshProcess({"--peak", kWalkNames[w], index, c.file});
  int objects = 0, held = 0;
  BuildEveryChild(*walked, [&](const TXWSDLClass&) { ++objects; });
  AskEveryAccessorOfTheTree(std::as_const(*readOnly), [&](const TXWSDLClass&) { ++held; });
  state.counters["objects_per_item_walked"] = static_cast<double>(objects) / c.items;
  state.counters["objects_per_item_held"] = static_cast<double>(held) / c.items;
  state.counters["read_peak_B_per_doc_B"] = RunFreshProcess({"--peak", "ours", index, c.file});
}

// The walk rows of every case, with the allocator's defaults or with freed memory kept.
void RegisterReadWalks(bool kept) {
  for (size_t i = 0; i < Cases().size(); ++i)
    benchmark::RegisterBenchmark("BM_ReadWalk", BM_ReadWalk)
        ->Args({static_cast<int64_t>(i), kept ? 1 : 0})
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

// ---- writing -----------------------------------------------------------------------------------

// Plausible text for every kind of value; `serial` varies numbers and choices.
void SetPlausible(TXWSDLType* v, std::string_view prop, int serial) {
  std::string text;
  if (auto* e = DynCast<TXWSDLEnum>(v)) {
    text = e->EnumValue(serial % e->EnumCount());
  } else if (v->Is<TXWSDLBoolean>()) {
    text = serial % 3 ? "true" : "false";
  } else if (v->Is<TXWSDLInt>()) {
    text = std::to_string(1 + serial % 90);
  } else if (v->Is<TXWSDLLong>()) {
    text = std::to_string(110000000000LL + serial);
  } else if (v->Is<TXWSDLDouble>() || v->Is<TXWSDLSingle>()) {
    text = std::to_string(4 + serial % 60) + ".95";
  } else if (v->Is<TXWSDLDateTime>()) {
    text = "2024-05-06T10:15:30.000Z";
  } else if (v->Is<TXWSDLDuration>()) {
    text = "P3DT4H";
  } else if (v->Is<TXWSDLDate>()) {
    text = "2024-05-06";
  } else if (v->Is<TXWSDLTime>()) {
    text = "10:15:30";
  } else if (v->Is<TXWSDLStream>()) {
    text = "UGljdHVyZSBieXRlcyBvZiBhIGZvdW50YWluIHBlbg==";
  } else if (v->Is<TXWSDLAnyURI>()) {
    text = "https://pictures.example.com/" + std::to_string(serial) + ".jpg";
  } else {
    text = std::string(prop) + " of a vintage fountain pen, " + std::to_string(serial);
  }
  v->SetW3CValue(text);
}

// Every value reachable through single-valued properties gets a text; each list gets two items,
// filled the same way, down to lists nested two deep in list items.
constexpr int kListDepth = 2;

void Fill(TXWSDLClass* obj, std::string_view prop, int listDepth, int& serial) {
  if (auto* v = DynCast<TXWSDLType>(obj)) SetPlausible(v, prop, serial++);
  for (const PropInfo* p : CollectObjectProps(obj->ClassType())) {
    if (!p->type->Has(kClassSchema)) continue;
    TXWSDLClass* child = obj->GetProp(*p);  // built as its accessor builds it
    if (!child) continue;
    const std::string_view name = TORVOXml::propNameToNodeName(p->name);
    if (auto* list = DynCast<TXWSDLArray>(child)) {
      if (listDepth >= kListDepth) continue;
      for (int k = 0; k < 2; ++k) Fill(list->New(), name, listDepth + 1, serial);
    } else {
      Fill(child, name, listDepth, serial);
    }
  }
}

std::vector<WriteCase>& WriteCases() {
  static std::vector<WriteCase> cases;
  return cases;
}

}  // namespace

// Whether a document reads whole into a new object of `cls`.
bool Reads(const ClassInfo& cls, const std::string& doc) {
  TMemoryStream s;
  s.Assign(doc);
  try {
    ReadTree(cls, s);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

void AddCase(const char* what, const ClassInfo* cls, const corpus_docs::Grown& g) {
  const std::string name = std::string(what) + " " + std::to_string(g.items) + " of " + std::to_string(g.kinds) +
                           " real, " + std::to_string(g.doc.size() >> 10) + " KB";
  Cases().push_back({cls, g.items, g.doc, {}, name});
}

int main(int argc, char** argv) {
  xmlInitParser();
  eBayTradingAPI_Initialize();
  if (argc == 5 && std::strcmp(argv[1], "--peak") == 0) {
    const size_t index = std::strtoul(argv[3], nullptr, 10);
    if (index >= std::size(kReadClasses)) return 2;
    for (int w = 0; w < kWalks; ++w) {
      if (std::strcmp(argv[2], kWalkNames[w]) != 0) continue;
      TMemoryStream s;
      s.LoadFromFile(argv[4]);
      std::unique_ptr<TXWSDLClass> obj;
      const double perByte = PeakPerDocByte(static_cast<size_t>(s.Size()),
                                            [&] { obj = ReadAndWalk(*kReadClasses[index], s, static_cast<Walk>(w)); });
      std::printf("%.4f\n", perByte);
      return 0;
    }
    return PeakMain(argv[2], *kReadClasses[index], argv[4]);
  }
  benchmark::Initialize(&argc, argv);
  const bool corpus = std::filesystem::is_directory(corpus_docs::Root());
  if (!corpus) {
    std::fprintf(stderr, "no corpus at %s: the read benchmarks need its documents\n", corpus_docs::Root().c_str());
  } else {
    const auto reads = [](const ClassInfo* cls) { return [cls](const std::string& d) { return Reads(*cls, d); }; };
    AddCase("GetSellerList", kReadClasses[0], corpus_docs::SellerList(kSmallSellerList, reads(kReadClasses[0])));
    AddCase("GetSellerList", kReadClasses[1], corpus_docs::SellerList(kLargeSellerList, reads(kReadClasses[1])));
    AddCase("GetOrders", kReadClasses[2], corpus_docs::Orders(kSmallOrders, reads(kReadClasses[2])));
    AddCase("GetOrders", kReadClasses[3], corpus_docs::Orders(kLargeOrders, reads(kReadClasses[3])));
    for (Case& c : Cases()) c.file = WriteTempFile(c.doc);
    for (size_t i = 0; i < Cases().size(); ++i)
      benchmark::RegisterBenchmark("BM_Read", BM_Read)
          ->Arg(static_cast<int64_t>(i))
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    RegisterReadWalks(false);
  }
  {
    WriteCase& add = WriteCases().emplace_back();
    add.name = "AddItem request";
    add.root = "AddItemRequest";
    add.ns = std::string(kNsEBLBase);
    add.tree = TeBayT_AddItemRequest::Make();
    int values = 0;
    Fill(add.tree.get(), "AddItemRequest", 0, values);
  }
  if (corpus) {
    WriteCase& list = WriteCases().emplace_back();
    list.name = "GetSellerList tree";
    list.root = "GetSellerListResponse";
    list.ns = std::string(kNsEBLBase);
    TMemoryStream s;
    s.Assign(Cases()[0].doc);
    list.tree = ReadTree(*Cases()[0].cls, s);
  }
  for (WriteCase& w : WriteCases()) w.Prepare();
  RegisterWrites(WriteCases());
  // Last, as the write rows with freed memory kept: the walks with freed memory kept.
  if (corpus) RegisterReadWalks(true);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const Case& c : Cases()) std::remove(c.file.c_str());
  WriteCases().clear();
  return 0;
}
