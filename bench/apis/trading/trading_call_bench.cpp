// Complete Trading calls over loopback: one GetItem call (request, transport, parsing) beside
// the sum of its parts measured alone in the same run, and calls per second on 8 components
// using Start.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <orvo/apis/trading/trading_component.h>
#include "bench/support/call_parts.h"
#include <orvo/platform/msg/pump.h>
#include "tests/support/http_test_server.h"

using namespace orvo;
using orvo::bench::Now;
using orvo::testing::HttpTestServer;
using orvo::testing::Reply;

namespace {

// One server and one answer serve both benchmarks. The constructor loads the Trading units and
// sets the reply before a component can be configured, since Configure needs a finished Setup.
struct Setup {
  std::string answer = bench::ReadFileOr(
      ORVO_SOURCE_DIR "/../shared/corpus/trading/GetItemResponse-sku-v869.xml",
      "<GetItemResponse xmlns=\"urn:ebay:apis:eBLBaseComponents\"><Ack>Success</Ack><Item><ItemID>1</ItemID>"
      "<Title>t</Title></Item></GetItemResponse>");
  HttpTestServer server;
  Setup() {
    TradingUnits_Initialize();
    server.SetReply(Reply::Text(200, answer, "text/xml"));
  }
  // Call this once per component: DetailLevel()->New() adds an entry each time, so a second run
  // would send ReturnAll twice.
  void Configure(TeBayTrading& t) {
    TeBaySession* s = t.Session();
    s->setDevID("dev");
    s->setAppID("app");
    s->setCertID("cert");
    s->setToken("token");
    s->setTradingUrl(server.Url("/ws/api.dll"));
    s->setEPSURL(server.Url("/eps"));
    t.GetItem().Request()->ItemID()->SetValue("110142400319");
    t.GetItem().Request()->DetailLevel()->New()->set_ReturnAll();
  }
};
// Built on first use by whichever benchmark runs first, then kept until the process ends, so later
// runs do not pay for the setup.
Setup& S() {
  static Setup s;
  return s;
}

void BM_GetItemCallVersusParts(benchmark::State& state) {
  Setup& s = S();
  TeBayTrading t;
  s.Configure(t);
  t.Call();  // makes the transport
  TeBaySession* session = t.Session();
  TeBayT_GetItemRequest* request = t.GetItem().Request();
  auto response = TeBayT_GetItemResponse::Make();
  bench::MeasureCallVersusParts(
      state, t, [&] { return session->getTradingUrl(); }, s.answer, *response,
      [&](TMemoryStream& xml, TMemoryStream& mime, TStringList& headers) {
        // Serializes the component's own request, so this part writes what t.Call() sends. The
        // list is cleared because it may carry lines from an earlier round.
        TORVOXml().TradingXWSDLRequestObjectToXMLRequestStream(session, request, "GetItem", xml, &mime, nullptr);
        headers.Clear();
        headers.Add("Content-Type: text/xml");
      });
}
BENCHMARK(BM_GetItemCallVersusParts)->Iterations(300)->Unit(benchmark::kMillisecond);

// Measures throughput with one call in flight per component. Each round starts them all and waits
// until every one has reported back.
void BM_StartedCallsOnEightComponents(benchmark::State& state) {
  Setup& s = S();
  const int kComponents = static_cast<int>(state.range(0));
  std::vector<std::unique_ptr<TeBayTrading>> components;
  std::atomic<int> done{0};
  for (int i = 0; i < kComponents; ++i) {
    components.push_back(std::make_unique<TeBayTrading>());
    s.Configure(*components.back());
    // Success and error both count as finished, otherwise one failed call would leave the wait
    // loop running forever. The rate therefore includes failed calls.
    components.back()->SetOnSuccess([&](TeBayTrading*) { ++done; });
    components.back()->SetOnError([&](TeBayTrading*) { ++done; });
  }
  int total = 0;
  double t0 = Now();
  for (auto _ : state) {
    // Must come before the first Start. A count left from the previous round would end the wait at
    // once, and a later reset could wipe out a completion.
    done = 0;
    // All components start before the waiting begins, so their calls can overlap. The loop below
    // keeps processing messages while it waits for the count.
    for (auto& c : components) c->Start();
    while (done < kComponents) msg::WaitAndProcessMessages(5);
    total += kComponents;
  }
  double elapsed = Now() - t0;
  // With 8 components and 100 rounds the total is 800, so 2 s of elapsed time gives 400 calls per
  // second.
  state.counters["calls_per_s"] = total / elapsed;
}
// The run with one component is the baseline that shows how much eight gain by overlapping.
BENCHMARK(BM_StartedCallsOnEightComponents)->Arg(1)->Arg(8)->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
