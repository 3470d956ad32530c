// File Transfer calls of a 100 MB feed over loopback, against the stand-in of the job services
// running in a child process (so that only the client's work is in this process):
//  - uploadFile with the feed in Data.Value, packed by the client, against zlib's raw deflate of
//    the same bytes with the ZIP writer's settings (level 1, windowBits -15, memLevel 9):
//    "ratio" is the call's MB/s of feed over deflate's (medians of 15 alternating rounds);
//  - downloadFile of that archive, against zlib's inflate of the same compressed bytes: "ratio"
//    is the call's MB/s of unpacked bytes over inflate's;
//  the references write into a buffer kept from round to round, so that they time zlib alone;
//  - the peak resident memory of a fresh client process during each call (VmHWM, reset before
//    the call), for the feed of listings and for as many random bytes, as a multiple of the feed
//    size ("x"), beside the bound of 3 times the feed plus 32 MiB ("bound_x").
// The feed is AddFixedPriceItem entries in the shape of the corpus sample, with seeded values.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <orvo/apis/bulkdata/bulkdata_component.h>
#include <orvo/apis/filetransfer/filetransfer_component.h>
#include "bench/support/measure.h"

using namespace orvo;
using namespace orvo::bench;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int64_t kFeedBytes = int64_t{100} << 20;
// Rounds per ratio, each side once a round in turn: enough for a median on a busy machine.
constexpr int kIterations = 15;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// AddFixedPriceItem entries in the shape of the corpus sample until the file holds about `size`
// bytes, written at the end of `out`; the values vary with a fixed seed.
void WriteListingFeed(TStream& out, int64_t size) {
  static const char* const kBrands[] = {"Nike", "Adidas", "Puma", "Reebok", "Asics", "New Balance", "Saucony"};
  static const char* const kModels[] = {"Shox Elite", "Ultraboost", "Suede Classic", "Club C", "Gel-Kayano", "990v5"};
  static const char* const kColours[] = {"White", "Black", "Varsity Red", "Navy", "Grey", "Chrome", "Volt"};
  static const char* const kWords[] = {"listing", "shipping", "dispatch", "return", "policy", "condition", "box",
                                       "size",    "medium",   "fixed",    "price",  "new",    "leather",   "sole"};
  std::mt19937_64 random(20240501);
  auto pick = [&](const auto& list) { return list[random() % std::size(list)]; };
  out.WriteText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BulkDataExchangeRequests>\n<Header "
                "xmlns=\"urn:ebay:apis:eBLBaseComponents\"><SiteID>0</SiteID><Version>1255</Version></Header>\n");
  std::string e;
  for (uint64_t n = 0; out.Size() < size - 4096; ++n) {
    const std::string brand = pick(kBrands), model = pick(kModels), colour = pick(kColours);
    const std::string sku = std::to_string(1122334400 + n) + "-" + std::to_string(random() % 100);
    std::string description =
        "Fixed-price shoe listing with SKU " + sku + ". New " + brand + " " + model + " " + colour;
    for (int w = 0, words = 20 + static_cast<int>(random() % 40); w < words; ++w)
      description += std::string(" ") + pick(kWords);
    e = "<AddFixedPriceItemRequest xmlns=\"urn:ebay:apis:eBLBaseComponents\">\n  <ErrorLanguage>en_US</ErrorLanguage>\n"
        "  <WarningLevel>High</WarningLevel>\n  <Version>1255</Version>\n  <Item>\n"
        "    <CategoryMappingAllowed>true</CategoryMappingAllowed>\n    <Country>US</Country>\n"
        "    <Currency>USD</Currency>\n    <Description>" + description + "</Description>\n"
        "    <DispatchTimeMax>" + std::to_string(1 + random() % 5) + "</DispatchTimeMax>\n"
        "    <ListingDuration>Days_30</ListingDuration>\n    <ListingType>FixedPriceItem</ListingType>\n"
        "    <Location>San Jose, CA</Location>\n    <PaymentMethods>PayPal</PaymentMethods>\n"
        "    <PrimaryCategory>\n      <CategoryID>" + std::to_string(63850 + random() % 200) + "</CategoryID>\n"
        "    </PrimaryCategory>\n    <Quantity>" + std::to_string(1 + random() % 50) + "</Quantity>\n"
        "    <ShippingDetails>\n      <ShippingType>Flat</ShippingType>\n      <ShippingServiceOptions>\n"
        "        <ShippingServicePriority>1</ShippingServicePriority>\n        <ShippingService>USPSPriority"
        "</ShippingService>\n        <ShippingServiceCost currencyID=\"USD\">" + std::to_string(random() % 20) +
        ".00</ShippingServiceCost>\n      </ShippingServiceOptions>\n    </ShippingDetails>\n    <Site>US</Site>\n"
        "    <SKU>" + sku + "</SKU>\n    <StartPrice currencyID=\"USD\">" + std::to_string(10 + random() % 300) + "." +
        std::to_string(10 + random() % 90) + "</StartPrice>\n    <Title>New " + brand + " " + model + " " + colour +
        " Mens Shoes S " + std::to_string(6 + random() % 9) + "</Title>\n  </Item>\n</AddFixedPriceItemRequest>\n";
    out.WriteText(e);
  }
  out.WriteText("</BulkDataExchangeRequests>\n");
}

