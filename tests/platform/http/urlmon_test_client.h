// A bind-status client for the URL-moniker tests: answers the binding as the URL-moniker client
// does and records every callback with the thread it ran on.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <orvo/platform/http/urlmon.h>
#include <orvo/platform/http/wininet.h>

namespace orvo::urlmon::testing {

// One object plays four callback interfaces: a test fills in the answer fields, passes the client
// to Bind, and reads the recorded fields afterwards. The reference count never deletes the object;
// it only tells the destructor when it may go on. The data, the stream and the stop count are not
// reset between bindings, so use a fresh client for each Bind.
class TestClient : public IBindStatusCallback, public IHttpNegotiate, public IAuthenticate, public IHttpSecurity {
 public:
  // What the client answers.
  uint32_t bind_flags = 0;
  uint32_t verb = BINDVERB_GET;
  std::string custom_verb;
  std::string body;           // sent in the medium for BINDVERB_POST
  std::string extra_headers;  // BeginningTransaction's answer
  std::string cookie;         // stored for the address in BeginningTransaction
  bool supply_credentials = false;
  HRESULT security_answer = E_ABORT;
  // Runs on the thread that delivered OnProgress, with lock_ free, so it may call CurrentBinding
  // or Names.
  std::function<void(uint32_t status_code)> on_progress;

  // What happened.
  struct Event {
    std::string what;
    std::thread::id thread;
  };
  std::vector<Event> events;
  std::vector<std::string> progress_texts;  // "code text"
  std::vector<uint32_t> data_sizes;
  std::vector<uint32_t> security_problems;
  std::shared_ptr<IBinding> binding;  // from OnStartBinding to OnStopBinding
  std::string data;
  uint32_t status = 0;
  std::string response_headers;
  // Stays non-zero until OnStopBinding stores its argument, so a binding that has not stopped does
  // not read as S_OK.
  HRESULT result = 1;
  int stops = 0;

  ~TestClient() { WaitUntilReleased(); }

  // The binding's reference is given back after OnStopBinding: then nothing of this object is
  // touched any more.
  bool WaitUntilReleased(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    // Returns true at once if no reference was ever taken, since refs_ starts at 0; returns false
    // if the timeout passes first.
    std::unique_lock guard(lock_);
    return released_.wait_for(guard, timeout, [&] { return refs_ == 0; });
  }
  int refs() const {
    std::lock_guard guard(lock_);
    return refs_;
  }
  std::vector<std::string> Names() const {
    std::lock_guard guard(lock_);
    std::vector<std::string> names;
    for (const auto& e : events) names.push_back(e.what);
    return names;
  }

