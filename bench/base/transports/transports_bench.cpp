// The four transports against raw libcurl talking to the same loopback server in the same run:
// 1,000 sequential small POSTs (the reference reuses its handle, or opens a new one per POST
// for the transports that open a connection per attempt), and a 50 MB gzip answer (reference:
// libcurl plus zlib inflating as the bytes arrive; for the transport that leaves answers
// encoded, libcurl alone). Measured and reference runs alternate inside one loop so that the
// ratio holds on a busy machine. Counters: for the POSTs "ratio" is the transport's median time
// per POST over the reference's ("ratio_of_totals" the same for the sums); for the gzip answer
// "ratio" is the transport's throughput over the reference's (medians of the rounds).
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include <orvo/base/transports/ebay_http_layer.h>
#include <orvo/base/engine/orvo_base_unit.h>
#include <orvo/platform/rtl/object.h>
#include "tests/support/http_test_server.h"

using namespace orvo;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPosts = 1000;
constexpr size_t kLargeSize = 50u << 20;
constexpr int kLargeRounds = 5;

// A small request and answer, about the size of a simple service call.
const std::string kRequestBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><GetItemRequest xmlns=\"urn:bench:calls\">"
    "<RequesterCredentials><Token>0123456789abcdef0123456789abcdef</Token></RequesterCredentials>"
    "<ItemID>110012345678</ItemID><DetailLevel>ReturnAll</DetailLevel></GetItemRequest>";
const std::string kAnswerBody =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><GetItemResponse xmlns=\"urn:bench:calls\">"
    "<Ack>Success</Ack><Version>100</Version><Item><ItemID>110012345678</ItemID></Item></GetItemResponse>";
const char* const kHeaderLines[] = {"Content-Type: text/xml", "X-EBAY-API-CALL-NAME: GetItem", "X-EBAY-API-SITEID: 0",
                                    "X-EBAY-API-COMPATIBILITY-LEVEL: 100"};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The median of per-exchange times: a stall of the shared machine that hits one side only
// moves a mean, hardly a median.
double MedianSeconds(std::vector<Clock::duration> times) {
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  return Seconds(times[times.size() / 2]);
}

// A 50 MB XML-like answer that compresses about as real listings do.
const std::string& LargePlain() {
  static const std::string body = [] {
    std::string s;
    s.reserve(kLargeSize + 512);
    uint32_t x = 12345;
    const char* words[] = {"vintage", "camera", "lens", "mint", "boxed", "rare", "blue", "steel", "watch", "book"};
    while (s.size() < kLargeSize) {
      x = x * 1103515245u + 12345u;
      s += "<Item><ItemID>" + std::to_string(110000000000ull + x % 1000000007u) + "</ItemID><Title>";
      for (int w = 0; w < 6; ++w) {
        x = x * 1103515245u + 12345u;
        s += words[(x >> 16) % 10];
        s += ' ';
      }
      s += "</Title><Price currency=\"USD\">" + std::to_string((x >> 8) % 100000 / 100.0) + "</Price></Item>\n";
    }
    s.resize(kLargeSize);
    return s;
  }();
  return body;
}

const std::shared_ptr<const std::string>& LargePacked() {
  static const auto packed = std::make_shared<const std::string>(testing::Gzip(LargePlain()));
  return packed;
}

testing::HttpTestServer& SmallServer() {
  static auto* server = [] {
    auto* s = new testing::HttpTestServer;
    s->SetReply(testing::Reply::Text(200, kAnswerBody, "text/xml"));
    return s;
  }();
  return *server;
}

testing::HttpTestServer& LargeServer() {
  static auto* server = [] {
    auto* s = new testing::HttpTestServer;
    testing::Reply reply = testing::Reply::Shared(LargePacked(), "text/xml");
    reply.headers.emplace_back("Content-Encoding", "gzip");
    s->SetReply(reply);
    return s;
  }();
  return *server;
}

// ---- the reference: libcurl, optionally with zlib ------------------------------------------

struct Sink {
  std::string body;
  z_stream z{};
  bool inflating = false;
  std::string chunk = std::string(256 * 1024, '\0');
};

size_t OnData(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  size_t n = size * count;
  if (!sink->inflating) {
    sink->body.append(data, n);
    return n;
  }
  sink->z.next_in = reinterpret_cast<Bytef*>(data);
  sink->z.avail_in = static_cast<uInt>(n);
  while (sink->z.avail_in > 0) {
    sink->z.next_out = reinterpret_cast<Bytef*>(sink->chunk.data());
    sink->z.avail_out = static_cast<uInt>(sink->chunk.size());
    int rc = inflate(&sink->z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) return 0;
    sink->body.append(sink->chunk.data(), sink->chunk.size() - sink->z.avail_out);
    if (rc == Z_STREAM_END) break;
  }
  return n;
}

class Reference {
 public:
  explicit Reference(bool reuse) : reuse_(reuse) {
    for (const char* line : kHeaderLines) headers_ = curl_slist_append(headers_, line);
    headers_ = curl_slist_append(headers_, "Accept-Encoding: gzip");
    headers_ = curl_slist_append(headers_, "Expect:");
  }
  ~Reference() {
    if (easy_) curl_easy_cleanup(easy_);
    curl_slist_free_all(headers_);
  }

