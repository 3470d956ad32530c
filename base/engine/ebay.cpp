#include <orvo/base/engine/ebay.h>

#include <cstdio>

#include <orvo/base/engine/orvo_base_unit.h>
#include <orvo/base/engine/retry_rules.h>
#include <orvo/base/transports/attempts.h>
#include <orvo/base/model/orvo_rtti.h>
#include <orvo/platform/msg/msg.h>
#include <orvo/platform/rtl/guid.h>
#include <orvo/platform/rtl/tick.h>

namespace orvo {

constinit const ClassInfo TeBay::kClassInfo{.name = "TeBay",
                                            .parent = &TComponent::kClassInfo,
                                            .create = nullptr,
                                            .flags = kClassComponent | kClassAbstract,
                                            .apiVersion = "NOTDEFINED"};

namespace {

std::atomic<int32_t> gBusyCount{0};

// The component whose started call this thread is the worker of, until the worker has left it.
thread_local TeBay* tWorkerOf = nullptr;

int PriorityLevel(TThreadPriority p) {
  switch (p) {
    case TThreadPriority::tpIdle: return msg::kPriorityIdle;
    case TThreadPriority::tpLowest: return msg::kPriorityLowest;
    case TThreadPriority::tpLower: return msg::kPriorityLower;
    case TThreadPriority::tpNormal: return msg::kPriorityNormal;
    case TThreadPriority::tpHigher: return msg::kPriorityHigher;
    case TThreadPriority::tpHighest: return msg::kPriorityHighest;
    case TThreadPriority::tpTimeCritical: return msg::kPriorityTimeCritical;
  }
  return msg::kPriorityNormal;
}

}  // namespace

// ---- construction and destruction -----------------------------------------------------------

TeBay::TeBay(TComponent* owner) : TComponent(owner) {
  StartBaseUnitOnFirstUse();
  SetWantsBeforeDestruction();
  FDefaulteBaySession = new TeBaySession(this);
  FDefaulteBaySession->SetName("DefaultSession");
  FDefaulteBayHTTP = new TeBayHTTP(this);
  FDefaulteBayHTTP->SetName("DefaultHTTP");
  if (!IsDesigning()) {
    FeBaySession = FDefaulteBaySession;
    FeBayHTTP = FDefaulteBayHTTP;
  }
  setBusy(false);
  setORVOError(FErr, 0);
  FXMLRequestStream = std::make_unique<TMemoryStream>();
  FXMLResponseStream = std::make_unique<TMemoryStream>();
}

void TeBay::operator delete(TeBay* p, std::destroying_delete_t) {
  p->BeforeDestruction();
  p->~TeBay();
  ::operator delete(p);
}

void TeBay::BeforeDestruction() {
  Destroying();
  try {
    QuiesceForDestruction();
  } catch (...) {
  }
}

TeBay::~TeBay() {
  BeforeDestruction();
  if (uint64_t w = FThHwnd.exchange(0)) msg::DestroyWindow(w);
  // A started call whose end was not handled (its window is gone now) ends here, quietly.
  if (getBusy()) {
    FThInfo.Status = 2;
    FThInfo.Handle = 0;
    setBusy(false);
  }
  try {
    SetUserObject(nullptr, false);
  } catch (...) {
  }
  ReleaseRequestObject();
  ReleaseResponseObject();
  // The component base frees the default settings, the transport and whatever else we own.
}

void TeBay::QuiesceForDestruction() {
  Abort();
  // A synchronous call on another thread, or the body of a started one, may still run.
  WaitForCallWork();
  // Workers whose call has ended may still be in the end-of-call handling (current-thread
  // events), also of an earlier call than the latest one, or about to post their message.
  WaitForWorkers();
  if (uint32_t id = FThInfo.Id.load(); id && id != msg::CurrentThreadId()) msg::WaitForThreadEnd(id);
}

// ---- busy guard -----------------------------------------------------------------------------

void TeBay::RaiseBusy() const {
  if (getBusy()) throw Exception("TeBay is Busy");
}

void TeBay::setBusy(bool busy) noexcept {
  bool was = FBusy.exchange(busy, std::memory_order_acq_rel);
  if (was && !busy) gBusyCount.fetch_sub(1);
  if (!was && busy) gBusyCount.fetch_add(1);
}

int32_t TeBay::BusyCount() noexcept { return gBusyCount.load(); }

void TeBay::WaitForCallWork() {
  std::unique_lock g(FCallLock);
  FCallDone.wait(g, [this] { return FCallsRunning == 0; });
}

void TeBay::WorkerEntered() {
  std::lock_guard g(FCallLock);
  ++FWorkersInside;
}

// The hand-over: once the lock is released, the destructor may go on, so the caller touches
// nothing of the component after this.
void TeBay::WorkerLeft() noexcept {
  std::lock_guard g(FCallLock);
  if (--FWorkersInside == 0) FCallDone.notify_all();
}

void TeBay::WaitForWorkers() {
  // Destroyed by an event handler on its own worker: that worker leaves here, and touches the
  // component no more once the handler returns.
  if (tWorkerOf == this) {
    tWorkerOf = nullptr;
    WorkerLeft();
  }
  std::unique_lock g(FCallLock);
  FCallDone.wait(g, [this] { return FWorkersInside == 0; });
}

// ---- settings in use ------------------------------------------------------------------------

void TeBay::SetSession(TeBaySession* session) {
  RaiseBusy();
  if (!session) session = FDefaulteBaySession;
  FeBaySession = session;
  if (session != FDefaulteBaySession) session->FreeNotification(this);
}

void TeBay::SetHTTP(TeBayHTTP* http) {
  RaiseBusy();
  if (!http) http = FDefaulteBayHTTP;
  FeBayHTTP = http;
  if (http != FDefaulteBayHTTP) http->FreeNotification(this);
}

void TeBay::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != TOperation::opRemove) return;
  auto settingsGone = [&] {
    // Nothing may be freed under a running call: stop it and wait for its work to end.
    if (getBusy()) Abort();
    WaitForCallWork();
  };
  if (component == FeBaySession.load()) {
    settingsGone();
    FeBaySession = component == FDefaulteBaySession ? nullptr : FDefaulteBaySession;
  }
  if (component == FeBayHTTP.load()) {
    settingsGone();
    FeBayHTTP = component == FDefaulteBayHTTP ? nullptr : FDefaulteBayHTTP;
  }
  if (component == FDefaulteBaySession) FDefaulteBaySession = nullptr;
  if (component == FDefaulteBayHTTP) FDefaulteBayHTTP = nullptr;
  if (component == FHTTPLayer) FHTTPLayer = nullptr;
  if (component == FRequest) FRequest = nullptr;
  if (component == FResponse) FResponse = nullptr;
  if (component == FUserObject) FUserObject = nullptr;
}

