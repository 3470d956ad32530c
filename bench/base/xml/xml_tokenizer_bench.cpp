// The reader's parsers on their own, with empty handlers, on the same bytes:
//  - BM_Tokenize: the own tokenizer and the libxml2 road beside libxml2 SAX with empty callbacks,
//    pugixml's parse in place and memchr counting the '<' (a floor no parser can pass), on
//    GetSellerList answers of about 1 MB and 45 MB made of the corpus's real items
//    (bench/support/corpus_docs.h). Every side runs as warm as the others: pugixml parses a copy
//    made outside its timed window into one document kept for the whole benchmark (its DOM reset
//    outside the window too), with the allocator keeping what is freed, so that its pages are not
//    fresh each round while the tokenizer with an empty handler allocates nothing;
//  - BM_DistinctNames: documents of 125 k to 1 M distinct element names beside an ordinary one of
//    the same size (one name repeated), through the tokenizer on both roads; and the engine's read
//    of them into a schema object, which refuses a document past 100,000 unknown names: the time
//    to that refusal stays small on both roads. Each pair alternates on its own, 9 rounds.
// Medians of alternated rounds; ratios are taken in the same run.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <orvo/base/engine/orvo_base_unit.h>
#include <orvo/base/xml/orvo_xml.h>
#include <orvo/platform/xml/sax_reader.h>
#include "bench/support/corpus_docs.h"
#include "bench/support/measure.h"
#include "bench/support/xml_reference.h"
#include "tests/base/model/fixture/fixture_schema.h"

using namespace orvo;
using namespace orvo::bench;

namespace {

constexpr int kRounds = 7;
constexpr int kPairRounds = 9;

// `names` elements under one root: distinct names, or one name repeated to the same size.
std::string NamesDocument(int names, bool distinct) {
  std::string d = "<r>";
  char buf[32];
  for (int i = 0; i < names; ++i) {
    std::snprintf(buf, sizeof buf, distinct ? "<n%07d/>" : "<nxxxxxxx/>", i);
    d += buf;
  }
  return d + "</r>";
}

class Empty : public xml::ContentHandler {};

void OwnParse(std::string_view doc) {
  Empty h;
  xml::ParseBytes(h, doc, xml::ReaderRoad::kOwn);
}

void LibxmlRoadParse(std::string_view doc) {
  Empty h;
  xml::ParseBytes(h, doc, xml::ReaderRoad::kLibxml2);
}

size_t CountTags(std::string_view doc) {
  size_t n = 0;
  const char* p = doc.data();
  const char* const end = p + doc.size();
  while ((p = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p))))) {
    ++n;
    ++p;
  }
  return n;
}

template <class F>
double Timed(F&& f) {
  const double t0 = Now();
  f();
  return Now() - t0;
}

struct Doc {
  std::string name;
  std::string bytes;
};

std::vector<Doc>& Docs() {
  static std::vector<Doc> docs;
  return docs;
}

void BM_Tokenize(benchmark::State& state) {
  const Doc& d = Docs()[static_cast<size_t>(state.range(0))];
  state.SetLabel(d.name);
  const std::string_view doc = d.bytes;
  // pugixml's input copy and document, kept: each round reuses their memory.
  std::string bytes(doc);
  pugi::xml_document p;
  PugiParseInPlace(bytes, p);
  Series m(5);
  for (auto _ : state) {
    size_t tags = 0;
    m = Alternate(kRounds, 5,
                  {[&](Series& s) { s.samples[0].push_back(Timed([&] { OwnParse(doc); })); },
                   [&](Series& s) { s.samples[1].push_back(Timed([&] { LibxmlRoadParse(doc); })); },
                   [&](Series& s) { s.samples[2].push_back(Timed([&] { SaxEmpty(doc); })); },
                   [&](Series& s) {
                     std::memcpy(bytes.data(), doc.data(), doc.size());
                     p.reset();
                     s.samples[3].push_back(Timed([&] { PugiParseInPlace(bytes, p); }));
                   },
                   [&](Series& s) { s.samples[4].push_back(Timed([&] { tags += CountTags(doc); })); }});
    benchmark::DoNotOptimize(tags);
    state.SetIterationTime(m.Median(0));
  }
  const double mb = static_cast<double>(doc.size()) / 1e6;
  state.counters["own_MBps"] = mb / m.Median(0);
  state.counters["libxml2_road_MBps"] = mb / m.Median(1);
  state.counters["sax_MBps"] = mb / m.Median(2);
  state.counters["pugixml_MBps"] = mb / m.Median(3);
  state.counters["memchr_MBps"] = mb / m.Median(4);
  state.counters["own_over_sax"] = m.Median(2) / m.Median(0);
  state.counters["own_over_libxml2_road"] = m.Median(1) / m.Median(0);
  state.counters["own_over_pugixml"] = m.Median(3) / m.Median(0);
  state.counters["own_over_memchr"] = m.Median(4) / m.Median(0);
  state.counters["doc_MB"] = mb;
}

