/*
 * Binds an http(s) address to an in-memory stream and reports the progress to the client's
 * callback. BindToStorage creates a Binding and calls Prepare on its own thread, then Run, either
 * there or on a detached thread. Run performs the exchange in Execute and passes the result to
 * Finish, which notifies the client and gives back its references. Prepare calls Finish itself on
 * failure, so Run may follow only an S_OK. One lock in the Binding coordinates Abort with the
 * exchange; another in the stream lets the client read while bytes are still being appended.
 */
#include <orvo/platform/http/urlmon.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>

#include <orvo/platform/http/request.h>
#include <orvo/platform/http/url.h>
#include <orvo/platform/http/wininet.h>

namespace orvo::urlmon {
namespace {

// 32 MiB (33554432 bytes), the most reserved in advance. A longer body still fits, because Append
// grows the string as needed.
constexpr size_t kMaxReserve = size_t{32} << 20;

// The bytes received so far, with a read position of its own.
class MemoryStream : public IStream {
 public:
  void Append(const char* data, size_t size) {
    std::lock_guard guard(lock_);
    data_.append(data, size);
  }
  // Room for an answer of `size` bytes, taken once instead of by doubling.
  void Reserve(size_t size) {
    std::lock_guard guard(lock_);
    data_.reserve(size);
  }
  HRESULT Read(void* buffer, uint32_t size, uint32_t* read) override {
    std::lock_guard guard(lock_);
    // The inner min keeps the subtraction from wrapping when Seek has moved past the end. With 100
    // bytes stored and the position at 90, a read of 32 yields 10 bytes and S_FALSE. S_FALSE means
    // no more bytes for now: a later Append can make the next read succeed.
    size_t n = std::min<size_t>(size, data_.size() - std::min<size_t>(position_, data_.size()));
    if (n) std::memcpy(buffer, data_.data() + position_, n);
    position_ += n;
    if (read) *read = static_cast<uint32_t>(n);
    return n < size ? S_FALSE : S_OK;
  }
  HRESULT Seek(int64_t move, uint32_t origin, uint64_t* position) override {
    std::lock_guard guard(lock_);
    // With 100 bytes stored, origin 2 and move -10 give position 90. A target before the start is
    // refused and leaves the position alone; one past the end is accepted, and Read returns
    // nothing there until the data reaches it.
    int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<int64_t>(position_) : static_cast<int64_t>(data_.size());
    if (origin > 2 || base + move < 0) return E_INVALIDARG;
    position_ = static_cast<size_t>(base + move);
    if (position) *position = position_;
    return S_OK;
  }
  uint64_t Size() const override {
    std::lock_guard guard(lock_);
    return data_.size();
  }

 private:
  mutable std::mutex lock_;
  std::string data_;
  size_t position_ = 0;
};

// Maps the engine's error kinds to the binding results listed in the header. Certificate faults
// share one code, while a channel failure has its own. A header overflow (12182, hexadecimal 2F96)
// becomes 0x80072F96.
HRESULT ResultOf(http::ErrorKind kind) {
  using K = http::ErrorKind;
  switch (kind) {
    case K::None: return S_OK;
    case K::Aborted: return E_ABORT;
    case K::Timeout: return INET_E_CONNECTION_TIMEOUT;
    case K::Resolve: return INET_E_RESOURCE_NOT_FOUND;
    case K::Connect: return INET_E_CANNOT_CONNECT;
    case K::SendFailed:
    case K::ConnectionReset:
    case K::Truncated:
    case K::BadResponse: return INET_E_DOWNLOAD_FAILURE;
    case K::RedirectFailed:
    case K::RedirectInsecure:
    case K::RedirectCrossOrigin: return INET_E_REDIRECT_FAILED;
    case K::TlsChannel: return INET_E_SECURITY_PROBLEM;
    case K::TlsUntrustedRoot:
    case K::TlsHostName:
    case K::TlsDate:
    case K::TlsRevoked:
    case K::TlsRevocationUnknown:
    case K::TlsWrongUsage:
    case K::TlsInvalidCertificate: return INET_E_INVALID_CERTIFICATE;
    case K::InvalidUrl: return INET_E_INVALID_URL;
    case K::UnsupportedScheme: return INET_E_UNKNOWN_PROTOCOL;
    case K::InvalidHeader: return INET_E_INVALID_REQUEST;
    case K::HeaderOverflow: return HResultFromWin32(wininet::ERROR_HTTP_HEADER_SIZE_OVERFLOW);
    case K::OutOfMemory: return E_OUTOFMEMORY;
    case K::Internal: return E_FAIL;
  }
  return E_FAIL;
}

template <typename T>
T* Query(IBindStatusCallback* callback, Iid iid) {
  // The pointer travels as void*, so the client must store exactly a T* in it; a pointer to
  // another base of its object would be misread by the cast. A non-null result carries a reference
  // that Finish releases.
  void* object = nullptr;
  if (callback->QueryInterface(iid, &object) != S_OK) return nullptr;
  return static_cast<T*>(object);
}

// A single binding from start to stop. It must be owned by a shared_ptr, because Prepare hands the
// client shared_from_this().
class Binding : public IBinding, public std::enable_shared_from_this<Binding> {
 public:
  Binding(std::string url, IBindStatusCallback* callback) : url_(std::move(url)), callback_(callback) {}

