#include <orvo/base/transports/transport_wininet.h>

#include <exception>
#include <string>

#include <orvo/base/transports/transport_support.h>
#include <orvo/platform/http/settings.h>

namespace orvo {

namespace {

std::atomic<wininet::HINTERNET> g_session{0};

TComponent* CreateWinInetLayer(TComponent* owner) { return new TeBayWinInetHTTPLayer(owner); }

constexpr uint32_t kRequestFlags =
    wininet::INTERNET_FLAG_RELOAD | wininet::INTERNET_FLAG_NO_CACHE_WRITE | wininet::INTERNET_FLAG_PRAGMA_NOCACHE;
constexpr uint32_t kQueryBufferBytes = 4097;
constexpr uint32_t kReadPiece = 65536;

// Entry 6 naming the operation that failed and, after it, the reason and the address it
// concerns, when the surface gave them; the code is the calling thread's last error.
bool ErrorRow(TORVOError& err, const char* operation) {
  uint32_t code = wininet::GetLastError();
  std::string reason = http::GetLastErrorDetail();
  setORVOError(err, 6, reason.empty() ? std::string(operation) : std::string(operation) + " : " + reason, HexCode(code));
  return false;
}

void CloseTaken(std::atomic<wininet::HINTERNET>& field) noexcept {
  CloseTakenHandle(field, [](wininet::HINTERNET h) { wininet::InternetCloseHandle(h); });
}

}  // namespace

constinit const ClassInfo TeBayWinInetHTTPLayer::kClassInfo{.name = "TeBayWinInetHTTPLayer",
                                                            .parent = &TeBayHTTPLayer::kClassInfo,
                                                            .create = &CreateWinInetLayer,
                                                            .flags = kClassComponent};

void OpenWinInetSession() {
  if (g_session.load()) return;
  wininet::HINTERNET h = wininet::InternetOpen(http::UserAgent(), wininet::INTERNET_OPEN_TYPE_PRECONFIG);
  wininet::HINTERNET expected = 0;
  if (h && !g_session.compare_exchange_strong(expected, h)) wininet::InternetCloseHandle(h);
}

void CloseWinInetSession() {
  wininet::HINTERNET h = g_session.exchange(0);
  if (h) wininet::InternetCloseHandle(h);
}

wininet::HINTERNET WinInetSession() noexcept { return g_session.load(); }

TeBayWinInetHTTPLayer::TeBayWinInetHTTPLayer(TComponent* owner) : TeBayHTTPLayer(owner), FBuffer(kReadPiece) {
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
  if (!PrepareHeaderLines(FRequestHeaders, compression, err)) return false;
  return RunAttempts(*this, method, maxRetries, err, pAbort,
                     [&] { return InternalCall(url, method, timeoutSec, err, pAbort); });
}

bool TeBayWinInetHTTPLayer::InternalCall(std::string_view url, std::string_view method, uint16_t timeoutSec,
                                         TORVOError& err, const std::atomic<bool>* pAbort) {
  FResponseStream.Clear();
  FRequestStream.SetPosition(0);
  setORVOError(err, 6);

  wininet::URL_COMPONENTS parts;
  SetUrlPartCapacities(parts);
  TMemoryStream encoded;
  struct CleanUp {
    TeBayWinInetHTTPLayer* self;
    ~CleanUp() { self->Abort(); }
  } cleanUp{this};

  auto aborted = [&] { return AbortIsSet(pAbort); };
  try {
    if (aborted()) return false;
    if (!wininet::InternetCrackUrl(url, wininet::ICU_DECODE, parts)) return ErrorRow(err, "InternetCrackUrl");
    wininet::HINTERNET session = WinInetSession();
    if (!session) return false;
    if (aborted()) return false;

    wininet::HINTERNET hConnect = wininet::InternetConnect(session, parts.host_name, parts.port, parts.user_name,
                                                           parts.password, wininet::INTERNET_SERVICE_HTTP);
    if (!hConnect) return ErrorRow(err, "InternetConnect");
    FhConnect.store(hConnect);
    uint32_t receiveMs = uint32_t{timeoutSec} * 1000;
    wininet::InternetSetOption(hConnect, wininet::INTERNET_OPTION_RECEIVE_TIMEOUT, &receiveMs, sizeof receiveMs);

    uint32_t flags = kRequestFlags;
    if (parts.scheme_number == wininet::INTERNET_SCHEME_HTTPS) flags |= wininet::INTERNET_FLAG_SECURE;
    if (aborted()) return false;
    wininet::HINTERNET hRequest =
        wininet::HttpOpenRequest(hConnect, method, parts.url_path + parts.extra_info, {}, "", {"*/*"}, flags);
    if (!hRequest) return ErrorRow(err, "HttpOpenRequest");
    FhRequest.store(hRequest);
    if (aborted()) return false;

    if (!wininet::HttpSendRequest(hRequest, FRequestHeaders.Text(), FRequestStream.Memory(),
                                  static_cast<uint32_t>(FRequestStream.Size())))
      return ErrorRow(err, "HttpSendRequest");

    if (aborted()) return false;
    std::string status;
    uint32_t length = kQueryBufferBytes;
    uint32_t index = 0;
    if (!wininet::HttpQueryInfo(hRequest, wininet::HTTP_QUERY_STATUS_CODE, status, length, &index))
      return ErrorRow(err, "HttpQueryInfo");
    if (status != "200") return setORVOError(err, 7, "HTTP Response Code", status);

    std::string encoding;
    length = kQueryBufferBytes;
    index = 0;
    bool gzip = wininet::HttpQueryInfo(hRequest, wininet::HTTP_QUERY_CONTENT_ENCODING, encoding, length, &index) &&
                IsGzipEncoding(encoding);
    TMemoryStream& target = gzip ? encoded : FResponseStream;

    for (;;) {
      if (aborted()) return false;
      uint32_t read = 0;
      if (!wininet::InternetReadFile(hRequest, FBuffer.data(), kReadPiece, &read))
        return ErrorRow(err, "InternetReadFile");
      if (read == 0) break;
      target.WriteBuffer(FBuffer.data(), read);
    }
    if (gzip && !InflateAnswer(encoded.View(), FResponseStream, pAbort)) return false;
    FResponseStream.SetPosition(0);
    return setORVOError(err, 0);
  } catch (const std::exception& e) {
    setORVOError(err, 6, e.what());
    return false;
  }
}

}  // namespace orvo
