// Post-order and seller-management calls over loopback through the default transport:
//  - one complete getUserCases call whose answer holds 100 cases, beside the sum of its parts
//    measured alone in the same run (writing the request, the transport's round trip with that
//    body, parsing the answer): "call_over_parts";
//  - an uploadDocuments call with one 20 MB document, against raw libcurl posting the same body
//    bytes with the same header lines to the same (raw) server; rounds alternate so that the ratio
//    holds on a busy machine: "ratio" is the call's throughput over libcurl's (medians).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <orvo/apis/resolutioncasemgt/resolutioncasemgt_component.h>
#include "bench/support/measure.h"
#include "tests/support/http_test_server.h"
#include "tests/support/raw_test_server.h"

using namespace orvo;
using orvo::testing::HttpTestServer;
using orvo::testing::RawTestServer;
using orvo::testing::TestServer;
using orvo::testing::Reply;
using orvo::bench::Median;
using Clock = std::chrono::steady_clock;

namespace {

// Both canned answers put this URI in their default xmlns, so their elements share one namespace.
constexpr const char* kNs = "http://www.ebay.com/marketplace/resolution/v1/services";

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// An answer of 100 cases in the shapes of the service's case summaries.
std::string UserCasesAnswer() {
  std::string s = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><getUserCasesResponse xmlns=\"") + kNs +
                  "\"><ack>Success</ack><version>1.3.0</version><timestamp>2024-05-01T10:00:00.000Z</timestamp><cases>";
  const char* types[] = {"EBP_INR", "EBP_SNAD", "RETURN", "CANCEL_TRANSACTION"};
  for (int i = 0; i < 100; ++i) {
    // The LL suffix is needed because 5000000000 does not fit in 32 bits. Ids run from
    // "5000000000" to "5000000099", so no two cases share one.
    std::string n = std::to_string(5000000000LL + i);
    // The remainders keep the varying fields valid and repeatable: i % 4 cycles through the four
    // types, and 1 + i % 9 keeps the day to one digit after the literal "0". For i = 9 the type is
    // EBP_SNAD, the seller is seller_2 and the day is 01.
    s += "<caseSummary><caseId><id>" + n + "</id><type>" + types[i % 4] + "</type></caseId>"
         "<user><userId>seller_" + std::to_string(i % 7) + "</userId><role>SELLER</role></user>"
         "<otherParty><userId>buyer_" + std::to_string(i) + "</userId><role>BUYER</role></otherParty>"
         "<status><EBPINRStatus>MY_RESPONSE_DUE</EBPINRStatus></status>"
         "<item><itemId>1100" + n + "</itemId><itemTitle>Wireless headphones, model " + std::to_string(i) +
         "</itemTitle><transactionPrice currencyId=\"USD\">" + std::to_string(10 + i) + ".99</transactionPrice>"
         "<transactionDate>2024-04-0" + std::to_string(1 + i % 9) + "T12:00:00.000Z</transactionDate>"
         "<globalId>EBAY-US</globalId><transactionId>" + std::to_string(900000 + i) + "</transactionId></item>"
         "<caseQuantity>1</caseQuantity><caseAmount currencyId=\"USD\">" + std::to_string(10 + i) + ".99</caseAmount>"
         "<respondByDate>2024-05-08T12:00:00.000Z</respondByDate><creationDate>2024-04-20T08:00:00.000Z</creationDate>"
         "<lastModifiedDate>2024-04-22T09:30:00.000Z</lastModifiedDate></caseSummary>";
  }
  // The totals must agree with the loop above: 100 entries on a single page. If the number of
  // cases changes, change these and the count checked in the benchmark.
  return s + "</cases><paginationOutput><pageNumber>1</pageNumber><entriesPerPage>100</entriesPerPage>"
             "<totalPages>1</totalPages><totalEntries>100</totalEntries></paginationOutput></getUserCasesResponse>";
}

// Takes the base TestServer so that the recording server and the raw one can both be used. Every
// call goes to the "/rcm" path of whichever server is passed.
void Configure(TeBayResolutionCaseMgt& c, const TestServer& server) {
  TeBaySession* s = c.Session();
  s->setAppID("app");
  s->setGlobalID("EBAY-US");
  s->setToken("token");
  s->setRCMUrl(server.Url("/rcm"));
  c.HTTP()->SetRetries(1);
}

