// The XML engine on a document of over 10 MB in the fixture schema (bench/support/schema_bench.h
// says how each figure is taken): reading it beside libxml2 SAX with empty callbacks and
// pugixml's DOM on the same bytes, the peak memory of a read in a fresh process per document
// byte beside pugixml's, and writing the tree beside libxml2 building and serialising an
// equivalent DOM, with the allocator's defaults and with freed memory kept.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <orvo/base/engine/orvo_base_unit.h>
#include "bench/support/schema_bench.h"
#include "tests/base/model/fixture/fixture_schema.h"

using namespace orvo;
using namespace orvo::bench;
using namespace orvo::fixture;

namespace {

constexpr const char* kNs = "urn:example:things";
constexpr const char* kRoot = "AddThingsRequest";

std::unique_ptr<TFix_AddThingsRequest> BuildRequest(int items) {
  auto req = TFix_AddThingsRequest::Make();
  req->Version()->SetValue("1423");
  for (int i = 0; i < items; ++i) {
    TFix_ItemType* it = req->Item()->New();
    it->ItemID()->SetValue(std::to_string(110000000000LL + i));
    it->Title()->SetValue("Vintage fountain pen with a gold nib & box, lot " + std::to_string(i));
    it->Quantity()->SetValue(i % 7 + 1);
    it->Price()->SetValue(19.99 + i % 100);
    it->Price()->currencyID()->set_USD();
    it->Condition()->set_Used();
    it->StartTime()->SetW3CValue("2024-01-05T10:20:30.250Z");
    it->Duration()->SetW3CValue("P7DT0S");
    it->Shipping()->Cost()->SetValue(4.5);
    it->Shipping()->Cost()->currencyID()->set_USD();
    it->Shipping()->Service()->SetValue("USPSPriority");
    it->Shipping()->Weight()->SetValue(0.25);
    for (int k = 0; k < 3; ++k) {
      TFix_NameValueType* nv = it->Specifics()->New();
      nv->Name_()->SetValue("Trait" + std::to_string(k));
      nv->Value()->New()->SetValue("Value " + std::to_string(k));
    }
    it->Active()->SetValue(true);
    it->Tags()->New()->SetValue("pen");
    it->Tags()->New()->SetValue("vintage");
    it->Weight()->SetValue(0.15f);
    it->SellerRating()->SetValue(998877);
  }
  return req;
}

struct Fixture {
  std::string doc;
  std::string file;
  std::vector<WriteCase> writes;
};
Fixture& F() {
  static Fixture f;
  return f;
}

void BM_Read(benchmark::State& state) {
  const std::string& doc = F().doc;
  state.SetLabel("fixture request, 14,500 items");
  TMemoryStream s;
  s.Assign(doc);
  RunRead(state, doc, [&] { return ReadTree(TFix_AddThingsRequest::kClassInfo, s); });
  state.counters["peak_B_per_doc_B"] = RunFreshProcess({"--peak", "ours", F().file});
  state.counters["pugixml_peak_B_per_doc_B"] = RunFreshProcess({"--peak", "pugixml", F().file});
}

}  // namespace

int main(int argc, char** argv) {
  xmlInitParser();
  InitializeBaseUnit();
  FixtureSchema_Initialize();
  if (argc == 4 && std::strcmp(argv[1], "--peak") == 0)
    return PeakMain(argv[2], TFix_AddThingsRequest::kClassInfo, argv[3]);
  benchmark::Initialize(&argc, argv);
  Fixture& f = F();
  WriteCase& w = f.writes.emplace_back();
  w.name = "fixture request tree";
  w.root = kRoot;
  w.ns = kNs;
  w.tree = BuildRequest(14500);
  w.Prepare();
  f.doc = w.Ours();
  f.file = WriteTempFile(f.doc);
  benchmark::RegisterBenchmark("BM_Read", BM_Read)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
  RegisterWrites(f.writes);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove(f.file.c_str());
  f.writes.clear();
  return 0;
}
