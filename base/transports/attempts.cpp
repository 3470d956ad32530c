#include <orvo/base/transports/attempts.h>

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>
#include <random>

#include <orvo/platform/http/header_line.h>
#include <orvo/platform/http/last_exchange.h>
#include <orvo/platform/http/retry_after.h>

namespace orvo {

namespace {

// ---- abort wake-ups

std::mutex g_pauseLock;
std::condition_variable& PauseWake() {
  static auto* wake = new std::condition_variable;  // used until the process ends
  return *wake;
}

std::mutex g_watchLock;
std::list<TAbortWatch*>& Watches() {
  static auto* watches = new std::list<TAbortWatch*>;  // used until the process ends
  return *watches;
}

// ---- pauses

std::mutex g_waitLock;
TRetryWait& WaitHook() {
  static auto* hook = new TRetryWait;
  return *hook;
}

bool Pause(std::chrono::milliseconds pause, const std::atomic<bool>* pAbort) {
  TRetryWait wait;
  {
    std::lock_guard g(g_waitLock);
    wait = WaitHook();
  }
  return wait ? wait(pause, pAbort) : PauseUnlessAborted(pause, pAbort);
}

// One generator for the process (a draw per failed attempt is rare; its state is too large to
// keep per thread in a library that may be loaded late).
uint64_t Draw(uint64_t most) {
  static std::mutex lock;
  static std::mt19937_64 engine{std::random_device{}()};
  std::lock_guard g(lock);
  return std::uniform_int_distribution<uint64_t>(0, most)(engine);
}

// ---- what an attempt ended with

enum class Verdict {
  Final,      // another attempt would end the same way, or must not be made
  Turned,     // the request never reached the service, or was turned away unprocessed
  Delivered,  // the request may have reached the service
};

Verdict VerdictOf(const http::ExchangeRecord& r) {
  using K = http::ErrorKind;
  switch (r.error) {
    case K::Resolve:
    case K::Connect: return Verdict::Turned;
    case K::Timeout:
    case K::SendFailed:
    case K::ConnectionReset:
    case K::Truncated: return r.request_sent ? Verdict::Delivered : Verdict::Turned;
    case K::None: break;
    default: return Verdict::Final;
  }
  switch (r.status) {
    case 408:
    case 429:
    case 503: return Verdict::Turned;
    case 500:
    case 502:
    case 504: return Verdict::Delivered;
    default: return Verdict::Final;  // no answer (the transport's own failure), or another one
  }
}

// What the attempt ended with, for its line: the answer's status, the engine's reason, or the
// transport's record when the engine had nothing to say.
std::string EndedWith(const http::ExchangeRecord& r, const TORVOError& err) {
  if (r.error != http::ErrorKind::None && !r.reason.empty()) return r.reason;
  if (r.status != 0 && r.status != 200) {
    std::string text = "HTTP " + std::to_string(r.status);
    if (!r.retry_after.empty() && http::CheckHeader("Retry-After", r.retry_after).empty() && r.retry_after.size() <= 64)
      text += " (Retry-After: " + r.retry_after + ")";
    return text;
  }
  return err.EStr.empty() ? std::string("failed") : err.EStr;
}

bool MethodIsRepeatable(std::string_view method) {
  // Methods whose repetition has the effect of one request.
  for (std::string_view m : {"GET", "HEAD", "PUT", "DELETE", "OPTIONS"})
    if (http::EqualsIgnoreCase(method, m)) return true;
  return false;
}

}  // namespace

// ---- abort wake-ups

TAbortWatch::TAbortWatch(const std::atomic<bool>* flag, std::function<void()> onAbort)
    : flag_(flag), onAbort_(std::move(onAbort)) {
  if (!flag_) return;
  std::lock_guard g(g_watchLock);
  Watches().push_back(this);
  if (AbortIsSet(flag_)) {
    ran_ = true;
    onAbort_();
  }
}

TAbortWatch::~TAbortWatch() {
  if (!flag_) return;
  std::lock_guard g(g_watchLock);
  Watches().remove(this);
}

void SignalAbort(const std::atomic<bool>* flag) noexcept {
  if (!flag) return;
  {
    // Taken so that a pause that has just found the flag clear is already waiting: it cannot
    // miss this wake-up.
    std::lock_guard g(g_pauseLock);
  }
  PauseWake().notify_all();
  std::lock_guard g(g_watchLock);
  for (TAbortWatch* w : Watches()) {
    if (w->flag_ != flag || w->ran_) continue;
    w->ran_ = true;
    try {
      w->onAbort_();
    } catch (...) {
    }
  }
}

// ---- pauses

bool PauseUnlessAborted(std::chrono::milliseconds pause, const std::atomic<bool>* pAbort) {
  const auto until = std::chrono::steady_clock::now() + pause;
  std::unique_lock lock(g_pauseLock);
  return !PauseWake().wait_until(lock, until, [&] { return AbortIsSet(pAbort); });
}

void SetRetryWait(TRetryWait wait) {
  std::lock_guard g(g_waitLock);
  WaitHook() = std::move(wait);
}

uint32_t RetryWindowMs(const TRetryPolicy& policy, uint32_t failed) noexcept {
  uint64_t window = policy.baseDelayMs;
  for (uint32_t i = 1; i < failed && window < policy.maxDelayMs; ++i) window *= 2;
  return static_cast<uint32_t>(std::min<uint64_t>(window, policy.maxDelayMs));
}

uint32_t JitteredPauseMs(const TRetryPolicy& policy, uint32_t failed) {
  return static_cast<uint32_t>(Draw(RetryWindowMs(policy, failed)));
}

// ---- one call's attempts

TAttemptRun::TAttemptRun(TeBayHTTPLayer& layer, std::string_view method, uint16_t maxRetries)
    : layer_(layer),
      policy_(layer.RetryPolicy()),
      repeatable_(MethodIsRepeatable(method)),
      attempts_(AttemptsFor(maxRetries)) {}

void TAttemptRun::Begin() {
  ++made_;
  http::ClearLastExchange();
  layer_.FLastStatus = 0;
}

void TAttemptRun::Succeeded(TORVOError& err) {
  layer_.FLastStatus = http::LastExchange().status;
  if (made_ > 1) lines_.push_back("attempt " + std::to_string(made_) + ": succeeded");
  Finish(err);
}

void TAttemptRun::Finish(TORVOError& err) { err.EAttempts = std::move(lines_); }

bool TAttemptRun::RetryAfterFailure(TORVOError& err, const std::atomic<bool>* pAbort) {
  const http::ExchangeRecord& record = http::LastExchange();
  layer_.FLastStatus = record.status;
  std::string line = "attempt " + std::to_string(made_) + ": " + EndedWith(record, err);
  if (AbortIsSet(pAbort)) {
    // A call whose only attempt the abort ended has nothing to tell beyond its abort.
    if (made_ > 1) lines_.push_back(line + "; aborted");
    Finish(err);
    return false;
  }
  const Verdict verdict = VerdictOf(record);
  const char* stop = nullptr;
  if (verdict == Verdict::Final)
    stop = "not repeated: another attempt cannot mend it";
  else if (verdict == Verdict::Delivered && !repeatable_ && !policy_.repeatDelivered)
    stop = "not repeated: the request may have reached the service and the call changes data";
  else if (made_ >= attempts_)
    stop = "no attempt left";
  if (stop) {
    lines_.push_back(line + "; " + stop);
    Finish(err);
    return false;
  }

  uint32_t pauseMs = JitteredPauseMs(policy_, made_);
  if (!record.retry_after.empty()) {
    if (auto asked = http::RetryAfterPause(record.retry_after, std::chrono::system_clock::now()))
      pauseMs = static_cast<uint32_t>(std::min<int64_t>(asked->count(), policy_.maxDelayMs));
  }
  const bool paused = Pause(std::chrono::milliseconds(pauseMs), pAbort) && !AbortIsSet(pAbort);
  lines_.push_back(line + "; a pause of " + http::DurationText(pauseMs) + (paused ? "" : ", ended by an abort"));
  if (paused) return true;
  Finish(err);
  return false;
}

}  // namespace orvo
