// Stress loop of the URL-moniker time-outs and aborts (run by scripts/stress.sh, best under
// load): against a server that never answers, every binding must end at its time-out, and an
// Abort at any moment must end the call, whatever the timer thread and the calling thread do in
// between.
//   1. the URL-moniker client alone: hundreds of bindings of 50 ms time-out, an Abort from
//      another thread at a random moment of some of them;
//   2. the URL-moniker transport: calls of many attempts (Retries 8, TimeOut 1 s) on several
//      threads, each ended by an Abort at a random moment.
// No binding and no call may outlive its time-out (or the abort) by more than the slack
// (ORVO_STRESS_SLACK_MS, default 3000). Prints what it measured; exits with 1 on a violation.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <orvo/base/transports/ebay_http_layer.h>
#include <orvo/base/engine/orvo_base_unit.h>
#include <orvo/base/transports/orvo_url_moniker.h>
#include <orvo/platform/rtl/object.h>
#include "tests/support/raw_test_server.h"

using namespace orvo;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

struct Tally {
  std::mutex lock;
  long runs = 0;
  long aborted = 0;
  long violations = 0;
  long long worstOverrunMs = 0;  // the longest any run took past its bound

  void Note(long long elapsedMs, long long boundMs, long long slackMs, bool wasAborted, const char* what) {
    std::lock_guard g(lock);
    ++runs;
    aborted += wasAborted;
    worstOverrunMs = std::max(worstOverrunMs, elapsedMs - boundMs);
    if (elapsedMs > boundMs + slackMs) {
      ++violations;
      std::fprintf(stderr, "%s took %lld ms, bound %lld ms\n", what, elapsedMs, boundMs);
    }
  }
};

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
}

// An Abort of `abort` after `delay`, unless cancelled first; joins on destruction.
class Aborter {
 public:
  Aborter(milliseconds delay, std::function<void()> abort)
      : thread_([this, delay, abort = std::move(abort)] {
          std::unique_lock g(lock_);
          if (changed_.wait_for(g, delay, [&] { return cancelled_; })) return;
          at_ = Clock::now();
          fired_ = true;
          g.unlock();
          abort();
        }) {}
  ~Aborter() {
    {
      std::lock_guard g(lock_);
      cancelled_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  // When the abort came, if it did; only after the call it ends returned.
  bool Fired(Clock::time_point& at) {
    std::lock_guard g(lock_);
    at = at_;
    return fired_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool cancelled_ = false;
  bool fired_ = false;
  Clock::time_point at_;
  std::thread thread_;
};

void ClientLoop(const std::string& url, int bindings, long long slackMs, Tally& tally, unsigned seed) {
  constexpr uint32_t kTimeOutMs = 50;
  std::mt19937 random(seed);
  TORVOUrlMoniker client(nullptr);
  client.SetURL(url);
  client.SetTimeOut(kTimeOutMs);
  for (int i = 0; i < bindings; ++i) {
    bool withAbort = random() % 3 == 0;
    auto start = Clock::now();
    std::unique_ptr<Aborter> aborter;
    if (withAbort) aborter = std::make_unique<Aborter>(milliseconds(random() % 60), [&] { client.Abort(); });
    client.StartSync();
    long long elapsed = MsSince(start);
    Clock::time_point at;
    bool fired = aborter && aborter->Fired(at);
    tally.Note(elapsed, kTimeOutMs, slackMs, fired, "a binding");
  }
}

void TransportLoop(const std::string& url, int calls, long long slackMs, Tally& tally, unsigned seed) {
  constexpr uint16_t kRetries = 8;
  constexpr uint16_t kTimeOutSec = 1;
  std::mt19937 random(seed);
  const ClassInfo* cls = ClassRegistry::Find("TeBayUrlMonHTTPLayer");
  std::unique_ptr<TeBayHTTPLayer> layer(static_cast<TeBayHTTPLayer*>(cls->create(nullptr)));
  for (int i = 0; i < calls; ++i) {
    std::atomic<bool> abort{false};
    // Most calls are aborted at some moment of their attempts, the others run out of them.
    auto delay = milliseconds(200 + random() % (kRetries * kTimeOutSec * 1500));
    layer->getRequestStream().Clear();
    layer->getResponseStream().Clear();
    layer->getRequestStream().WriteText("<request/>");
    TORVOError err;
    auto start = Clock::now();
    Clock::time_point abortedAt;
    bool aborted;
    {
      Aborter aborter(delay, [&] {
        abort = true;
        layer->Abort();
      });
      layer->Call(url, "POST", false, kTimeOutSec, kRetries, err, &abort);
      long long elapsed = MsSince(start);
      aborted = aborter.Fired(abortedAt);
      // Without an abort every attempt ends at its time-out; after one, the call ends at once.
      long long bound = aborted ? std::chrono::duration_cast<milliseconds>(abortedAt - start).count()
                                : static_cast<long long>(kRetries) * kTimeOutSec * 1000;
      tally.Note(elapsed, bound, slackMs, aborted, "a transport call");
    }
  }
}

}  // namespace

int main() {
  const char* slackText = std::getenv("ORVO_STRESS_SLACK_MS");
  const long long slackMs = slackText ? std::atoll(slackText) : 3000;
  InitializeBaseUnit();
  testing::RawTestServer server;
  testing::Reply silent;
  silent.silent = true;
  silent.stall = std::chrono::seconds(120);  // far longer than any bound
  server.SetReply(silent);
  const std::string url = server.Url("/never");

  auto run = [&](const char* what, int threads, auto loop, int each) {
    Tally tally;
    auto start = Clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
      workers.emplace_back([&, t] { loop(url, each, slackMs, tally, 1234u + static_cast<unsigned>(t)); });
    for (auto& w : workers) w.join();
    std::printf("%s: %ld runs (%ld aborted) on %d threads in %lld ms; worst overrun %lld ms (slack %lld ms)\n", what,
                tally.runs, tally.aborted, threads, MsSince(start), tally.worstOverrunMs, slackMs);
    return tally.violations;
  };
  long violations = run("URL-moniker client, 50 ms time-outs", 4, ClientLoop, 100);
  violations += run("URL-moniker transport, 8 attempts of 1 s", 8, TransportLoop, 3);
  FinalizeBaseUnit();
  if (violations) std::printf("%ld runs outlived their bound\n", violations);
  return violations ? 1 : 0;
}
