// TeBay: the base of every service client and component. It holds what one call needs (the
// session and HTTP settings in use, the transport, the request and response objects, the
// error record, the captured request and answer) and runs a call: in the caller's thread
// (`Call`) or on a worker thread (`Start`) whose end is handed back to the starting thread
// through a hidden window, with `OnSuccess` / `OnError`. Service clients fill `MakeDaCall`,
// `IsSessionValid` and the service version.
//
// A call's failures are a false result and an entry in `Error()`, never an exception. Misuse
// while a call runs raises "TeBay is Busy".
//
// Ownership: the component owns its default session ("DefaultSession") and HTTP settings
// ("DefaultHTTP"), its transport, its capture streams and the request and response objects it
// created. An object the application assigns stays the application's: the component only
// references it, drops the reference in `Clear`, and forgets it when it is freed.
//
// Destroying the component, or freeing the session or HTTP settings it uses, aborts a running
// call and waits for it (synchronous or started) before anything is freed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>

#include <orvo/base/session/ebay_http.h>
#include <orvo/base/transports/ebay_http_layer.h>
#include <orvo/base/session/ebay_session.h>
#include <orvo/base/error/orvo_error.h>
#include <orvo/base/model/xwsdl_class.h>
#include <orvo/platform/rtl/component.h>
#include <orvo/platform/rtl/streams.h>

namespace orvo {

class TeBay;

enum class TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };
enum class TeBay_EventMode { emInMainThread, emInCurrentThread };
using TeBay_Event = std::function<void(TeBay* sender)>;

// The worker thread of a started call.
struct TeBay_InternalThreadInfo {
  std::atomic<uint32_t> Handle{0};  // 0 while no started call is in progress
  std::atomic<uint32_t> Id{0};
  std::atomic<uint16_t> Status{0};  // 0 created, 1 running the call, 2 ended and handled
};

// The library's version constants and the end-of-call message of the hidden window.
inline constexpr int kORVOMajorVersion = 4;
inline constexpr int kORVOMinorVersion = 68;
inline constexpr uint32_t kEndOfCallMessage = 9977;
// The message that runs a started call's work in the thread its events go to (RunInEventThread).
inline constexpr uint32_t kEventWorkMessage = 9978;
inline constexpr const char* kSyncWindowClass = "KestruneSyncWin";

class TeBay : public TComponent {
  ORVO_DECLARE_CLASS(TeBay)

 public:
  explicit TeBay(TComponent* owner);
  ~TeBay() override;
  // A running call must stop, and be waited for, before any destructor of the component runs:
  // `delete` of a component, and its owner, run BeforeDestruction first. Classes derived from
  // TeBay also call BeforeDestruction() first thing in their destructor, which covers objects
  // that are not deleted (on the stack, or members).
  static void operator delete(TeBay* p, std::destroying_delete_t);
  void BeforeDestruction() override;

  // Runs the call in the caller's thread; fires no event. False at once while destroying.
  bool Call();
  // Runs the call on a worker thread; true when the worker was started.
  bool Start();
  // Aborts a running call. For a started call it waits until the call has ended; in the thread
  // that owns the component's window it handles the end-of-call message itself.
  void Abort();
  // Empties the captures and the transport's streams and lets go of the request and response
  // objects (freeing only those the component created).
  void Clear();

  // Captures of the last call (see ebay_captures.cpp). All refuse while busy.
  std::u16string XMLRequest(bool xmlDeclaration, bool bom);
  std::u16string XMLResponse(bool xmlDeclaration, bool bom);
  void XMLRequestToStream(TStream* toStream, bool xmlDeclaration, std::string_view encoding, bool bom);
  void XMLResponseToStream(TStream* toStream, bool xmlDeclaration, std::string_view encoding, bool bom);
  void XMLRequestToFile(const std::string& fileName, bool xmlDeclaration, std::string_view encoding, bool bom);
  void XMLResponseToFile(const std::string& fileName, bool xmlDeclaration, std::string_view encoding, bool bom);
  // The raw HTTP bodies; the text forms keep the bytes as they are.
  std::string HTTTPRequest();
  std::string HTTTPResponse();
  void HTTPRequestToStream(TStream* toStream);
  void HTTPResponseToStream(TStream* toStream);
  void HTTPRequestToFile(const std::string& fileName);
  void HTTPResponseToFile(const std::string& fileName);

