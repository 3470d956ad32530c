// The transport on the WinHTTP function surface. Shaped like the WinInet one, but every attempt
// opens and closes a session of its own (no connection outlives an attempt), sets four
// time-outs (resolve 0, connect 60000 ms, send 30000 ms, receive `timeoutSec` × 1000 ms, each
// an inactivity limit; 0: none) and reads the status as a number.
//
// Codes recorded: entry 6 at the start of every attempt (no detail, code "2"); entry 6 with the
// failing operation ("WinHttpCrackURL", "WinHttpOpen", "WinHttpConnect", "WinHttpOpenRequest",
// "WinHttpSendRequest", "WinHttpReceiveResponse", "WinHttpReadData") and "0x" + the last error
// in hex, followed for the send, receive and read by " : " and the error's text; entry 7
// "HTTP Response Code" with the status in decimal for any status but 200; entry 6 with the
// message of an exception; entry 6 with the reason for a refused header line, before anything
// is sent.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <orvo/base/transports/transport_support.h>
#include <orvo/platform/http/winhttp.h>

namespace orvo {

class TeBayWinHttpHTTPLayer : public TeBayOwnStreamsHTTPLayer {
  ORVO_DECLARE_CLASS(TeBayWinHttpHTTPLayer)

 public:
  explicit TeBayWinHttpHTTPLayer(TComponent* owner);
  ~TeBayWinHttpHTTPLayer() override;

  bool Call(std::string_view url, std::string_view method, bool compression, uint16_t timeoutSec, uint16_t maxRetries,
            TORVOError& err, const std::atomic<bool>* pAbort) override;
  // Closes the request, connection and session handles of a running attempt, in that order.
  void Abort() noexcept override;

 private:
  bool InternalCall(std::string_view url, std::string_view method, uint16_t timeoutSec, TORVOError& err,
                    const std::atomic<bool>* pAbort);
  // The status as a number; 0 when it cannot be read.
  static uint32_t GetResponseStatusCode(winhttp::HINTERNET request);
  // The header's text (at most 1024 characters), empty when absent or longer.
  static std::string GetResponseHeader(winhttp::HINTERNET request, uint32_t level);

  std::atomic<winhttp::HINTERNET> FhSession{0};
  std::atomic<winhttp::HINTERNET> FhConnect{0};
  std::atomic<winhttp::HINTERNET> FhRequest{0};
  std::vector<uint8_t> FBuffer;
};

// The text of a WinHTTP error number: the library's table for 12000 to 12184 ("Unspecified
// error." where it has no row), the system's text for other numbers. No state; any thread.
std::string WinHttpSysErrorMessage(uint32_t code);

}  // namespace orvo