// Each round times one whole call, then repeats its three steps by hand with the same request
// object, session and answer text. The timestamps t0 to t4 are shared boundaries, so no work
// between them falls outside a figure.
void BM_GetUserCasesCallVersusParts(benchmark::State& state) {
  ResolutionCaseMgtUnits_Initialize();
  const std::string answerText = UserCasesAnswer();
  HttpTestServer server;
  server.SetReply(Reply::Text(200, answerText, "text/xml"));
  TeBayResolutionCaseMgt c;
  Configure(c, server);
  TeBayRCM_GetUserCasesRequest* request = c.getUserCases().Request();
  request->caseStatusFilter()->caseStatus()->New()->set_MY_RESPONSE_DUE();
  request->paginationInput()->entriesPerPage()->SetValue(100);
  request->paginationInput()->pageNumber()->SetValue(1);
  request->sortOrder()->set_CREATION_DATE_DESCENDING();
  // An untimed first call proves that the setup works. Counting the 100 parsed cases matters,
  // since a call could succeed and still leave the list short, which would make the parse look
  // cheap.
  if (!c.Call() || c.getUserCases().Response()->cases()->caseSummary()->Count() != 100) {
    state.SkipWithError("the call does not work");
    return;
  }
  auto response = TeBayRCM_GetUserCasesResponse::Make();
  // The layer is created from the class name the component itself reports, so the bare round trip
  // uses the same kind of transport. It gets no owner, which leaves the unique_ptr to free it. The
  // cast relies on that registered class deriving from TeBayHTTPLayer.
  std::unique_ptr<TeBayHTTPLayer> layer(
      static_cast<TeBayHTTPLayer*>(ClassRegistry::Get(c.HTTP()->LayerClassName()).create(nullptr)));
  TMemoryStream answer;
  answer.Assign(answerText);
  double call = 0, write = 0, transport = 0, parse = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    bool ok = c.Call();
    auto t1 = Clock::now();
    // Declared outside the block because it is set inside it and read after the block has ended.
    Clock::time_point t2;
    {
      TMemoryStream xml, mime;
      TORVOXml().RCMXWSDLRequestObjectToXMLRequestStream(c.Session(), request, "getUserCases", xml, &mime, nullptr);
      // This is the layer's own list and the layer lives across rounds, so without Clear the
      // header lines of earlier rounds would pile up and be sent again.
      TStringList& headers = layer->getRequestHeaderList();
      headers.Clear();
      AddSoaHeaderLines(*TCustomeBayResolutionCaseMgt::kRules.soaHeaders, *c.Session(), "getUserCases", headers);
      headers.Add("Content-Type: text/xml");
      // Writing ends here. Copying the XML into the layer's request stream therefore counts as
      // transport, not as writing.
      t2 = Clock::now();
      layer->getRequestStream().LoadFromStream(xml);
      TORVOError err;
      layer->Call(c.Session()->getRCMUrl(), "POST", true, 180, 1, err, nullptr);
    }  // the request's streams are freed within the round trip, as the call frees its own
    auto t3 = Clock::now();
    // One stream serves every round, so it has to be rewound; otherwise the next parse would begin
    // where the last one stopped.
    answer.SetPosition(0);
    TORVOXml().XMLStreamToXWSDLObject(response.get(), answer, nullptr);
    auto t4 = Clock::now();
    // The result is checked only after t4, which keeps error handling out of all four sums.
    if (!ok) state.SkipWithError(c.Error().EStr.c_str());
    call += Seconds(t1 - t0);
    write += Seconds(t2 - t1);
    transport += Seconds(t3 - t2);
    parse += Seconds(t4 - t3);
    // The call and the bare round trip both reach this server, so its records would grow with
    // every round. Clearing them after t4 keeps that work out of the sums.
    server.ClearRequests();
  }
  // The sums are in seconds over all rounds: 0.2 s over 200 rounds gives 0.2 / 200 * 1e6 = 1000
  // us. The ratio needs no division by n, as it would cancel out.
  double n = static_cast<double>(state.iterations());
  state.counters["call_us"] = call / n * 1e6;
  state.counters["parts_us"] = (write + transport + parse) / n * 1e6;
  state.counters["call_over_parts"] = call / (write + transport + parse);
  state.counters["write_us"] = write / n * 1e6;
  state.counters["transport_us"] = transport / n * 1e6;
  state.counters["parse_us"] = parse / n * 1e6;
  ResolutionCaseMgtUnits_Finalize();
}
BENCHMARK(BM_GetUserCasesCallVersusParts)->Iterations(200)->Unit(benchmark::kMillisecond);

// Returning the full size tells libcurl that everything was consumed; a different count would make
// the transfer fail with a write error.
size_t Discard(char*, size_t size, size_t n, void*) { return size * n; }

