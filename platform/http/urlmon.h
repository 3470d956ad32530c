// URL monikers on the engine: binding an http(s) address to a stream while calling the
// client's bind-status callback, as the URL-moniker client expects.
//
//   std::shared_ptr<IMoniker> moniker;  CreateURLMoniker(nullptr, url, &moniker);
//   std::shared_ptr<IBindCtx> context;  CreateAsyncBindCtx(0, client, nullptr, &context);
//   IsValidURL(context.get(), url, 0);                                  // S_OK
//   std::shared_ptr<IStream> stream;
//   HRESULT hr = moniker->BindToStorage(context.get(), nullptr, Iid::Stream, &stream);
//
// The binding asks the client, in this order, on the thread that calls BindToStorage:
//   OnStartBinding(0, binding)            the binding object; its Abort ends the binding
//   GetBindInfo(&bindf, &info)            method (verb), body (medium), flags
// and then, inside the call (no BINDF_ASYNCHRONOUS: BindToStorage returns the result) or on a
// background thread (BINDF_ASYNCHRONOUS: BindToStorage returns MK_S_ASYNCHRONOUS at once):
//   BeginningTransaction(url, "", 0, &extra)       extra header lines (CR LF ended) to send
//   OnProgress(.., BINDSTATUS_FINDINGRESOURCE, host), OnProgress(.., BINDSTATUS_CONNECTING, host),
//   OnProgress(.., BINDSTATUS_SENDINGREQUEST, host)
//   [OnProgress(.., BINDSTATUS_REDIRECTING, new url), then the three above again]
//   OnResponse(status, raw header block, request headers, &extra)
//   OnProgress(size, max, BINDSTATUS_BEGINDOWNLOADDATA, url), OnDataAvailable(FIRST, size, ..)
//   OnProgress(size, max, BINDSTATUS_DOWNLOADINGDATA, url), OnDataAvailable(INTERMEDIATE, ..) ...
//   OnProgress(size, size, BINDSTATUS_ENDDOWNLOADDATA, url), OnDataAvailable(LAST | FULLY, ..)
//   OnStopBinding(result, text)
// then releases its reference on the client as its very last act (see IUnknown below).
//
// Results of OnStopBinding:
//   S_OK                           a complete answer, whatever its HTTP status
//   E_ABORT                        IBinding::Abort, or a callback that returned a failure
//   INET_E_CONNECTION_TIMEOUT      the connection or the answer timed out
//   INET_E_RESOURCE_NOT_FOUND      the host name does not resolve
//   INET_E_CANNOT_CONNECT          the server cannot be reached
//   INET_E_DOWNLOAD_FAILURE        the connection broke, or the answer was invalid or truncated
//   INET_E_DATA_NOT_AVAILABLE      a HEAD answer (it has no body)
//   INET_E_INVALID_CERTIFICATE     the server's certificate is not acceptable
//   INET_E_SECURITY_PROBLEM        the secure channel could not be set up
//   INET_E_REDIRECT_FAILED         a redirect that cannot be followed (also https to http)
//   INET_E_INVALID_URL             an unusable address
//   INET_E_INVALID_REQUEST         a refused extra header line (nothing is sent)
//   HResultFromWin32(12182)        the answer's header lines are too large
//   E_OUTOFMEMORY, E_FAIL          no memory, an internal failure
// A certificate or channel problem is told to IHttpSecurity::OnSecurityProblem when the client
// has it, but the binding always ends: no answer of the client (nor BINDF_IGNORESECURITYPROBLEM)
// continues on an invalid certificate. IAuthenticate::Authenticate is asked when the server
// wants Basic authentication; the engine never invents credentials.
//
// The process-wide session serves every binding: connections are kept alive between bindings,
// and the process cookie store (InternetSetCookie) is used. The code page is not used (bodies
// are bytes). The client's timers end slow bindings; BindInfo::timeout_ms bounds the exchange
// itself as well, so that a binding ends in time even when a timer comes late.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::urlmon {

using HRESULT = std::int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT MK_S_ASYNCHRONOUS = 0x000401E8;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);

