// The default transport, on the WinInet function surface: every attempt cracks the address,
// opens a connection and a request in the one process-wide session, sends the header lines and
// the whole body, and reads the answer in 64 KiB pieces, inflating a gzip-encoded one.
//
// Codes recorded: entry 6 at the start of every attempt (no detail, code "2": what an attempt
// ended by the abort flag or by a missing session leaves); entry 6 with the failing
// operation's name ("InternetCrackUrl", "InternetConnect", "HttpOpenRequest",
// "HttpSendRequest", "HttpQueryInfo", "InternetReadFile") and "0x" + the last error in hex;
// entry 7 "HTTP Response Code" with the status text for any status but 200; entry 6 with the
// message of an exception (a damaged gzip body, an answer decoding past the ceiling); entry 6
// with the reason for a refused header line, before anything is sent.
//
// Time-outs: `timeoutSec` is the inactivity limit of each receive (0: none); connecting is
// bounded to 60 s by the surface. Redirects are followed by the surface (never https to http).
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>
#include <vector>

#include <orvo/base/transports/transport_support.h>
#include <orvo/platform/http/wininet.h>

namespace orvo {

class TeBayWinInetHTTPLayer : public TeBayOwnStreamsHTTPLayer {
  ORVO_DECLARE_CLASS(TeBayWinInetHTTPLayer)

 public:
  // Sets the process-wide connection limit per server to 1024 (the transport constructed last
  // decides it).
  explicit TeBayWinInetHTTPLayer(TComponent* owner);
  ~TeBayWinInetHTTPLayer() override;

  bool Call(std::string_view url, std::string_view method, bool compression, uint16_t timeoutSec, uint16_t maxRetries,
            TORVOError& err, const std::atomic<bool>* pAbort) override;
  // Closes the request, then the connection handle of a running attempt (a blocked send or
  // read fails at once). Each handle is taken out of its field before it is closed.
  void Abort() noexcept override;

  static constexpr uint32_t kMaxConnectionsPerServer = 1024;

 private:
  bool InternalCall(std::string_view url, std::string_view method, uint16_t timeoutSec, TORVOError& err,
                    const std::atomic<bool>* pAbort);

  std::atomic<wininet::HINTERNET> FhConnect{0};
  std::atomic<wininet::HINTERNET> FhRequest{0};
  std::vector<uint8_t> FBuffer;  // the one read buffer, reused for every piece
};

// The process-wide session every WinInet transport works in, opened with the library's
// product identification text as user agent. 0 while closed or when it could not be opened.
void OpenWinInetSession();
void CloseWinInetSession();
wininet::HINTERNET WinInetSession() noexcept;

}  // namespace orvo