  // May come before the request exists; the flag alone then makes Execute stop at its next check.
  HRESULT Abort() override {
    std::lock_guard guard(lock_);
    if (stopped_) return INET_E_RESULT_DISPATCHED;
    aborted_ = true;
    if (request_) request_->Abort();
    return S_OK;
  }
  HRESULT Suspend() override { return E_NOTIMPL; }
  HRESULT Resume() override { return E_NOTIMPL; }
  HRESULT SetPriority(int32_t priority) override {
    priority_ = priority;
    return S_OK;
  }
  HRESULT GetPriority(int32_t* priority) override {
    if (!priority) return E_POINTER;
    *priority = priority_;
    return S_OK;
  }

  // On the calling thread: the reference on the client, OnStartBinding and GetBindInfo.
  // Returns S_OK, or the result the binding already ended with.
  HRESULT Prepare() {
    callback_->AddRef();
    negotiate_ = Query<IHttpNegotiate>(callback_, Iid::HttpNegotiate);
    authenticate_ = Query<IAuthenticate>(callback_, Iid::Authenticate);
    security_ = Query<IHttpSecurity>(callback_, Iid::HttpSecurity);
    HRESULT hr = callback_->OnStartBinding(0, shared_from_this());
    if (!Succeeded(hr)) return Finish(E_ABORT, "the binding was refused at its start");
    info_ = BindInfo{};
    hr = callback_->GetBindInfo(&bind_flags_, &info_);
    if (!Succeeded(hr)) return Finish(hr, "no bind information");
    return S_OK;
  }

  // Meaningful only after Prepare returned S_OK, since GetBindInfo supplies the flags.
  bool asynchronous() const { return (bind_flags_ & BINDF_ASYNCHRONOUS) != 0; }
  std::shared_ptr<MemoryStream> stream() const { return stream_; }

  // The exchange and OnStopBinding; the client's reference is given back last.
  HRESULT Run() {
    std::string text;
    HRESULT hr = Execute(text);
    return Finish(hr, text);
  }

 private:
  HRESULT Finish(HRESULT hr, const std::string& text) {
    {
      std::lock_guard guard(lock_);
      // Errors caused by an abort surface in many forms and are unified here. A complete answer
      // keeps S_OK even if Abort came at the last moment.
      if (aborted_ && hr != S_OK) hr = E_ABORT;
      stopped_ = true;
    }
    // Called without the lock, as the client may call Abort from inside OnStopBinding; with
    // stopped_ already set, that call gets INET_E_RESULT_DISPATCHED instead of deadlocking.
    callback_->OnStopBinding(hr, text);
    if (negotiate_) negotiate_->Release();
    if (authenticate_) authenticate_->Release();
    if (security_) security_->Release();
    negotiate_ = nullptr;
    authenticate_ = nullptr;
    security_ = nullptr;
    IBindStatusCallback* callback = callback_;
    callback_ = nullptr;
    callback->Release();  // nothing of the client is touched after this
    return hr;
  }

  bool Aborted() {
    std::lock_guard guard(lock_);
    return aborted_;
  }

  // A callback's failure ends the binding as an abort would.
  bool Progress(uint32_t progress, uint32_t max, uint32_t code, std::string_view text) {
    return Succeeded(callback_->OnProgress(progress, max, code, text)) && !Aborted();
  }

