// Walking the pages of a paged call over loopback through the default transport: 200 pages of
// GetSellerList, 25 items each, made from the real items of the corpus's Trading answers (every
// page another mix of them, with ids of its own).
//  - the walk (Pages) beside 200 single calls of the same pages, each writing its page number into
//    the request as a caller's loop would: both sides make the same calls on one warm component
//    and count the items of every page; medians of alternated rounds;
//  - the walk's peak memory beside one page's: the peak resident set of a fresh process that walks
//    the 200 pages, beside one that makes the call of page 1 (the process's total, and what the
//    call adds to the process as it stood before).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <orvo/apis/trading/trading_component.h>
#include <orvo/base/engine/ebay_pages.h>
#include "bench/support/measure.h"
#include "tests/support/http_test_server.h"
#include "tests/support/paged_service.h"

using namespace orvo;
using orvo::bench::Now;
using orvo::testing::HttpTestServer;
using orvo::testing::Reply;

namespace {

const std::filesystem::path kCorpus = std::filesystem::path(ORVO_SOURCE_DIR) / ".." / "shared" / "corpus" / "trading";
constexpr int kPages = 200;
constexpr int kItemsPerPage = 25;

// Every <Item> element of the corpus's GetSellerList and GetItem answers.
std::vector<std::string> CorpusItems() {
  std::vector<std::string> items;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(kCorpus)) {
    std::string name = e.path().filename().string();
    if (name.rfind("GetSellerListResponse", 0) == 0 || name.rfind("GetItemResponse", 0) == 0) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    std::string doc = bench::ReadFile(f.string());
    for (size_t at = doc.find("<Item>"); at != std::string::npos; at = doc.find("<Item>", at)) {
      size_t end = doc.find("</Item>", at);
      if (end == std::string::npos) break;
      end += 7;
      items.push_back(doc.substr(at, end - at));
      at = end;
    }
  }
  return items;
}

// `item` with its ItemID replaced by `id`.
std::string WithId(std::string item, const std::string& id) {
  size_t from = item.find("<ItemID>"), to = item.find("</ItemID>");
  if (from != std::string::npos && to != std::string::npos && to > from)
    item.replace(from + 8, to - from - 8, id);
  else
    item.insert(6, "<ItemID>" + id + "</ItemID>");
  return item;
}

std::vector<std::shared_ptr<const std::string>> MakePages(const std::vector<std::string>& pool) {
  std::vector<std::shared_ptr<const std::string>> pages;
  for (int p = 1; p <= kPages; ++p) {
    std::string doc =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><GetSellerListResponse xmlns=\"urn:ebay:apis:eBLBaseComponents\">"
        "<Timestamp>2024-02-01T10:00:00.000Z</Timestamp><Ack>Success</Ack><Version>869</Version><Build>E869</Build>"
        "<PaginationResult><TotalNumberOfPages>" +
        std::to_string(kPages) + "</TotalNumberOfPages><TotalNumberOfEntries>" +
        std::to_string(kPages * kItemsPerPage) + "</TotalNumberOfEntries></PaginationResult><HasMoreItems>" +
        (p < kPages ? "true" : "false") + "</HasMoreItems><ItemArray>";
    for (int k = 0; k < kItemsPerPage; ++k) {
      const std::string& item = pool[(static_cast<size_t>(p) * 7 + static_cast<size_t>(k) * 3) % pool.size()];
      doc += WithId(item, std::to_string(110000000000LL + p * 1000 + k));
    }
    doc += "</ItemArray><ItemsPerPage>" + std::to_string(kItemsPerPage) + "</ItemsPerPage><PageNumber>" +
           std::to_string(p) + "</PageNumber><ReturnedItemCountActual>" + std::to_string(kItemsPerPage) +
           "</ReturnedItemCountActual></GetSellerListResponse>";
    pages.push_back(std::make_shared<const std::string>(std::move(doc)));
  }
  return pages;
}

void Configure(TeBayTrading& t, const std::string& url) {
  TeBaySession* s = t.Session();
  s->setDevID("dev");
  s->setAppID("app");
  s->setCertID("cert");
  s->setToken("token");
  s->setTradingUrl(url);
  s->setEPSURL(url);
  t.HTTP()->SetRetries(1);
  t.GetSellerList().Request()->Pagination()->EntriesPerPage()->SetValue(kItemsPerPage);
}

struct Setup {
  std::vector<std::shared_ptr<const std::string>> pages;
  size_t bytes = 0;
  int poolSize = 0;
  HttpTestServer server;
  Setup() {
    std::vector<std::string> pool = CorpusItems();
    poolSize = static_cast<int>(pool.size());
    if (pool.empty()) return;
    pages = MakePages(pool);
    for (const auto& p : pages) bytes += p->size();
    server.SetHandler([this](const testing::RecordedRequest& r) {
      int page = std::clamp(testing::PageNumberIn(r.body), 1, kPages);
      return Reply::Shared(pages[static_cast<size_t>(page - 1)], "text/xml");
    });
    server.SetKeepBodies(false);
  }
  std::string Url() const { return server.Url("/ws/api.dll"); }
};
Setup& S() {
  static Setup s;
  return s;
}