// ---- request and response objects -----------------------------------------------------------

void TeBay::SetObjectField(TXWSDLClass*& field, TXWSDLClass* other, TXWSDLClass* obj) {
  if (obj == field) return;
  TXWSDLClass* old = field;
  field = obj;
  if (old && old->Owner() != this && old != other) RemoveFreeNotification(old);
  if (obj && obj->Owner() != this) FreeNotification(obj);
}

void TeBay::ReleaseObjectField(TXWSDLClass*& field, TXWSDLClass* other) {
  TXWSDLClass* obj = field;
  if (!obj) return;
  field = nullptr;
  if (obj == other) return;
  if (obj->Owner() == this)
    delete obj;
  else
    RemoveFreeNotification(obj);
}

void TeBay::SetRequestObject(TXWSDLClass* obj) { SetObjectField(FRequest, FResponse, obj); }
void TeBay::SetResponseObject(TXWSDLClass* obj) { SetObjectField(FResponse, FRequest, obj); }
void TeBay::ReleaseRequestObject() { ReleaseObjectField(FRequest, FResponse); }
void TeBay::ReleaseResponseObject() { ReleaseObjectField(FResponse, FRequest); }

// ---- the call -------------------------------------------------------------------------------

void TeBay::CheckHTTPLayer() {
  TeBayHTTP* http = HTTP();
  if (!http) throw Exception(InvalidHTTPLayerClassText());
  const ClassInfo* cls = ClassRegistry::Find(http->GetHTTPLayerClass());
  if (!cls || !cls->InheritsFrom(&TeBayHTTPLayer::kClassInfo) || !cls->create)
    throw Exception(InvalidHTTPLayerClassText());
  if (FHTTPLayer && &FHTTPLayer->ClassType() == cls) return;
  std::lock_guard g(FLayerLock);
  if (FHTTPLayer) {
    TeBayHTTPLayer* old = FHTTPLayer;
    FHTTPLayer = nullptr;
    delete old;
  }
  FHTTPLayer = static_cast<TeBayHTTPLayer*>(cls->create(this));
}

