/*
 * Runs one HTTP call as a series of attempts, each with its own connection and request handle
 * inside a session shared by the whole process. The session has to be opened before a call, since
 * an attempt that finds none ends without sending. Handles of a running attempt are published in
 * atomic fields, so another thread can close them and break a blocking send or read. The abort
 * flag is tested again between the steps, which catches an abort that arrived while no handle was
 * published yet.
 */
#include <orvo/base/transports/transport_wininet.h>

#include <string>

#include <orvo/base/transports/transport_support.h>
#include <orvo/platform/http/settings.h>

namespace orvo {

namespace {

std::atomic<wininet::HINTERNET> g_session{0};

TComponent* CreateWinInetLayer(TComponent* owner) { return new TeBayWinInetHTTPLayer(owner); }

// Together these bypass the cache in both directions: the answer is fetched anew and not stored.
constexpr uint32_t kRequestFlags =
    wininet::INTERNET_FLAG_RELOAD | wininet::INTERNET_FLAG_NO_CACHE_WRITE | wininet::INTERNET_FLAG_PRAGMA_NOCACHE;
constexpr uint32_t kQueryBufferBytes = 4097;
constexpr uint32_t kReadPiece = 65536;

void CloseTaken(std::atomic<wininet::HINTERNET>& field) noexcept {
  CloseTakenHandle(field, [](wininet::HINTERNET h) { wininet::InternetCloseHandle(h); });
}

}  // namespace

constinit const ClassInfo TeBayWinInetHTTPLayer::kClassInfo{.name = "TeBayWinInetHTTPLayer",
                                                            .parent = &TeBayHTTPLayer::kClassInfo,
                                                            .create = &CreateWinInetLayer,
                                                            .flags = kClassComponent};

// Threads may race here: each can open a handle, but only the one that swaps it in for 0 keeps it,
// and the loser closes its own.
void OpenWinInetSession() {
  if (g_session.load()) return;
  wininet::HINTERNET h = wininet::InternetOpen(http::UserAgent(), wininet::INTERNET_OPEN_TYPE_PRECONFIG);
  wininet::HINTERNET expected = 0;
  if (h && !g_session.compare_exchange_strong(expected, h)) wininet::InternetCloseHandle(h);
}

void CloseWinInetSession() {
  // The exchange hands the handle to one caller only, so concurrent closes cannot close it twice.
  wininet::HINTERNET h = g_session.exchange(0);
  if (h) wininet::InternetCloseHandle(h);
}

wininet::HINTERNET WinInetSession() noexcept { return g_session.load(); }

TeBayWinInetHTTPLayer::TeBayWinInetHTTPLayer(TComponent* owner) : TeBayOwnStreamsHTTPLayer(owner), FBuffer(kReadPiece) {
  uint32_t limit = kMaxConnectionsPerServer;
  wininet::InternetSetOption(0, wininet::INTERNET_OPTION_MAX_CONNS_PER_SERVER, &limit, sizeof limit);
}

TeBayWinInetHTTPLayer::~TeBayWinInetHTTPLayer() { Abort(); }

void TeBayWinInetHTTPLayer::Abort() noexcept {
  CloseTaken(FhRequest);
  CloseTaken(FhConnect);
}

bool TeBayWinInetHTTPLayer::Call(std::string_view url, std::string_view method, bool compression, uint16_t timeoutSec,
                                 uint16_t maxRetries, TORVOError& err, const std::atomic<bool>* pAbort) {
  // Runs once, ahead of the retries, so every attempt sends the same prepared lines.
  if (!PrepareHeaderLines(FRequestHeaders, compression, err)) return false;
  return RunAttempts(*this, method, maxRetries, err, pAbort,
                     [&] { return InternalCall(url, method, timeoutSec, err, pAbort); });
}

bool TeBayWinInetHTTPLayer::InternalCall(std::string_view url, std::string_view method, uint16_t timeoutSec,
                                         TORVOError& err, const std::atomic<bool>* pAbort) {
  SurfaceAttempt attempt(*this, err, pAbort);
  wininet::URL_COMPONENTS& parts = attempt.parts;
  return attempt.Run([&] {
    if (attempt.Aborted()) return false;
    if (!wininet::InternetCrackUrl(url, wininet::ICU_DECODE, parts)) return attempt.Failed("InternetCrackUrl");
    wininet::HINTERNET session = WinInetSession();
    if (!session) return false;
    if (attempt.Aborted()) return false;

    wininet::HINTERNET hConnect = wininet::InternetConnect(session, parts.host_name, parts.port, parts.user_name,
                                                           parts.password, wininet::INTERNET_SERVICE_HTTP);
    if (!hConnect) return attempt.Failed("InternetConnect");
    FhConnect.store(hConnect);
    // Widened before multiplying; the largest input, 65535 s, gives 65,535,000 ms, well inside 32
    // bits.
    uint32_t receiveMs = uint32_t{timeoutSec} * 1000;
    wininet::InternetSetOption(hConnect, wininet::INTERNET_OPTION_RECEIVE_TIMEOUT, &receiveMs, sizeof receiveMs);

    uint32_t flags = kRequestFlags;
    if (parts.scheme_number == wininet::INTERNET_SCHEME_HTTPS) flags |= wininet::INTERNET_FLAG_SECURE;
    if (attempt.Aborted()) return false;
    wininet::HINTERNET hRequest =
        wininet::HttpOpenRequest(hConnect, method, parts.url_path + parts.extra_info, {}, "", {"*/*"}, flags);
    if (!hRequest) return attempt.Failed("HttpOpenRequest");
    FhRequest.store(hRequest);
    // An Abort that ran before the store above found the field empty and closed no request; this
    // test stops the attempt before it blocks in the send.
    if (attempt.Aborted()) return false;

    if (!wininet::HttpSendRequest(hRequest, FRequestHeaders.Text(), FRequestStream.Memory(),
                                  static_cast<uint32_t>(FRequestStream.Size())))
      return attempt.Failed("HttpSendRequest");

    if (attempt.Aborted()) return false;
    std::string status;
    uint32_t length = kQueryBufferBytes;
    uint32_t index = 0;
    if (!wininet::HttpQueryInfo(hRequest, wininet::HTTP_QUERY_STATUS_CODE, status, length, &index))
      return attempt.Failed("HttpQueryInfo");
    // Compared as text, so other success codes such as 204 also end here, with the body unread.
    if (status != "200") return setORVOError(err, 7, "HTTP Response Code", status);

    std::string encoding;
    // The previous query may have changed both in-out arguments, so they are set afresh.
    length = kQueryBufferBytes;
    index = 0;
    // A failed query counts as an absent header: the body is then read as plain bytes and no error
    // is recorded.
    bool gzip = wininet::HttpQueryInfo(hRequest, wininet::HTTP_QUERY_CONTENT_ENCODING, encoding, length, &index) &&
                IsGzipEncoding(encoding);
    auto read = [&](void* data, uint32_t size, uint32_t* count) {
      return wininet::InternetReadFile(hRequest, data, size, count);
    };
    return attempt.ReadBody(FBuffer, gzip, "InternetReadFile", false, read) && attempt.Complete(gzip);
  });
}

}  // namespace orvo
