// Complete Trading calls over loopback: one GetItem call (request, transport, parsing) beside
// the sum of its parts measured alone in the same run, and calls per second on 8 components
// using Start.
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include <orvo/apis/trading/trading_component.h>
#include "bench/support/measure.h"
#include <orvo/platform/msg/pump.h>
#include "tests/support/http_test_server.h"

using namespace orvo;
using orvo::bench::Now;
using orvo::testing::HttpTestServer;
using orvo::testing::Reply;

namespace {

std::string GetItemAnswer() {
  std::ifstream in(std::filesystem::path(ORVO_SOURCE_DIR) / ".." / "shared" / "corpus" / "trading" /
                   "GetItemResponse-sku-v869.xml");
  std::stringstream ss;
  ss << in.rdbuf();
  std::string s = ss.str();
  if (s.empty())
    s = "<GetItemResponse xmlns=\"urn:ebay:apis:eBLBaseComponents\"><Ack>Success</Ack><Item><ItemID>1</ItemID>"
        "<Title>t</Title></Item></GetItemResponse>";
  return s;
}

struct Setup {
  std::string answer = GetItemAnswer();
  HttpTestServer server;
  Setup() {
    TradingUnits_Initialize();
    server.SetReply(Reply::Text(200, answer, "text/xml"));
  }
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
Setup& S() {
  static Setup s;
  return s;
}

// The parts of one call, each alone: writing the request, the transport's round trip with that
// body, parsing the answer.
struct Parts {
  double write = 0, transport = 0, parse = 0;
};

void BM_GetItemCallVersusParts(benchmark::State& state) {
  Setup& s = S();
  TeBayTrading t;
  s.Configure(t);
  t.Call();  // makes the transport
  TeBaySession* session = t.Session();
  TeBayT_GetItemRequest* request = t.GetItem().Request();
  auto response = TeBayT_GetItemResponse::Make();
  auto* layer = static_cast<TeBayHTTPLayer*>(ClassRegistry::Get(t.HTTP()->LayerClassName()).create(nullptr));
  std::unique_ptr<TeBayHTTPLayer> layerOwner(layer);
  TMemoryStream answer;
  answer.Assign(s.answer);
  double call = 0;
  Parts p;
  for (auto _ : state) {
    double t0 = Now();
    bool ok = t.Call();
    double t1 = Now();
    double t2 = 0;
    {
      // The request document and the headers, as the client writes them.
      TMemoryStream xml, mime;
      TORVOXml().TradingXWSDLRequestObjectToXMLRequestStream(session, request, "GetItem", xml, &mime, nullptr);
      layer->getRequestHeaderList().Clear();
      layer->getRequestHeaderList().Add("Content-Type: text/xml");
      t2 = Now();
      layer->getRequestStream().LoadFromStream(xml);
      TORVOError err;
      layer->Call(session->getTradingUrl(), "POST", true, 180, 1, err, nullptr);
    }  // the request's streams are freed within the round trip, as the call frees its own
    double t3 = Now();
    answer.SetPosition(0);
    TORVOXml().XMLStreamToXWSDLObject(response.get(), answer, nullptr);
    double t4 = Now();
    if (!ok) state.SkipWithError(t.Error().EStr.c_str());
    call += t1 - t0;
    p.write += t2 - t1;
    p.transport += t3 - t2;
    p.parse += t4 - t3;
  }
  double n = static_cast<double>(state.iterations());
  state.counters["call_us"] = call / n * 1e6;
  state.counters["parts_us"] = (p.write + p.transport + p.parse) / n * 1e6;
  state.counters["call_over_parts"] = call / (p.write + p.transport + p.parse);
  state.counters["write_us"] = p.write / n * 1e6;
  state.counters["transport_us"] = p.transport / n * 1e6;
  state.counters["parse_us"] = p.parse / n * 1e6;
}
BENCHMARK(BM_GetItemCallVersusParts)->Iterations(300)->Unit(benchmark::kMillisecond);

void BM_StartedCallsOnEightComponents(benchmark::State& state) {
  Setup& s = S();
  const int kComponents = static_cast<int>(state.range(0));
  std::vector<std::unique_ptr<TeBayTrading>> components;
  std::atomic<int> done{0};
  for (int i = 0; i < kComponents; ++i) {
    components.push_back(std::make_unique<TeBayTrading>());
    s.Configure(*components.back());
    components.back()->SetOnSuccess([&](TeBayTrading*) { ++done; });
    components.back()->SetOnError([&](TeBayTrading*) { ++done; });
  }
  int total = 0;
  double t0 = Now();
  for (auto _ : state) {
    done = 0;
    for (auto& c : components) c->Start();
    while (done < kComponents) msg::WaitAndProcessMessages(5);
    total += kComponents;
  }
  double elapsed = Now() - t0;
  state.counters["calls_per_s"] = total / elapsed;
}
BENCHMARK(BM_StartedCallsOnEightComponents)->Arg(1)->Arg(8)->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