bool TeBay::InternalSyncCall() {
  FSuccess = false;
  bool result = false;
  {
    std::lock_guard g(FCallLock);
    ++FCallsRunning;
  }
  struct Final {
    TeBay* self;
    ~Final() {
      if (self->FAbort.load()) setORVOError(self->FErr, 1);
      self->FRequestDuration = TicksSince(self->FRequestDuration, GetTickCount());
      self->FCallBody = nullptr;
      if (self->FHTTPLayer) self->FHTTPLayer->getRequestHeaderList().Clear();
      std::lock_guard g(self->FCallLock);
      if (--self->FCallsRunning == 0) self->FCallDone.notify_all();
    }
  } final{this};
  FRequestDuration = GetTickCount();
  CheckHTTPLayer();
  setORVOError(FErr, 0);
  FErr.EAttempts.clear();
  if (FAbort.load()) return false;
  if (!FRequest) {
    setORVOError(FErr, 3);
    return false;
  }
  if (!FResponse) {
    setORVOError(FErr, 2);
    return false;
  }
  if (!IsSessionValid()) {
    setORVOError(FErr, 9, SessionInvalidDetail());
    return false;
  }
  FXMLRequestStream->Clear();
  FXMLResponseStream->Clear();
  FHTTPLayer->getRequestStream().Clear();
  FHTTPLayer->getResponseStream().Clear();
  FHTTPLayer->SetRetryPolicy(Session() ? RetryPolicyFor(*Session(), *FRequest) : TRetryPolicy{});
  result = FCallBody ? FCallBody() : MakeDaCall();
  return result;
}

void TeBay::EnterCallWork() {
  std::lock_guard g(FCallLock);
  ++FCallsRunning;
}

void TeBay::LeaveCallWork() {
  std::lock_guard g(FCallLock);
  if (--FCallsRunning == 0) FCallDone.notify_all();
}

bool TeBay::Call() {
  if (IsDestroying()) return false;
  RaiseBusy();
  setBusy(true);
  FAbort = false;
  struct Idle {
    TeBay* self;
    ~Idle() { self->setBusy(false); }
  } idle{this};
  return InternalSyncCall();
}

void TeBay::Clear() {
  RaiseBusy();
  FXMLRequestStream->Clear();
  FXMLResponseStream->Clear();
  if (FHTTPLayer) {
    FHTTPLayer->getRequestStream().Clear();
    FHTTPLayer->getResponseStream().Clear();
  }
  ReleaseRequestObject();
  ReleaseResponseObject();
}

void TeBay::SetUserObject(TObject* obj, bool ownsObject) {
  TObject* old = FUserObject;
  bool owned = FOwnsUserObject;
  FUserObject = obj;
  FOwnsUserObject = ownsObject;
  if (old && owned && old != obj) delete old;
}

