// A kept response object cleared and read again and again (a polling program reusing one
// answer object): its region and the process's resident set after 1, 1,000 and 10,000 reads of
// documents of mixed sizes, beside those after its first read, and the region a fresh object
// takes for the largest document of the set (the reference: a kept object should stay within a
// small constant of it).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bench/support/fixture_units.h"
#include "bench/support/measure.h"

using namespace orvo;
using namespace orvo::bench;
using namespace orvo::fixture;

namespace {

// One answer of `items` list items, each with a title of 100 to 8,000 bytes and a name/value
// pair of a few bytes.
std::string Document(std::mt19937& rng, int items) {
  std::uniform_int_distribution<int> textSize(100, 8000);
  std::string doc = "<R>";
  for (int i = 0; i < items; ++i) {
    doc += "<Item><ItemID>" + std::to_string(i) + "</ItemID><Title>";
    doc.append(static_cast<size_t>(textSize(rng)), static_cast<char>('a' + i % 26));
    doc += "</Title><Specifics><Name>n</Name><Value>v</Value></Specifics></Item>";
  }
  return doc + "</R>";
}

// `count` documents of 1 to `maxItems` items (spread evenly over the orders of magnitude), one
// of them of `maxItems`, the last one: the largest.
std::vector<std::string> Documents(int count, int maxItems) {
  std::mt19937 rng(24);
  std::uniform_real_distribution<double> magnitude(0, std::log(static_cast<double>(maxItems)));
  std::vector<std::string> docs;
  while (static_cast<int>(docs.size()) < count - 1)
    docs.push_back(Document(rng, static_cast<int>(std::exp(magnitude(rng)))));
  docs.push_back(Document(rng, maxItems));
  return docs;
}

void Read(TXWSDLClass& obj, const std::string& text) {
  TMemoryStream s;
  s.Assign(text);
  obj.LoadFromStream(s);
}

// Arguments: the number of reads, the most items of a document.
void BM_KeptObjectSoak(benchmark::State& state) {
  LoadFixture();
  const auto reads = static_cast<int>(state.range(0));
  const std::vector<std::string> docs = Documents(16, static_cast<int>(state.range(1)));
  double largest = 0, firstRegion = 0, region = 0, firstRss = 0, rss = 0;
  for (auto _ : state) {
    {
      auto fresh = TFix_AddThingsRequest::Make();
      Read(*fresh, docs.back());
      largest = static_cast<double>(fresh->TreeRegion().ReservedBytes());
    }
    auto obj = TFix_AddThingsRequest::Make();
    Read(*obj, docs[0]);
    firstRegion = static_cast<double>(obj->TreeRegion().ReservedBytes());
    firstRss = static_cast<double>(ResidentBytes());
    for (int k = 1; k < reads; ++k) Read(*obj, docs[static_cast<size_t>(k) % docs.size()]);
    region = static_cast<double>(obj->TreeRegion().ReservedBytes());
    rss = static_cast<double>(ResidentBytes());
  }
  state.counters["largest_read_region_bytes"] = largest;
  state.counters["first_region_bytes"] = firstRegion;
  state.counters["region_bytes"] = region;
  state.counters["region_over_largest_read"] = region / largest;
  // The process's resident set (earlier benchmarks of the run included) and its growth since
  // the first read.
  state.counters["first_rss_bytes"] = firstRss;
  state.counters["rss_bytes"] = rss;
  state.counters["rss_growth_bytes"] = rss - firstRss;
}
// Documents of 1 to 2,000 items; the 10,000-read soak takes documents of up to 10 items.
BENCHMARK(BM_KeptObjectSoak)->Args({1, 2000})->Args({1000, 2000})->Args({10000, 10})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