  void SetUserObject(TObject* obj, bool ownsObject);
  void SetCustomError(std::string_view errorText, std::string_view errorCode);

  // Class-level operations.
  static void FlushRTTICache();
  static int32_t BusyCount() noexcept;
  static std::string getUniqueID();
  static std::string getUUID(bool unDashed);
  static int GetORVOMajorVersion() noexcept { return kORVOMajorVersion; }
  static int GetORVOMinorVersion() noexcept { return kORVOMinorVersion; }
  // "major.minor.<service version>" of a class ("4.68.NOTDEFINED" for TeBay itself).
  static std::string GetORVOVersion(const ClassInfo& cls);
  // The service version of a class: the nearest class object that states one.
  static std::string GetAPIVersion(const ClassInfo& cls);

  // Properties. Those marked refuse while busy.
  std::string Version() const { return GetORVOVersion(ClassType()); }
  std::string APIVersion() const { return GetAPIVersion(ClassType()); }
  int ORVOMajorVersion() const noexcept { return kORVOMajorVersion; }
  int ORVOMinorVersion() const noexcept { return kORVOMinorVersion; }
  TeBayHTTP* HTTP() const noexcept { return FeBayHTTP.load(std::memory_order_acquire); }
  void SetHTTP(TeBayHTTP* http);                 // refuses while busy
  TeBaySession* Session() const noexcept { return FeBaySession.load(std::memory_order_acquire); }
  void SetSession(TeBaySession* session);        // refuses while busy
  TThreadPriority ThreadPriority() const;        // refuses while busy
  void SetThreadPriority(TThreadPriority p);     // refuses while busy
  TeBay_EventMode EventMode() const;             // refuses while busy
  void SetEventMode(TeBay_EventMode m);          // refuses while busy
  bool Busy() const noexcept { return getBusy(); }
  TORVOError Error() const;                      // refuses while busy
  uint32_t RequestDuration() const;              // refuses while busy
  std::string RequestType() const { return FRequestType; }
  bool OwnsUserObject() const noexcept { return FOwnsUserObject; }
  void SetOwnsUserObject(bool v) noexcept { FOwnsUserObject = v; }
  TObject* UserObject() const noexcept { return FUserObject; }
  void SetOnSuccess(TeBay_Event handler) { FOnSuccess = std::move(handler); }
  void SetOnError(TeBay_Event handler) { FOnError = std::move(handler); }

  // True when the session in use holds what the service needs. Must not raise.
  virtual bool IsSessionValid() = 0;
  // When the session is not valid, what it lacks ("EPSURL is empty"): the detail of the call's
  // "session is not valid" entry. Empty when the service does not say. Must not raise.
  virtual std::string SessionInvalidDetail() { return {}; }

 protected:
  // The whole service call (see the class comment); records failures instead of raising.
  virtual bool MakeDaCall() = 0;

  void RaiseBusy() const;
  void setBusy(bool busy) noexcept;
  bool getBusy() const noexcept { return FBusy.load(std::memory_order_acquire); }
  // Creates the transport named by the HTTP settings, replacing one of another class.
  // An unregistered name raises "Invalid HTTPLayer Class...".
  void CheckHTTPLayer();
  // The body of every call, synchronous or started.
  bool InternalSyncCall();
  // Runs `work` where the events of the running call go: at once in a call of Call() and with
  // emInCurrentThread, else in the thread that started the call (through the component's window),
  // waiting until it has run. False when the call was aborted before `work` ran or while it ran
  // (the call then goes on to its end without waiting for it).
  bool RunInEventThread(std::function<void()> work);
  // Counts the caller as running a call body until LeaveCallWork, so that destruction and freed
  // settings wait for it as for a call (work that spans several calls while the component is busy).
  void EnterCallWork();
  void LeaveCallWork();
  void SyncOnSuccessEvent();
  void SyncOnErrorEvent();
  void Notification(TComponent* component, TOperation operation) override;

  // Request and response objects. Setting one references it (an object of the application's
  // is watched so that the reference never dangles); Release* frees what the component
  // created and drops what it did not.
  TXWSDLClass* RequestObject() const noexcept { return FRequest; }
  TXWSDLClass* ResponseObject() const noexcept { return FResponse; }
  void SetRequestObject(TXWSDLClass* obj);
  void SetResponseObject(TXWSDLClass* obj);
  void ReleaseRequestObject();
  void ReleaseResponseObject();