int CountItems(TeBayT_GetSellerListResponse* page) { return page->ItemArray()->Item()->Count(); }

// The walk: every page through Pages, counting the items.
int Walk(TeBayTrading& t) {
  int items = 0;
  bool ok = Pages(t.GetSellerList()).Call([&](TeBayT_GetSellerListResponse* page) { items += CountItems(page); });
  return ok ? items : -1;
}

// The caller's own loop: one call per page with the page number written into the request.
int SingleCalls(TeBayTrading& t) {
  int items = 0;
  auto* number = t.GetSellerList().Request()->Pagination()->PageNumber();
  for (int p = 1; p <= kPages; ++p) {
    number->SetValue(p);
    if (!t.Call()) return -1;
    items += CountItems(t.GetSellerList().Response());
  }
  number->Clear();
  return items;
}

void BM_WalkBesideSingleCalls(benchmark::State& state) {
  Setup& s = S();
  if (s.pages.empty()) return state.SkipWithError("no corpus items");
  TeBayTrading t;
  Configure(t, s.Url());
  const int want = kPages * kItemsPerPage;
  if (Walk(t) != want || SingleCalls(t) != want) return state.SkipWithError("the pages were not all read");
  bench::Series series(2);
  for (auto _ : state) {
    series = bench::Alternate(static_cast<int>(state.range(0)), 2,
                              {[&](bench::Series& out) {
                                 const double t0 = Now();
                                 const int n = Walk(t);
                                 out.samples[0].push_back(Now() - t0);
                                 if (n != want) state.SkipWithError("walk");
                               },
                               [&](bench::Series& out) {
                                 const double t0 = Now();
                                 const int n = SingleCalls(t);
                                 out.samples[1].push_back(Now() - t0);
                                 if (n != want) state.SkipWithError("single calls");
                               }});
  }
  state.counters["walk_ms"] = series.Median(0) * 1e3;
  state.counters["single_calls_ms"] = series.Median(1) * 1e3;
  state.counters["walk_over_single_calls"] = series.Median(0) / series.Median(1);
  state.counters["pages"] = kPages;
  state.counters["page_kB"] = static_cast<double>(s.bytes) / kPages / 1024;
  state.counters["corpus_items"] = s.poolSize;
}
BENCHMARK(BM_WalkBesideSingleCalls)->Arg(9)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_WalkPeakMemoryBesideOnePage(benchmark::State& state) {
  Setup& s = S();
  if (s.pages.empty()) return state.SkipWithError("no corpus items");
  double walk = 0, one = 0, walkAdded = 0, oneAdded = 0;
  for (auto _ : state) {
    walk = bench::RunFreshProcess({"--peak", "walk", "total", s.Url()});
    one = bench::RunFreshProcess({"--peak", "one", "total", s.Url()});
    walkAdded = bench::RunFreshProcess({"--peak", "walk", "added", s.Url()});
    oneAdded = bench::RunFreshProcess({"--peak", "one", "added", s.Url()});
  }
  if (walk <= 0 || one <= 0) return state.SkipWithError("a fresh process failed");
  state.counters["walk_peak_MB"] = walk / 1e6;
  state.counters["one_page_peak_MB"] = one / 1e6;
  state.counters["walk_over_one_page"] = walk / one;
  state.counters["walk_added_MB"] = walkAdded / 1e6;
  state.counters["one_page_added_MB"] = oneAdded / 1e6;
  state.counters["walk_added_over_one_page_added"] = oneAdded > 0 ? walkAdded / oneAdded : 0;
}
BENCHMARK(BM_WalkPeakMemoryBesideOnePage)->Iterations(1)->Unit(benchmark::kMillisecond);

// A fresh process: walks every page ("walk") or makes the call of page 1 ("one") against the
// server at `url`, then prints its peak resident bytes ("total") or what the call added to the
// process as it stood before ("added").
int PeakMain(const char* what, const char* measure, const std::string& url) {
  TradingUnits_Initialize();
  TeBayTrading t;
  Configure(t, url);
  bench::ResetPeak();
  const size_t before = bench::ResidentBytes();
  bool ok = std::strcmp(what, "walk") == 0 ? Walk(t) == kPages * kItemsPerPage : t.Call();
  if (!ok) return 1;
  const size_t peak = bench::PeakResidentBytes();
  std::printf("%zu\n", std::strcmp(measure, "added") == 0 ? (peak > before ? peak - before : 0) : peak);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--peak") == 0) return PeakMain(argv[2], argv[3], argv[4]);
  TradingUnits_Initialize();
  benchmark::Initialize(&argc, argv);
  if (!std::filesystem::is_directory(kCorpus))
    std::fprintf(stderr, "no corpus at %s: the pages are made from its items\n", kCorpus.c_str());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