  HRESULT Execute(std::string& text) {
    // Catches an Abort made during OnStartBinding or GetBindInfo, before anything is sent.
    if (Aborted()) return E_ABORT;
    std::string method;
    switch (info_.verb) {
      case BINDVERB_GET: method = "GET"; break;
      case BINDVERB_POST: method = "POST"; break;
      case BINDVERB_PUT: method = "PUT"; break;
      case BINDVERB_CUSTOM: method = info_.custom_verb; break;
      default: text = "unknown verb"; return E_INVALIDARG;
    }
    if (!http::IsToken(method)) {
      text = "the custom verb is not a valid method";
      return E_INVALIDARG;
    }
    std::string body;
    if (info_.verb != BINDVERB_GET && info_.data.tymed == TYMED_HGLOBAL) {
      // The smaller size wins, so the copy never runs past the medium: data_size 10 with 4 bytes
      // held sends 4, and data_size 0 sends an empty body.
      size_t size = std::min<size_t>(info_.data_size, info_.data.hglobal.size());
      body.assign(reinterpret_cast<const char*>(info_.data.hglobal.data()), size);
    }
    std::string extra;
    if (negotiate_ && !Succeeded(negotiate_->BeginningTransaction(url_, "", 0, &extra))) return E_ABORT;
    if (Aborted()) return E_ABORT;

    auto request = std::make_unique<http::Request>(http::Session::Shared());
    http::Timeouts timeouts;
    timeouts.total_ms = info_.timeout_ms;
    request->SetTimeouts(timeouts);
    request->SetMethod(method);
    request->SetUrl(url_);
    request->SetBody(std::move(body));
    http::UrlParts parts;
    // Credentials written in the address are percent-decoded before use; the request itself gets
    // the address as given.
    if (http::CrackUrl(url_, true, parts, http::kNoUrlLimits) == http::UrlError::None && !parts.user.empty())
      request->SetCredentials(parts.user, parts.password);
    if (authenticate_) {
      request->SetCredentialsProvider([this](std::string& user, std::string& password) {
        uint64_t window = 0;
        return authenticate_->Authenticate(&window, &user, &password) == S_OK && !user.empty();
      });
    }
    bool callback_failed = false;
    request->SetEventHandler([&](http::RequestEvent event, std::string_view what) {
      bool ok = true;
      switch (event) {
        case http::RequestEvent::Connecting:
          // One engine event yields two notifications; the second is skipped when the client
          // refuses the first.
          ok = Progress(0, 0, BINDSTATUS_FINDINGRESOURCE, what) && Progress(0, 0, BINDSTATUS_CONNECTING, what);
          break;
        case http::RequestEvent::Sending: ok = Progress(0, 0, BINDSTATUS_SENDINGREQUEST, what); break;
        case http::RequestEvent::Redirecting: ok = Progress(0, 0, BINDSTATUS_REDIRECTING, what); break;
        case http::RequestEvent::Headers: break;
      }
      if (!ok) {
        callback_failed = true;
        // Stops the exchange from within its own event. The lock is free here, because Execute
        // does not hold it during ReceiveResponse.
        Abort();
      }
    });
    if (!request->AddHeaderText(extra)) {
      text = request->error().reason;
      return INET_E_INVALID_REQUEST;
    }
    {
      std::lock_guard guard(lock_);
      // Checking the flag and publishing the request under one lock leaves no gap: an Abort either
      // came earlier and is seen here, or comes later and finds request_ to stop.
      if (aborted_) return E_ABORT;
      request_ = std::move(request);
    }
    http::Request& r = *request_;
    if (!r.ReceiveResponse()) return Failure(r, text, callback_failed);

    std::string sent;
    for (const std::string& line : r.sent_header_lines())
      if (line.back() != ':') sent += line + "\r\n";
    std::string ignored;
    if (negotiate_ && !Succeeded(negotiate_->OnResponse(static_cast<uint32_t>(r.status()), r.raw_headers(), sent, &ignored)))
      return E_ABORT;
    if (Aborted()) return E_ABORT;
    // OnResponse has already run, so the client has the status and headers of a HEAD answer
    // despite this failure code.
    if (method == "HEAD") return INET_E_DATA_NOT_AVAILABLE;

    uint32_t max = 0;
    if (const http::HeaderField* length = http::FindHeader(r.headers(), "Content-Length")) {
      try {
        // A length that does not parse leaves max at 0, meaning unknown. One above 32 bits is
        // capped: 5000000000 becomes 4294967295.
        max = static_cast<uint32_t>(std::min<unsigned long long>(std::stoull(length->value), UINT32_MAX));
      } catch (...) {
      }
    }
    if (!Progress(0, max, BINDSTATUS_BEGINDOWNLOADDATA, r.url())) return E_ABORT;
    stream_->Reserve(std::min<size_t>(max, kMaxReserve));  // the length is the server's word: bounded
    StgMedium medium;
    medium.tymed = TYMED_ISTREAM;
    medium.stream = stream_;
    FormatEtc format;
    std::vector<char> buffer(65536);
    uint64_t total = 0;
    bool first = true;
    long n;
    // Bytes are appended before the client is told, so it can read them inside OnDataAvailable. If
    // 150000 bytes arrive in full buffers, the reported sizes are 65536, 131072 and 150000: the
    // first flagged FIRST, the others INTERMEDIATE, each of those preceded by a progress call.
    while ((n = r.Read(buffer.data(), buffer.size())) > 0) {
      stream_->Append(buffer.data(), static_cast<size_t>(n));
      total += static_cast<uint64_t>(n);
      auto size = static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
      if (!first && !Progress(size, max, BINDSTATUS_DOWNLOADINGDATA, r.url())) return E_ABORT;
      uint32_t flags = first ? BSCF_FIRSTDATANOTIFICATION : BSCF_INTERMEDIATEDATANOTIFICATION;
      if (!Succeeded(callback_->OnDataAvailable(flags, size, &format, &medium)) || Aborted()) return E_ABORT;
      first = false;
    }
    if (n < 0) return Failure(r, text, callback_failed);
    auto size = static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
    if (!Progress(size, size, BINDSTATUS_ENDDOWNLOADDATA, r.url())) return E_ABORT;
    // An empty body never entered the loop, so its single notification carries the first, last and
    // complete flags together.
    uint32_t flags = BSCF_LASTDATANOTIFICATION | BSCF_DATAFULLYAVAILABLE | (first ? BSCF_FIRSTDATANOTIFICATION : 0);
    if (!Succeeded(callback_->OnDataAvailable(flags, size, &format, &medium))) return E_ABORT;
    return S_OK;
  }