  HRESULT QueryInterface(Iid iid, void** object) override {
    // Each interface is a separate base with its own address, so the cast has to come before the
    // conversion to void*.
    switch (iid) {
      case Iid::Unknown:
      case Iid::BindStatusCallback: *object = static_cast<IBindStatusCallback*>(this); break;
      case Iid::HttpNegotiate: *object = static_cast<IHttpNegotiate*>(this); break;
      case Iid::Authenticate: *object = static_cast<IAuthenticate*>(this); break;
      case Iid::WindowForBindingUI:
      case Iid::HttpSecurity: *object = static_cast<IHttpSecurity*>(this); break;
      // Returns before AddRef, so a refused request leaves no reference for WaitUntilReleased to
      // wait on.
      default: *object = nullptr; return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override {
    std::lock_guard guard(lock_);
    return static_cast<uint32_t>(++refs_);
  }
  uint32_t Release() override {
    std::lock_guard guard(lock_);
    int left = --refs_;
    // Notified with lock_ still held: a waiting destructor cannot wake and destroy released_ until
    // this call is over.
    if (left == 0) released_.notify_all();
    return static_cast<uint32_t>(left);
  }

  HRESULT OnStartBinding(uint32_t, std::shared_ptr<IBinding> b) override {
    // Record takes lock_ itself and the mutex is not recursive, so it must come before the guard;
    // the other order would deadlock.
    Record("OnStartBinding");
    std::lock_guard guard(lock_);
    binding = std::move(b);
    return S_OK;
  }
  // The binding held now, for other threads.
  std::shared_ptr<IBinding> CurrentBinding() const {
    // The copy shares ownership, so the caller's binding stays valid even if OnStopBinding resets
    // the member meanwhile.
    std::lock_guard guard(lock_);
    return binding;
  }
  HRESULT GetPriority(int32_t* priority) override {
    *priority = 0;
    return S_OK;
  }
  HRESULT OnLowResource(uint32_t) override { return S_OK; }
  HRESULT OnProgress(uint32_t progress, uint32_t max, uint32_t code, std::string_view text) override {
    Record("OnProgress " + std::to_string(code));
    {
      std::lock_guard guard(lock_);
      progress_texts.push_back(std::to_string(code) + " " + std::string(text));
    }
    if (on_progress) on_progress(code);
    return S_OK;
  }
  HRESULT OnStopBinding(HRESULT hr, std::string_view) override {
    Record("OnStopBinding");
    std::lock_guard guard(lock_);
    result = hr;
    ++stops;
    binding.reset();
    return S_OK;
  }
  HRESULT GetBindInfo(uint32_t* flags, BindInfo* info) override {
    Record("GetBindInfo");
    *flags = bind_flags;
    info->verb = verb;
    info->custom_verb = custom_verb;
    info->security.length = 12;
    // Any verb but GET gets the medium type, but only POST with a non-empty body gets bytes. A
    // custom verb with body set still sends none, and data_size keeps the value it came with.
    if (verb != BINDVERB_GET) {
      info->data.tymed = TYMED_HGLOBAL;
      if (verb == BINDVERB_POST && !body.empty()) {
        info->data.hglobal.assign(body.begin(), body.end());
        info->data_size = static_cast<uint32_t>(body.size());
      }
    }
    return S_OK;
  }
  HRESULT OnDataAvailable(uint32_t flags, uint32_t size, const FormatEtc*, StgMedium* medium) override {
    Record("OnDataAvailable " + std::to_string(flags));
    // The stream is taken once, from the first notification, and reused for later ones.
    if ((flags & BSCF_FIRSTDATANOTIFICATION) && !stream_ && medium->tymed == TYMED_ISTREAM) stream_ = medium->stream;
    if (stream_) {
      // size counts all bytes so far, not the new ones, and must not be below data.size(). With
      // 100 bytes held and size 250, the buffer is 151 bytes and the read asks for 150; the extra
      // byte keeps the buffer non-empty when nothing is new.
      std::string piece(size - data.size() + 1, '\0');
      uint32_t read = 0;
      stream_->Read(piece.data(), size - static_cast<uint32_t>(data.size()), &read);
      // Only the bytes really read are added, so a short read is made up next time: after 100 of
      // those 150, the next call with size 250 asks for 50.
      data.append(piece.data(), read);
    }
    std::lock_guard guard(lock_);
    data_sizes.push_back(size);
    return S_OK;
  }
  HRESULT OnObjectAvailable(Iid, IUnknown*) override { return S_OK; }

  HRESULT BeginningTransaction(std::string_view url, std::string_view, uint32_t, std::string* additional) override {
    Record("BeginningTransaction");
    if (!cookie.empty()) wininet::InternetSetCookie(url, "", cookie);
    *additional = extra_headers;
    return S_OK;
  }
  HRESULT OnResponse(uint32_t code, std::string_view headers, std::string_view, std::string*) override {
    Record("OnResponse " + std::to_string(code));
    status = code;
    response_headers = std::string(headers);
    return S_OK;
  }
  HRESULT Authenticate(uint64_t* window, std::string* user, std::string* password) override {
    Record("Authenticate");
    *window = 0;
    // Without credentials the call still succeeds and leaves both strings as they were.
    if (supply_credentials) {
      *user = "user";
      *password = "secret";
    }
    return S_OK;
  }
  HRESULT GetWindow(WindowReason, uint64_t* window) override {
    *window = 0;
    return S_OK;
  }
  HRESULT OnSecurityProblem(uint32_t problem) override {
    Record("OnSecurityProblem");
    std::lock_guard guard(lock_);
    security_problems.push_back(problem);
    return security_answer;
  }

 private:
  // Must be called without lock_ held. The thread id is the caller's, which is how an event shows
  // where its callback ran.
  void Record(std::string what) {
    std::lock_guard guard(lock_);
    events.push_back({std::move(what), std::this_thread::get_id()});
  }

  mutable std::mutex lock_;
  std::condition_variable released_;
  int refs_ = 0;
  std::shared_ptr<IStream> stream_;
};

// The client's start: moniker, bind context, the address check, the binding.
inline HRESULT Bind(TestClient& client, const std::string& url, std::shared_ptr<IStream>* stream = nullptr) {
  std::shared_ptr<IMoniker> moniker;
  std::shared_ptr<IBindCtx> context;
  HRESULT hr = CreateURLMoniker(nullptr, url, &moniker);
  if (hr == S_OK) hr = CreateAsyncBindCtx(0, &client, nullptr, &context);
  if (hr == S_OK) hr = IsValidURL(context.get(), url, 0);
  // Anything but S_OK stops here, including success codes such as S_FALSE, and the first such code
  // is returned before any binding starts.
  if (hr != S_OK) return hr;
  // Stands in when the caller wants no stream; the content still reaches client.data through
  // OnDataAvailable.
  std::shared_ptr<IStream> ignored;
  return moniker->BindToStorage(context.get(), nullptr, Iid::Stream, stream ? stream : &ignored);
}

}  // namespace orvo::urlmon::testing
