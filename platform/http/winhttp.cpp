/*
 * Puts the WinHTTP-style functions on one process-wide SurfaceCalls object, to which most of them
 * pass their arguments along with the fixed choices of this surface: no cookies, its own error
 * numbers, sending and receiving as separate steps. The time-out and option functions and
 * WinHttpReceiveResponse do their work here, on the object found behind the handle. Time-outs are
 * changed by copying the object's whole set, editing the copy and storing it back. ErrorCodeOf
 * turns engine failures into ERROR_WINHTTP_* numbers, both for SurfaceCalls and for
 * WinHttpRequest.
 */
#include <orvo/platform/http/winhttp.h>

#include <mutex>

#include <orvo/platform/http/surface_calls.h>

namespace orvo::winhttp {
namespace {

using http::detail::Fail;
using http::detail::HandleType;
using http::detail::SurfaceRequest;
using http::detail::SurfaceTimeouts;

constexpr uint32_t kDefaultSendMs = 30000;
constexpr uint32_t kDefaultReceiveMs = 30000;

// Built on the first call, which the language makes thread-safe for a local static. It is not
// deleted, so code that still runs during static destruction can close its handles.
http::detail::SurfaceCalls& Calls() {
  static auto* calls = new http::detail::SurfaceCalls(  // used until the process ends
      {INTERNET_SCHEME_HTTP, INTERNET_SCHEME_HTTPS, http::ERROR_INVALID_PARAMETER, &ErrorCodeOf});
  return *calls;
}

// Returns a pointer into `t`, valid only as long as `t` is, or null when the option is not a
// time-out. Setting and querying both go through here, so a new time-out option needs a row in
// this one place.
uint32_t* TimeoutField(SurfaceTimeouts& t, uint32_t option) {
  switch (option) {
    case WINHTTP_OPTION_RESOLVE_TIMEOUT: return &t.resolve;
    case WINHTTP_OPTION_CONNECT_TIMEOUT: return &t.connect;
    case WINHTTP_OPTION_SEND_TIMEOUT: return &t.send;
    case WINHTTP_OPTION_RECEIVE_TIMEOUT: return &t.receive;
    default: return nullptr;
  }
}

// -1 and 0 both mean no limit; the engine takes 0 for that.
bool TimeoutValue(int ms, uint32_t& out) {
  // Refused before `out` is written: cast to unsigned, -2 would become a limit of 4294967294 ms.
  if (ms < -1) return false;
  out = ms == -1 ? 0 : static_cast<uint32_t>(ms);
  return true;
}

}  // namespace

// Several kinds share a number: a refused https-to-http redirect and a cross-origin one both give
// 12156, so callers cannot tell them apart by number alone. The switch has no default, which lets
// a compiler warn when a new ErrorKind has no row.
uint32_t ErrorCodeOf(http::ErrorKind kind) {
  using K = http::ErrorKind;
  switch (kind) {
    case K::None: return http::ERROR_SUCCESS;
    case K::InvalidUrl: return ERROR_WINHTTP_INVALID_URL;
    case K::UnsupportedScheme: return ERROR_WINHTTP_UNRECOGNIZED_SCHEME;
    case K::InvalidHeader: return http::ERROR_INVALID_PARAMETER;
    case K::Resolve: return ERROR_WINHTTP_NAME_NOT_RESOLVED;
    case K::Connect: return ERROR_WINHTTP_CANNOT_CONNECT;
    case K::Timeout: return ERROR_WINHTTP_TIMEOUT;
    case K::Aborted: return ERROR_WINHTTP_OPERATION_CANCELLED;
    case K::SendFailed:
    case K::ConnectionReset:
    case K::Truncated: return ERROR_WINHTTP_CONNECTION_ERROR;
    case K::BadResponse: return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
    case K::HeaderOverflow: return ERROR_WINHTTP_HEADER_SIZE_OVERFLOW;
    case K::RedirectFailed:
    case K::RedirectInsecure:
    case K::RedirectCrossOrigin: return ERROR_WINHTTP_REDIRECT_FAILED;
    case K::TlsChannel: return ERROR_WINHTTP_SECURE_FAILURE;
    case K::TlsUntrustedRoot: return ERROR_WINHTTP_SECURE_INVALID_CA;
    case K::TlsHostName: return ERROR_WINHTTP_SECURE_CERT_CN_INVALID;
    case K::TlsDate: return ERROR_WINHTTP_SECURE_CERT_DATE_INVALID;
    case K::TlsRevoked: return ERROR_WINHTTP_SECURE_CERT_REVOKED;
    case K::TlsRevocationUnknown: return ERROR_WINHTTP_SECURE_CERT_REV_FAILED;
    case K::TlsWrongUsage: return ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE;
    case K::TlsInvalidCertificate: return ERROR_WINHTTP_SECURE_INVALID_CERT;
    case K::OutOfMemory: return http::ERROR_NOT_ENOUGH_MEMORY;
    case K::Internal: return ERROR_WINHTTP_INTERNAL_ERROR;
  }
  // Reached only for a value that matches none of the cases above.
  return ERROR_WINHTTP_INTERNAL_ERROR;
}

HINTERNET WinHttpOpen(std::string_view agent, uint32_t access_type, std::string_view proxy,
                      std::string_view proxy_bypass, uint32_t flags) {
  // The resolve and connect limits keep the values SurfaceTimeouts starts with; just the other two
  // are set here.
  SurfaceTimeouts t;
  t.send = kDefaultSendMs;
  t.receive = kDefaultReceiveMs;
  return Calls().Open(agent, access_type, proxy, proxy_bypass, flags, /*process_cookies=*/false, t);
}

bool WinHttpCloseHandle(HINTERNET handle) { return Calls().Close(handle); }

bool WinHttpCrackUrl(std::string_view url, uint32_t flags, URL_COMPONENTS& components) {
  return Calls().CrackUrl(url, flags, components);
}

bool WinHttpSetTimeouts(HINTERNET handle, int resolve_ms, int connect_ms, int send_ms, int receive_ms) {
  auto object = Calls().Find(handle);
  if (!object) return false;
  if (object->type == HandleType::Connect) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
  // All four values are converted into a local set first, so one bad value changes nothing: (0,
  // 60000, -2, 30000) leaves the handle's time-outs as they were.
  SurfaceTimeouts t;
  if (!TimeoutValue(resolve_ms, t.resolve) || !TimeoutValue(connect_ms, t.connect) || !TimeoutValue(send_ms, t.send) ||
      !TimeoutValue(receive_ms, t.receive))
    return Fail(http::ERROR_INVALID_PARAMETER);
  object->set_timeouts(t);
  return true;
}

bool WinHttpSetOption(HINTERNET handle, uint32_t option, const void* buffer, uint32_t length) {
  auto object = Calls().Find(handle);
  if (!object) return false;
  uint32_t value = 0;
  // The number is read before the option is examined, so an unreadable buffer is reported ahead of
  // an unknown option.
  if (!http::detail::ReadOptionNumber(buffer, length, value, http::ERROR_INSUFFICIENT_BUFFER)) return false;
  if (option == WINHTTP_OPTION_DISABLE_FEATURE) {
    if (object->type != HandleType::Request) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
    auto request = std::static_pointer_cast<SurfaceRequest>(object);
    // WinHttpReceiveResponse holds the same lock while it waits, so this blocks until a receive in
    // progress on the request has returned.
    std::lock_guard call(request->call_lock);
    // Works in one direction: a value without this bit succeeds and does not turn redirects back
    // on.
    if (value & WINHTTP_DISABLE_REDIRECTS) request->follow_redirects = false;
    return true;
  }
  SurfaceTimeouts t = object->timeouts();
  uint32_t* field = TimeoutField(t, option);
  if (!field) return Fail(ERROR_WINHTTP_INVALID_OPTION);
  // The cast brings back the sign: 0xFFFFFFFF becomes -1 and is stored as 0, while 0xFFFFFFFE
  // becomes -2 and is refused.
  if (!TimeoutValue(static_cast<int>(value), *field)) return Fail(http::ERROR_INVALID_PARAMETER);
  object->set_timeouts(t);
  return true;
}

bool WinHttpQueryOption(HINTERNET handle, uint32_t option, void* buffer, uint32_t* length) {
  auto object = Calls().Find(handle);
  if (!object) return false;
  if (!length) return Fail(http::ERROR_INVALID_PARAMETER);
  // Reads the stored form, so a time-out set as -1 comes back as 0. WINHTTP_OPTION_DISABLE_FEATURE
  // has no field and cannot be queried.
  SurfaceTimeouts t = object->timeouts();
  uint32_t* field = TimeoutField(t, option);
  if (!field) return Fail(ERROR_WINHTTP_INVALID_OPTION);
  return http::detail::WriteOptionValue(buffer, length, field, sizeof(uint32_t));
}

HINTERNET WinHttpConnect(HINTERNET session, std::string_view server, uint16_t port, uint32_t reserved) {
  return Calls().Connect(session, server, port, {}, {}, /*arguments_ok=*/true);
}

HINTERNET WinHttpOpenRequest(HINTERNET connect, std::string_view verb, std::string_view object,
                             std::string_view version, std::string_view referrer,
                             const std::vector<std::string>* accept_types, uint32_t flags) {
  // follow_redirects is not named here and keeps its default; WinHttpSetOption can switch it off
  // later.
  return Calls().OpenRequest(connect, verb, object, referrer, accept_types,
                             {.secure = (flags & WINHTTP_FLAG_SECURE) != 0, .use_cookies = false});
}

bool WinHttpAddRequestHeaders(HINTERNET request, std::string_view headers, uint32_t modifiers) {
  return Calls().AddHeaders(request, headers, (modifiers & WINHTTP_ADDREQ_FLAG_REPLACE) != 0);
}

bool WinHttpSendRequest(HINTERNET request, std::string_view headers, const void* optional, uint32_t optional_length,
                        uint32_t total_length, uintptr_t context) {
  // The length comparison travels as the argument check: 100 bytes with a total of 200 is passed
  // on as bad arguments. With receive false, the answer is left to WinHttpReceiveResponse.
  return Calls().Send(request, headers, optional, optional_length, total_length == optional_length,
                      /*receive=*/false);
}

bool WinHttpReceiveResponse(HINTERNET request, void* reserved) {
  auto r = Calls().Lookup<SurfaceRequest>(request, HandleType::Request);
  if (!r) return false;
  // Held for the whole wait, so other calls that take this request's call_lock queue behind it.
  std::lock_guard call(r->call_lock);
  http::Request* engine = r->engine();
  if (!engine) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  if (!engine->ReceiveResponse()) return Calls().FailOf(*engine);
  return true;
}

bool WinHttpQueryHeaders(HINTERNET request, uint32_t info_level, std::string_view name, std::string& text,
                         uint32_t& buffer_length, uint32_t* index) {
  return Calls().QueryHeaders(request, info_level, name, text, buffer_length, index);
}

bool WinHttpQueryHeaders(HINTERNET request, uint32_t info_level, std::string_view name, uint32_t& number,
                         uint32_t* index) {
  return Calls().QueryHeaders(request, info_level, name, number, index);
}

bool WinHttpReadData(HINTERNET request, void* buffer, uint32_t to_read, uint32_t* read) {
  return Calls().Read(request, buffer, to_read, read);
}

}  // namespace orvo::winhttp