  HRESULT Failure(const http::Request& r, std::string& text, bool callback_failed) {
    text = r.error().reason;
    // A refusal by the client takes precedence over the engine's error, and no security problem is
    // reported for it.
    if (callback_failed) return E_ABORT;
    http::ErrorKind kind = r.error().kind;
    // The client hears of a security problem, but no answer of it continues the binding.
    if (security_ && http::IsTlsProblem(kind)) security_->OnSecurityProblem(wininet::ErrorCodeOf(kind));
    return ResultOf(kind);
  }

  const std::string url_;
  IBindStatusCallback* callback_;  // referenced from Prepare to the end of Finish
  IHttpNegotiate* negotiate_ = nullptr;
  IAuthenticate* authenticate_ = nullptr;
  IHttpSecurity* security_ = nullptr;
  uint32_t bind_flags_ = 0;
  BindInfo info_;
  int32_t priority_ = 0;
  // Shared with the client through the medium and BindToStorage, so the data can outlive the
  // binding.
  std::shared_ptr<MemoryStream> stream_ = std::make_shared<MemoryStream>();

  // Guards the three members below. It is released before the client is called, since callbacks
  // may call Abort and the mutex is not recursive.
  std::mutex lock_;
  bool aborted_ = false;
  bool stopped_ = false;
  std::unique_ptr<http::Request> request_;
};

class UrlMoniker : public IMoniker {
 public:
  explicit UrlMoniker(std::string url) : url_(std::move(url)) {}

  HRESULT BindToStorage(IBindCtx* context, IMoniker* left, Iid iid, std::shared_ptr<IStream>* stream) override {
    if (!context || !context->callback()) return E_INVALIDARG;
    if (iid != Iid::Stream) return E_NOINTERFACE;
    if (stream) stream->reset();
    auto binding = std::make_shared<Binding>(url_, context->callback());
    HRESULT hr = binding->Prepare();
    if (hr != S_OK) return hr;
    if (binding->asynchronous()) {
      // The captured shared_ptr keeps the binding alive until Run returns, even if the client
      // drops its own. The caller's stream stays empty; data arrives through OnDataAvailable.
      std::thread([binding] { binding->Run(); }).detach();
      return MK_S_ASYNCHRONOUS;
    }
    hr = binding->Run();
    if (hr == S_OK && stream) *stream = binding->stream();
    return hr;
  }
  std::string url() const override { return url_; }

 private:
  std::string url_;
};

class BindContext : public IBindCtx {
 public:
  explicit BindContext(IBindStatusCallback* callback) : callback_(callback) {}
  IBindStatusCallback* callback() const override { return callback_; }

 private:
  IBindStatusCallback* callback_;
};

}  // namespace

HRESULT CreateURLMoniker(const IMoniker* base, std::string_view url, std::shared_ptr<IMoniker>* moniker) {
  if (!moniker) return E_POINTER;
  if (url.empty()) return E_INVALIDARG;
  std::string full(url);
  if (base && url.find("://") == std::string_view::npos) {
    std::string b = base->url();
    full = b.substr(0, b.rfind('/') + 1) + full;
  }
  *moniker = std::make_shared<UrlMoniker>(std::move(full));
  return S_OK;
}

HRESULT CreateAsyncBindCtx(uint32_t reserved, IBindStatusCallback* callback, void* format_enumerator,
                           std::shared_ptr<IBindCtx>* context) {
  if (!context) return E_POINTER;
  if (!callback) return E_INVALIDARG;
  *context = std::make_shared<BindContext>(callback);
  return S_OK;
}

HRESULT IsValidURL(IBindCtx* context, std::string_view url, uint32_t reserved) {
  http::UrlParts parts;
  // Only the form is checked, without length limits or network access; the context plays no part.
  return http::CrackUrl(url, false, parts, http::kNoUrlLimits) == http::UrlError::None ? S_OK : S_FALSE;
}

}  // namespace orvo::urlmon