void TeBay::SetCustomError(std::string_view errorText, std::string_view errorCode) {
  RaiseBusy();
  // The table has no entry of its own for an application's error: it is recorded as a
  // failure of the library (entry 6's class) with the application's text and code.
  setORVOError(FErr, 6, errorText, errorCode);
}

void TeBay::FlushRTTICache() { RTTICache().flush(false); }

// ---- properties -----------------------------------------------------------------------------

TThreadPriority TeBay::ThreadPriority() const {
  RaiseBusy();
  return FThreadPriority;
}

void TeBay::SetThreadPriority(TThreadPriority p) {
  RaiseBusy();
  FThreadPriority = p;
}

TeBay_EventMode TeBay::EventMode() const {
  RaiseBusy();
  return FEventMode;
}

void TeBay::SetEventMode(TeBay_EventMode m) {
  RaiseBusy();
  FEventMode = m;
}

TORVOError TeBay::Error() const {
  RaiseBusy();
  return FErr;
}

uint32_t TeBay::RequestDuration() const {
  RaiseBusy();
  return FRequestDuration;
}

// ---- identifiers and versions ---------------------------------------------------------------

std::string TeBay::getUniqueID() { return CreateGuidText(true); }

std::string TeBay::getUUID(bool unDashed) { return CreateGuidText(unDashed); }

std::string TeBay::GetAPIVersion(const ClassInfo& cls) {
  const char* v = cls.InheritedApiVersion();
  return v ? v : "NOTDEFINED";
}

std::string TeBay::GetORVOVersion(const ClassInfo& cls) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d.%02d.", kORVOMajorVersion, kORVOMinorVersion);
  return buf + GetAPIVersion(cls);
}

// ---- started calls --------------------------------------------------------------------------

struct TeBayWorker {
  // Start counted this worker in; it counts itself out after its last access of the component.
  static uint32_t Run(void* arg) {
    auto* self = static_cast<TeBay*>(arg);
    tWorkerOf = self;
    uint32_t myHandle = self->FThInfo.Handle.load();
    self->FThInfo.Status = 1;
    bool result = false;
    try {
      result = self->InternalSyncCall();
    } catch (const std::exception& e) {
      // Nothing can reach the application from here: the record says what went wrong.
      setORVOError(self->FErr, 6, e.what());
      result = false;
    } catch (...) {
      setORVOError(self->FErr, 6);
      result = false;
    }
    try {
      // When the window is gone with the thread that started the call, nobody would deliver
      // the message: the worker ends the call itself.
      if (self->FEventMode != TeBay_EventMode::emInMainThread ||
          !msg::PostMessage(self->FThHwnd.load(), kEndOfCallMessage, result ? 1 : 0, reinterpret_cast<int64_t>(self)))
        self->HandleEndOfCall(result);
    } catch (...) {
    }
    // Unless an event handler destroyed the component (which then counted this worker out).
    if (tWorkerOf == self) {
      tWorkerOf = nullptr;
      self->WorkerLeft();
    }
    msg::CloseThreadHandle(myHandle);
    return 0;
  }
};

bool TeBay::CreateSyncWindow() {
  // The class is registered once per process with our procedure; another procedure under the
  // name is replaced.
  msg::RegisterClassResult r = msg::RegisterWindowClass(kSyncWindowClass, &TeBay::SyncWindowProc);
  if (r == msg::RegisterClassResult::kNameTaken) {
    msg::UnregisterWindowClass(kSyncWindowClass);
    msg::RegisterWindowClass(kSyncWindowClass, &TeBay::SyncWindowProc);
  }
  uint64_t w = msg::CreateWindow(kSyncWindowClass);
  if (!w) return false;
  FThHwnd = w;
  return true;
}

