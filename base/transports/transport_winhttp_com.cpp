#include <orvo/base/transports/transport_winhttp_com.h>

#include <exception>
#include <memory>
#include <string>

#include <orvo/base/transports/transport_support.h>
#include <orvo/platform/http/header_line.h>
#include <orvo/platform/http/last_error.h>
#include <orvo/platform/http/settings.h>
#include <orvo/platform/http/winhttp_request.h>

namespace orvo {

namespace {

TComponent* CreateWinHttpComLayer(TComponent* owner) { return new TeBayWinHttpComHTTPLayer(owner); }

}  // namespace

constinit const ClassInfo TeBayWinHttpComHTTPLayer::kClassInfo{.name = "TeBayWinHttpComHTTPLayer",
                                                               .parent = &TeBayHTTPLayer::kClassInfo,
                                                               .create = &CreateWinHttpComLayer,
                                                               .flags = kClassComponent};

TeBayWinHttpComHTTPLayer::TeBayWinHttpComHTTPLayer(TComponent* owner) : TeBayOwnStreamsHTTPLayer(owner) {}

TeBayWinHttpComHTTPLayer::~TeBayWinHttpComHTTPLayer() = default;

void TeBayWinHttpComHTTPLayer::Abort() noexcept {
  std::lock_guard g(FRunningLock);
  if (!FRunning) return;
  try {
    // Abort ends an exchange already under way; one the attempt is about to send takes these
    // time-outs and ends within a millisecond. Either way the attempt then sees the flag.
    FRunning->SetTimeouts(1, 1, 1, 1);
    FRunning->Abort();
  } catch (...) {
  }
}

bool TeBayWinHttpComHTTPLayer::Call(std::string_view url, std::string_view method, bool compression,
                                    uint16_t timeoutSec, uint16_t maxRetries, TORVOError& err,
                                    const std::atomic<bool>* pAbort) {
  // This transport asks for gzip itself on every attempt (its Compression plays no part).
  if (!PrepareHeaderLines(FRequestHeaders, false, err, kMaxHeaderValueLength)) return false;
  return RunAttempts(*this, method, maxRetries, err, pAbort,
                     [&] { return InternalCall(url, method, timeoutSec, err, pAbort); });
}

bool TeBayWinHttpComHTTPLayer::InternalCall(std::string_view url, std::string_view method, uint16_t timeoutSec,
                                            TORVOError& err, const std::atomic<bool>* pAbort) {
  std::unique_ptr<winhttpreq::WinHttpRequest> request;
  struct CleanUp {
    TeBayWinHttpComHTTPLayer* self;
    std::unique_ptr<winhttpreq::WinHttpRequest>& request;
    ~CleanUp() {
      {
        std::lock_guard g(self->FRunningLock);
        self->FRunning = nullptr;
      }
      if (!request) return;
      try {
        request->Abort();
      } catch (...) {
      }
    }
  } cleanUp{this, request};

  auto aborted = [&] { return AbortIsSet(pAbort); };
  http::SetLastError(0);  // the detail of a failure carries the error of this attempt only
  try {
    request = std::make_unique<winhttpreq::WinHttpRequest>();
    request->SetTimeouts(0, 60000, 30000, static_cast<int>(timeoutSec) * 1000);
    {
      std::lock_guard g(FRunningLock);
      FRunning = request.get();
    }
    if (aborted()) return false;  // an Abort before this point set the flag first
    request->Open(method, url, false);
    request->SetRequestHeader("User-Agent", http::UserAgent());
    request->SetRequestHeader("Accept-Encoding", "gzip");
    for (const auto& [line, object] : FRequestHeaders) {
      http::HeaderField field = http::SplitHeaderLine(line);
      request->SetRequestHeader(field.name, field.value);
    }
    if (aborted()) return false;
    request->Send(FRequestStream.View());  // returns with the whole answer, raises on a failure
    if (aborted()) return false;

    int32_t status = request->Status();
    if (status != 200) return setORVOError(err, 7, "HTTP Response Code", std::to_string(status));
    std::string body = request->ResponseStream();
    if (IsGzipEncoding(request->GetResponseHeader("Content-Encoding"))) {
      if (!InflateAnswer(body, FResponseStream, pAbort)) return false;
    } else {
      FResponseStream.Assign(body);
    }
    return setORVOError(err, 0);
  } catch (const std::exception& e) {
    if (aborted()) return false;  // the abort broke the exchange: the caller records it
    setORVOError(err, 6, std::string(e.what()) + " : " + std::to_string(http::GetLastError()));
    return false;
  }
}

}  // namespace orvo
