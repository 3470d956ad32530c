// A general HTTP client component on URL monikers: binds an address to a stream, synchronously
// (StartSync: every callback runs inside the call) or in the background (StartASync), and
// serves the binding's callbacks itself. It sends a method, a body, extra header lines and a
// cookie; collects the answer's status, header lines and body; enforces four optional
// time-outs with one-shot timers; restarts a failed binding up to `AutoRetry` times; and
// reports the end of a binding and its progress through two events.
//
//   TORVOUrlMoniker client(nullptr);
//   client.SetURL("https://example.invalid/api"); client.SetMethod(TORVOUrlMonikerMethod::Post);
//   client.SetBody("<request/>"); client.RequestHeaders().Add("Content-Type: text/xml");
//   HRESULT hr = client.StartSync();   // 0 and HTTPStatus() for a complete answer
//
// The certificate of an https server is always verified: a security problem ends the binding,
// whatever the window handle or the options say. Destruction aborts a running binding and waits
// until the binding has let go of the component and no timer routine runs any more.
#pragma once

#include <atomic>
#include <bitset>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <orvo/platform/http/urlmon.h>
#include <orvo/platform/rtl/component.h>
#include <orvo/platform/rtl/streams.h>
#include <orvo/platform/rtl/stringlist.h>

namespace orvo {

using urlmon::HRESULT;

// The bind options, numbered as the bind flags (option i stands for the flag 1 << i).
// clang-format off
enum class TORVOUrlMonikerOption : uint8_t {
  Asynchronous, AsyncStorage, NoProgressiveRendering, OfflineOperation, GetNewestVersion, NoWriteCache,
  NeedFile, PullData, IgnoreSecurityProblem, Resynchronize, Hyperlink, No_UI, SilentOperation, Pragma_No_Cache,
  GetClassObject, Reserved_1, Free_Threaded, Direct_Read, Forms_Submit, GetFromCache_If_Net_Fail, FromUrlmon,
  Fwd_Back, Reserved_2, Reserved_3,
};
// clang-format on

class TORVOUrlMonikerOptions {
 public:
  TORVOUrlMonikerOptions() = default;
  TORVOUrlMonikerOptions(std::initializer_list<TORVOUrlMonikerOption> options) {
    for (auto o : options) Include(o);
  }
  void Include(TORVOUrlMonikerOption o) { bits_.set(static_cast<size_t>(o)); }
  void Exclude(TORVOUrlMonikerOption o) { bits_.reset(static_cast<size_t>(o)); }
  bool Contains(TORVOUrlMonikerOption o) const { return bits_.test(static_cast<size_t>(o)); }
  bool Empty() const { return bits_.none(); }
  uint32_t Bits() const { return static_cast<uint32_t>(bits_.to_ulong()); }
  bool operator==(const TORVOUrlMonikerOptions&) const = default;

