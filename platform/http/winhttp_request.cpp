/*
 * Runs one HTTP request per Open and keeps the whole answer in the object. Open checks and stores
 * the address, Send builds a fresh engine from the stored settings, and Transfer drives it on the
 * calling thread or on worker_. state_ goes from Created to Opened to Sending and ends as Done,
 * Failed or Aborted; each method checks it to decide whether it may act or which error to raise.
 * lock_ guards the state and the answer but is not held during network work, so that Abort can get
 * through, and finished_ wakes threads in WaitForResponse.
 */
#include <orvo/platform/http/winhttp_request.h>

#include <orvo/platform/http/error.h>
#include <orvo/platform/http/last_error.h>
#include <orvo/platform/http/request.h>
#include <orvo/platform/http/url.h>
#include <orvo/platform/http/winhttp.h>

namespace orvo::winhttpreq {
namespace {

// The engine takes 0 as no limit, so -1 and 0 both become 0, while 60000 stays 60000.
uint32_t Millis(int value) { return value <= 0 ? 0 : static_cast<uint32_t>(value); }

// The text of the WinHTTP number, then why the address is refused and the address.
std::string AddressRefusal(uint32_t code, http::ErrorKind kind, std::string_view url) {
  return winhttp::ErrorText(code) + " : " + http::ErrorKindName(kind) + " (" + http::AddressForMessages(url) + ")";
}

}  // namespace

WinHttpRequest::WinHttpRequest() : session_(http::Session::Create()) {}

// The worker uses this object's members, and destroying a std::thread that is still joinable ends
// the program, so it must be joined first.
WinHttpRequest::~WinHttpRequest() { Stop(); }

// The last error is set before the throw, so the number is in place even if a caller swallows the
// exception.
void WinHttpRequest::Raise(uint32_t code, const std::string& message) const {
  http::SetLastError(code);
  throw ERequestError(message, code);
}

// Callers hold lock_, which protects error_. Taking it again here would deadlock, since std::mutex
// is not recursive.
void WinHttpRequest::RaiseFailure() const {
  // The text of the WinHTTP number, then the reason and the address it concerns.
  uint32_t code = winhttp::ErrorCodeOf(error_.kind);
  Raise(code, winhttp::ErrorText(code) + " : " + error_.reason);
}

void WinHttpRequest::Stop() {
  {
    // Released before the join below: Transfer needs lock_ to store its result, so joining while
    // holding it would never end. The engine is aborted but kept, as the worker still points to
    // it.
    std::lock_guard guard(lock_);
    if (engine_) engine_->Abort();
  }
  if (worker_.joinable()) worker_.join();
}

void WinHttpRequest::SetTimeouts(int resolve_ms, int connect_ms, int send_ms, int receive_ms) {
  // All values are checked before the first is stored. They are kept as given and converted in
  // Send, so a transfer already running is not affected.
  for (int value : {resolve_ms, connect_ms, send_ms, receive_ms})
    if (value < -1) Raise(http::ERROR_INVALID_PARAMETER, "A time-out below -1 is not valid.");
  std::lock_guard guard(lock_);
  timeouts_[0] = resolve_ms;
  timeouts_[1] = connect_ms;
  timeouts_[2] = send_ms;
  timeouts_[3] = receive_ms;
}

void WinHttpRequest::Open(std::string_view method, std::string_view url, bool async) {
  std::string m(method);
  // Method and address are checked before anything is touched, so a refused Open leaves the
  // earlier request and its answer usable.
  if (!http::IsToken(m)) Raise(http::ERROR_INVALID_PARAMETER, "\"" + m + "\" is not a valid method.");
  http::UrlParts parts;
  switch (http::CrackUrl(url, false, parts, http::kNoUrlLimits)) {
    case http::UrlError::None: break;
    case http::UrlError::UnsupportedScheme:
      Raise(winhttp::ERROR_WINHTTP_UNRECOGNIZED_SCHEME,
            AddressRefusal(winhttp::ERROR_WINHTTP_UNRECOGNIZED_SCHEME, http::ErrorKind::UnsupportedScheme, url));
    default:
      Raise(winhttp::ERROR_WINHTTP_INVALID_URL,
            AddressRefusal(winhttp::ERROR_WINHTTP_INVALID_URL, http::ErrorKind::InvalidUrl, url));
  }
  // Must come before the lock, which Stop takes itself, and before engine_ is reset, because a
  // running worker holds a plain pointer to that engine.
  Stop();
  std::lock_guard guard(lock_);
  engine_.reset();
  method_ = std::move(m);
  url_ = std::string(url);
  async_ = async;
  headers_.clear();
  status_ = 0;
  status_text_.clear();
  response_headers_.clear();
  raw_headers_.clear();
  response_.clear();
  error_ = {};
  state_ = State::Opened;
}

void WinHttpRequest::SetRequestHeader(std::string_view header, std::string_view value) {
  std::lock_guard guard(lock_);
  if (state_ == State::Created) Raise(winhttp::ERROR_WINHTTP_CANNOT_CALL_BEFORE_OPEN, winhttp::ErrorText(12100));
  if (state_ != State::Opened) Raise(winhttp::ERROR_WINHTTP_CANNOT_CALL_AFTER_SEND, winhttp::ErrorText(12102));
  std::string why = http::CheckHeader(header, value);
  if (!why.empty()) Raise(http::ERROR_INVALID_PARAMETER, "The request header is refused: " + why + ".");
  // Names match without regard to case, so "accept" replaces "Accept"; the new field goes to the
  // end of the list.
  std::erase_if(headers_, [&](const http::HeaderField& f) { return http::EqualsIgnoreCase(f.name, header); });
  headers_.push_back({std::string(header), std::string(value)});
}

void WinHttpRequest::Send(const std::vector<uint8_t>& body) {
  Send(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
}

void WinHttpRequest::Send(std::string_view body) {
  {
    std::lock_guard guard(lock_);
    if (state_ == State::Created) Raise(winhttp::ERROR_WINHTTP_CANNOT_CALL_BEFORE_OPEN, winhttp::ErrorText(12100));
    if (state_ != State::Opened) Raise(winhttp::ERROR_WINHTTP_CANNOT_CALL_AFTER_SEND, winhttp::ErrorText(12102));
    // Set up in a local and moved in last, so an exception on the way leaves the state at Opened
    // and Send can be tried again.
    auto engine = std::make_unique<http::Request>(session_);
    engine->SetMethod(method_);
    engine->SetUrl(url_);
    engine->SetUseCookies(false);
    engine->SetTimeouts({Millis(timeouts_[1]), Millis(timeouts_[2]), Millis(timeouts_[3])});
    for (const auto& field : headers_) engine->AddHeader(field.name, field.value);
    engine->SetBody(std::string(body));
    engine_ = std::move(engine);
    state_ = State::Sending;
  }
  if (async_) {
    // Assigning to a joinable std::thread would end the program. Send gets here only from Opened,
    // and the Stop in Open has already joined any earlier worker.
    worker_ = std::thread([this] { Transfer(); });
    return;
  }
  Transfer();
  std::lock_guard guard(lock_);
  // A transfer ended by Abort does not raise here; WaitForResponse and the accessors report it.
  if (state_ == State::Failed) RaiseFailure();
}

void WinHttpRequest::Transfer() {
  // The engine is used only here while the state is Sending; Abort reaches it under the lock.
  http::Request* engine = engine_.get();
  std::string body;
  bool ok = engine->ReceiveResponse();
  if (ok) {
    char buffer[65536];
    long n;
    while ((n = engine->Read(buffer, sizeof buffer)) > 0) body.append(buffer, static_cast<size_t>(n));
    // Read gives 0 at the end of the body and a negative number on failure. A body that breaks off
    // is therefore a failure, and the bytes collected so far are dropped.
    ok = n == 0;
  }
  {
    std::lock_guard guard(lock_);
    // During a synchronous Send, Abort on another thread has no worker to join and may already
    // have set Aborted; the result is then discarded rather than overwriting that state.
    if (state_ == State::Sending) {
      if (ok) {
        status_ = engine->status();
        status_text_ = engine->reason();
        response_headers_ = engine->headers();
        raw_headers_ = engine->raw_headers();
        response_ = std::move(body);
        state_ = State::Done;
      } else {
        error_ = engine->error();
        state_ = engine->error().kind == http::ErrorKind::Aborted ? State::Aborted : State::Failed;
      }
    }
  }
  // Notified after the lock is released, so a woken thread does not at once block on it.
  finished_.notify_all();
}

bool WinHttpRequest::WaitForResponse(int timeout_seconds) {
  std::unique_lock guard(lock_);
  // Testing the state covers both spurious wake-ups and a transfer that finished before the wait
  // began. With a timeout of 0 neither wait runs, and a request still Sending yields false.
  auto finished = [&] { return state_ != State::Sending; };
  if (state_ == State::Created) Raise(winhttp::ERROR_WINHTTP_CANNOT_CALL_BEFORE_OPEN, winhttp::ErrorText(12100));
  if (state_ == State::Opened) Raise(winhttp::ERROR_WINHTTP_CANNOT_CALL_BEFORE_SEND, winhttp::ErrorText(12101));
  if (timeout_seconds < 0) {
    finished_.wait(guard, finished);
  } else if (timeout_seconds > 0) {
    finished_.wait_for(guard, std::chrono::seconds(timeout_seconds), finished);
  }
  if (state_ == State::Failed) RaiseFailure();
  if (state_ == State::Aborted) Raise(winhttp::ERROR_WINHTTP_OPERATION_CANCELLED, winhttp::ErrorText(12017));
  return state_ == State::Done;
}

// The caller must hold lock_. Opened and Sending both end at the last line, so asking too early
// raises 12101 even after Send.
void WinHttpRequest::RequireDone() const {
  if (state_ == State::Created) Raise(winhttp::ERROR_WINHTTP_CANNOT_CALL_BEFORE_OPEN, winhttp::ErrorText(12100));
  if (state_ == State::Failed) RaiseFailure();
  if (state_ == State::Aborted) Raise(winhttp::ERROR_WINHTTP_OPERATION_CANCELLED, winhttp::ErrorText(12017));
  if (state_ != State::Done) Raise(winhttp::ERROR_WINHTTP_CANNOT_CALL_BEFORE_SEND, winhttp::ErrorText(12101));
}

int32_t WinHttpRequest::Status() const {
  std::lock_guard guard(lock_);
  RequireDone();
  return status_;
}

std::string WinHttpRequest::StatusText() const {
  std::lock_guard guard(lock_);
  RequireDone();
  return status_text_;
}

std::string WinHttpRequest::ResponseStream() const {
  std::lock_guard guard(lock_);
  RequireDone();
  return response_;
}

std::string WinHttpRequest::GetResponseHeader(std::string_view header) const {
  std::lock_guard guard(lock_);
  RequireDone();
  const http::HeaderField* field = http::FindHeader(response_headers_, header);
  return field ? field->value : std::string();
}

std::string WinHttpRequest::GetAllResponseHeaders() const {
  std::lock_guard guard(lock_);
  RequireDone();
  size_t first = raw_headers_.find("\r\n");  // the status line is not a header
  // Skips the line and its CR LF: "HTTP/1.1 200 OK\r\nA: b\r\n" breaks at 15, and the text from 17
  // on is "A: b\r\n".
  return first == std::string::npos ? std::string() : raw_headers_.substr(first + 2);
}

void WinHttpRequest::Abort() {
  Stop();
  std::lock_guard guard(lock_);
  // Mainly for a synchronous Send on another thread, which Stop cannot join. A finished answer
  // stays Done and readable.
  if (state_ == State::Sending) state_ = State::Aborted;
}

}  // namespace orvo::winhttpreq