void WriteRandomFeed(TStream& out, int64_t size) {
  std::mt19937_64 random(7);
  std::vector<uint64_t> block(1 << 16);
  for (int64_t left = size; left > 0;) {
    for (uint64_t& v : block) v = random();
    const int64_t n = std::min<int64_t>(left, static_cast<int64_t>(block.size() * 8));
    out.WriteBuffer(block.data(), n);
    left -= n;
  }
}

// zlib with the ZIP writer's settings, into `out`: a buffer kept from round to round (its pages
// touched once, before any round), so that the reference times the compression alone. Answers the
// compressed size.
size_t RawDeflate(std::string_view in, std::vector<char>& out) {
  z_stream z{};
  deflateInit2(&z, 1, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  const size_t bound = deflateBound(&z, static_cast<uLong>(in.size()));
  if (out.size() < bound) out.resize(bound);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  const size_t n = z.total_out;
  deflateEnd(&z);
  return n;
}

std::string RawDeflate(std::string_view in) {
  std::vector<char> out;
  return std::string(out.data(), RawDeflate(in, out));
}

// zlib's inflate of `in` into `out`, kept as RawDeflate's; answers the inflated size.
size_t RawInflate(std::string_view in, std::vector<char>& out) {
  z_stream z{};
  inflateInit2(&z, -15);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (inflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("inflate");
  const size_t n = z.total_out;
  inflateEnd(&z);
  return n;
}

// The stand-in program in a child process, until the object goes.
class StandIn {
 public:
  StandIn() {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>(ORVO_LMS_STAND_IN), const_cast<char*>("--keep-archives"), nullptr};
    int rc = posix_spawn(&pid_, ORVO_LMS_STAND_IN, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    if (rc != 0) throw std::runtime_error("the stand-in did not start");
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    if (line.rfind("port ", 0) != 0) throw std::runtime_error("the stand-in said: " + line);
    port_ = std::atoi(line.c_str() + 5);
  }
  ~StandIn() {
    close(stdin_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int port() const { return port_; }

 private:
  pid_t pid_ = 0;
  int stdin_ = -1;
  int port_ = 0;
};

template <class C>
void Configure(C& c, int port) {
  TeBaySession* s = c.Session();
  s->setAppID("app");
  s->setGlobalID("EBAY-US");
  s->setToken("dummy-token");
  s->setBulkDataUrl("http://127.0.0.1:" + std::to_string(port) + "/BulkDataExchangeService");
  s->setFileTransferUrl("http://127.0.0.1:" + std::to_string(port) + "/FileTransferService");
  c.HTTP()->SetRetries(1);
}

struct Job {
  std::string id, input;
};

Job CreateJob(int port) {
  TeBayBulkData bd;
  Configure(bd, port);
  bd.createUploadJob().Request()->uploadJobType()->SetValue("AddFixedPriceItem");
  if (!bd.Call()) throw std::runtime_error(bd.Error().EStr);
  TeBayBD_CreateUploadJobResponse* r = bd.createUploadJob().Response();
  return {r->jobId()->Value(), r->fileReferenceId()->Value()};
}

void PrepareUpload(TeBayFileTransfer& ft, const Job& job) {
  TeBayFT_UploadFileRequest* r = ft.uploadFile().Request();
  r->taskReferenceId()->SetValue(job.id);
  r->fileReferenceId()->SetValue(job.input);
  r->fileAttachment()->Data()->SetFileName("feed.xml");
}

void PrepareDownload(TeBayFileTransfer& ft, const Job& job) {
  TeBayFT_DownloadFileRequest* r = ft.downloadFile().Request();
  r->taskReferenceId()->SetValue(job.id);
  r->fileReferenceId()->SetValue(job.input);
}

// The listing feed, made once for the throughput rows.
const std::string& ListingFeed() {
  static const std::string feed = [] {
    TMemoryStream s;
    WriteListingFeed(s, kFeedBytes);
    return s.ToString();
  }();
  return feed;
}

void BM_UploadAgainstDeflate(benchmark::State& state) {
  FileTransferUnits_Initialize();
  BulkDataUnits_Initialize();
  StandIn lms;
  const Job job = CreateJob(lms.port());
  const std::string& feed = ListingFeed();
  TeBayFileTransfer ft;
  Configure(ft, lms.port());
  PrepareUpload(ft, job);
  const double mb = static_cast<double>(feed.size()) / (1 << 20);
  std::vector<double> callRates, zlibRates;
  std::vector<char> out;
  size_t compressed = RawDeflate(feed, out);  // the buffer's pages touched before any round
  bool callFirst = true;
  for (auto _ : state) {
    auto call = [&] {
      TeBayFT_UploadFileRequest* r = ft.uploadFile().Request();
      r->fileFormat()->Clear();
      r->fileAttachment()->Data()->LoadFromString(feed);
      auto t0 = Clock::now();
      bool ok = ft.Call();
      callRates.push_back(mb / Seconds(Clock::now() - t0));
      if (!ok) state.SkipWithError(ft.Error().EStr.c_str());
    };
    auto reference = [&] {
      auto t0 = Clock::now();
      compressed = RawDeflate(feed, out);
      zlibRates.push_back(mb / Seconds(Clock::now() - t0));
    };
    if (callFirst) {
      call();
      reference();
    } else {
      reference();
      call();
    }
    callFirst = !callFirst;
  }
  state.counters["feed_MB"] = mb;
  state.counters["archive_MB"] = static_cast<double>(compressed) / (1 << 20);
  state.counters["call_MBps"] = Median(callRates);
  state.counters["deflate_MBps"] = Median(zlibRates);
  state.counters["ratio"] = Median(callRates) / Median(zlibRates);
  state.counters["target_ratio"] = 0.7;
}
BENCHMARK(BM_UploadAgainstDeflate)->Iterations(kIterations)->Unit(benchmark::kMillisecond);

void BM_DownloadAgainstInflate(benchmark::State& state) {
  FileTransferUnits_Initialize();
  BulkDataUnits_Initialize();
  StandIn lms;
  const Job job = CreateJob(lms.port());
  const std::string& feed = ListingFeed();
  const std::string compressed = RawDeflate(feed);
  TeBayFileTransfer ft;
  Configure(ft, lms.port());
  PrepareUpload(ft, job);
  ft.uploadFile().Request()->fileAttachment()->Data()->LoadFromString(feed);
  if (!ft.Call()) {
    state.SkipWithError(ft.Error().EStr.c_str());
    return;
  }
  PrepareDownload(ft, job);
  const double mb = static_cast<double>(feed.size()) / (1 << 20);
  std::vector<double> callRates, zlibRates;
  std::vector<char> out(feed.size());
  RawInflate(compressed, out);  // the buffer's pages touched before any round
  bool callFirst = true;
  for (auto _ : state) {
    auto call = [&] {
      auto t0 = Clock::now();
      bool ok = ft.Call();
      callRates.push_back(mb / Seconds(Clock::now() - t0));
      const int64_t size = ft.downloadFile().Response()->fileAttachment()->Data()->Value().Size();
      if (!ok || size != static_cast<int64_t>(feed.size()))
        state.SkipWithError(ok ? "the file is not the feed" : ft.Error().EStr.c_str());
    };
    auto reference = [&] {
      auto t0 = Clock::now();
      const size_t n = RawInflate(compressed, out);
      zlibRates.push_back(mb / Seconds(Clock::now() - t0));
      benchmark::DoNotOptimize(n);
    };
    if (callFirst) {
      call();
      reference();
    } else {
      reference();
      call();
    }
    callFirst = !callFirst;
  }
  state.counters["call_MBps"] = Median(callRates);
  state.counters["inflate_MBps"] = Median(zlibRates);
  state.counters["ratio"] = Median(callRates) / Median(zlibRates);
  state.counters["target_ratio"] = 0.5;
}
BENCHMARK(BM_DownloadAgainstInflate)->Iterations(kIterations)->Unit(benchmark::kMillisecond);

// ---- peak memory in fresh processes ------------------------------------------------------------

// In a child: one call of `mode` ("upload" or "download") with the feed of `kind` ("listings" or
// "random"); prints the peak resident bytes during the call.
int MeasureInChild(std::string_view mode, std::string_view kind, int port, const Job& job) {
  FileTransferUnits_Initialize();
  TeBayFileTransfer ft;
  Configure(ft, port);
  if (mode == "upload") {
    PrepareUpload(ft, job);
    TMemoryStream& value = ft.uploadFile().Request()->fileAttachment()->Data()->Value();
    value.Reserve(kFeedBytes);
    if (kind == "random")
      WriteRandomFeed(value, kFeedBytes);
    else
      WriteListingFeed(value, kFeedBytes);
  } else {
    PrepareDownload(ft, job);
  }
  ResetPeak();
  if (!ft.Call()) {
    std::fprintf(stderr, "%s\n", ft.Error().EStr.c_str());
    return 1;
  }
  std::printf("%zu\n", PeakResidentBytes());
  return 0;
}

double PeakOfChild(const char* mode, const char* kind, int port, const Job& job) {
  return RunFreshProcess({"--peak", mode, kind, std::to_string(port), job.id, job.input});
}

void BM_PeakMemoryOfACall(benchmark::State& state) {
  FileTransferUnits_Initialize();
  BulkDataUnits_Initialize();
  StandIn lms;
  const double feed = static_cast<double>(kFeedBytes);
  for (auto _ : state) {
    for (const char* kind : {"listings", "random"}) {
      const Job job = CreateJob(lms.port());
      const double up = PeakOfChild("upload", kind, lms.port(), job);
      const double down = PeakOfChild("download", kind, lms.port(), job);
      if (up < 0 || down < 0) state.SkipWithError("a measuring process failed");
      state.counters[std::string("upload_") + kind + "_x"] = up / feed;
      state.counters[std::string("download_") + kind + "_x"] = down / feed;
    }
  }
  state.counters["bound_x"] = (3 * feed + (32 << 20)) / feed;
}
BENCHMARK(BM_PeakMemoryOfACall)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 7 && std::strcmp(argv[1], "--peak") == 0)
    return MeasureInChild(argv[2], argv[3], std::atoi(argv[4]), Job{argv[5], argv[6]});
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