// Raw libcurl: the same body and header lines, one POST on a reused handle.
Clock::duration CurlPost(CURL* easy, const std::string& url, const std::string& body, curl_slist* headers) {
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  // libcurl keeps only the pointer, so the body must outlive the transfer. The explicit size below
  // is needed for binary data, as libcurl would otherwise measure the body with strlen and stop at
  // the first zero byte.
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Discard);
  // The options are set before the clock starts, so only the transfer is timed.
  auto t0 = Clock::now();
  CURLcode rc = curl_easy_perform(easy);
  auto t1 = Clock::now();
  if (rc != CURLE_OK) throw std::runtime_error(curl_easy_strerror(rc));
  return t1 - t0;
}

// The first call is recorded by the server, and libcurl then replays its body and chosen headers,
// so both sides send the same payload.
void BM_UploadDocuments20MBAgainstLibcurl(benchmark::State& state) {
  ResolutionCaseMgtUnits_Initialize();
  constexpr size_t kSize = 20u << 20;
  RawTestServer server;  // keeps a multipart body as it arrived
  server.SetReply(Reply::Text(200, std::string("<uploadDocumentsResponse xmlns=\"") + kNs + "\"><ack>Success</ack>"
                                   "</uploadDocumentsResponse>", "text/xml"));
  TeBayResolutionCaseMgt c;
  Configure(c, server);
  TeBayRCM_UploadDocumentsRequest* request = c.uploadDocuments().Request();
  request->caseId()->id()->SetValue("5000012345");
  request->caseId()->type_()->set_EBP_SNAD();
  request->proofType()->set_PROOF_OF_SHIPPING();
  TeBayRCM_UploadDocumentInfoType* doc = request->document()->New();
  doc->name_()->SetValue("proof.pdf");
  std::string content(kSize, '\0');
  // Fills the document with a fixed pattern, the same in every run. The cast keeps the low 8 bits
  // of the shifted product: i = 0 gives 0, i = 1 gives 187 and i = 2 gives 119.
  for (size_t i = 0; i < kSize; ++i) content[i] = static_cast<char>((i * 2654435761u) >> 13);
  doc->content()->LoadFromString(content);
  if (!c.Call()) {
    state.SkipWithError(c.Error().EStr.c_str());
    return;
  }
  // Has to be a copy, because ClearRequests below discards the recorded request.
  const std::string body = server.LastRequest().body;
  curl_slist* headers = nullptr;
  // Content-Type must be replayed as recorded, since it names the multipart boundary used inside
  // the body. Headers such as Host and Content-Length are left for libcurl to make. The list
  // copies each string, so passing a temporary is fine.
  for (const auto& [name, value] : server.LastRequest().headers)
    if (name.rfind("X-EBAY-SOA-", 0) == 0 || name == "Content-Type") headers = curl_slist_append(headers, (name + ": " + value).c_str());
  // An empty value removes the header libcurl may add to large posts. With it, libcurl could pause
  // for a "100 Continue" answer and the pause would count against its rate.
  headers = curl_slist_append(headers, "Expect:");
  server.ClearRequests();
  CURL* easy = curl_easy_init();
  std::vector<double> callRates, curlRates;
  // Uses the whole body, including the multipart framing, in units of 2^20 bytes; both rates are
  // based on it.
  const double mb = static_cast<double>(body.size()) / (1 << 20);
  for (auto _ : state) {
    auto t0 = Clock::now();
    bool ok = c.Call();
    double callSeconds = Seconds(Clock::now() - t0);
    if (!ok) state.SkipWithError(c.Error().EStr.c_str());
    double curlSeconds = Seconds(CurlPost(easy, server.Url("/rcm"), body, headers));
    callRates.push_back(mb / callSeconds);
    curlRates.push_back(mb / curlSeconds);
    // Each round leaves two recorded bodies of over 20 MB, so keeping them would cost hundreds of
    // megabytes by the ninth round.
    server.ClearRequests();
  }
  curl_easy_cleanup(easy);
  // The handle refers to this list without owning it, so the list is freed last.
  curl_slist_free_all(headers);
  state.counters["call_MBps"] = Median(callRates);
  state.counters["libcurl_MBps"] = Median(curlRates);
  // A quotient of two medians, not the median of per-round ratios: 400 against 500 MB/s gives 0.8.
  state.counters["ratio"] = Median(callRates) / Median(curlRates);
  ResolutionCaseMgtUnits_Finalize();
}
BENCHMARK(BM_UploadDocuments20MBAgainstLibcurl)->Iterations(9)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
