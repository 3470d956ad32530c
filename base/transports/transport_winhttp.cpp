/*
 * Performs requests over WinHTTP, with a new session, connection and request handle for each
 * attempt. Call prepares the header lines once and lets RunAttempts repeat InternalCall, which
 * cracks the address, opens the three handles in turn, sends the body and reads the answer if the
 * status is 200. Each handle goes into an atomic field once opened, so that Abort can take and
 * close it from another thread. The same Abort runs when the SurfaceAttempt is destroyed, so every
 * way out of an attempt closes its handles.
 */
#include <orvo/base/transports/transport_winhttp.h>

#include <orvo/base/transports/transport_support.h>
#include <orvo/platform/http/settings.h>

namespace orvo {

namespace {

TComponent* CreateWinHttpLayer(TComponent* owner) { return new TeBayWinHttpHTTPLayer(owner); }

constexpr uint32_t kReadPiece = 65536;
constexpr uint32_t kHeaderBufferBytes = 2048;

void CloseTaken(std::atomic<winhttp::HINTERNET>& field) noexcept {
  CloseTakenHandle(field, [](winhttp::HINTERNET h) { winhttp::WinHttpCloseHandle(h); });
}

}  // namespace

constinit const ClassInfo TeBayWinHttpHTTPLayer::kClassInfo{.name = "TeBayWinHttpHTTPLayer",
                                                            .parent = &TeBayHTTPLayer::kClassInfo,
                                                            .create = &CreateWinHttpLayer,
                                                            .flags = kClassComponent};

std::string WinHttpSysErrorMessage(uint32_t code) { return winhttp::ErrorText(code); }

TeBayWinHttpHTTPLayer::TeBayWinHttpHTTPLayer(TComponent* owner)
    : TeBayOwnStreamsHTTPLayer(owner), FBuffer(kReadPiece) {}

TeBayWinHttpHTTPLayer::~TeBayWinHttpHTTPLayer() { Abort(); }

void TeBayWinHttpHTTPLayer::Abort() noexcept {
  // Closed from the inside out, as the request was opened on the connection and the connection on
  // the session. An empty field is skipped, so repeated calls do no harm.
  CloseTaken(FhRequest);
  CloseTaken(FhConnect);
  CloseTaken(FhSession);
}

// A failed query gives 0, which InternalCall records like any other status but 200, with "0" as
// the code.
uint32_t TeBayWinHttpHTTPLayer::GetResponseStatusCode(winhttp::HINTERNET request) {
  uint32_t status = 0;
  if (!winhttp::WinHttpQueryHeaders(request, winhttp::WINHTTP_QUERY_STATUS_CODE | winhttp::WINHTTP_QUERY_FLAG_NUMBER,
                                    {}, status, nullptr))
    return 0;
  return status;
}

// A failed query gives an empty text; for the content encoding that means not gzip, and the body
// is kept as received.
std::string TeBayWinHttpHTTPLayer::GetResponseHeader(winhttp::HINTERNET request, uint32_t level) {
  std::string text;
  uint32_t length = kHeaderBufferBytes;
  if (!winhttp::WinHttpQueryHeaders(request, level, {}, text, length, nullptr)) return {};
  return text;
}

bool TeBayWinHttpHTTPLayer::Call(std::string_view url, std::string_view method, bool compression, uint16_t timeoutSec,
                                 uint16_t maxRetries, TORVOError& err, const std::atomic<bool>* pAbort) {
  if (!PrepareHeaderLines(FRequestHeaders, compression, err)) return false;
  return RunAttempts(*this, method, maxRetries, err, pAbort,
                     [&] { return InternalCall(url, method, timeoutSec, err, pAbort); });
}

bool TeBayWinHttpHTTPLayer::InternalCall(std::string_view url, std::string_view method, uint16_t timeoutSec,
                                         TORVOError& err, const std::atomic<bool>* pAbort) {
  SurfaceAttempt attempt(*this, err, pAbort, &WinHttpSysErrorMessage);
  winhttp::URL_COMPONENTS& parts = attempt.parts;
  return attempt.Run([&] {
    if (attempt.Aborted()) return false;
    if (!winhttp::WinHttpCrackUrl(url, winhttp::ICU_DECODE, parts)) return attempt.Failed("WinHttpCrackURL");
    if (attempt.Aborted()) return false;
    winhttp::HINTERNET hSession = winhttp::WinHttpOpen(http::UserAgent(), winhttp::WINHTTP_ACCESS_TYPE_DEFAULT_PROXY);
    if (!hSession) return attempt.Failed("WinHttpOpen");
    // Stored before the flag is read: a later Abort finds the handle in its field, and a flag
    // raised during the open is seen next. The other two handles follow the same order.
    FhSession.store(hSession);
    if (attempt.Aborted()) return false;
    int receiveMs = static_cast<int>(timeoutSec) * 1000;
    // The limits are for resolving, connecting, sending and receiving, in milliseconds; 0 means no
    // limit, so a `timeoutSec` of 0 waits for the answer indefinitely.
    winhttp::WinHttpSetTimeouts(hSession, 0, 60000, 30000, receiveMs);

    winhttp::HINTERNET hConnect = winhttp::WinHttpConnect(hSession, parts.host_name, parts.port);
    if (!hConnect) return attempt.Failed("WinHttpConnect");
    FhConnect.store(hConnect);
    if (attempt.Aborted()) return false;

    uint32_t flags = winhttp::WINHTTP_FLAG_REFRESH;
    if (parts.scheme_number == winhttp::INTERNET_SCHEME_HTTPS) flags |= winhttp::WINHTTP_FLAG_SECURE;
    // Cracking split the query from the path, so they are joined again: "/api" and "?v=1" become
    // "/api?v=1".
    winhttp::HINTERNET hRequest =
        winhttp::WinHttpOpenRequest(hConnect, method, parts.url_path + parts.extra_info, {}, {}, nullptr, flags);
    if (!hRequest) return attempt.Failed("WinHttpOpenRequest");
    FhRequest.store(hRequest);
    if (attempt.Aborted()) return false;

    auto size = static_cast<uint32_t>(FRequestStream.Size());
    // The size is given twice, as the bytes passed here and as the total length, because the whole
    // body goes with this call.
    if (!winhttp::WinHttpSendRequest(hRequest, FRequestHeaders.Text(), FRequestStream.Memory(), size, size, 0))
      return attempt.Failed("WinHttpSendRequest", true);
    if (attempt.Aborted()) return false;
    if (!winhttp::WinHttpReceiveResponse(hRequest, nullptr)) return attempt.Failed("WinHttpReceiveResponse", true);

    uint32_t status = GetResponseStatusCode(hRequest);
    if (status != 200) return setORVOError(err, 7, "HTTP Response Code", std::to_string(status));

    if (attempt.Aborted()) return false;
    bool gzip = IsGzipEncoding(GetResponseHeader(hRequest, winhttp::WINHTTP_QUERY_CONTENT_ENCODING));
    // ReadBody asks for up to 65536 bytes at a time, so 150,000 bytes take at least three reads
    // and a last one that returns 0.
    auto read = [&](void* data, uint32_t size, uint32_t* count) {
      return winhttp::WinHttpReadData(hRequest, data, size, count);
    };
    // Unlike the WinInet transport, an abort found once the body is read still ends the attempt.
    return attempt.ReadBody(FBuffer, gzip, "WinHttpReadData", true, read) && !attempt.Aborted() &&
           attempt.Complete(gzip);
  });
}

}  // namespace orvo