  // Common bodies of the capture accessors: into `toStream` when given, else as text.
  std::u16string InternalgetXMLRequest(TStream* toStream, bool xmlDeclaration, std::string_view encoding, bool bom);
  std::u16string InternalgetXMLResponse(TStream* toStream, bool xmlDeclaration, std::string_view encoding, bool bom);
  std::string InternalgetHTTPRequest(TStream* toStream);
  std::string InternalgetHTTPResponse(TStream* toStream);

  // Fields the service clients read and write.
  std::atomic<TeBaySession*> FeBaySession{nullptr};
  TeBaySession* FDefaulteBaySession = nullptr;
  std::atomic<TeBayHTTP*> FeBayHTTP{nullptr};
  TeBayHTTP* FDefaulteBayHTTP = nullptr;
  TeBayHTTPLayer* FHTTPLayer = nullptr;
  TeBay_Event FOnError;
  TeBay_Event FOnSuccess;
  uint32_t FRequestDuration = 0;
  std::string FRequestType;
  std::atomic<bool> FAbort{false};
  bool FSuccess = false;
  TORVOError FErr;
  std::unique_ptr<TMemoryStream> FXMLRequestStream;
  std::unique_ptr<TMemoryStream> FXMLResponseStream;
  // The body of the next call in place of MakeDaCall (a walk over pages): set right before
  // Call() or Start(), dropped when that call's body ends.
  std::function<bool()> FCallBody;

 private:
  friend struct TeBayWorker;
  static int64_t SyncWindowProc(uint64_t window, uint32_t message, uint64_t wparam, int64_t lparam);
  void HandleEndOfCall(bool result);
  void HandleEventWork(uint64_t ticket);
  bool CreateSyncWindow();
  // Waits until no call body runs (on any thread).
  void WaitForCallWork();
  // A worker of a started call counted in and out; the destructor waits until none is left,
  // except the one it runs on (an event handler in the worker that destroys its sender).
  void WorkerEntered();
  void WorkerLeft() noexcept;
  void WaitForWorkers();
  // Destruction while a call runs: abort, wait, and finish the bookkeeping without events.
  void QuiesceForDestruction();
  void HTTPCaptureToFile(const std::string& fileName, bool request);
  std::u16string InternalgetXML(TStream* toStream, bool xmlDeclaration, std::string_view encoding, bool bom,
                                bool request);
  std::string InternalgetHTTP(TStream* toStream, bool request);
  // The bodies of Set*Object and Release*Object on one of the two fields; `other` is the other
  // one, which may reference the same object.
  void SetObjectField(TXWSDLClass*& field, TXWSDLClass* other, TXWSDLClass* obj);
  void ReleaseObjectField(TXWSDLClass*& field, TXWSDLClass* other);

  std::atomic<bool> FBusy{false};
  TXWSDLClass* FRequest = nullptr;
  TXWSDLClass* FResponse = nullptr;
  std::atomic<uint64_t> FThHwnd{0};
  TeBay_InternalThreadInfo FThInfo;
  TThreadPriority FThreadPriority = TThreadPriority::tpNormal;
  TeBay_EventMode FEventMode = TeBay_EventMode::emInMainThread;
  TObject* FUserObject = nullptr;
  bool FOwnsUserObject = false;

  // Guards replacing the transport against Abort from another thread using it.
  std::mutex FLayerLock;
  // Call bodies running now, and workers of started calls that may still touch the component
  // (from before their thread runs until after their last access: the end-of-call handling in
  // the current-thread mode, the post of the end-of-call message otherwise). The destructor
  // waits for both counts to reach zero.
  std::mutex FCallLock;
  std::condition_variable FCallDone;
  int FCallsRunning = 0;
  int FWorkersInside = 0;

  // The work RunInEventThread hands to the event thread: its ticket (the message's), and whether
  // it waits, runs or has run. Abort wakes a worker waiting for it.
  enum class TEventWork : uint8_t { kNone, kPending, kRunning, kDone };
  std::mutex FEventWorkLock;
  std::condition_variable FEventWorkDone;
  std::function<void()> FEventWork;
  uint64_t FEventWorkTicket = 0;
  TEventWork FEventWorkState = TEventWork::kNone;
};

}  // namespace orvo
