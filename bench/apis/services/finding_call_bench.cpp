// A complete Finding call over loopback: one findItemsByKeywords call (request step, transport,
// parsing of a three-item answer) beside the sum of its parts measured alone in the same run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <orvo/apis/finding/finding_component.h>
#include "bench/support/measure.h"
#include "tests/support/http_test_server.h"

using namespace orvo;
using orvo::bench::Now;
using orvo::testing::HttpTestServer;
using orvo::testing::Reply;

namespace {

std::string Answer() {
  std::ifstream in(std::filesystem::path(ORVO_SOURCE_DIR) / ".." / "shared" / "corpus" / "finding" /
                   "findItemsByKeywordsResponse-sandbox-3items.xml");
  std::stringstream ss;
  ss << in.rdbuf();
  std::string s = ss.str();
  if (s.empty())
    s = "<findItemsByKeywordsResponse xmlns=\"http://www.ebay.com/marketplace/search/v1/services\"><ack>Success</ack>"
        "<searchResult count=\"1\"><item><itemId>1</itemId><title>t</title></item></searchResult>"
        "</findItemsByKeywordsResponse>";
  return s;
}

void BM_FindItemsByKeywordsCallVersusParts(benchmark::State& state) {
  FindingUnits_Initialize();
  const std::string answerText = Answer();
  HttpTestServer server;
  server.SetReply(Reply::Text(200, answerText, "text/xml"));
  TeBayFinding f;
  TeBaySession* session = f.Session();
  session->setAppID("app");
  session->setGlobalID("EBAY-US");
  session->setFindingUrl(server.Url("/services/search/FindingService/v1"));
  TeBayF_FindItemsByKeywordsRequest* request = f.findItemsByKeywords().Request();
  request->keywords()->SetValue("harry potter phoenix");
  request->paginationInput()->entriesPerPage()->SetValue(3);
  f.Call();  // makes the transport
  auto response = TeBayF_FindItemsByKeywordsResponse::Make();
  auto* layer = static_cast<TeBayHTTPLayer*>(ClassRegistry::Get(f.HTTP()->LayerClassName()).create(nullptr));
  std::unique_ptr<TeBayHTTPLayer> layerOwner(layer);
  TMemoryStream answer;
  answer.Assign(answerText);
  double call = 0, write = 0, transport = 0, parse = 0;
  for (auto _ : state) {
    double t0 = Now();
    bool ok = f.Call();
    double t1 = Now();
    double t2 = 0;
    {
      // The request document and the headers, as the client writes them.
      TMemoryStream xml, mime;
      TORVOXml().FindingXWSDLRequestObjectToXMLRequestStream(session, request, "findItemsByKeywords", xml, &mime,
                                                            nullptr);
      TStringList& headers = layer->getRequestHeaderList();
      headers.Clear();
      headers.Add("X-EBAY-SOA-OPERATION-NAME: findItemsByKeywords");
      headers.Add("X-EBAY-SOA-SECURITY-APPNAME: app");
      headers.Add("X-EBAY-SOA-SERVICE-VERSION: 1.13.0");
      headers.Add("X-EBAY-SOA-GLOBAL-ID: EBAY-US");
      headers.Add("Content-Type: text/xml");
      t2 = Now();
      layer->getRequestStream().LoadFromStream(xml);
      TORVOError err;
      layer->Call(session->getFindingUrl(), "POST", true, 180, 1, err, nullptr);
    }  // the request's streams are freed within the round trip, as the call frees its own
    double t3 = Now();
    answer.SetPosition(0);
    TORVOXml().XMLStreamToXWSDLObject(response.get(), answer, nullptr);
    double t4 = Now();
    if (!ok) state.SkipWithError(f.Error().EStr.c_str());
    call += t1 - t0;
    write += t2 - t1;
    transport += t3 - t2;
    parse += t4 - t3;
  }
  double n = static_cast<double>(state.iterations());
  double parts = write + transport + parse;
  state.counters["call_us"] = call / n * 1e6;
  state.counters["parts_us"] = parts / n * 1e6;
  state.counters["call_over_parts"] = call / parts;
  state.counters["write_us"] = write / n * 1e6;
  state.counters["transport_us"] = transport / n * 1e6;
  state.counters["parse_us"] = parse / n * 1e6;
  FindingUnits_Finalize();
}
BENCHMARK(BM_FindItemsByKeywordsCallVersusParts)->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