 private:
  std::bitset<24> bits_;
};

enum class TORVOUrlMonikerMethod { Get, Post, Put, Head };
enum class TORVOUrlMonikerCodePage { Ansi, OEM, Mac, ThreadsAnsi, Symbol, UTF7, UTF8 };

class TORVOUrlMoniker;
using TORVOUrlMoniker_Event1 = std::function<void(TORVOUrlMoniker* sender, HRESULT result)>;
using TORVOUrlMoniker_Event2 =
    std::function<void(TORVOUrlMoniker* sender, uint32_t statusCode, uint32_t progressMax, uint32_t progress)>;

class TORVOUrlMoniker : public TComponent,
                        public urlmon::IBindStatusCallback,
                        public urlmon::IHttpNegotiate,
                        public urlmon::IAuthenticate,
                        public urlmon::IHttpSecurity {
  ORVO_DECLARE_CLASS(TORVOUrlMoniker)

 public:
  // Returned by a start while a binding holds the component.
  static constexpr HRESULT kBusy = 4096;
  static constexpr uint32_t kDefaultTimeOut = 180000;
  static constexpr const char* kDefaultUserAgent = "Mozilla/4.0 (compatible; MSIE 5.0; Windows 98)";

  explicit TORVOUrlMoniker(TComponent* owner);
  ~TORVOUrlMoniker() override;

  // Aborts a running binding and waits until the binding has let go of the component and no
  // timer routine runs. Classes deriving from this one call it first in their destructor.
  void BeforeDestruction() override;

  // Bind options become empty (synchronous) and the whole binding runs inside the call. The
  // result: kBusy, the result the (last) binding ended with, or 0 when no binding could begin.
  HRESULT StartSync();
  // Bind options become Asynchronous and AsyncStorage; 0 when the binding continues in the
  // background (OnComplete reports its end), else as StartSync.
  HRESULT StartASync();
  // Aborts the binding (it ends with E_ABORT) and releases the binding objects. Any thread.
  void Abort();
  // Stops the timers and releases the binding, data stream, bind context and moniker.
  void ClearAll();

  // The request body becomes the stream's whole content (read from position 0).
  void setBodyStream(TStream& stream);
  // Write: the request body's bytes (UTF-8). Read: the answer body up to its first zero byte.
  void SetBody(std::string_view text);
  std::string Body() const;

  // Form encoding of UTF-8 text: letters, digits, "_" and "-" stay, a blank becomes "+", every
  // other byte "%" and two upper-case hexadecimal digits.
  static std::string URLEncode(std::string_view text);
  // "%" and two hexadecimal digits become that byte, "+" a blank, "&" CR LF; a "%" not followed
  // by two hexadecimal digits is copied as it stands.
  static std::string URLDecode(std::string_view text);
  static uint32_t OptionsToValue(const TORVOUrlMonikerOptions& options) { return options.Bits(); }
  static uint32_t CodePageToValue(TORVOUrlMonikerCodePage codePage);
  static uint32_t MethodToValue(TORVOUrlMonikerMethod method);

  // Whether the machine is online. Contacts only the connectivity probe address of the HTTP
  // settings, when one is set, and never while the process is set offline.
  static bool IsInternetConnected();
  // Asks the system to go online (when set offline) or to dial; neither is available here, so
  // the answer is false.
  static bool ConnectInternet(uint32_t parentWindow);

  // Properties.
  uint8_t AutoRetry() const { return FAutoRetry; }
  void SetAutoRetry(uint8_t v) { FAutoRetry = v; }
  bool Busy() const;
  std::string Cookie() const;
  void SetCookie(std::string v);
  TORVOUrlMonikerCodePage CodePage() const { return FCodePage; }
  void SetCodePage(TORVOUrlMonikerCodePage v) { FCodePage = v; }
  uint32_t HTTPStatus() const { return FHTTPStatus.load(); }
  HRESULT LastError() const { return FLastError.load(); }
  // What went wrong in the last binding, for people, with the address (host and port) it
  // concerns: "connection refused (127.0.0.1:9)", "timed out after 1 s (example.com:443)";
  // empty after a success.
  std::string LastErrorText() const;
  TORVOUrlMonikerMethod Method() const { return FMethod; }
  void SetMethod(TORVOUrlMonikerMethod v) { FMethod = v; }
  std::string URL() const;
  void SetURL(std::string v);
  TStringList& RequestHeaders() { return FRequestHeaders; }
  TStringList& ResponseHeaders() { return FResponseHeaders; }
  TMemoryStream& ResponseStream() { return FResponseStream; }
  std::string UserAgent() const;
  void SetUserAgent(std::string v);
  bool UseCache() const { return FUseCache; }
  void SetUseCache(bool v) { FUseCache = v; }
  uint32_t TimeOut() const { return FTimeOut; }
  void SetTimeOut(uint32_t ms) { FTimeOut = ms; }
  uint32_t ConnectTimeOut() const { return FConnectTimeOut; }
  void SetConnectTimeOut(uint32_t ms) { FConnectTimeOut = ms; }
  uint32_t SendTimeOut() const { return FSendTimeOut; }
  void SetSendTimeOut(uint32_t ms) { FSendTimeOut = ms; }
  uint32_t ReceiveTimeOut() const { return FReceiveTimeOut; }
  void SetReceiveTimeOut(uint32_t ms) { FReceiveTimeOut = ms; }
  uint32_t ShowSecurityError() const { return FShowSecurityError; }
  void SetShowSecurityError(uint32_t window) { FShowSecurityError = window; }
  bool Redirected() const { return FRedirected.load(); }
  void SetOnComplete(TORVOUrlMoniker_Event1 handler) { FOnComplete = std::move(handler); }
  void SetOnRequestProgress(TORVOUrlMoniker_Event2 handler) { FOnRequestProgress = std::move(handler); }

  // IUnknown. The count never frees the component (its owner does); it tells destruction when
  // the binding has let go.
  HRESULT QueryInterface(urlmon::Iid iid, void** object) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  // IBindStatusCallback.
  HRESULT OnStartBinding(uint32_t reserved, std::shared_ptr<urlmon::IBinding> binding) override;
  HRESULT GetPriority(int32_t* priority) override;
  HRESULT OnLowResource(uint32_t reserved) override;
  HRESULT OnProgress(uint32_t progress, uint32_t progressMax, uint32_t statusCode,
                     std::string_view statusText) override;
  HRESULT OnStopBinding(HRESULT result, std::string_view error) override;
  HRESULT GetBindInfo(uint32_t* bindFlags, urlmon::BindInfo* info) override;
  HRESULT OnDataAvailable(uint32_t flags, uint32_t size, const urlmon::FormatEtc* format,
                          urlmon::StgMedium* medium) override;
  HRESULT OnObjectAvailable(urlmon::Iid iid, urlmon::IUnknown* object) override;

  // IHttpNegotiate.
  HRESULT BeginningTransaction(std::string_view url, std::string_view headers, uint32_t reserved,
                               std::string* additionalHeaders) override;
  HRESULT OnResponse(uint32_t status, std::string_view responseHeaders, std::string_view requestHeaders,
                     std::string* additionalRequestHeaders) override;

  // IAuthenticate: no window and no credentials.
  HRESULT Authenticate(uint64_t* window, std::string* user, std::string* password) override;
  // IWindowForBindingUI and IHttpSecurity: the window is ShowSecurityError; a security problem
  // always ends the binding.
  HRESULT GetWindow(urlmon::WindowReason reason, uint64_t* window) override;
  HRESULT OnSecurityProblem(uint32_t problem) override;

 private:
  enum Timer { kOverall, kConnect, kSend, kReceive, kTimerCount };

  // A time-out runs while it has a deadline (on the millisecond tick). Stopping only clears the
  // deadline: the one-shot timer armed for it stays and, when it fires, finds nothing due (or a
  // later deadline of the next binding, for which it arms itself again). So a binding that ends
  // in time costs no timer call, and most bindings reuse the timer armed by an earlier one.
  struct TimerSlot {
    bool running = false;   // the time-out runs: `deadline` holds
    uint32_t delayMs = 0;   // the time-out's length
    uint32_t deadline = 0;  // tick
    uint32_t armed = 0;     // the platform timer, 0 when none is armed
    uint32_t armedDue = 0;  // tick its routine comes at
  };

  HRESULT Start();
  void StartTimer(Timer timer, uint32_t delayMs);
  void StopTimer(Timer timer);
  // Arms the slot's platform timer for its deadline; the id an armed one it replaces had.
  uint32_t ArmTimer(TimerSlot& slot);
  static void TimerRoutine(uint32_t id, uint32_t message, uintptr_t user, uintptr_t, uintptr_t);
  void TimerFired(uint32_t id);
  // Under FLock: stops the time-outs and moves the binding objects out.
  struct Released;
  Released ReleaseLocked();
  // Under FLock: ends the binding held now (marked timed out when `timedOut`): its time-outs
  // stop and its references are taken out in the same step as the decision, and the caller
  // breaks the returned binding after unlocking. So the end of one binding never reaches the
  // next one, which the calling thread may start as soon as the break arrives.
  Released EndLocked(bool timedOut, uint32_t timeOutMs = 0);
  void WaitForBindingAndTimers();

  // The binding objects and the timers, guarded by FLock (never held while a timer is killed or
  // the binding is called).
  mutable std::mutex FLock;
  std::shared_ptr<urlmon::IMoniker> FMoniker;
  std::shared_ptr<urlmon::IBindCtx> FBindCtx;
  std::shared_ptr<urlmon::IStream> FDataStream;
  std::shared_ptr<urlmon::IBinding> FBinding;
  TimerSlot FTimers[kTimerCount];

  TORVOUrlMonikerOptions FBindOptions;
  std::atomic<HRESULT> FLastError{0};
  std::atomic<bool> FTimedOut{false};  // set and reset under FLock
  uint32_t FTimedOutAfter = 0;          // the length of the time-out that ended it (FLock)
  std::string FLastErrorText;           // FLock
  uint8_t FBindingsLeft = 0;
  uint8_t FAutoRetry = 0;
  TORVOUrlMonikerMethod FMethod = TORVOUrlMonikerMethod::Get;
  std::string FURL;  // guarded by FLock (a redirect rewrites it on the binding's thread)
  TORVOUrlMonikerCodePage FCodePage = TORVOUrlMonikerCodePage::Ansi;
  std::string FCookie;
  std::string FUserAgent = kDefaultUserAgent;
  bool FUseCache = false;
  TStringList FRequestHeaders;
  TStringList FResponseHeaders;
  TMemoryStream FResponseStream;
  TMemoryStream FRequestBody;
  std::atomic<uint32_t> FHTTPStatus{0};
  uint32_t FTimeOut = kDefaultTimeOut;
  uint32_t FConnectTimeOut = 0;
  uint32_t FSendTimeOut = 0;
  uint32_t FReceiveTimeOut = 0;
  std::atomic<bool> FRedirected{false};
  uint32_t FShowSecurityError = 0;
  TORVOUrlMoniker_Event1 FOnComplete;
  TORVOUrlMoniker_Event2 FOnRequestProgress;

  // References held by bindings, and timer routines running now; destruction waits for both to
  // drop to 0.
  std::mutex FCountLock;
  std::condition_variable FCountZero;
  int32_t FRefCount = 0;
  int32_t FTimerRoutines = 0;
  std::atomic<bool> FShuttingDown{false};
  bool FAbortPending = false;  // an Abort came while a start had not reached its binding yet
  bool FTimedOutPending = false;  // ... and it was a time-out's
};

}  // namespace orvo