// A system error number as a failure result (facility 7).
constexpr HRESULT HResultFromWin32(uint32_t code) {
  return code == 0 ? S_OK : static_cast<HRESULT>((code & 0xFFFF) | 0x80070000u);
}
inline constexpr HRESULT INET_E_INVALID_URL = static_cast<HRESULT>(0x800C0002);
inline constexpr HRESULT INET_E_CANNOT_CONNECT = static_cast<HRESULT>(0x800C0004);
inline constexpr HRESULT INET_E_RESOURCE_NOT_FOUND = static_cast<HRESULT>(0x800C0005);
inline constexpr HRESULT INET_E_DATA_NOT_AVAILABLE = static_cast<HRESULT>(0x800C0007);
inline constexpr HRESULT INET_E_DOWNLOAD_FAILURE = static_cast<HRESULT>(0x800C0008);
inline constexpr HRESULT INET_E_CONNECTION_TIMEOUT = static_cast<HRESULT>(0x800C000B);
inline constexpr HRESULT INET_E_INVALID_REQUEST = static_cast<HRESULT>(0x800C000C);
inline constexpr HRESULT INET_E_UNKNOWN_PROTOCOL = static_cast<HRESULT>(0x800C000D);
inline constexpr HRESULT INET_E_SECURITY_PROBLEM = static_cast<HRESULT>(0x800C000E);
inline constexpr HRESULT INET_E_REDIRECT_FAILED = static_cast<HRESULT>(0x800C0014);
inline constexpr HRESULT INET_E_RESULT_DISPATCHED = static_cast<HRESULT>(0x800C0017);
inline constexpr HRESULT INET_E_INVALID_CERTIFICATE = static_cast<HRESULT>(0x800C0019);

inline constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }

// Bind flags (GetBindInfo).
inline constexpr uint32_t BINDF_ASYNCHRONOUS = 0x00000001;
inline constexpr uint32_t BINDF_ASYNCSTORAGE = 0x00000002;
inline constexpr uint32_t BINDF_GETNEWESTVERSION = 0x00000010;
inline constexpr uint32_t BINDF_IGNORESECURITYPROBLEM = 0x00000100;  // has no effect
inline constexpr uint32_t BINDF_PRAGMA_NO_CACHE = 0x00002000;
inline constexpr uint32_t BINDF_FROMURLMON = 0x00100000;

// Verbs.
inline constexpr uint32_t BINDVERB_GET = 0;
inline constexpr uint32_t BINDVERB_POST = 1;
inline constexpr uint32_t BINDVERB_PUT = 2;
inline constexpr uint32_t BINDVERB_CUSTOM = 3;

// Progress codes.
inline constexpr uint32_t BINDSTATUS_FINDINGRESOURCE = 1;
inline constexpr uint32_t BINDSTATUS_CONNECTING = 2;
inline constexpr uint32_t BINDSTATUS_REDIRECTING = 3;
inline constexpr uint32_t BINDSTATUS_BEGINDOWNLOADDATA = 4;
inline constexpr uint32_t BINDSTATUS_DOWNLOADINGDATA = 5;
inline constexpr uint32_t BINDSTATUS_ENDDOWNLOADDATA = 6;
inline constexpr uint32_t BINDSTATUS_SENDINGREQUEST = 11;

// Data notifications.
inline constexpr uint32_t BSCF_FIRSTDATANOTIFICATION = 0x01;
inline constexpr uint32_t BSCF_INTERMEDIATEDATANOTIFICATION = 0x02;
inline constexpr uint32_t BSCF_LASTDATANOTIFICATION = 0x04;
inline constexpr uint32_t BSCF_DATAFULLYAVAILABLE = 0x08;

// Storage medium types.
inline constexpr uint32_t TYMED_NULL = 0;
inline constexpr uint32_t TYMED_HGLOBAL = 1;
inline constexpr uint32_t TYMED_ISTREAM = 4;

enum class Iid {
  Unknown,
  BindStatusCallback,
  HttpNegotiate,
  Authenticate,
  WindowForBindingUI,
  HttpSecurity,
  Stream,
};

// The reference counting of the client's callback object. The binding takes one reference
// (AddRef) when BindToStorage starts and gives it back (Release) as its last act, after
// OnStopBinding returned; a client outlives its bindings by waiting for its count to drop.
// QueryInterface hands out an interface with a reference taken, which the binding releases.
class IUnknown {
 public:
  virtual HRESULT QueryInterface(Iid iid, void** object) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IUnknown() = default;
};

// A readable stream over the bytes received so far (the binding keeps appending to it).
class IStream {
 public:
  virtual ~IStream() = default;
  virtual HRESULT Read(void* buffer, uint32_t size, uint32_t* read) = 0;
  // origin 0: from the start, 1: from the current position, 2: from the end.
  virtual HRESULT Seek(int64_t move, uint32_t origin, uint64_t* position) = 0;
  virtual uint64_t Size() const = 0;
};

class IBinding {
 public:
  virtual ~IBinding() = default;
  // Ends the binding with E_ABORT; OnStopBinding still follows (at once when the binding is
  // blocked). INET_E_RESULT_DISPATCHED once OnStopBinding was called.
  virtual HRESULT Abort() = 0;
  virtual HRESULT Suspend() = 0;  // E_NOTIMPL
  virtual HRESULT Resume() = 0;   // E_NOTIMPL
  virtual HRESULT SetPriority(int32_t priority) = 0;
  virtual HRESULT GetPriority(int32_t* priority) = 0;
};

