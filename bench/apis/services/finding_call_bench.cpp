// A complete Finding call over loopback: one findItemsByKeywords call (request step, transport,
// parsing of a three-item answer) beside the sum of its parts measured alone in the same run.
#include <benchmark/benchmark.h>

#include <string>

#include <orvo/apis/finding/finding_component.h>
#include "bench/support/call_parts.h"
#include "tests/support/http_test_server.h"

using namespace orvo;
using orvo::testing::HttpTestServer;
using orvo::testing::Reply;

namespace {

void BM_FindItemsByKeywordsCallVersusParts(benchmark::State& state) {
  FindingUnits_Initialize();
  // The same text is served and handed to the measuring helper, so the call and the separate parse
  // read identical bytes. The inline alternative has one item, not three, so figures taken with it
  // are not comparable with those from the corpus file.
  const std::string answerText = bench::ReadFileOr(
      ORVO_SOURCE_DIR "/../shared/corpus/finding/findItemsByKeywordsResponse-sandbox-3items.xml",
      "<findItemsByKeywordsResponse xmlns=\"http://www.ebay.com/marketplace/search/v1/services\"><ack>Success</ack>"
      "<searchResult count=\"1\"><item><itemId>1</itemId><title>t</title></item></searchResult>"
      "</findItemsByKeywordsResponse>");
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
  // The last lambda supplies the request-writing part. It serializes the very request object that
  // the component sends, so the two sides cannot drift apart when the keywords or page size
  // change.
  bench::MeasureCallVersusParts(
      state, f, [&] { return session->getFindingUrl(); }, answerText, *response,
      [&](TMemoryStream& xml, TMemoryStream& mime, TStringList& headers) {
        TORVOXml().FindingXWSDLRequestObjectToXMLRequestStream(session, request, "findItemsByKeywords", xml, &mime,
                                                              nullptr);
        // The list comes in by reference and may still hold lines from an earlier round.
        headers.Clear();
        // These lines are literals, not read from the session. "app" and "EBAY-US" repeat the
        // values set on the session above, so change both places together or the parts will no
        // longer describe the same request.
        headers.Add("X-EBAY-SOA-OPERATION-NAME: findItemsByKeywords");
        headers.Add("X-EBAY-SOA-SECURITY-APPNAME: app");
        headers.Add("X-EBAY-SOA-SERVICE-VERSION: 1.13.0");
        headers.Add("X-EBAY-SOA-GLOBAL-ID: EBAY-US");
        headers.Add("Content-Type: text/xml");
      });
  FindingUnits_Finalize();
}
BENCHMARK(BM_FindItemsByKeywordsCallVersusParts)->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
