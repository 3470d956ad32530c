// The call engine: overhead of Call around a service client's work, the delivery of the
// end-of-call message, and how fast Abort ends a started call blocked in its transport.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <orvo/base/engine/ebay.h>
#include <orvo/base/engine/orvo_base_unit.h>
#include "bench/support/measure.h"
#include <orvo/platform/msg/msg.h>
#include "tests/base/model/fixture/fixture_schema.h"

using namespace orvo;

namespace {

// A transport that answers at once, or blocks until aborted.
class TNullLayer : public TeBayHTTPLayer {
  ORVO_DECLARE_CLASS(TNullLayer)

 public:
  using TeBayHTTPLayer::TeBayHTTPLayer;
  TMemoryStream& getRequestStream() override { return req_; }
  TMemoryStream& getResponseStream() override { return resp_; }
  TStringList& getRequestHeaderList() override { return headers_; }
  bool Call(std::string_view, std::string_view, bool, uint16_t, uint16_t, TORVOError& err,
            const std::atomic<bool>* pAbort) override {
    if (block) {
      // The lock is held from here until the wait releases it, so an Abort() issued after
      // `entered` is seen cannot slip its notification in before the wait begins.
      std::unique_lock g(lock_);
      entered = true;
      // The predicate is evaluated before sleeping, so an abort that arrived first ends the call
      // at once. The caller's flag is looked at only then and on wake-ups.
      cv_.wait(g, [&] { return aborted_ || AbortIsSet(pAbort); });
      // Consumes the abort, so a later blocking call on the same object waits again.
      aborted_ = false;
      return false;
    }
    return setORVOError(err, 0);
  }
  void Abort() noexcept override {
    std::lock_guard g(lock_);
    aborted_ = true;
    cv_.notify_all();
  }
  // Static because the layer is created by class name and the benchmark holds no pointer to it;
  // atomic because the started call uses them from another thread.
  static inline std::atomic<bool> block{false};
  static inline std::atomic<bool> entered{false};

 private:
  TMemoryStream req_, resp_;
  TStringList headers_;
  std::mutex lock_;
  std::condition_variable cv_;
  bool aborted_ = false;
};
TComponent* CreateNull(TComponent* o) { return new TNullLayer(o); }
constinit const ClassInfo TNullLayer::kClassInfo{
    .name = "TNullLayer", .parent = &TeBayHTTPLayer::kClassInfo, .create = &CreateNull, .flags = kClassComponent};

class TBenchClient : public TeBay {
  ORVO_DECLARE_CLASS(TBenchClient)

 public:
  explicit TBenchClient(TComponent* owner = nullptr) : TeBay(owner) {
    // Only a name is given here, so Load() must have registered the class before the transport is
    // created.
    HTTP()->SetLayerClassName("TNullLayer");
    SetRequestObject(fixture::TFix_string::Create(this));
    SetResponseObject(fixture::TFix_string::Create(this));
  }
  // Called here because virtual calls made once the base destructor runs no longer reach this
  // class's overrides.
  ~TBenchClient() override { BeforeDestruction(); }
  bool IsSessionValid() override { return true; }
  bool MakeDaCall() override {
    FRequestType = "Bench";
    return FHTTPLayer->Call("", "POST", false, 0, 1, FErr, &FAbort);
  }
  // The same work without the engine around it, the baseline subtracted in BM_CallOverhead. It
  // uses FHTTPLayer as it stands, so a Call() must come first.
  bool Direct() { return MakeDaCall(); }
};
constinit const ClassInfo TBenchClient::kClassInfo{
    .name = "TBenchClient", .parent = &TeBay::kClassInfo, .create = nullptr, .flags = kClassComponent};

void Load() {
  static bool once = [] {
    InitializeBaseUnit();
    fixture::FixtureSchema_Initialize();
    ClassRegistry::Register(TNullLayer::kClassInfo);
    return true;
  }();
  (void)once;
}

using bench::Now;

void BM_CallOverhead(benchmark::State& state) {
  Load();
  TBenchClient c;
  c.Call();  // creates the transport
  double call = 0, direct = 0;
  // A batch spreads the cost of reading the clock over 1000 calls.
  constexpr int kBatch = 1000;
  for (auto _ : state) {
    double t0 = Now();
    for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(c.Call());
    double t1 = Now();
    for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(c.Direct());
    double t2 = Now();
    call += t1 - t0;
    direct += t2 - t1;
  }
  // With 200 iterations n is 200,000, so 0.02 s in total comes out as 100 ns per call.
  double n = static_cast<double>(state.iterations()) * kBatch;
  state.counters["call_ns"] = call / n * 1e9;
  state.counters["makedacall_ns"] = direct / n * 1e9;
  state.counters["engine_overhead_ns"] = (call - direct) / n * 1e9;
}
BENCHMARK(BM_CallOverhead)->Iterations(200);

// `lparam` carries the address of the posting time, which is replaced by the elapsed seconds; that
// double must outlive the message.
int64_t Probe(uint64_t, uint32_t, uint64_t, int64_t lparam) {
  auto* t = reinterpret_cast<double*>(lparam);
  *t = Now() - *t;
  return 0;
}

void BM_EndOfCallMessageLatency(benchmark::State& state) {
  msg::RegisterWindowClass("OrvoBenchProbe", &Probe);
  uint64_t w = msg::CreateWindow("OrvoBenchProbe");
  std::vector<double> lat;
  for (auto _ : state) {
    double t = 0;
    std::thread poster([&] {
      t = Now();
      msg::PostMessage(w, kEndOfCallMessage, 1, reinterpret_cast<int64_t>(&t));
    });
    // Joining first means the figure also covers the end of the posting thread.
    poster.join();
    // Goes round again on a zero result, so `t` is not recorded before the message is handled.
    while (msg::WaitAndProcessMessages(100) == 0) {
    }
    lat.push_back(t);
  }
  std::sort(lat.begin(), lat.end());
  state.counters["median_us"] = lat[lat.size() / 2] * 1e6;
  msg::DestroyWindow(w);
}
BENCHMARK(BM_EndOfCallMessageLatency)->Iterations(500);

void BM_AbortLatency(benchmark::State& state) {
  Load();
  TBenchClient c;
  std::vector<double> lat;
  for (auto _ : state) {
    // Both flags are set before Start(), as the call may read `block` and set `entered`
    // immediately.
    TNullLayer::block = true;
    TNullLayer::entered = false;
    c.Start();
    while (!TNullLayer::entered) std::this_thread::yield();
    double t0 = Now();
    c.Abort();  // returns once the call has ended and its end was handled
    lat.push_back(Now() - t0);
  }
  // The flag is shared by every layer object, so it is cleared for later calls.
  TNullLayer::block = false;
  std::sort(lat.begin(), lat.end());
  state.counters["median_ms"] = lat[lat.size() / 2] * 1e3;
  // For 200 samples the index is 198, the second largest.
  state.counters["p99_ms"] = lat[lat.size() * 99 / 100] * 1e3;
}
BENCHMARK(BM_AbortLatency)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
