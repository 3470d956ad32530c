/*
 * Runs one HTTP exchange at a time over a URL moniker binding and serves as that binding's own
 * callback object. Start clears the previous result, takes a moniker (a held FMoniker is what
 * makes the component busy) and binds. The callbacks then supply verb, body and headers, collect
 * status, headers and data, and drive the time-outs, until OnStopBinding settles the result and
 * either starts again or reports the end. Abort and time-outs may come on other threads, so the
 * binding objects change hands under FLock; FCountLock guards the counts that destruction waits
 * on.
 */
#include <orvo/base/transports/orvo_url_moniker.h>

#include <algorithm>
#include <vector>

#include <orvo/platform/http/error.h>
#include <orvo/platform/http/mmtimer.h>
#include <orvo/platform/http/settings.h>
#include <orvo/platform/http/wininet.h>
#include <orvo/platform/rtl/tick.h>

namespace orvo {

namespace {

using namespace urlmon;
using Option = TORVOUrlMonikerOption;

TComponent* CreateUrlMoniker(TComponent* owner) { return new TORVOUrlMoniker(owner); }

constexpr uint32_t kTimerResolutionMs = 500;
// 32 MiB (33554432 bytes): the most that OnProgress reserves on the strength of an announced
// length. A longer body still fits, because OnDataAvailable grows the stream as data comes.
constexpr int64_t kMaxPresize = int64_t{32} << 20;

// Whether tick `a` comes no later than tick `b` (the tick wraps).
bool TickNotAfter(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) <= 0; }

// The connectivity probe's outcome, remembered for the process: 0 unknown, 1 reachable,
// 2 unreachable.
std::atomic<int> g_probeOutcome{0};

// The value 0 to 15 of a hexadecimal digit in either case, or -1 for another character; URLDecode
// uses the -1 to tell an escape from a plain "%".
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsAsciiAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

// Constant initialization puts the record in place before dynamic initializers run, so the order
// in which source files are initialized does not matter to code that reads it.
constinit const ClassInfo TORVOUrlMoniker::kClassInfo{.name = "TORVOUrlMoniker",
                                                      .parent = &TComponent::kClassInfo,
                                                      .create = &CreateUrlMoniker,
                                                      .flags = kClassComponent};

TORVOUrlMoniker::TORVOUrlMoniker(TComponent* owner) : TComponent(owner) { SetWantsBeforeDestruction(); }

TORVOUrlMoniker::~TORVOUrlMoniker() { BeforeDestruction(); }

void TORVOUrlMoniker::BeforeDestruction() {
  // The first caller does the work and later calls return at once. A derived class can therefore
  // call this at the start of its destructor, while its overrides still exist, and the call from
  // the base destructor then does nothing.
  if (FShuttingDown.exchange(true)) return;
  Abort();
  WaitForBindingAndTimers();
}

void TORVOUrlMoniker::WaitForBindingAndTimers() {
  {
    // Waits until the references counted by AddRef are given back. A binding that still calls into
    // the component holds one, so destruction must not be started from inside such a callback: the
    // wait would be for its own caller.
    std::unique_lock g(FCountLock);
    FCountZero.wait(g, [&] { return FRefCount == 0; });
  }
  // The binding is over: no callback can start a time-out any more. Stop the armed timers
  // (each kill waits for a routine of it that runs now), then wait for a routine that had
  // already taken its timer out of its slot.
  ClearAll();
  std::vector<uint32_t> armed;
  {
    std::lock_guard g(FLock);
    for (TimerSlot& slot : FTimers) {
      if (slot.armed) armed.push_back(slot.armed);
      // A routine that fires from now on finds no slot with its id and leaves without touching a
      // binding.
      slot.armed = 0;
    }
  }
  // Killed outside FLock: the kill waits for a running routine, and that routine needs FLock in
  // TimerFired, so holding the lock here would block both for good.
  for (uint32_t id : armed) mmtimer::TimeKillEvent(id);
  std::unique_lock g(FCountLock);
  FCountZero.wait(g, [&] { return FTimerRoutines == 0; });
}

// ---- starting and ending ----------------------------------------------------------------

HRESULT TORVOUrlMoniker::StartSync() {
  FBindOptions = {};
  // Counts the bindings in total, not the repeats: with AutoRetry 3 at most three bindings run,
  // while 0 and 1 both give a single one.
  FBindingsLeft = FAutoRetry;
  return Start();
}

HRESULT TORVOUrlMoniker::StartASync() {
  FBindOptions = {Option::Asynchronous, Option::AsyncStorage};
  FBindingsLeft = FAutoRetry;
  return Start();
}

HRESULT TORVOUrlMoniker::Start() {
  std::shared_ptr<IMoniker> moniker;
  std::shared_ptr<IBindCtx> context;
  std::string url;
  {
    std::lock_guard g(FLock);
    if (FMoniker) return kBusy;
    // Every start, including a restart from OnStopBinding, drops the status, headers and body of
    // the binding before it, so a failed attempt leaves nothing in the next one's answer.
    FRedirected = false;
    FTimedOut = false;
    FHTTPStatus = 0;
    FLastError = 0;
    FLastErrorText.clear();
    FAbortPending = false;
    FTimedOutPending = false;
    FResponseStream.Clear();
    FResponseHeaders.Clear();
    FBindOptions.Include(Option::FromUrlmon);
    if (!FUseCache) {
      FBindOptions.Include(Option::GetNewestVersion);
      FBindOptions.Include(Option::Pragma_No_Cache);
    }
    url = FURL;
    // FMoniker is still null on failure, so the component stays free for another start. FLastError
    // was reset above, which makes the result 0.
    if (!Succeeded(CreateURLMoniker(nullptr, url, &moniker))) return FLastError.load();
    FMoniker = moniker;  // busy from here on
  }
  HRESULT hr = CreateAsyncBindCtx(0, static_cast<IBindStatusCallback*>(this), nullptr, &context);
  if (Succeeded(hr)) {
    // Locked because Abort or ClearAll on another thread may already be looking at the binding
    // objects: FMoniker has been visible since the lock was let go.
    std::lock_guard g(FLock);
    FBindCtx = context;
  }
  if (Succeeded(hr) && IsValidURL(context.get(), url, 0) != S_OK) hr = INET_E_INVALID_URL;
  if (!Succeeded(hr)) {
    ClearAll();  // no binding began: nothing holds the component
    return FLastError.load();
  }
  // The call keeps its own references to the moniker and the context, so that ClearAll on
  // another thread never frees them under the binding.
  std::shared_ptr<IStream> stream;
  hr = moniker->BindToStorage(context.get(), nullptr, Iid::Stream, &stream);
  // The binding goes on in the background. Its outcome arrives through OnStopBinding, and the
  // local references to moniker and context may end here.
  if (hr == MK_S_ASYNCHRONOUS) return S_OK;
  bool stillHeld;
  {
    std::lock_guard g(FLock);
    // Compares with this call's own moniker instead of testing for null: OnStopBinding may have
    // cleared it and begun another binding meanwhile, which must not be cleared here. The local
    // reference keeps the old object alive, so a new moniker cannot have the same address.
    stillHeld = FMoniker == moniker;
  }
  if (stillHeld) ClearAll();  // refused before the binding began (its end clears otherwise)
  return FLastError.load();
}

// The binding objects taken out under the lock; released after it in this order: binding,
// data stream, context, moniker.
struct TORVOUrlMoniker::Released {
  std::shared_ptr<IMoniker> moniker;
  std::shared_ptr<IBindCtx> context;
  std::shared_ptr<IStream> stream;
  std::shared_ptr<IBinding> binding;
};

TORVOUrlMoniker::Released TORVOUrlMoniker::ReleaseLocked() {
  Released out;
  // Stops the time-outs even when no moniker is held. The platform timers stay armed, and their
  // routines find the slot not running.
  for (TimerSlot& slot : FTimers) slot.running = false;
  if (FMoniker) {
    out.binding = std::move(FBinding);
    out.stream = std::move(FDataStream);
    out.context = std::move(FBindCtx);
    out.moniker = std::move(FMoniker);
  }
  return out;
}

TORVOUrlMoniker::Released TORVOUrlMoniker::EndLocked(bool timedOut, uint32_t timeOutMs) {
  if (!FMoniker) return {};  // nothing runs: harmless
  if (timedOut) FTimedOutAfter = timeOutMs;
  if (!FBinding) {
    // The start has not reached its binding yet: OnStartBinding refuses it.
    FAbortPending = true;
    FTimedOutPending = FTimedOutPending || timedOut;
    return {};
  }
  // Set before the binding is broken, so that OnStopBinding, which the break leads to, reports a
  // time-out instead of the plain abort result.
  if (timedOut) FTimedOut = true;
  return ReleaseLocked();
}

void TORVOUrlMoniker::Abort() {
  Released released;
  {
    std::lock_guard g(FLock);
    released = EndLocked(false);
  }
  // Called without FLock, because the break can lead to OnStopBinding, which takes that lock
  // itself. The local reference keeps the binding alive although the component has already given
  // it up.
  if (released.binding) released.binding->Abort();
}

void TORVOUrlMoniker::ClearAll() {
  // Declared before the guard so that it is destroyed after it: the last references go once FLock
  // is free, and whatever their release calls back into can take the lock.
  Released released;
  std::lock_guard g(FLock);
  released = ReleaseLocked();
}

bool TORVOUrlMoniker::Busy() const {
  std::lock_guard g(FLock);
  return FMoniker != nullptr;
}

// ---- timers -----------------------------------------------------------------------------

uint32_t TORVOUrlMoniker::ArmTimer(TimerSlot& slot) {
  // With a timer armed for tick 10000 and a new deadline of 15000 nothing is done: the routine at
  // 10000 finds the deadline 5000 ms away and arms again. With a new deadline of 8000 the old
  // timer would come too late, so a new one takes its place and the old id goes back to the caller
  // to be killed after unlocking.
  if (slot.armed && TickNotAfter(slot.armedDue, slot.deadline)) return 0;  // fires in time: it rearms then
  uint32_t replaced = slot.armed;
  // The signed difference stays right when the tick wraps. A deadline already passed gives a
  // negative delay, which is raised to 1 ms so that the timer fires at once.
  auto delay = static_cast<int32_t>(slot.deadline - GetTickCount());
  slot.armed = mmtimer::TimeSetEvent(static_cast<uint32_t>(std::max<int32_t>(delay, 1)), kTimerResolutionMs,
                                     &TimerRoutine, reinterpret_cast<uintptr_t>(this), mmtimer::TIME_ONESHOT);
  slot.armedDue = slot.deadline;
  return replaced;
}

void TORVOUrlMoniker::StartTimer(Timer timer, uint32_t delayMs) {
  uint32_t replaced;
  {
    std::lock_guard g(FLock);
    TimerSlot& slot = FTimers[timer];
    // A running time-out keeps its first deadline. OnProgress asks for the overall one at every
    // report, and without this test a steady flow of reports would push its end back for ever.
    if (slot.running) return;
    slot.running = true;
    slot.delayMs = delayMs;
    slot.deadline = GetTickCount() + delayMs;
    replaced = ArmTimer(slot);
  }
  if (replaced) mmtimer::TimeKillEvent(replaced);  // returns once a routine of it is done
}

void TORVOUrlMoniker::StopTimer(Timer timer) {
  std::lock_guard g(FLock);
  FTimers[timer].running = false;
}

void TORVOUrlMoniker::TimerRoutine(uint32_t id, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
  reinterpret_cast<TORVOUrlMoniker*>(user)->TimerFired(id);
}

void TORVOUrlMoniker::TimerFired(uint32_t id) {
  {
    // Counted before anything else is touched, so that destruction, which waits for this count
    // after killing the timers, cannot finish while the routine works on the component.
    std::lock_guard g(FCountLock);
    ++FTimerRoutines;
  }
  {
    Released released;
    {
      std::lock_guard g(FLock);
      for (TimerSlot& slot : FTimers) {
        // The id is matched against what the slots hold now; a timer that was replaced or taken
        // out by destruction matches none and has no effect.
        if (slot.armed != id) continue;
        slot.armed = 0;
        if (!slot.running) break;  // its time-out was stopped
        // One millisecond of tolerance lets a slightly early timer count. For deadline 5000, tick
        // 4999 is due, while at 4998 the timer is armed again for 2 ms.
        if (TickNotAfter(slot.deadline, GetTickCount() + 1)) {
          // Due: the binding that holds this deadline ends, decided and released in this one
          // step, so that a late routine cannot reach the binding after it.
          slot.running = false;
          released = EndLocked(true, slot.delayMs);
        } else {
          // The returned id needs no kill: the slot's id was set to 0 above, so no timer is being
          // replaced.
          ArmTimer(slot);  // it was armed for an earlier binding: arm it again for this one
        }
        break;
      }
    }
    if (released.binding) released.binding->Abort();
  }  // the binding objects are let go of before destruction may go on
  std::lock_guard g(FCountLock);
  // Notified while the lock is held, so that the waiting destruction cannot go on and destroy the
  // condition variable before the notification is done.
  if (--FTimerRoutines == 0) FCountZero.notify_all();
}

// ---- properties -------------------------------------------------------------------------

std::string TORVOUrlMoniker::LastErrorText() const {
  std::lock_guard g(FLock);
  return FLastErrorText;
}

std::string TORVOUrlMoniker::URL() const {
  std::lock_guard g(FLock);
  return FURL;
}

void TORVOUrlMoniker::SetURL(std::string v) {
  std::lock_guard g(FLock);
  FURL = std::move(v);
}

std::string TORVOUrlMoniker::Cookie() const { return FCookie; }
void TORVOUrlMoniker::SetCookie(std::string v) { FCookie = std::move(v); }
std::string TORVOUrlMoniker::UserAgent() const { return FUserAgent; }
void TORVOUrlMoniker::SetUserAgent(std::string v) { FUserAgent = std::move(v); }

void TORVOUrlMoniker::setBodyStream(TStream& stream) {
  FRequestBody.Clear();
  FRequestBody.LoadFromStream(stream);
}

void TORVOUrlMoniker::SetBody(std::string_view text) {
  FRequestBody.Clear();
  if (!text.empty()) FRequestBody.Assign(text);
}

std::string TORVOUrlMoniker::Body() const {
  std::string_view bytes = FResponseStream.View();
  // Without a zero byte, find gives npos and substr then takes everything. The stream itself keeps
  // the bytes after a zero, so binary answers should be read from ResponseStream.
  return std::string(bytes.substr(0, bytes.find('\0')));
}

// ---- helpers ----------------------------------------------------------------------------

std::string TORVOUrlMoniker::URLEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Unsigned, because a byte above 127 could otherwise be negative and give an index outside
    // kHex. The text "a b&é" becomes "a+b%26%C3%A9", with one escape for each UTF-8 byte.
    auto c = static_cast<unsigned char>(ch);
    if (IsAsciiAlnum(c) || c == '_' || c == '-') {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string TORVOUrlMoniker::URLDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Both digits must lie inside the text, so "%4" at the end is copied as it stands. A decoded
    // byte is not looked at again: "%26" gives a plain "&", while a bare "&" gives a line break.
    if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else if (c == '&') {
      out += "\r\n";
    } else if (c == '+') {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// The results are the Windows code page identifiers; a value outside the enumeration falls through
// to 0, the ANSI code page.
uint32_t TORVOUrlMoniker::CodePageToValue(TORVOUrlMonikerCodePage codePage) {
  switch (codePage) {
    case TORVOUrlMonikerCodePage::Ansi:
      return 0;
    case TORVOUrlMonikerCodePage::OEM:
      return 1;
    case TORVOUrlMonikerCodePage::Mac:
      return 2;
    case TORVOUrlMonikerCodePage::ThreadsAnsi:
      return 3;
    case TORVOUrlMonikerCodePage::Symbol:
      return 42;
    case TORVOUrlMonikerCodePage::UTF7:
      return 65000;
    case TORVOUrlMonikerCodePage::UTF8:
      return 65001;
  }
  return 0;
}

uint32_t TORVOUrlMoniker::MethodToValue(TORVOUrlMonikerMethod method) {
  switch (method) {
    case TORVOUrlMonikerMethod::Get:
      return BINDVERB_GET;
    case TORVOUrlMonikerMethod::Post:
      return BINDVERB_POST;
    case TORVOUrlMonikerMethod::Put:
      return BINDVERB_PUT;
    case TORVOUrlMonikerMethod::Head:
      // HEAD has no bind verb of its own; GetBindInfo passes its name as the custom verb next to
      // this value.
      return BINDVERB_CUSTOM;
  }
  return BINDVERB_GET;
}

bool TORVOUrlMoniker::IsInternetConnected() {
  uint32_t flags = 0;
  bool connected = wininet::InternetGetConnectedState(&flags, 0);
  bool offline = (flags & wininet::INTERNET_CONNECTION_OFFLINE) != 0;
  // The probe is tried only when the system reports no connection and no modem. Its first outcome
  // holds for the life of the process: after 1 this branch answers connected, after 2 it leaves
  // the answer at not connected without probing again.
  if (!connected && !(flags & wininet::INTERNET_CONNECTION_MODEM)) {
    int outcome = g_probeOutcome.load();
    // Only an address the application configured is ever probed; without one the answer is
    // the machine's own state, and nothing is remembered.
    if (outcome == 0 && !offline && !http::ConnectivityProbe().empty()) {
      bool reachable = wininet::InternetCheckConnection({}, wininet::FLAG_ICC_FORCE_CONNECTION, 0);
      g_probeOutcome = reachable ? 1 : 2;
      connected = reachable;
    } else if (outcome == 1) {
      connected = true;
    }
  }
  // Being set offline outweighs both a reported connection and a remembered probe.
  return connected && !offline;
}

bool TORVOUrlMoniker::ConnectInternet(uint32_t parentWindow) {
  uint32_t flags = 0;
  wininet::InternetGetConnectedState(&flags, 0);
  if (flags & wininet::INTERNET_CONNECTION_OFFLINE) {
    if (!wininet::InternetGoOnline({}, parentWindow, 0)) return false;
    // Going online is not enough by itself: when the machine is still not connected, the call goes
    // on to dialling, which needs a parent window.
    if (IsInternetConnected()) return true;
  }
  if (parentWindow == 0) return false;
  uint64_t connection = 0;
  return wininet::InternetDial(parentWindow, {}, wininet::INTERNET_DIAL_FORCE_PROMPT, &connection, 0) == 0;
}

// ---- IUnknown ---------------------------------------------------------------------------

HRESULT TORVOUrlMoniker::QueryInterface(Iid iid, void** object) {
  if (!object) return E_POINTER;
  // Each interface is a separate base with its own address, so the pointer has to be converted to
  // the exact interface before it becomes a void pointer. IWindowForBindingUI is reached through
  // IHttpSecurity.
  switch (iid) {
    case Iid::Unknown:
    case Iid::BindStatusCallback:
      *object = static_cast<IBindStatusCallback*>(this);
      break;
    case Iid::HttpNegotiate:
      *object = static_cast<IHttpNegotiate*>(this);
      break;
    case Iid::Authenticate:
      *object = static_cast<IAuthenticate*>(this);
      break;
    case Iid::WindowForBindingUI:
      *object = static_cast<IWindowForBindingUI*>(static_cast<IHttpSecurity*>(this));
      break;
    case Iid::HttpSecurity:
      *object = static_cast<IHttpSecurity*>(this);
      break;
    default:
      *object = nullptr;
      return E_NOINTERFACE;
  }
  // The caller receives a counted reference and must release it, or destruction waits without end.
  AddRef();
  return S_OK;
}

uint32_t TORVOUrlMoniker::AddRef() {
  std::lock_guard g(FCountLock);
  return static_cast<uint32_t>(++FRefCount);
}

uint32_t TORVOUrlMoniker::Release() {
  std::lock_guard g(FCountLock);
  int32_t count = --FRefCount;
  if (count == 0) FCountZero.notify_all();
  return static_cast<uint32_t>(count);
}

// ---- IBindStatusCallback ----------------------------------------------------------------

HRESULT TORVOUrlMoniker::OnStartBinding(uint32_t, std::shared_ptr<IBinding> binding) {
  std::lock_guard g(FLock);
  if (FAbortPending) {  // Abort came before the binding could be reached
    // The time-out came before there was a binding to break. Marking it now lets OnStopBinding
    // report it as a time-out.
    if (FTimedOutPending) FTimedOut = true;
    return E_ABORT;
  }
  // From here on Abort and the time-outs break the binding directly instead of leaving a pending
  // mark.
  FBinding = std::move(binding);
  return S_OK;
}

HRESULT TORVOUrlMoniker::GetPriority(int32_t* priority) {
  if (priority) *priority = 0;
  return S_OK;
}

HRESULT TORVOUrlMoniker::OnLowResource(uint32_t) { return S_OK; }

HRESULT TORVOUrlMoniker::OnProgress(uint32_t progress, uint32_t progressMax, uint32_t statusCode,
                                    std::string_view statusText) {
  // The first report starts the overall time-out. The others follow the phases: connect runs from
  // finding the resource to sending the request, send from there to the first data, and receive to
  // the end of the download. A length of 0 switches a time-out off.
  if (FTimeOut != 0) StartTimer(kOverall, FTimeOut);
  switch (statusCode) {
    case BINDSTATUS_FINDINGRESOURCE:
      if (FConnectTimeOut != 0) StartTimer(kConnect, FConnectTimeOut);
      break;
    case BINDSTATUS_REDIRECTING:
      // The new address replaces the property for good, so a restart goes straight to the
      // redirect's target and a time-out text names that host.
      SetURL(std::string(statusText));
      FRedirected = true;
      break;
    case BINDSTATUS_BEGINDOWNLOADDATA:
      // The announced length sizes the stream once instead of piece by piece (up to a bound:
      // the length is the server's word).
      try {
        FResponseStream.Reserve(std::min<int64_t>(progressMax, kMaxPresize));
      } catch (...) {
      }
      StopTimer(kSend);
      if (FReceiveTimeOut != 0) StartTimer(kReceive, FReceiveTimeOut);
      break;
    case BINDSTATUS_ENDDOWNLOADDATA:
      StopTimer(kReceive);
      break;
    case BINDSTATUS_SENDINGREQUEST:
      StopTimer(kConnect);
      if (FSendTimeOut != 0) StartTimer(kSend, FSendTimeOut);
      break;
    default:
      break;
  }
  // The handler gets the maximum before the progress, the reverse of this method's own order. It
  // runs on the binding's thread with no lock held.
  if (FOnRequestProgress) FOnRequestProgress(this, statusCode, progressMax, progress);
  return S_OK;
}

HRESULT TORVOUrlMoniker::OnStopBinding(HRESULT result, std::string_view error) {
  HRESULT last = result;
  std::string text(error);
  // A time-out outranks the result handed in, since breaking the binding would otherwise look like
  // an abort. This also decides on repeats: a time-out may be restarted, an E_ABORT is not.
  if (FTimedOut) {
    last = INET_E_CONNECTION_TIMEOUT;
    std::lock_guard g(FLock);
    text = "timed out after " + http::DurationText(FTimedOutAfter) + " (" + http::HostAndPort(FURL) + ")";
  } else if (FMethod == TORVOUrlMonikerMethod::Head && result == INET_E_DATA_NOT_AVAILABLE) {
    last = S_OK;  // a HEAD answer has no body
  }
  if (last == S_OK) text.clear();
  {
    std::lock_guard g(FLock);
    FLastErrorText = std::move(text);
  }
  FLastError = last;
  // Must come before the restart and the event, because Start answers kBusy for as long as
  // FMoniker is held. The error is stored first, so a thread that sees Busy turn false reads this
  // binding's result.
  ClearAll();
  bool ending = FShuttingDown.load() || IsDestroying();
  // With AutoRetry 3 the count goes from 3 to 2 to 1, and the third failure is the one reported. A
  // component being destroyed neither restarts nor calls its handler.
  if (last != S_OK && last != E_ABORT && FBindingsLeft > 1 && !ending) {
    --FBindingsLeft;
    Start();
    return S_OK;
  }
  if (FOnComplete && !ending) FOnComplete(this, last);
  return S_OK;
}

HRESULT TORVOUrlMoniker::GetBindInfo(uint32_t* bindFlags, BindInfo* info) {
  if (!bindFlags || !info) return E_INVALIDARG;
  // Certificates are always verified: the option is never handed on.
  TORVOUrlMonikerOptions options = FBindOptions;
  // Taken out of the local copy only; FBindOptions keeps what was set.
  options.Exclude(Option::IgnoreSecurityProblem);
  *bindFlags = OptionsToValue(options);
  info->size = sizeof(BindInfo);
  info->extra_info.clear();
  info->bind_info_flags = 0;
  info->verb = MethodToValue(FMethod);
  info->custom_verb = FMethod == TORVOUrlMonikerMethod::Head ? "HEAD" : "";
  info->code_page = CodePageToValue(FCodePage);
  info->security = SecurityAttributes{12, nullptr, false};
  // The exchange itself ends at the whole-binding time-out too: the timer may come late.
  info->timeout_ms = FTimeOut;
  // The medium owns its copy of the body, which goes with the binding.
  info->data = StgMedium{};
  info->data.tymed = info->verb != BINDVERB_GET ? TYMED_HGLOBAL : TYMED_NULL;
  info->data_size = 0;
  if (info->verb == BINDVERB_POST && FRequestBody.Size() > 0) {
    // Copies the whole body whatever the stream's position, so a restarted binding sends it again
    // in full.
    info->data.hglobal.assign(FRequestBody.Memory(), FRequestBody.Memory() + FRequestBody.Size());
    info->data_size = static_cast<uint32_t>(FRequestBody.Size());
  }
  return S_OK;
}

HRESULT TORVOUrlMoniker::OnDataAvailable(uint32_t flags, uint32_t size, const FormatEtc*, StgMedium* medium) {
  try {
    std::shared_ptr<IStream> stream;
    {
      std::lock_guard g(FLock);
      if ((flags & BSCF_FIRSTDATANOTIFICATION) && !FDataStream && medium && medium->tymed == TYMED_ISTREAM)
        FDataStream = medium->stream;
      // The local reference keeps the stream alive while it is read, even if Abort takes the
      // member away at that moment. Once the member is gone, later notifications find nothing to
      // read and are ignored.
      stream = FDataStream;
    }
    if (!stream) return S_OK;
    // The notification's size is the total available so far, not an increment. With 1000 bytes
    // copied and a size of 1500, 500 are asked for; if only 300 are read, the stream is cut to
    // 1300 and the next notification asks for the rest.
    int64_t copied = FResponseStream.Position();
    if (size <= copied) return S_OK;
    // The bytes not yet copied go straight into the response stream's memory.
    auto wanted = static_cast<uint32_t>(size - copied);
    // Grown before Memory() is asked for, because growing may move the buffer.
    FResponseStream.SetSize(copied + wanted);
    uint32_t read = 0;
    stream->Read(FResponseStream.Memory() + copied, wanted, &read);
    FResponseStream.SetSize(copied + read);
    FResponseStream.SetPosition(copied + read);
  } catch (...) {
    // A failure to copy must not end the binding.
  }
  return S_OK;
}

HRESULT TORVOUrlMoniker::OnObjectAvailable(Iid, urlmon::IUnknown*) { return S_OK; }

// ---- IHttpNegotiate ---------------------------------------------------------------------

HRESULT TORVOUrlMoniker::BeginningTransaction(std::string_view url, std::string_view, uint32_t,
                                              std::string* additionalHeaders) {
  if (!FCookie.empty()) wininet::InternetSetCookie(url, "", FCookie);
  if (additionalHeaders) *additionalHeaders = FRequestHeaders.Text();
  return S_OK;
}

HRESULT TORVOUrlMoniker::OnResponse(uint32_t status, std::string_view responseHeaders, std::string_view,
                                    std::string* additionalRequestHeaders) {
  FHTTPStatus = status;
  // A further response within the same binding replaces the header lines of the one before.
  FResponseHeaders.Clear();
  size_t start = 0;
  // Takes the lines that end in CR LF and skips empty ones: "A: 1", CR LF, "B: 2", CR LF, CR LF
  // gives two entries. Text after the last CR LF is not added.
  for (size_t end; (end = responseHeaders.find("\r\n", start)) != std::string_view::npos; start = end + 2)
    if (end > start) FResponseHeaders.Add(std::string(responseHeaders.substr(start, end - start)));
  if (additionalRequestHeaders) additionalRequestHeaders->clear();
  return S_OK;
}

// ---- IAuthenticate, IWindowForBindingUI, IHttpSecurity ----------------------------------

HRESULT TORVOUrlMoniker::Authenticate(uint64_t* window, std::string* user, std::string* password) {
  // Each output may be null. Success with empty names tells the binding to go on without
  // credentials or a prompt.
  if (window) *window = 0;
  if (user) user->clear();
  if (password) password->clear();
  return S_OK;
}

HRESULT TORVOUrlMoniker::GetWindow(WindowReason, uint64_t* window) {
  if (!window) return E_INVALIDARG;
  *window = FShowSecurityError;
  return S_OK;
}

// Refuses whatever the problem is. With GetBindInfo removing the ignore option, no setting of the
// component lets a bad certificate pass.
HRESULT TORVOUrlMoniker::OnSecurityProblem(uint32_t) { return E_ABORT; }

}  // namespace orvo