struct StgMedium {
  uint32_t tymed = TYMED_NULL;
  std::vector<uint8_t> hglobal;    // TYMED_HGLOBAL: the bytes (owned by the medium)
  std::shared_ptr<IStream> stream;  // TYMED_ISTREAM
  IUnknown* release = nullptr;     // not used: the medium owns what it holds
};

struct FormatEtc {
  uint32_t format = 0;
  uint32_t tymed = TYMED_ISTREAM;
};

struct SecurityAttributes {
  uint32_t length = 0;
  const void* descriptor = nullptr;
  bool inherit = false;
};

struct BindInfo {
  uint32_t size = sizeof(BindInfo);
  std::string extra_info;
  StgMedium data;                 // the body: TYMED_HGLOBAL bytes (not for BINDVERB_GET)
  uint32_t bind_info_flags = 0;
  uint32_t verb = BINDVERB_GET;
  std::string custom_verb;        // BINDVERB_CUSTOM: the method, for example "HEAD"
  uint32_t data_size = 0;         // bytes of `data` to send
  uint32_t options = 0;
  uint32_t options_flags = 0;
  uint32_t code_page = 0;
  SecurityAttributes security;
  // Added by this layer: the longest the exchange may take, from sending the request to the
  // end of the body (0: no limit); it then ends with INET_E_CONNECTION_TIMEOUT.
  uint32_t timeout_ms = 0;
};

class IBindStatusCallback : public IUnknown {
 public:
  virtual HRESULT OnStartBinding(uint32_t reserved, std::shared_ptr<IBinding> binding) = 0;
  virtual HRESULT GetPriority(int32_t* priority) = 0;
  virtual HRESULT OnLowResource(uint32_t reserved) = 0;
  virtual HRESULT OnProgress(uint32_t progress, uint32_t progress_max, uint32_t status_code,
                             std::string_view status_text) = 0;
  virtual HRESULT OnStopBinding(HRESULT result, std::string_view error) = 0;
  virtual HRESULT GetBindInfo(uint32_t* bind_flags, BindInfo* info) = 0;
  virtual HRESULT OnDataAvailable(uint32_t flags, uint32_t size, const FormatEtc* format, StgMedium* medium) = 0;
  virtual HRESULT OnObjectAvailable(Iid iid, IUnknown* object) = 0;

 protected:
  ~IBindStatusCallback() = default;
};

class IHttpNegotiate : public IUnknown {
 public:
  // `additional_headers` receives extra request header lines, each ended by CR LF.
  virtual HRESULT BeginningTransaction(std::string_view url, std::string_view headers, uint32_t reserved,
                                       std::string* additional_headers) = 0;
  virtual HRESULT OnResponse(uint32_t status, std::string_view response_headers, std::string_view request_headers,
                             std::string* additional_request_headers) = 0;

 protected:
  ~IHttpNegotiate() = default;
};

class IAuthenticate : public IUnknown {
 public:
  // S_OK with a user name supplies credentials; anything else (or an empty user) supplies none.
  virtual HRESULT Authenticate(uint64_t* window, std::string* user, std::string* password) = 0;

 protected:
  ~IAuthenticate() = default;
};

enum class WindowReason { Http, Authenticate, Security };

class IWindowForBindingUI : public IUnknown {
 public:
  virtual HRESULT GetWindow(WindowReason reason, uint64_t* window) = 0;

 protected:
  ~IWindowForBindingUI() = default;
};

class IHttpSecurity : public IWindowForBindingUI {
 public:
  // `problem` is the WinInet number of the problem (12045 invalid CA, 12038 host name, ...).
  virtual HRESULT OnSecurityProblem(uint32_t problem) = 0;

 protected:
  ~IHttpSecurity() = default;
};

// The context of a binding: the callback it reports to. It borrows the callback; the binding
// takes its own reference for as long as it runs.
class IBindCtx {
 public:
  virtual ~IBindCtx() = default;
  virtual IBindStatusCallback* callback() const = 0;
};

class IMoniker {
 public:
  virtual ~IMoniker() = default;
  // `iid` must be Iid::Stream. Synchronous bindings return their result (S_OK with `stream`
  // set to the whole body, or the failure of OnStopBinding); asynchronous ones MK_S_ASYNCHRONOUS.
  virtual HRESULT BindToStorage(IBindCtx* context, IMoniker* left, Iid iid, std::shared_ptr<IStream>* stream) = 0;
  virtual std::string url() const = 0;
};

HRESULT CreateURLMoniker(const IMoniker* base, std::string_view url, std::shared_ptr<IMoniker>* moniker);
HRESULT CreateAsyncBindCtx(uint32_t reserved, IBindStatusCallback* callback, void* format_enumerator,
                           std::shared_ptr<IBindCtx>* context);
// S_OK for a well-formed http or https address, S_FALSE otherwise.
HRESULT IsValidURL(IBindCtx* context, std::string_view url, uint32_t reserved);

}  // namespace orvo::urlmon
