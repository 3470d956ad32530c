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
  // attempts (0 counts as one). True on a complete answer with status 200: the response stream
  // then holds the body (decoded when it came gzip-encoded, except where the transport says
  // otherwise) and `err` entry 0. Failures are recorded in `err` (entry 6 or 7), never raised.
  virtual bool Call(std::string_view url, std::string_view method, bool compression, uint16_t timeoutSec,
                    uint16_t maxRetries, TORVOError& err, const std::atomic<bool>* pAbort) = 0;
  // Breaks a running request so that a blocked step returns at once. Any thread; never raises.
  virtual void Abort() noexcept = 0;
};

// Attempts for a retry count: 0 means one attempt.
inline uint32_t AttemptsFor(uint16_t maxRetries) noexcept { return maxRetries == 0 ? 1u : maxRetries; }

}  // namespace orvo