bool TeBay::Start() {
  if (IsDestroying()) return false;
  RaiseBusy();
  setBusy(true);
  FAbort = false;
  // The worker counts as inside from before its thread exists; until the thread runs, failing
  // here counts it out again.
  bool counted = false;
  try {
    if (!FThHwnd.load() && !CreateSyncWindow()) {
      setBusy(false);
      return false;
    }
    WorkerEntered();
    counted = true;
    msg::CreatedThread t = msg::CreateThread(&TeBayWorker::Run, this, msg::ThreadStart::kSuspended);
    if (!t) {
      WorkerLeft();
      setBusy(false);
      return false;
    }
    FThInfo.Handle = t.handle;
    FThInfo.Id = t.id;
    FThInfo.Status = 0;
    // Best effort: a refused priority change never stops the call.
    msg::SetThreadPriority(t.handle, PriorityLevel(FThreadPriority));
    if (!msg::ResumeThread(t.handle)) {
      msg::CloseThreadHandle(t.handle);
      FThInfo.Handle = 0;
      WorkerLeft();
      setBusy(false);
      return false;
    }
  } catch (...) {
    if (counted) WorkerLeft();
    setBusy(false);
    return false;
  }
  return true;
}

int64_t TeBay::SyncWindowProc(uint64_t window, uint32_t message, uint64_t wparam, int64_t lparam) {
  if (message == kEventWorkMessage) {
    reinterpret_cast<TeBay*>(lparam)->HandleEventWork(wparam);
    return 0;
  }
  if (message != kEndOfCallMessage) return msg::DefWindowProc(window, message, wparam, lparam);
  reinterpret_cast<TeBay*>(lparam)->HandleEndOfCall((wparam & 0xFF) != 0);
  return 0;
}

void TeBay::HandleEndOfCall(bool result) {
  FThInfo.Status = 2;
  FThInfo.Handle = 0;
  // Busy ends before any event, so that a handler may start the next call.
  setBusy(false);
  if (IsDestroying()) return;
  try {
    bool aborted = FAbort.load();
    if (!result) {
      SyncOnErrorEvent();
      if (aborted) return;
    }
    if (FAbort.load()) return;
    if (result) SyncOnSuccessEvent();
  } catch (...) {
    // Exceptions of event handlers reach neither the message loop nor the worker.
  }
}

bool TeBay::RunInEventThread(std::function<void()> work) {
  if (FAbort.load()) return false;
  const bool onWorker = FThInfo.Handle.load() != 0 && FThInfo.Id.load() == msg::CurrentThreadId();
  const uint64_t window = FThHwnd.load();
  if (!onWorker || FEventMode != TeBay_EventMode::emInMainThread || !window) {
    work();
    return true;
  }
  std::unique_lock g(FEventWorkLock);
  const uint64_t ticket = ++FEventWorkTicket;
  FEventWork = std::move(work);
  FEventWorkState = TEventWork::kPending;
  g.unlock();
  if (!msg::PostMessage(window, kEventWorkMessage, ticket, reinterpret_cast<int64_t>(this))) {
    // The window went with the thread that started the call: nobody would run it there.
    g.lock();
    std::function<void()> here = std::move(FEventWork);
    FEventWorkState = TEventWork::kNone;
    g.unlock();
    here();
    return true;
  }
  g.lock();
  FEventWorkDone.wait(g, [this] { return FEventWorkState == TEventWork::kDone || FAbort.load(); });
  const bool ran = FEventWorkState == TEventWork::kDone;
  // Work still waiting is dropped; work that runs is left to end by itself, so that an Abort in
  // the event thread's own work never waits for this thread.
  if (FEventWorkState == TEventWork::kPending) FEventWork = nullptr;
  if (FEventWorkState != TEventWork::kRunning) FEventWorkState = TEventWork::kNone;
  return ran;
}

void TeBay::HandleEventWork(uint64_t ticket) {
  std::function<void()> work;
  {
    std::lock_guard g(FEventWorkLock);
    if (ticket != FEventWorkTicket || FEventWorkState != TEventWork::kPending) return;
    FEventWorkState = TEventWork::kRunning;
    work = std::move(FEventWork);
  }
  try {
    work();
  } catch (...) {
    // As with the events: nothing of the work's reaches the message loop.
  }
  {
    std::lock_guard g(FEventWorkLock);
    if (ticket == FEventWorkTicket) FEventWorkState = TEventWork::kDone;
  }
  FEventWorkDone.notify_all();
}

