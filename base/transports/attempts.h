// The attempts of one transport call: which failures another attempt may mend, the pause before
// it, the wake-up of a pause by Abort, and the lines of the error record that tell how each
// attempt ended. RunAttempts (transport_support.h) drives them for every transport.
//
// Repeated: failures to resolve or connect, time-outs, a connection that broke (while sending,
// before the answer or within it), and the answers 408, 429, 500, 502, 503 and 504. Never: any
// other answer (an answer of status 200 whose document reports errors is the service's word),
// a refused certificate or redirect, a refused header line or address, an attempt the abort
// flag ended. A POST (or PATCH) that may have reached the service (its request went out before
// a time-out or a break, or the answer was 500, 502 or 504) is repeated only when the policy's
// `repeatDelivered` says so; one that never left (resolve, connect, an answer 408, 429 or 503
// that turned it away) always may be.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <orvo/base/error/orvo_error.h>
#include <orvo/base/transports/ebay_http_layer.h>

namespace orvo {

// ---- abort wake-ups -------------------------------------------------------------------------

// Wakes what waits on the abort flag `flag` (a pause before another attempt, a token renewal);
// TeBay::Abort calls it after setting the flag. Any thread; never raises.
void SignalAbort(const std::atomic<bool>* flag) noexcept;

// While it lives, `onAbort` runs (once) when SignalAbort is called for `flag`, on that thread;
// at once, in the constructor, when the flag is set already. The destructor returns only when no
// run of it is under way. `onAbort` must be quick and must not raise.
class TAbortWatch {
 public:
  TAbortWatch(const std::atomic<bool>* flag, std::function<void()> onAbort);
  ~TAbortWatch();
  TAbortWatch(const TAbortWatch&) = delete;
  TAbortWatch& operator=(const TAbortWatch&) = delete;

 private:
  friend void SignalAbort(const std::atomic<bool>* flag) noexcept;
  const std::atomic<bool>* flag_;
  std::function<void()> onAbort_;
  bool ran_ = false;
};

// ---- pauses ---------------------------------------------------------------------------------

// A pause before another attempt: true when it ran its course, false when the abort flag ended it.
using TRetryWait = std::function<bool(std::chrono::milliseconds pause, const std::atomic<bool>* pAbort)>;

// The real pause: waits `pause`, or returns false as soon as the flag is set (SignalAbort wakes
// it; a flag already set returns at once).
bool PauseUnlessAborted(std::chrono::milliseconds pause, const std::atomic<bool>* pAbort);

// Every transport of the process pauses through `wait` (tests record the pauses instead of
// waiting them); an empty function restores PauseUnlessAborted.
void SetRetryWait(TRetryWait wait);

// The most the pause after failed attempt `failed` (1 for the first) may be: min(max, base *
// 2^(failed-1)), without overflow.
uint32_t RetryWindowMs(const TRetryPolicy& policy, uint32_t failed) noexcept;
// A pause drawn evenly from [0, RetryWindowMs(policy, failed)] (full jitter).
uint32_t JitteredPauseMs(const TRetryPolicy& policy, uint32_t failed);

// ---- one call's attempts --------------------------------------------------------------------

class TAttemptRun {
 public:
  TAttemptRun(TeBayHTTPLayer& layer, std::string_view method, uint16_t maxRetries);
  // Before each attempt.
  void Begin();
  // After a successful attempt: the lines of the earlier ones (none when it was the first) go
  // into `err`.
  void Succeeded(TORVOError& err);
  // After a failed attempt: its line; true, after the pause, when another attempt is to be
  // made; false with every line in `err` otherwise.
  bool RetryAfterFailure(TORVOError& err, const std::atomic<bool>* pAbort);

 private:
  void Finish(TORVOError& err);
  TeBayHTTPLayer& layer_;
  const TRetryPolicy policy_;
  const bool repeatable_;  // the method may be sent twice whatever happened to the first
  const uint32_t attempts_;
  uint32_t made_ = 0;
  std::vector<std::string> lines_;
};

}  // namespace orvo
