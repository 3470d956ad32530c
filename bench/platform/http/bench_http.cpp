// The HTTP engine against raw libcurl, both talking to the same loopback server in one run:
//   - 1,000 sequential small POSTs on a kept connection: the engine in one session vs one reused
//     libcurl easy handle (also through the WinInet surface);
//   - the same without reuse: a session that keeps nothing vs a new easy handle per POST (also
//     through the WinHTTP surface, one session per POST as its transport does);
//   - a 50 MB body read in 64 KB pieces vs libcurl's write callback.
// Each runs nine times, the repetitions of all cases interleaved in random order (so that load
// from other work on the machine spreads evenly), after a warm-up of the server and the
// connections; the ratios (reference time / ours, 1.00 = equal, above 1 ours is faster) use the
// medians. Pass --benchmark_enable_random_interleaving=false to run the cases one after another.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <orvo/platform/http/request.h>
#include <orvo/platform/http/wininet.h>
#include <orvo/platform/http/winhttp.h>
#include "tests/support/http_test_server.h"

namespace {

using orvo::testing::HttpTestServer;
using orvo::testing::Reply;

// One iteration of a POST benchmark makes this many exchanges, so a reported 100 ms means 0.1 ms
// per POST.
constexpr int kPosts = 1000;
// The shift gives 52,428,800 bytes. The server builds its body from this constant and the download
// benchmarks check against it, so both sides change together.
constexpr size_t kDownloadBytes = 50u << 20;

// One string for the whole run. The curl handles keep a bare pointer into it, so it has to stay
// alive and unchanged while they are in use.
const std::string& PostBody() {
  static const std::string body =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><GeteBayOfficialTimeRequest xmlns=\"urn:ebay:apis:eBLBaseComponents\">"
      "<RequesterCredentials><eBayAuthToken>AgAAAA**AQAAAA**aAAAAA**token</eBayAuthToken></RequesterCredentials>"
      "</GeteBayOfficialTimeRequest>";
  return body;
}

std::unique_ptr<HttpTestServer> g_server;  // started in main, stopped before it returns

// Usable only after StartServer and before main resets the pointer; outside that span it
// dereferences null.
HttpTestServer& Server() { return *g_server; }

// Any path other than /download gets the short XML answer with status 200, so the POST cases
// mostly measure the cost of an exchange and not of moving data.
void StartServer() {
  g_server = std::make_unique<HttpTestServer>();
  // The large body is generated once, and the handler captures a shared pointer to it. Generating
  // it per request would add the server's work to the download times.
  auto download = std::make_shared<const std::string>(orvo::testing::PatternBody(kDownloadBytes));
  g_server->SetHandler([download](const orvo::testing::RecordedRequest& req) {
    if (req.path == "/download") return Reply::Shared(download);
    return Reply::Text(200, "<GeteBayOfficialTimeResponse><Ack>Success</Ack></GeteBayOfficialTimeResponse>", "text/xml");
  });
}

// Write callback for libcurl, with the target string passed through the user pointer. It must
// return the full byte count, as any other number makes libcurl abort the transfer with a write
// error.
size_t Append(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// Sends one POST on the given session and reads the answer to its end. It appends to the answer
// without clearing it, so callers that want only the latest body clear it first.
bool EnginePost(const std::shared_ptr<orvo::http::Session>& session, const std::string& url, std::string& answer) {
  orvo::http::Request r(session);
  r.SetMethod("POST");
  r.SetUrl(url);
  r.AddHeaderLine("Content-Type: text/xml");
  r.SetBody(PostBody());
  if (!r.ReceiveResponse()) return false;
  char buffer[65536];
  long n;
  while ((n = r.Read(buffer, sizeof buffer)) > 0) answer.append(buffer, static_cast<size_t>(n));
  // The loop stops at 0 for the end of the body and at a negative number for a failed read, so
  // only 0 together with status 200 counts as success.
  return n == 0 && r.status() == 200;
}

// libcurl copies the URL but not the body, the header list or the answer's address, so those three
// must outlive every transfer on the handle. Setting the post fields also selects the POST method.
void ConfigureCurlPost(CURL* easy, const std::string& url, curl_slist* headers, std::string* answer) {
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, PostBody().data());
  // With the size given, libcurl does not have to measure the body with strlen.
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(PostBody().size()));
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, answer);
  // Keeps libcurl from using signals, which matters in a process that also runs the server's
  // threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
}