void TeBay::SyncOnSuccessEvent() {
  if (!IsDestroying() && FOnSuccess) FOnSuccess(this);
}

void TeBay::SyncOnErrorEvent() {
  if (!IsDestroying() && FOnError) FOnError(this);
}

void TeBay::Abort() {
  if (getBusy() && !FAbort.load()) {
    FAbort = true;
    {
      std::lock_guard g(FLayerLock);
      if (FHTTPLayer) FHTTPLayer->Abort();
    }
    SignalAbort(&FAbort);  // a pause before another attempt, or a token renewal, ends at once
    // A worker waiting for its work in the event thread stops waiting.
    { std::lock_guard g(FEventWorkLock); }
    FEventWorkDone.notify_all();
  }
  uint32_t handle = FThInfo.Handle.load();
  if (!handle) return;
  msg::SetThreadPriority(handle, msg::kPriorityNormal);
  uint64_t window = FThHwnd.load();
  bool windowThread = window && msg::WindowThreadId(window) == msg::CurrentThreadId();
  while (getBusy() && FAbort.load()) {
    if (windowThread) {
      while (auto m = msg::PeekMessage(window, kEndOfCallMessage, kEndOfCallMessage, msg::PeekMode::kRemove))
        msg::DispatchMessage(*m);
      if (!getBusy()) break;
      // Wait (at most the 10 ms step) for the worker's message; other messages of this
      // thread stay queued for its own loop.
      if (msg::PendingMessageCount() == 0)
        msg::WaitForMessage(10);
      else
        SleepMs(1);
      continue;
    } else {
      // Only the window's thread can deliver the end of the call: from any other thread, wait
      // for the worker to be done instead of spinning on a queue that is not ours.
      if (uint32_t id = FThInfo.Id.load(); id && id != msg::CurrentThreadId()) msg::WaitForThreadEnd(id);
      return;
    }
  }
}

// ---- HTTP captures ---------------------------------------------------------------------------

std::string TeBay::InternalgetHTTP(TStream* toStream, bool request) {
  RaiseBusy();
  if (!(request ? FRequest : FResponse) || !FHTTPLayer) return {};
  TMemoryStream& body = request ? FHTTPLayer->getRequestStream() : FHTTPLayer->getResponseStream();
  body.SetPosition(0);
  if (toStream) {
    body.SaveToStream(*toStream);
    return {};
  }
  return body.ToString();
}

std::string TeBay::InternalgetHTTPRequest(TStream* toStream) { return InternalgetHTTP(toStream, true); }
std::string TeBay::InternalgetHTTPResponse(TStream* toStream) { return InternalgetHTTP(toStream, false); }

std::string TeBay::HTTTPRequest() { return InternalgetHTTPRequest(nullptr); }
std::string TeBay::HTTTPResponse() { return InternalgetHTTPResponse(nullptr); }
void TeBay::HTTPRequestToStream(TStream* toStream) {
  if (toStream) InternalgetHTTPRequest(toStream);
  else RaiseBusy();
}
void TeBay::HTTPResponseToStream(TStream* toStream) {
  if (toStream) InternalgetHTTPResponse(toStream);
  else RaiseBusy();
}

void TeBay::HTTPCaptureToFile(const std::string& fileName, bool request) {
  RaiseBusy();
  TFileStream f(fileName, TFileMode::fmCreate);
  if (request)
    InternalgetHTTPRequest(&f);
  else
    InternalgetHTTPResponse(&f);
}

void TeBay::HTTPRequestToFile(const std::string& fileName) { HTTPCaptureToFile(fileName, true); }
void TeBay::HTTPResponseToFile(const std::string& fileName) { HTTPCaptureToFile(fileName, false); }

}  // namespace orvo
