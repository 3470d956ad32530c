// A kept response object cleared and read again and again (a polling program reusing one
// answer object): its region and the process's resident set after 1, 1,000 and 10,000 reads of
// documents of mixed sizes, beside those after its first read, and the region a fresh object
// takes for the largest document of the set (the reference: a kept object should stay within a
// small constant of it). A second soak keeps the number of items and varies the sizes of the
// texts from read to read (titles of 9 to 961 bytes, and wider ranges up to 30,000), every title
// of a document of one size or each of its own, so that freed texts seldom come back at the size
// they had.
#include <benchmark/benchmark.h>

#include <algorithm>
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

// One answer of `items` list items, each with a title of `minText` to `maxText` bytes and a
// name/value pair of a few bytes.
std::string Document(std::mt19937& rng, int items, int minText = 100, int maxText = 8000) {
  std::uniform_int_distribution<int> textSize(minText, maxText);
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

// Arguments: the number of reads, the items of every document, how the titles vary (0: each of
// its own size; 1: every title of a document of one size, which changes from document to
// document), and the smallest and largest title. 120 documents of sizes spread evenly over the
// range are read in a random order; the reference is the largest region a fresh object takes
// for one of them.
void BM_KeptObjectSoakVaryingTexts(benchmark::State& state) {
  LoadFixture();
  const auto reads = static_cast<int>(state.range(0));
  const auto items = static_cast<int>(state.range(1));
  const bool onePerDocument = state.range(2) != 0;
  const auto smallest = static_cast<int>(state.range(3)), largestText = static_cast<int>(state.range(4));
  std::mt19937 rng(31);
  std::vector<std::string> docs;
  for (int k = 0; k < 120; ++k) {
    const int size = smallest + (largestText - smallest) * k / 119;
    docs.push_back(onePerDocument ? Document(rng, items, size, size) : Document(rng, items, smallest, largestText));
  }
  std::vector<size_t> order;
  std::uniform_int_distribution<size_t> pick(0, docs.size() - 1);
  for (int k = 0; k < reads; ++k) order.push_back(pick(rng));
  double largest = 0, region = 0, firstRss = 0, rss = 0;
  for (auto _ : state) {
    for (const std::string& doc : docs) {
      auto fresh = TFix_AddThingsRequest::Make();
      Read(*fresh, doc);
      largest = std::max(largest, static_cast<double>(fresh->TreeRegion().ReservedBytes()));
    }
    auto obj = TFix_AddThingsRequest::Make();
    Read(*obj, docs[order[0]]);
    firstRss = static_cast<double>(ResidentBytes());
    for (int k = 1; k < reads; ++k) Read(*obj, docs[order[static_cast<size_t>(k)]]);
    region = static_cast<double>(obj->TreeRegion().ReservedBytes());
    rss = static_cast<double>(ResidentBytes());
  }
  state.SetLabel(std::string(onePerDocument ? "titles of one size per document, " : "titles of mixed sizes, ") +
                 std::to_string(smallest) + " to " + std::to_string(largestText) + " bytes");
  state.counters["largest_read_region_bytes"] = largest;
  state.counters["region_bytes"] = region;
  state.counters["region_over_largest_read"] = region / largest;
  state.counters["first_rss_bytes"] = firstRss;
  state.counters["rss_bytes"] = rss;
  state.counters["rss_growth_bytes"] = rss - firstRss;
}
BENCHMARK(BM_KeptObjectSoakVaryingTexts)
    ->Args({10000, 500, 1, 9, 961})
    ->Args({10000, 500, 0, 9, 961})
    ->Args({10000, 20, 1, 9, 961})
    ->Args({10000, 20, 0, 9, 961})
    ->Args({2000, 20, 1, 1000, 16000})
    ->Args({2000, 20, 0, 9, 30000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