// A libcurl handle keeps its connection open between transfers, so using one handle for the whole
// loop is what gives the reuse. It is set up before the loop and its setup is not timed.
void BM_Posts_Reuse_Curl(benchmark::State& state) {
  std::string url = Server().Url("/post");
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/xml");
  CURL* easy = curl_easy_init();
  std::string answer;
  ConfigureCurlPost(easy, url, headers, &answer);
  for (auto _ : state) {
    for (int i = 0; i < kPosts; ++i) {
      // The callback only appends, so the last answer has to go first; clearing keeps the string's
      // capacity for the next one.
      answer.clear();
      if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("libcurl failed");
    }
    // Drops the server's recorded requests after each batch, so that they do not pile up over the
    // repetitions. The other POST cases do the same at the same point, which keeps the sides
    // comparable.
    Server().ClearRequests();
  }
  curl_easy_cleanup(easy);
  curl_slist_free_all(headers);
}

// Each POST creates a new Request, and the session they share is what can carry the connection
// from one to the next. The curl side sets up its handle just once, so here the request setup is
// part of the time.
void BM_Posts_Reuse_Engine(benchmark::State& state) {
  std::string url = Server().Url("/post");
  auto session = orvo::http::Session::Create();
  std::string answer;
  for (auto _ : state) {
    for (int i = 0; i < kPosts; ++i) {
      answer.clear();
      if (!EnginePost(session, url, answer)) state.SkipWithError("engine failed");
    }
    Server().ClearRequests();
  }
}

// The session handle lives for the whole run, while the connect and request handles are opened and
// closed for each POST.
void BM_Posts_Reuse_WinInet(benchmark::State& state) {
  using namespace orvo::wininet;
  HINTERNET session = InternetOpen("", INTERNET_OPEN_TYPE_PRECONFIG);
  uint16_t port = Server().port();
  std::string answer;
  for (auto _ : state) {
    for (int i = 0; i < kPosts; ++i) {
      HINTERNET connect = InternetConnect(session, "127.0.0.1", port, "", "", INTERNET_SERVICE_HTTP);
      HINTERNET request = HttpOpenRequest(connect, "POST", "/post", "", "", {"*/*"}, INTERNET_FLAG_RELOAD);
      std::string status;
      uint32_t length = 4097;
      // The chain stops at the first failing call, and a false result also keeps the read loop
      // below from starting.
      bool ok = HttpSendRequest(request, "Content-Type: text/xml\r\n", PostBody().data(),
                                static_cast<uint32_t>(PostBody().size())) &&
                HttpQueryInfo(request, HTTP_QUERY_STATUS_CODE, status, length, nullptr);
      char buffer[65536];
      uint32_t read = 0;
      // Reading ends well when a call succeeds with 0 bytes; a failing call sets ok to false, so
      // the check after the loop sees both cases. The status arrives as text here, hence the
      // comparison with a string.
      answer.clear();
      while (ok && (ok = InternetReadFile(request, buffer, sizeof buffer, &read)) && read > 0) answer.append(buffer, read);
      if (!ok || status != "200") state.SkipWithError("WinInet surface failed");
      // Handles are closed from the inside out: request, then connect, and the session after the
      // loop.
      InternetCloseHandle(request);
      InternetCloseHandle(connect);
    }
    Server().ClearRequests();
  }
  InternetCloseHandle(session);
}

// Cleaning up a handle closes its connection, so each POST pays for a new handle and a new
// connection. The header list is shared by all the handles and is freed only after the last one is
// gone.
void BM_Posts_NoReuse_Curl(benchmark::State& state) {
  std::string url = Server().Url("/post");
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/xml");
  std::string answer;
  for (auto _ : state) {
    for (int i = 0; i < kPosts; ++i) {
      CURL* easy = curl_easy_init();
      answer.clear();
      ConfigureCurlPost(easy, url, headers, &answer);
      if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("libcurl failed");
      curl_easy_cleanup(easy);
    }
    Server().ClearRequests();
  }
  curl_slist_free_all(headers);
}