// The engine's read of `doc` into an item of the fixture schema; true when it was read.
bool EngineRead(std::string_view doc) {
  auto item = fixture::TFix_ItemType::Make();
  TMemoryStream s;
  s.Assign(doc);
  try {
    TORVOXml().XMLStreamToXWSDLObject(item.get(), s, nullptr);
    return true;
  } catch (const EXmlReadError&) {
    return false;
  }
}

void BM_DistinctNames(benchmark::State& state) {
  const int names = static_cast<int>(state.range(0));
  const std::string distinct = NamesDocument(names, true);
  const std::string ordinary = NamesDocument(names, false);
  state.SetLabel(std::to_string(names) + " names");
  Series m(6);
  bool refused = true;
  for (auto _ : state) {
    // Each pair alternates on its own: a step that costs many times another (the libxml2 road on
    // distinct names) would otherwise weigh on whatever follows it.
    const Series own = Alternate(kPairRounds, 2,
                                 {[&](Series& s) { s.samples[0].push_back(Timed([&] { OwnParse(distinct); })); },
                                  [&](Series& s) { s.samples[1].push_back(Timed([&] { OwnParse(ordinary); })); }});
    const Series lib =
        Alternate(kPairRounds, 2,
                  {[&](Series& s) { s.samples[0].push_back(Timed([&] { LibxmlRoadParse(distinct); })); },
                   [&](Series& s) { s.samples[1].push_back(Timed([&] { LibxmlRoadParse(ordinary); })); }});
    const Series engine = Alternate(kPairRounds, 2,
                                    {[&](Series& s) {
                                       xml::SetReaderRoad(xml::ReaderRoad::kOwn);
                                       s.samples[0].push_back(Timed([&] { refused = !EngineRead(distinct) && refused; }));
                                     },
                                     [&](Series& s) {
                                       xml::SetReaderRoad(xml::ReaderRoad::kLibxml2);
                                       s.samples[1].push_back(Timed([&] { refused = !EngineRead(distinct) && refused; }));
                                       xml::SetReaderRoad(xml::ReaderRoad::kOwn);
                                     }});
    m.samples = {own.samples[0], own.samples[1], lib.samples[0], lib.samples[1], engine.samples[0], engine.samples[1]};
    state.SetIterationTime(m.Median(0));
  }
  const double mb = static_cast<double>(distinct.size()) / 1e6;
  state.counters["own_distinct_MBps"] = mb / m.Median(0);
  state.counters["own_ordinary_MBps"] = mb / m.Median(1);
  state.counters["own_distinct_over_ordinary_time"] = m.Median(0) / m.Median(1);
  state.counters["libxml2_distinct_MBps"] = mb / m.Median(2);
  state.counters["libxml2_ordinary_MBps"] = mb / m.Median(3);
  state.counters["libxml2_distinct_over_ordinary_time"] = m.Median(2) / m.Median(3);
  state.counters["engine_own_ms"] = m.Median(4) * 1e3;
  state.counters["engine_libxml2_ms"] = m.Median(5) * 1e3;
  state.counters["engine_refused"] = refused && names > 100000 ? 1 : 0;
  state.counters["doc_MB"] = mb;
}

}  // namespace

int main(int argc, char** argv) {
  xmlInitParser();
  InitializeBaseUnit();
  fixture::FixtureSchema_Initialize();
  benchmark::Initialize(&argc, argv);
  // pugixml's DOM pages, freed by each reset, stay in the heap for the next round.
  if (!KeepFreedMemory()) std::fprintf(stderr, "the allocator setting was refused\n");
  if (std::filesystem::is_directory(corpus_docs::Root())) {
    Docs().push_back({"GetSellerList 1 MB", corpus_docs::SellerList(1 << 20, nullptr).doc});
    Docs().push_back({"GetSellerList 45 MB", corpus_docs::SellerList(45u << 20, nullptr).doc});
    for (size_t i = 0; i < Docs().size(); ++i)
      benchmark::RegisterBenchmark("BM_Tokenize", BM_Tokenize)
          ->Arg(static_cast<int64_t>(i))
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
  } else {
    std::fprintf(stderr, "no corpus at %s: the tokenizer benchmark needs it\n", corpus_docs::Root().c_str());
  }
  for (int names : {125000, 250000, 500000, 1000000})
    benchmark::RegisterBenchmark("BM_DistinctNames", BM_DistinctNames)
        ->Arg(names)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
