// Client Alerts: the conversion of a GetUserAlerts answer of several MB, built in the shape of the
// service's answers, beside a plain nlohmann parse of the same bytes; one complete GetUserAlerts
// call over loopback beside the sum of its parts measured alone in the same run; and Abort() of
// a started call during an answer of 200 MB beside the whole call of the same answer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include <orvo/apis/clientalerts/clientalerts_component.h>
#include <orvo/base/json/orvo_json.h>
#include <orvo/base/pnv/orvo_pnv.h>
#include <orvo/base/xml/orvo_xml.h>
#include "bench/support/call_parts.h"
#include <orvo/platform/http/url.h>
#include <orvo/platform/msg/msg.h>
#include "tests/support/http_test_server.h"

using namespace orvo;
using orvo::bench::Now;
using orvo::testing::HttpTestServer;
using orvo::testing::Reply;

namespace {

// An answer of `events` alerts of four kinds, as the service sends them (amounts as objects,
// text with escapes and non-ASCII characters, numbers of both kinds).
std::string UserAlertsAnswer(int events) {
  std::string s =
      "{\n\t\"Timestamp\":\"2014-08-28T00:57:16.237Z\",\n\t\"Ack\":\"Success\",\n\t\"Build\":"
      "\"E847_CORE_APINOT_16496971_R1\",\n\t\"Version\":\"847\",\n\t\"ClientAlerts\":{\"ClientAlertEvent\":[";
  for (int i = 0; i < events; ++i) {
    const std::string id = std::to_string(171285956209LL + i);
    if (i) s += ",";
    switch (i % 4) {
      case 0:
        s += "{\"EventType\":\"ItemSold\",\"ItemSold\":{\"EventType\":\"ItemSold\",\"Timestamp\":"
             "\"2014-08-28T00:56:48.812Z\",\"ItemID\":\"" + id +
             "\",\"BidCount\":0,\"SellerUserID\":\"beachrife\",\"EndTime\":\"2014-08-28T00:56:42.000Z\","
             "\"CurrentPrice\":{\"Value\":39.95,\"CurrencyID\":\"AUD\"},\"Title\":\"BILLABONG Ladies ROAMING Crew "
             "Fleece Jumper (8 10) NEW\",\"GalleryURL\":\"http://i.ebayimg.com/00/s/ODAwWDgwMA==/z/QJIAAOxy4eJTOj66/"
             "$_12.JPG?set_id=880000500F\",\"Quantity\":6}}";
        break;
      case 1:
        s += "{\"EventType\":\"FeedbackLeft\",\"FeedbackLeft\":{\"EventType\":\"FeedbackLeft\",\"Timestamp\":"
             "\"2014-08-28T04:16:38.272Z\",\"FeedbackDetail\":{\"CommentingUser\":\"beachrife\",\"CommentText\":"
             "\"\\u2605\\u2605\\u2605 Thank you for shopping at BeachRife & co. <3 \xE2\x98\x85\",\"CommentType\":"
             "\"Positive\",\"ItemID\":\"" + id +
             "\",\"Role\":\"Seller\",\"ItemTitle\":\"HURLEY Mens ICON Tee T Shirt Top (S M L XL XXL) NEW\","
             "\"ItemPrice\":{\"Value\":26.95,\"CurrencyID\":\"AUD\"},\"FeedbackID\":\"994813814014\","
             "\"TransactionID\":\"1256593884007\",\"FeedbackScore\":50674}}}";
        break;
      case 2:
        s += "{\"EventType\":\"FixedPriceTransaction\",\"FixedPriceTransaction\":{\"EventType\":"
             "\"FixedPriceTransaction\",\"Timestamp\":\"2014-08-28T00:56:44.298Z\",\"ItemID\":\"" + id +
             "\",\"BidCount\":0,\"SellerUserID\":\"beachrife\",\"CurrentPrice\":{\"Value\":39.95,\"CurrencyID\":"
             "\"AUD\"},\"Quantity\":6,\"Transaction\":[{\"AmountPaid\":{\"Value\":39.95,\"CurrencyID\":\"AUD\"},"
             "\"QuantitySold\":1,\"BuyerUserID\":\"mahon_laure\",\"TransactionID\":\"1259131016007\","
             "\"CreatedDate\":\"2014-08-28T00:56:42.000Z\",\"OrderLineItemID\":\"" + id + "-1259131016007\"}]}}";
        break;
      default:
        s += "{\"EventType\":\"WatchedItemEndingSoon\",\"WatchedItemEndingSoon\":{\"EventType\":"
             "\"WatchedItemEndingSoon\",\"Timestamp\":\"2014-10-05T04:27:52.640Z\",\"ItemID\":\"" + id +
             "\",\"BidCount\":3,\"SellerUserID\":\"dontaskannie\",\"EndTime\":\"2014-10-05T04:43:07.000Z\","
             "\"CurrentPrice\":\n{\n\t\"Value\":14.99,\n\t\"CurrencyID\":\"AUD\"\n},\"Title\":\"Genuine RINGKE "
             "FUSION back Soft Bumper Hybrid Case Cover For iPhone 6 4.7\\\" clear\"}}";
        break;
    }
  }
  s += "]},\n\t\"SessionData\":\"AQAAAUgZ6WgAAA1TSUQ9NDcyNzk3N3xTVD0xfDF8TEFDVFY9MTQwOTE4NzQzNjIzN3xFSFdNPTE4MT"
       "k4MjUyNzE1fFRJRFg9MnxMSVVQPTE0MDkxODcwMTU4ODJ8UExIUz1bXbjHcSgRBfSOvMHkoy4pPXzm6iNv\"\n}";
  return s;
}

// Conversion throughput against a plain parse of the same bytes into nlohmann's tree.
void BM_ConversionVersusPlainParse(benchmark::State& state) {
  const std::string answer = UserAlertsAnswer(8000);
  TMemoryStream in;
  in.Assign(answer);
  double convert = 0, parse = 0;
  size_t out = 0;
  for (auto _ : state) {
    double t0 = Now();
    {
      // The document is freed within its time, as the reference frees its tree.
      std::string doc = JsonStreamToUTF8XMLString(in, "GetUserAlertsResponse");
      out = doc.size();
    }
    double t1 = Now();
    {
      // The same work as the converter's own parse: the tree is built and freed.
      nlohmann::json tree = nlohmann::json::parse(answer);
      benchmark::DoNotOptimize(tree);
    }
    double t2 = Now();
    convert += t1 - t0;
    parse += t2 - t1;
  }
  const double mb = static_cast<double>(answer.size()) * static_cast<double>(state.iterations()) / 1e6;
  state.counters["answer_MB"] = answer.size() / 1e6;
  state.counters["document_MB"] = out / 1e6;
  state.counters["convert_MBps"] = mb / convert;
  state.counters["parse_MBps"] = mb / parse;
  state.counters["convert_over_parse"] = parse / convert;  // target: at least 0.5
}
BENCHMARK(BM_ConversionVersusPlainParse)->Iterations(20)->Unit(benchmark::kMillisecond);

// A complete GetUserAlerts call against its parts: the name-value pairs, the GET through a
// transport of the same class, the conversion and the reading of the converted document.
void BM_GetUserAlertsCallVersusParts(benchmark::State& state) {
  ClientAlertUnits_Initialize();
  const std::string answerText = UserAlertsAnswer(40);
  HttpTestServer server;
  server.SetReply(Reply::Text(200, answerText, "application/json"));
  TeBayClientAlert c;
  TeBaySession* session = c.Session();
  session->setAppID("app");
  session->setClientAlertUrl(server.Url("/ws/ecasvc/ClientAlerts"));
  TeBayCA_GetUserAlertsRequestType* request = c.GetUserAlerts().Request();
  request->SessionID()->SetValue(
      "AQAAAUf13OQAAA0xfDQwMzc5MDV8MTEwODE1NDAwfDE1OTc5NnwxNDA4NjY2NDUxNDI4NNa5GgB0FOwVt9ya/u25En4gbTE=");
  request->SessionData()->SetValue(
      "AQAAAUf13OQAAA1TSUQ9NDAzNzkwNXxTVD0xfDF8TEFDVFY9MTQwODU4MDA1MTQxM3xFSFdNPTE4MDQ3OTYw");
  c.Call();  // makes the transport
  auto response = TeBayCA_GetUserAlertsResponseType::Make();
  auto* layer = static_cast<TeBayHTTPLayer*>(ClassRegistry::Get(c.HTTP()->LayerClassName()).create(nullptr));
  std::unique_ptr<TeBayHTTPLayer> layerOwner(layer);
  double call = 0, pairs = 0, transport = 0, convert = 0, read = 0;
  for (auto _ : state) {
    double t0 = Now();
    bool ok = c.Call();
    double t1 = Now(), t2 = 0, t3 = 0, t4 = 0;
    // Each part frees what it made within its own time, as the call does.
    {
      std::string url = session->getClientAlertUrl() + "?callname=GetUserAlerts&" +
                        XWSDLObjectToPNV(*request, "&", nullptr) +
                        "&appid=" + http::PercentEncode(session->getAppID()) + "&version=963&siteid=0";
      t2 = Now();
      layer->getRequestHeaderList().Clear();
      layer->getRequestStream().Clear();
      TORVOError err;
      layer->Call(url, "GET", true, 180, 1, err, nullptr);
    }
    t3 = Now();
    {
      TMemoryStream converted;
      {
        std::string doc = JsonStreamToUTF8XMLString(layer->getResponseStream(), "GetUserAlertsResponse");
        t4 = Now();
        converted.Assign(doc);
      }
      TORVOXml reader;
      reader.SetValueElementIsValue(true);
      reader.XMLStreamToXWSDLObject(response.get(), converted, nullptr);
    }
    double t5 = Now();
    if (!ok) state.SkipWithError(c.Error().EStr.c_str());
    call += t1 - t0;
    pairs += t2 - t1;
    transport += t3 - t2;
    convert += t4 - t3;
    read += t5 - t4;
  }
  bench::ReportCallVersusParts(state, call,
                               {{"pairs", pairs}, {"transport", transport}, {"convert", convert}, {"read", read}});
  ClientAlertUnits_Finalize();
}
BENCHMARK(BM_GetUserAlertsCallVersusParts)->Iterations(300)->Unit(benchmark::kMillisecond);

// An answer of about `bytes`: alerts of the four kinds only, or (longText) a few alerts and a
// SessionData text that makes up the rest.
std::string LargeAnswer(size_t bytes, bool longText) {
  if (!longText) return UserAlertsAnswer(static_cast<int>(bytes / (UserAlertsAnswer(400).size() / 400)));
  std::string s = UserAlertsAnswer(40);
  const std::string key = "\"SessionData\":\"";
  s.insert(s.find(key) + key.size(), std::string(bytes - std::min(bytes, s.size()), 'Q'));
  return s;
}

// Abort() of a started GetUserAlerts call that comes while its answer of 200 MB is read and
// converted, at 35 % to 90 % of the time the whole call takes: how long Abort() takes to return
// (the median and the longest over the points), against the whole call of the same answer in
// the same run. Range 0: an answer of alerts only; 1: one long text.
void BM_AbortDuringALargeAnswer(benchmark::State& state) {
  ClientAlertUnits_Initialize();
  const std::string answer = LargeAnswer(size_t{200} << 20, state.range(0) == 1);
  HttpTestServer server;
  server.SetReply(Reply::Text(200, answer, "application/json"));
  TeBayClientAlert c;
  c.Session()->setAppID("app");
  c.Session()->setClientAlertUrl(server.Url("/ws/ecasvc/ClientAlerts"));
  c.HTTP()->SetRetries(1);
  TeBayCA_GetUserAlertsRequestType* request = c.GetUserAlerts().Request();
  request->SessionID()->SetValue("AQAAAUf13OQAAA0xfDQwMzc5MDV8MTEwODE1NDAwfDE1OTc5NnwxNDA4NjY2NDUxNDI4NNa5GgB0FOwVt9ya");
  request->SessionData()->SetValue("AQAAAUf13OQAAA1TSUQ9NDAzNzkwNXxTVD0xfDF8TEFDVFY9MTQwODU4MDA1MTQxM3xFSFdNPTE4MDQ3OTYw");
  auto pumpUntilIdle = [&] {
    while (c.Busy()) msg::WaitAndProcessMessages(10);
  };
  const double points[] = {0.35, 0.5, 0.65, 0.8, 0.9};
  std::vector<double> whole, aborts;
  for (auto _ : state) {
    double t0 = Now();
    if (!c.Start()) state.SkipWithError("Start failed");
    pumpUntilIdle();
    const double call = Now() - t0;
    if (!c.Error().EStr.empty() && c.Error().EType != 0) state.SkipWithError(c.Error().EStr.c_str());
    whole.push_back(call);
    for (double point : points) {
      const double start = Now();
      c.Start();
      while (c.Busy() && Now() - start < point * call) msg::WaitAndProcessMessages(1);
      const double a0 = Now();
      c.Abort();
      aborts.push_back(Now() - a0);
      pumpUntilIdle();
      // What an aborted call read is freed on threads of their own: let it go before the next.
      size_t was = 0, now = bench::ResidentBytes();
      for (int waited = 0; waited < 50 && (was > now ? was - now : now - was) > (size_t{1} << 20); ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        was = now;
        now = bench::ResidentBytes();
      }
    }
  }
  const double abortMedian = bench::Median(aborts);
  state.counters["answer_MB"] = static_cast<double>(answer.size()) / 1e6;
  state.counters["call_ms"] = bench::Median(whole) * 1e3;
  state.counters["abort_ms"] = abortMedian * 1e3;  // target: within 50 ms
  state.counters["abort_max_ms"] = *std::max_element(aborts.begin(), aborts.end()) * 1e3;
  state.counters["abort_over_call"] = abortMedian / bench::Median(whole);
  ClientAlertUnits_Finalize();
}
BENCHMARK(BM_AbortDuringALargeAnswer)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
