/*
 * Sends requests through one URL-moniker client that the layer owns and reuses for its calls. Call
 * checks the header lines and the method once, then gives RunAttempts a lambda that sets up the
 * client, binds synchronously and turns the outcome into an error entry. The header lines and the
 * answer live in the client, while the request body is the layer's own stream, handed over again
 * on each attempt. The abort flag is read before and after the binding; Abort reaches the binding
 * itself.
 */
#include <orvo/base/transports/transport_urlmon.h>

#include <exception>
#include <optional>
#include <string>

#include <orvo/base/transports/transport_support.h>
#include <orvo/platform/http/header_line.h>
#include <orvo/platform/http/settings.h>
#include <orvo/platform/http/wininet.h>

namespace orvo {

namespace {

TComponent* CreateUrlMonLayer(TComponent* owner) { return new TeBayUrlMonHTTPLayer(owner); }

// An empty result makes Call refuse the method before the first attempt: "get" gives Get, "DELETE"
// gives nothing.
std::optional<TORVOUrlMonikerMethod> MethodOf(std::string_view method) {
  if (http::EqualsIgnoreCase(method, "GET")) return TORVOUrlMonikerMethod::Get;
  if (http::EqualsIgnoreCase(method, "POST")) return TORVOUrlMonikerMethod::Post;
  if (http::EqualsIgnoreCase(method, "PUT")) return TORVOUrlMonikerMethod::Put;
  if (http::EqualsIgnoreCase(method, "HEAD")) return TORVOUrlMonikerMethod::Head;
  return std::nullopt;
}

}  // namespace

constinit const ClassInfo TeBayUrlMonHTTPLayer::kClassInfo{.name = "TeBayUrlMonHTTPLayer",
                                                           .parent = &TeBayHTTPLayer::kClassInfo,
                                                           .create = &CreateUrlMonLayer,
                                                           .flags = kClassComponent};

TeBayUrlMonHTTPLayer::TeBayUrlMonHTTPLayer(TComponent* owner)
    : TeBayHTTPLayer(owner),
      FUrlMoniker(std::make_unique<TORVOUrlMoniker>(nullptr)),
      FRequestStream(std::make_unique<TMemoryStream>()) {
  FUrlMoniker->SetUseCache(false);
  FUrlMoniker->SetUserAgent(http::UserAgent());
  // The option is passed by address and size, hence the local variable.
  uint32_t limit = kMaxConnectionsPerServer;
  wininet::InternetSetOption(0, wininet::INTERNET_OPTION_MAX_CONNS_PER_SERVER, &limit, sizeof limit);
}

TeBayUrlMonHTTPLayer::~TeBayUrlMonHTTPLayer() {
  FRequestStream.reset();
  FUrlMoniker.reset();
}

void TeBayUrlMonHTTPLayer::Abort() noexcept {
  try {
    FUrlMoniker->Abort();
  } catch (...) {
  }
}

bool TeBayUrlMonHTTPLayer::Call(std::string_view url, std::string_view method, bool compression, uint16_t timeoutSec,
                                uint16_t maxRetries, TORVOError& err, const std::atomic<bool>* pAbort) {
  if (!PrepareHeaderLines(FUrlMoniker->RequestHeaders(), false, err)) return false;
  std::optional<TORVOUrlMonikerMethod> verb = MethodOf(method);
  if (!verb) {
    setORVOError(err, 6, "The method \"" + std::string(method) + "\" cannot be sent");
    return false;
  }
  TORVOUrlMoniker& client = *FUrlMoniker;
  return RunAttempts(*this, method, maxRetries, err, pAbort, [&] {
    try {
      setORVOError(err, 0);
      if (AbortIsSet(pAbort)) return false;
      // Widened before the multiplication; the longest time-out, 65535 s, becomes 65,535,000 ms
      // and fits.
      client.SetTimeOut(uint32_t{timeoutSec} * 1000);
      client.SetMethod(*verb);
      client.SetURL(std::string(url));
      client.setBodyStream(*FRequestStream);
      HRESULT hr = client.StartSync();
      const std::string result = std::to_string(hr);
      // Set before the flag is read, so an attempt aborted during the binding keeps the binding's
      // result as its code.
      err.ECode = result;
      if (AbortIsSet(pAbort)) return false;
      if (hr != 0) {
        // The result first, then the reason and the address it concerns.
        std::string reason = client.LastErrorText();
        return setORVOError(err, 6, reason.empty() ? result : result + " : " + reason, result);
      }
      uint32_t status = client.HTTPStatus();
      if (status == 200) return setORVOError(err, 0);
      if (status == 0) return setORVOError(err, 6, "Invalid URL");
      std::string text = std::to_string(status);
      return setORVOError(err, 7, text, text);
    } catch (const std::exception& e) {
      // Caught inside the attempt, so an exception counts as a failed attempt and RunAttempts
      // still decides about a retry.
      setORVOError(err, 6, e.what());
      return false;
    }
  });
}

}  // namespace orvo
