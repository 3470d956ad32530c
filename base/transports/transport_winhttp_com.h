// The transport on the WinHttpRequest object: every attempt creates one object, opens it, sends
// the body, and copies the answer out. It always asks for gzip ("Accept-Encoding: gzip",
// whatever `compression` says) and inflates a gzip answer itself.
//
// Codes recorded: nothing at the start of an attempt, so an attempt ended by the abort flag
// leaves the record as it was; entry 7 "HTTP Response Code" with the status in decimal for any
// status but 200; entry 6 with the message of the object's failure (or of any other exception)
// followed by " : " and the calling thread's last error in decimal, code "2"; entry 6 with the
// reason for a refused header line (also a value longer than 9999 characters), before anything
// is sent.
//
// The exchange runs on the caller's thread (a request object sending in the background costs a
// thread per attempt, which on its own more than doubles the time of a small call). `Abort`
// ends the exchange of the running attempt at once from any thread; the attempt then sees the
// abort flag at its next check and ends without recording anything.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string_view>

#include <orvo/base/transports/transport_support.h>

namespace orvo {

namespace winhttpreq {
class WinHttpRequest;
}

class TeBayWinHttpComHTTPLayer : public TeBayOwnStreamsHTTPLayer {
  ORVO_DECLARE_CLASS(TeBayWinHttpComHTTPLayer)

 public:
  explicit TeBayWinHttpComHTTPLayer(TComponent* owner);
  ~TeBayWinHttpComHTTPLayer() override;

  bool Call(std::string_view url, std::string_view method, bool compression, uint16_t timeoutSec, uint16_t maxRetries,
            TORVOError& err, const std::atomic<bool>* pAbort) override;
  void Abort() noexcept override;

  static constexpr size_t kMaxHeaderValueLength = 9999;

 private:
  bool InternalCall(std::string_view url, std::string_view method, uint16_t timeoutSec, TORVOError& err,
                    const std::atomic<bool>* pAbort);

  // The request object of the running attempt, for Abort from another thread.
  std::mutex FRunningLock;
  winhttpreq::WinHttpRequest* FRunning = nullptr;
};

}  // namespace orvo
