#include <orvo/base/transports/transport_winhttp.h>

#include <exception>

#include <orvo/base/transports/transport_support.h>
#include <orvo/platform/http/settings.h>

namespace orvo {

namespace {

TComponent* CreateWinHttpLayer(TComponent* owner) { return new TeBayWinHttpHTTPLayer(owner); }

constexpr uint32_t kReadPiece = 65536;
constexpr uint32_t kHeaderBufferBytes = 2048;

// Entry 6 naming the operation that failed and, after it, the reason and the address it
// concerns, when the surface gave them; the code is the last error, with its text when asked.
bool ErrorRow(TORVOError& err, const char* operation, bool withText = false) {
  uint32_t code = winhttp::GetLastError();
  std::string reason = http::GetLastErrorDetail();
  std::string text = HexCode(code);
  if (withText) text += " : " + WinHttpSysErrorMessage(code);
  setORVOError(err, 6, reason.empty() ? std::string(operation) : std::string(operation) + " : " + reason, text);
  return false;
}

void CloseTaken(std::atomic<winhttp::HINTERNET>& field) noexcept {
  CloseTakenHandle(field, [](winhttp::HINTERNET h) { winhttp::WinHttpCloseHandle(h); });
}

}  // namespace

constinit const ClassInfo TeBayWinHttpHTTPLayer::kClassInfo{.name = "TeBayWinHttpHTTPLayer",
                                                            .parent = &TeBayHTTPLayer::kClassInfo,
                                                            .create = &CreateWinHttpLayer,
                                                            .flags = kClassComponent};

std::string WinHttpSysErrorMessage(uint32_t code) { return winhttp::ErrorText(code); }

TeBayWinHttpHTTPLayer::TeBayWinHttpHTTPLayer(TComponent* owner) : TeBayHTTPLayer(owner), FBuffer(kReadPiece) {}

TeBayWinHttpHTTPLayer::~TeBayWinHttpHTTPLayer() { Abort(); }

void TeBayWinHttpHTTPLayer::Abort() noexcept {
  CloseTaken(FhRequest);
  CloseTaken(FhConnect);
  CloseTaken(FhSession);
}

uint32_t TeBayWinHttpHTTPLayer::GetResponseStatusCode(winhttp::HINTERNET request) {
  uint32_t status = 0;
  if (!winhttp::WinHttpQueryHeaders(request, winhttp::WINHTTP_QUERY_STATUS_CODE | winhttp::WINHTTP_QUERY_FLAG_NUMBER,
                                    {}, status, nullptr))
    return 0;
  return status;
}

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
  FResponseStream.Clear();
  FRequestStream.SetPosition(0);
  setORVOError(err, 6);

  winhttp::URL_COMPONENTS parts;
  SetUrlPartCapacities(parts);
  TMemoryStream encoded;
  struct CleanUp {
    TeBayWinHttpHTTPLayer* self;
    ~CleanUp() { self->Abort(); }
  } cleanUp{this};

  auto aborted = [&] { return AbortIsSet(pAbort); };
  try {
    if (aborted()) return false;
    if (!winhttp::WinHttpCrackUrl(url, winhttp::ICU_DECODE, parts)) return ErrorRow(err, "WinHttpCrackURL");
    if (aborted()) return false;
    winhttp::HINTERNET hSession = winhttp::WinHttpOpen(http::UserAgent(), winhttp::WINHTTP_ACCESS_TYPE_DEFAULT_PROXY);
    if (!hSession) return ErrorRow(err, "WinHttpOpen");
    FhSession.store(hSession);
    if (aborted()) return false;
    int receiveMs = static_cast<int>(timeoutSec) * 1000;
    winhttp::WinHttpSetTimeouts(hSession, 0, 60000, 30000, receiveMs);

    winhttp::HINTERNET hConnect = winhttp::WinHttpConnect(hSession, parts.host_name, parts.port);
    if (!hConnect) return ErrorRow(err, "WinHttpConnect");
    FhConnect.store(hConnect);
    if (aborted()) return false;

    uint32_t flags = winhttp::WINHTTP_FLAG_REFRESH;
    if (parts.scheme_number == winhttp::INTERNET_SCHEME_HTTPS) flags |= winhttp::WINHTTP_FLAG_SECURE;
    winhttp::HINTERNET hRequest =
        winhttp::WinHttpOpenRequest(hConnect, method, parts.url_path + parts.extra_info, {}, {}, nullptr, flags);
    if (!hRequest) return ErrorRow(err, "WinHttpOpenRequest");
    FhRequest.store(hRequest);
    if (aborted()) return false;

    auto size = static_cast<uint32_t>(FRequestStream.Size());
    if (!winhttp::WinHttpSendRequest(hRequest, FRequestHeaders.Text(), FRequestStream.Memory(), size, size, 0))
      return ErrorRow(err, "WinHttpSendRequest", true);
    if (aborted()) return false;
    if (!winhttp::WinHttpReceiveResponse(hRequest, nullptr)) return ErrorRow(err, "WinHttpReceiveResponse", true);

    uint32_t status = GetResponseStatusCode(hRequest);
    if (status != 200) return setORVOError(err, 7, "HTTP Response Code", std::to_string(status));

    if (aborted()) return false;
    bool gzip = IsGzipEncoding(GetResponseHeader(hRequest, winhttp::WINHTTP_QUERY_CONTENT_ENCODING));
    TMemoryStream& target = gzip ? encoded : FResponseStream;

    for (;;) {
      if (aborted()) return false;
      uint32_t read = 0;
      if (!winhttp::WinHttpReadData(hRequest, FBuffer.data(), kReadPiece, &read))
        return ErrorRow(err, "WinHttpReadData", true);
      if (read == 0) break;
      target.WriteBuffer(FBuffer.data(), read);
    }
    if (aborted()) return false;
    if (gzip && !InflateAnswer(encoded.View(), FResponseStream, pAbort)) return false;
    FResponseStream.SetPosition(0);
    return setORVOError(err, 0);
  } catch (const std::exception& e) {
    setORVOError(err, 6, e.what());
    return false;
  }
}

}  // namespace orvo