  // One exchange; the answer's body (inflated when asked) in `sink.body`.
  void Exchange(const std::string& url, const std::string* post, bool inflating, Sink& sink) {
    if (!easy_ || !reuse_) {
      if (easy_) curl_easy_cleanup(easy_);
      easy_ = curl_easy_init();
    }
    std::string().swap(sink.body);  // every answer gets a body of its own, as a caller would
    sink.inflating = inflating;
    if (inflating) {
      sink.z = {};
      inflateInit2(&sink.z, 15 + 32);
    }
    curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &OnData);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &sink);
    if (post) {
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, post->data());
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE, static_cast<long>(post->size()));
    } else {
      curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
    }
    CURLcode rc = curl_easy_perform(easy_);
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    if (inflating) inflateEnd(&sink.z);
    if (rc != CURLE_OK || status != 200) throw std::runtime_error("reference exchange failed");
  }

 private:
  bool reuse_;
  CURL* easy_ = nullptr;
  curl_slist* headers_ = nullptr;
};

// ---- the transports -----------------------------------------------------------------------

std::unique_ptr<TeBayHTTPLayer> Make(const char* className) {
  const ClassInfo* cls = ClassRegistry::Find(className);
  if (!cls || !cls->create) throw std::runtime_error("no transport class");
  return std::unique_ptr<TeBayHTTPLayer>(static_cast<TeBayHTTPLayer*>(cls->create(nullptr)));
}

// One call as the engine and a service client make it; the body's size.
size_t TransportExchange(TeBayHTTPLayer& layer, const std::string& url, const std::string* post) {
  layer.getRequestStream().Clear();
  layer.getResponseStream().Clear();
  if (post) layer.getRequestStream().WriteText(*post);
  TStringList& headers = layer.getRequestHeaderList();
  for (const char* line : kHeaderLines) headers.Add(line);
  TORVOError err;
  bool ok = layer.Call(url, post ? "POST" : "GET", true, 180, 1, err, nullptr);
  headers.Clear();
  if (!ok) throw std::runtime_error("transport call failed: " + err.EStr + " " + err.ECode);
  return static_cast<size_t>(layer.getResponseStream().Size());
}

void SmallPosts(benchmark::State& state, const char* className, bool referenceReuses) {
  auto layer = Make(className);
  Reference reference(referenceReuses);
  Sink sink;
  const std::string url = SmallServer().Url("/ws/api.dll");
  // Warm both paths up (connections, first allocations).
  TransportExchange(*layer, url, &kRequestBody);
  reference.Exchange(url, &kRequestBody, false, sink);
  for (auto _ : state) {
    std::vector<Clock::duration> measured, baseline;
    for (int i = 0; i < kPosts; ++i) {
      auto t0 = Clock::now();
      size_t size = TransportExchange(*layer, url, &kRequestBody);
      auto t1 = Clock::now();
      reference.Exchange(url, &kRequestBody, false, sink);
      auto t2 = Clock::now();
      measured.push_back(t1 - t0);
      baseline.push_back(t2 - t1);
      if (size != kAnswerBody.size() || sink.body != kAnswerBody) state.SkipWithError("wrong answer");
    }
    double total = Seconds(std::accumulate(measured.begin(), measured.end(), Clock::duration{}));
    double totalReference = Seconds(std::accumulate(baseline.begin(), baseline.end(), Clock::duration{}));
    double median = MedianSeconds(measured), medianReference = MedianSeconds(baseline);
    state.counters["transport_us_median"] = median * 1e6;
    state.counters["reference_us_median"] = medianReference * 1e6;
    state.counters["ratio"] = median / medianReference;
    state.counters["ratio_of_totals"] = total / totalReference;
  }
}

void LargeGzipAnswer(benchmark::State& state, const char* className, bool decodes) {
  auto layer = Make(className);
  Reference reference(true);
  Sink sink;
  const std::string url = LargeServer().Url("/large");
  const size_t expected = decodes ? LargePlain().size() : LargePacked()->size();
  const int rounds = decodes ? kLargeRounds : 5 * kLargeRounds;  // an undecoded answer is quick
  TransportExchange(*layer, url, nullptr);
  reference.Exchange(url, nullptr, decodes, sink);
  for (auto _ : state) {
    std::vector<Clock::duration> measured, baseline;
    for (int i = 0; i < rounds; ++i) {
      auto t0 = Clock::now();
      size_t size = TransportExchange(*layer, url, nullptr);
      auto t1 = Clock::now();
      reference.Exchange(url, nullptr, decodes, sink);
      auto t2 = Clock::now();
      measured.push_back(t1 - t0);
      baseline.push_back(t2 - t1);
      if (size != expected || sink.body.size() != expected) state.SkipWithError("wrong answer size");
    }
    double mb = static_cast<double>(expected) / (1 << 20);
    double median = MedianSeconds(measured), medianReference = MedianSeconds(baseline);
    state.counters["answer_MB"] = mb;
    state.counters["transport_MB_per_s"] = mb / median;
    state.counters["reference_MB_per_s"] = mb / medianReference;
    state.counters["ratio"] = medianReference / median;
  }
}

}  // namespace

BENCHMARK_CAPTURE(SmallPosts, WinInet_vs_reused, "TeBayWinInetHTTPLayer", true)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SmallPosts, WinHttp_vs_new_handle, "TeBayWinHttpHTTPLayer", false)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SmallPosts, WinHttpCom_vs_new_handle, "TeBayWinHttpComHTTPLayer", false)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SmallPosts, UrlMon_vs_reused, "TeBayUrlMonHTTPLayer", true)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LargeGzipAnswer, WinInet_vs_curl_zlib, "TeBayWinInetHTTPLayer", true)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LargeGzipAnswer, WinHttp_vs_curl_zlib, "TeBayWinHttpHTTPLayer", true)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LargeGzipAnswer, WinHttpCom_vs_curl_zlib, "TeBayWinHttpComHTTPLayer", true)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LargeGzipAnswer, UrlMon_undecoded_vs_curl, "TeBayUrlMonHTTPLayer", false)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  BaseUnitScope unit;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
