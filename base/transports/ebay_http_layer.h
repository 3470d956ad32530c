// The abstract transport: the interface through which the call engine and the service
// clients hand a request body and header lines to an HTTP implementation and get the answer
// body back. Transports register their class by name; the engine creates the one that the
// HTTP settings name.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include <orvo/base/error/orvo_error.h>
#include <orvo/platform/rtl/component.h>
#include <orvo/platform/rtl/streams.h>
#include <orvo/platform/rtl/stringlist.h>

namespace orvo {

// An abort flag travels as a pointer to the component's flag; it counts as set when the
// pointer is given and the flag is true.
inline bool AbortIsSet(const std::atomic<bool>* pAbort) noexcept {
  return pAbort && pAbort->load(std::memory_order_acquire);
}

// How the attempts of one call after the first wait, and what they may repeat; the engine sets
// it on the transport before each call (from the session, base/engine/retry_rules.h).
struct TRetryPolicy {
  static constexpr uint32_t kDefaultBaseDelayMs = 500;
  static constexpr uint32_t kDefaultMaxDelayMs = 30000;
  // The pause before attempt k + 1 is drawn evenly from [0, min(max, base * 2^(k-1))] (full
  // jitter); a Retry-After answer asks for its own pause, kept to at most `maxDelayMs`.
  uint32_t baseDelayMs = kDefaultBaseDelayMs;
  uint32_t maxDelayMs = kDefaultMaxDelayMs;
  // A POST that may have reached the service (a time-out or a broken connection after the
  // request went out, an answer 500, 502 or 504) is sent again only when this is true.
  bool repeatDelivered = true;
  bool operator==(const TRetryPolicy&) const = default;
};

class TeBayHTTPLayer : public TComponent {
  ORVO_DECLARE_CLASS(TeBayHTTPLayer)

 public:
  explicit TeBayHTTPLayer(TComponent* owner) : TComponent(owner) {}

  // The request body, the answer body and the request header lines ("Name: value"). Created
  // by the transport, owned by it and kept between calls.
  virtual TMemoryStream& getRequestStream() = 0;
  virtual TMemoryStream& getResponseStream() = 0;
  virtual TStringList& getRequestHeaderList() = 0;
  TMemoryStream& RequestStream() { return getRequestStream(); }
  TMemoryStream& ResponseStream() { return getResponseStream(); }
  TStringList& RequestHeaderList() { return getRequestHeaderList(); }

  // Sends the request body with the header lines by `method` to `url`, in up to `maxRetries`
  // attempts (0 counts as one), repeating only failures another attempt may mend, after a pause
  // (RunAttempts, transport_support.h). True on a complete answer with status 200: the response
  // stream then holds the body (decoded when it came gzip-encoded, except where the transport
  // says otherwise) and `err` entry 0. Failures are recorded in `err` (entry 6 or 7), never
  // raised; `err.EAttempts` tells what each attempt ended with.
  virtual bool Call(std::string_view url, std::string_view method, bool compression, uint16_t timeoutSec,
                    uint16_t maxRetries, TORVOError& err, const std::atomic<bool>* pAbort) = 0;
  // Breaks a running request so that a blocked step returns at once. Any thread; never raises.
  virtual void Abort() noexcept = 0;

  const TRetryPolicy& RetryPolicy() const noexcept { return FRetryPolicy; }
  void SetRetryPolicy(const TRetryPolicy& policy) noexcept { FRetryPolicy = policy; }
  // The HTTP status of the last attempt's answer; 0 when it got none.
  int LastStatus() const noexcept { return FLastStatus; }

 private:
  friend class TAttemptRun;
  TRetryPolicy FRetryPolicy;
  int FLastStatus = 0;
};

// Attempts for a retry count: 0 means one attempt.
inline uint32_t AttemptsFor(uint16_t maxRetries) noexcept { return maxRetries == 0 ? 1u : maxRetries; }

}  // namespace orvo
