// The transport on URL monikers: every attempt is one synchronous binding of its own
// URL-moniker client, which sends the request stream with the header lines. The answer stays as
// the binding delivered it: no gzip is asked for, nothing is decoded, and the response stream
// is left positioned at its end (readers move it to the start first).
//
// The method is sent as given ("GET", "POST", "PUT" or "HEAD", in any letter case; a body only
// travels with POST). Codes recorded: entry 0 at the start of every attempt, so an attempt ended
// by the abort flag leaves entry 0 and a false result; entry 6 with the binding's failure result
// as signed decimal in both the detail and the code (a time-out is "-2146697205"); entry 6
// "Invalid URL" when no HTTP answer came; entry 7 with the status in decimal as detail and code
// for any status but 200; entry 6 with the message of an exception; entry 6 with the reason for
// a refused header line or method, before anything is sent.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include <orvo/base/transports/ebay_http_layer.h>
#include <orvo/base/transports/orvo_url_moniker.h>

namespace orvo {

class TeBayUrlMonHTTPLayer : public TeBayHTTPLayer {
  ORVO_DECLARE_CLASS(TeBayUrlMonHTTPLayer)

 public:
  // Sets the process-wide connection limit per server to 32 (the transport constructed last
  // decides it).
  explicit TeBayUrlMonHTTPLayer(TComponent* owner);
  ~TeBayUrlMonHTTPLayer() override;

  TMemoryStream& getRequestStream() override { return *FRequestStream; }
  TMemoryStream& getResponseStream() override { return FUrlMoniker->ResponseStream(); }
  TStringList& getRequestHeaderList() override { return FUrlMoniker->RequestHeaders(); }

  // `compression` is not used.
  bool Call(std::string_view url, std::string_view method, bool compression, uint16_t timeoutSec, uint16_t maxRetries,
            TORVOError& err, const std::atomic<bool>* pAbort) override;
  // Aborts the client's binding (it ends with E_ABORT at once).
  void Abort() noexcept override;

  TORVOUrlMoniker& UrlMoniker() { return *FUrlMoniker; }

  static constexpr uint32_t kMaxConnectionsPerServer = 32;

 private:
  std::unique_ptr<TORVOUrlMoniker> FUrlMoniker;
  std::unique_ptr<TMemoryStream> FRequestStream;
};

}  // namespace orvo