void BM_Posts_NoReuse_Engine(benchmark::State& state) {
  std::string url = Server().Url("/post");
  orvo::http::SessionOptions options;
  // Only connection reuse is switched off. The session itself still serves all the POSTs, unlike
  // the WinHTTP case, which opens a new one each time.
  options.reuse_connections = false;
  auto session = orvo::http::Session::Create(options);
  std::string answer;
  for (auto _ : state) {
    for (int i = 0; i < kPosts; ++i) {
      answer.clear();
      if (!EnginePost(session, url, answer)) state.SkipWithError("engine failed");
    }
    Server().ClearRequests();
  }
}

void BM_Posts_NoReuse_WinHttp(benchmark::State& state) {
  using namespace orvo::winhttp;
  uint16_t port = Server().port();
  std::string answer;
  for (auto _ : state) {
    for (int i = 0; i < kPosts; ++i) {
      HINTERNET session = WinHttpOpen("", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY);
      // In WinHTTP's order these are the resolve, connect, send and receive limits in
      // milliseconds: none for resolving, then 60, 30 and 180 seconds.
      WinHttpSetTimeouts(session, 0, 60000, 30000, 180000);
      HINTERNET connect = WinHttpConnect(session, "127.0.0.1", port);
      HINTERNET request = WinHttpOpenRequest(connect, "POST", "/post", "", "", nullptr, WINHTTP_FLAG_REFRESH);
      auto size = static_cast<uint32_t>(PostBody().size());
      uint32_t status = 0;
      // The size is passed twice, as the bytes sent with this call and as the total length. They
      // are equal because the whole body goes at once and nothing is written afterwards.
      bool ok = WinHttpSendRequest(request, "Content-Type: text/xml\r\n", PostBody().data(), size, size, 0) &&
                WinHttpReceiveResponse(request, nullptr) &&
                WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, "", status, nullptr);
      char buffer[65536];
      uint32_t read = 0;
      answer.clear();
      while (ok && (ok = WinHttpReadData(request, buffer, sizeof buffer, &read)) && read > 0) answer.append(buffer, read);
      // The number flag in the query above delivers the status as an integer, so it is compared
      // with 200 and not with text.
      if (!ok || status != 200) state.SkipWithError("WinHTTP surface failed");
      WinHttpCloseHandle(request);
      WinHttpCloseHandle(connect);
      WinHttpCloseHandle(session);
    }
    Server().ClearRequests();
  }
}

void BM_Download_Curl(benchmark::State& state) {
  std::string url = Server().Url("/download");
  CURL* easy = curl_easy_init();
  std::string body;
  // Reserving the full size up front keeps reallocation and copying of a growing string out of the
  // times. Clearing the string in the loop keeps that memory.
  body.reserve(kDownloadBytes);
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  for (auto _ : state) {
    body.clear();
    // The size is checked because a body cut short would otherwise pass as a faster download.
    if (curl_easy_perform(easy) != CURLE_OK || body.size() != kDownloadBytes) state.SkipWithError("libcurl failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDownloadBytes));
  curl_easy_cleanup(easy);
  Server().ClearRequests();
}

// Reads in pieces of 65,536 bytes, so the body takes at least 800 reads. Each piece is appended to
// a reserved string, the same copying that the curl callback does.
void BM_Download_Engine(benchmark::State& state) {
  std::string url = Server().Url("/download");
  auto session = orvo::http::Session::Create();
  std::string body;
  body.reserve(kDownloadBytes);
  for (auto _ : state) {
    body.clear();
    orvo::http::Request r(session);
    r.SetUrl(url);
    if (!r.ReceiveResponse()) state.SkipWithError("engine failed");
    char buffer[65536];
    long n;
    while ((n = r.Read(buffer, sizeof buffer)) > 0) body.append(buffer, static_cast<size_t>(n));
    if (n != 0 || body.size() != kDownloadBytes) state.SkipWithError("engine failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDownloadBytes));
  Server().ClearRequests();
}

// Each repetition is one iteration of 1,000 POSTs, giving nine samples to take a median from. Real
// time is used because much of the work happens in the server's threads and in waiting, which the
// calling thread's CPU time would miss.
#define ORVO_BENCH(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(9)->ReportAggregatesOnly(true)
ORVO_BENCH(BM_Posts_Reuse_Curl);
ORVO_BENCH(BM_Posts_Reuse_Engine);
ORVO_BENCH(BM_Posts_Reuse_WinInet);
ORVO_BENCH(BM_Posts_NoReuse_Curl);
ORVO_BENCH(BM_Posts_NoReuse_Engine);
ORVO_BENCH(BM_Posts_NoReuse_WinHttp);
// Two iterations move 100 MB per repetition, and the reported time is the average for one
// download.
BENCHMARK(BM_Download_Curl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_Download_Engine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Repetitions(9)->ReportAggregatesOnly(true);

// Keeps each benchmark's median time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Only the median is kept from the aggregates, stored under the function's name without its
  // suffixes so that PrintRatio can look it up. Plain runs are accepted too, for results that come
  // without aggregates.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median") times[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
    // The base class still has to get the runs, or the usual table would not be printed.
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

// Prints nothing when either side has no time, for example when a filter on the command line left
// it out. A reference of 100 ms against 125 ms for ours prints 0.80.
void PrintRatio(const RatioReporter& r, const char* what, const char* reference, const char* ours) {
  const auto ref = r.times.find(reference), own = r.times.find(ours);
  if (ref == r.times.end() || own == r.times.end() || own->second <= 0) return;
  std::printf("%-58s %.2f  (%s / %s)\n", what, ref->second / own->second, reference, ours);
}

// A few hundred exchanges of each kind before measuring: server threads, allocations, caches.
void WarmUp() {
  // Results are ignored here and the answers simply pile up in one string. Neither the session nor
  // the handle is passed on, so the measured cases open connections of their own.
  std::string url = Server().Url("/post"), answer;
  auto session = orvo::http::Session::Create();
  for (int i = 0; i < 300; ++i) EnginePost(session, url, answer);
  CURL* easy = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/xml");
  ConfigureCurlPost(easy, url, headers, &answer);
  for (int i = 0; i < 300; ++i) curl_easy_perform(easy);
  curl_easy_cleanup(easy);
  curl_slist_free_all(headers);
  Server().ClearRequests();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  // The argument list holds plain char pointers, so the flag lives in a writable array that stays
  // in scope for all of main.
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);  // a later argument can still turn it off
  int count = static_cast<int>(args.size());
  // Initialize removes the flags it knows and lowers the count, so whatever is left afterwards is
  // unknown and ends the program before the server starts.
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  // Global setup of libcurl comes before the server and its threads, and before the first handle
  // is made in WarmUp.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  StartServer();
  WarmUp();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The target follows from the limit: 1 / 1.3 is about 0.77, so a libcurl time of 100 ms allows
  // ours up to 130 ms.
  std::printf("\nspeed ratio, raw libcurl time / ours (1.00 = equal; target >= 0.77, i.e. within 1.3x):\n");
  PrintRatio(reporter, "1,000 small POSTs, kept connection: engine", "BM_Posts_Reuse_Curl", "BM_Posts_Reuse_Engine");
  PrintRatio(reporter, "1,000 small POSTs, kept connection: WinInet surface", "BM_Posts_Reuse_Curl", "BM_Posts_Reuse_WinInet");
  PrintRatio(reporter, "1,000 small POSTs, new connections: engine", "BM_Posts_NoReuse_Curl", "BM_Posts_NoReuse_Engine");
  PrintRatio(reporter, "1,000 small POSTs, new connections: WinHTTP surface", "BM_Posts_NoReuse_Curl",
             "BM_Posts_NoReuse_WinHttp");
  // Both sides move the same number of bytes, so the ratio of times is also the ratio of
  // throughputs.
  PrintRatio(reporter, "50 MB body, read in 64 KB pieces: engine (throughput)", "BM_Download_Curl", "BM_Download_Engine");
  benchmark::Shutdown();
  // Stops the server while main is still running, instead of leaving it to the destruction of
  // globals at exit.
  g_server.reset();
  return 0;
}
