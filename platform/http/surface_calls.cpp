/*
 * Carries out the handle-based calls that the WinINet and WinHTTP surfaces have in common, on top
 * of Session and Request. Handles form a chain: Open makes a session, Connect a child of it and
 * OpenRequest a child of that; Send, QueryHeaders and Read then work on the request's engine. A
 * failing call reports an error number and returns false or 0. Numbers that are not shared
 * constants come from numbers_. Calls that use a request hold its call_lock, so they run one after
 * another.
 */
#include <orvo/platform/http/surface_calls.h>

#include <cstring>
#include <mutex>

#include <orvo/platform/http/header_query.h>
#include <orvo/platform/http/url.h>
#include <orvo/platform/http/winhttp.h>
#include <orvo/platform/http/wininet.h>

namespace orvo::http::detail {

// The numbers written once here are each surface's own names for them.
static_assert(wininet::INTERNET_OPEN_TYPE_PRECONFIG == kAccessPreconfig &&
              wininet::INTERNET_OPEN_TYPE_DIRECT == kAccessDirect &&
              wininet::INTERNET_OPEN_TYPE_PROXY == kAccessNamedProxy &&
              wininet::INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY == kAccessPreconfigNoAutoProxy &&
              wininet::INTERNET_FLAG_ASYNC == kOpenAsync);
static_assert(winhttp::WINHTTP_ACCESS_TYPE_DEFAULT_PROXY == kAccessPreconfig &&
              winhttp::WINHTTP_ACCESS_TYPE_NO_PROXY == kAccessDirect &&
              winhttp::WINHTTP_ACCESS_TYPE_NAMED_PROXY == kAccessNamedProxy &&
              winhttp::WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY == kAccessPreconfigNoAutoProxy &&
              winhttp::WINHTTP_FLAG_ASYNC == kOpenAsync);
// Both surfaces must agree on these codes, because the methods below report them directly and not
// through numbers_.
static_assert(wininet::ERROR_INTERNET_OPERATION_CANCELLED == kOperationCancelled &&
              winhttp::ERROR_WINHTTP_OPERATION_CANCELLED == kOperationCancelled &&
              wininet::ERROR_INTERNET_INCORRECT_HANDLE_TYPE == kIncorrectHandleType &&
              winhttp::ERROR_WINHTTP_INCORRECT_HANDLE_TYPE == kIncorrectHandleType &&
              wininet::ERROR_INTERNET_INCORRECT_HANDLE_STATE == kIncorrectHandleState &&
              winhttp::ERROR_WINHTTP_INCORRECT_HANDLE_STATE == kIncorrectHandleState &&
              wininet::ERROR_HTTP_HEADER_NOT_FOUND == kHeaderNotFound &&
              winhttp::ERROR_WINHTTP_HEADER_NOT_FOUND == kHeaderNotFound &&
              wininet::ERROR_HTTP_INVALID_QUERY_REQUEST == kInvalidQueryRequest &&
              winhttp::ERROR_WINHTTP_INVALID_QUERY_REQUEST == kInvalidQueryRequest);

std::shared_ptr<SurfaceObject> SurfaceCalls::Find(uint64_t handle) {
  auto object = table_.Find(handle);
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

// Turns the engine's error kind into the surface's own number and passes the engine's reason on as
// the text.
bool SurfaceCalls::FailOf(const Request& engine) const {
  return Fail(numbers_.of_kind(engine.error().kind), engine.error().reason);
}

// A code of 0 means success. The three codes known here get a text with the address appended in
// brackets; another code is reported by its number alone.
bool SurfaceCalls::CrackUrl(std::string_view url, uint32_t flags, UrlComponents& components) const {
  uint32_t code = CrackUrlComponents(url, flags, components, numbers_.scheme_http, numbers_.scheme_https);
  if (code == 0) return true;
  const char* why = code == kCrackUnrecognizedScheme ? ErrorKindName(ErrorKind::UnsupportedScheme)
                    : code == ERROR_INSUFFICIENT_BUFFER ? "a part of the address is longer than its buffer"
                    : code == kCrackInvalidUrl          ? ErrorKindName(ErrorKind::InvalidUrl)
                                                        : nullptr;
  if (!why) return Fail(code);
  return Fail(code, std::string(why) + " (" + AddressForMessages(url) + ")");
}

uint64_t SurfaceCalls::Open(std::string_view agent, uint32_t access_type, std::string_view proxy,
                            std::string_view proxy_bypass, uint32_t flags, bool process_cookies,
                            const SurfaceTimeouts& timeouts) {
  // Calls here block until they are done, so an asynchronous session is refused before anything is
  // created.
  if (flags & kOpenAsync) return FailHandle(ERROR_INVALID_PARAMETER);
  SessionOptions options;
  options.user_agent = std::string(agent);
  options.process_cookies = process_cookies;
  switch (access_type) {
    case kAccessPreconfig:
    case kAccessPreconfigNoAutoProxy: options.proxy_mode = ProxyMode::Environment; break;
    case kAccessDirect: options.proxy_mode = ProxyMode::Direct; break;
    // The proxy arguments count for this access type alone; the others ignore them, even when they
    // are filled in.
    case kAccessNamedProxy:
      if (proxy.empty()) return FailHandle(ERROR_INVALID_PARAMETER);
      options.proxy_mode = ProxyMode::Named;
      options.proxy = std::string(proxy);
      options.proxy_bypass = std::string(proxy_bypass);
      break;
    default: return FailHandle(ERROR_INVALID_PARAMETER);
  }
  auto session = std::make_shared<SurfaceSession>(Session::Create(std::move(options)));
  // Set before the session enters the table, so whoever finds it by its handle sees the time-outs.
  session->set_timeouts(timeouts);
  session->handle = table_.Add(session);
  return session->handle;
}

uint64_t SurfaceCalls::Connect(uint64_t session, std::string_view server, uint16_t port, std::string_view user,
                               std::string_view password, bool arguments_ok) {
  auto parent = Lookup<SurfaceSession>(session, HandleType::Session);
  if (!parent) return 0;
  // The handle is checked first, so a bad handle together with bad arguments is reported as a
  // handle error. arguments_ok brings in the result of checks the caller has already made.
  if (!arguments_ok || server.empty()) return FailHandle(ERROR_INVALID_PARAMETER);
  auto connect = std::make_shared<SurfaceConnect>();
  connect->parent = parent;
  connect->host = std::string(server);
  connect->port = port;
  connect->user = std::string(user);
  connect->password = std::string(password);
  return AddChildSurface(table_, *parent, connect);
}

uint64_t SurfaceCalls::OpenRequest(uint64_t connect, std::string_view verb, std::string_view object,
                                   std::string_view referrer, const std::vector<std::string>* accept_types,
                                   SurfaceRequestFlags flags) {
  auto parent = Lookup<SurfaceConnect>(connect, HandleType::Connect);
  if (!parent) return 0;
  auto request = NewSurfaceRequest(parent, verb, object, referrer, numbers_.invalid_header);
  if (!request) return 0;
  // Null keeps the list the new request came with, while an empty list replaces it with no types
  // at all.
  if (accept_types) request->accept_types = *accept_types;
  request->secure = flags.secure;
  request->follow_redirects = flags.follow_redirects;
  request->use_cookies = flags.use_cookies;
  return AddChildSurface(table_, *parent, request);
}

bool SurfaceCalls::AddHeaders(uint64_t request, std::string_view headers, bool replace) {
  auto r = Lookup<SurfaceRequest>(request, HandleType::Request);
  if (!r) return false;
  std::lock_guard call(r->call_lock);
  return AddSurfaceHeaders(*r, headers, replace, numbers_.invalid_header);
}

// Sends the request and, when `receive` is set, also waits for the answer's headers. call_lock
// stays held throughout, so a Read or a header query from another thread waits until this returns.
bool SurfaceCalls::Send(uint64_t request, std::string_view headers, const void* body, uint32_t length,
                        bool arguments_ok, bool receive) {
  auto r = Lookup<SurfaceRequest>(request, HandleType::Request);
  if (!r) return false;
  // A null body is fine with length 0; with a length above 0 it is refused.
  if ((length && !body) || !arguments_ok) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard call(r->call_lock);
  Request* engine = r->Begin();
  if (!engine) return Fail(kOperationCancelled);
  // Lines and body must reach the engine before its Send. A refused line ends the call here, with
  // nothing sent.
  if (!engine->AddHeaderText(headers)) return FailOf(*engine);
  // Built with an explicit length, so NUL bytes in the body survive, and copied, so the caller's
  // buffer is not needed afterwards.
  if (length) engine->SetBody(std::string(static_cast<const char*>(body), length));
  if (!engine->Send() || (receive && !engine->ReceiveResponse())) return FailOf(*engine);
  return true;
}

bool SurfaceCalls::QueryHeaders(uint64_t request, uint32_t info_level, std::string_view name, std::string& text,
                                uint32_t& buffer_length, uint32_t* index) {
  auto r = Lookup<SurfaceRequest>(request, HandleType::Request);
  if (!r) return false;
  // Numbers are served by the other overload, which removes this flag before it calls here.
  if (info_level & kQueryFlagNumber) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard call(r->call_lock);
  Request* engine = r->engine();
  bool of_request = (info_level & kQueryFlagRequestHeaders) != 0;
  // The request's own headers can be asked for as soon as there is an engine; the answer's need a
  // status, which stays 0 until one has been received.
  if (!engine || (!of_request && engine->status() == 0)) return Fail(kIncorrectHandleState);
  return QueryHeaderForBuffer(*engine, info_level, name, index, text, buffer_length, kHeaderNotFound,
                              kInvalidQueryRequest);
}

// Reads the field as text through the overload above, then converts it. Handle, state and lock are
// dealt with there, so the conversion runs without the lock.
bool SurfaceCalls::QueryHeaders(uint64_t request, uint32_t info_level, std::string_view name, uint32_t& number,
                                uint32_t* index) {
  if (!(info_level & kQueryFlagNumber)) return Fail(ERROR_INVALID_PARAMETER);
  std::string text;
  // The text lands in a local string, so the largest length stands in for a caller's buffer size.
  uint32_t length = UINT32_MAX;
  if (!QueryHeaders(request, info_level & ~kQueryFlagNumber, name, text, length, index)) return false;
  return HeaderNumber(text, number, kInvalidQueryRequest);
}

bool SurfaceCalls::Read(uint64_t request, void* buffer, uint32_t to_read, uint32_t* read) {
  auto r = Lookup<SurfaceRequest>(request, HandleType::Request);
  if (!r) return false;
  // A null buffer is allowed when no bytes are asked for, but the count must always have a place
  // to go.
  if (!read || (to_read && !buffer)) return Fail(ERROR_INVALID_PARAMETER);
  *read = 0;
  std::lock_guard call(r->call_lock);
  Request* engine = r->engine();
  if (!engine) return Fail(kIncorrectHandleState);
  if (r->closed()) return Fail(kOperationCancelled);
  // Status 0 without an error means no answer has been received yet. After a failed exchange the
  // call goes on, so that the engine's Read fails again and its original error is reported.
  if (engine->status() == 0 && engine->error().kind == ErrorKind::None) return Fail(kIncorrectHandleState);
  // Returning true with a count of 0 marks the end of the body when to_read is above 0.
  long n = engine->Read(buffer, to_read);
  if (n < 0) return FailOf(*engine);
  *read = static_cast<uint32_t>(n);
  return true;
}

// Accepts exactly four bytes; a null buffer or another length gives the code the caller chose. The
// bytes are copied because the buffer may not be aligned for a uint32_t.
bool ReadOptionNumber(const void* buffer, uint32_t length, uint32_t& value, uint32_t bad_length) {
  if (!buffer || length != sizeof(uint32_t)) return Fail(bad_length);
  std::memcpy(&value, buffer, sizeof value);
  return true;
}

bool WriteOptionValue(void* buffer, uint32_t* length, const void* value, uint32_t size) {
  if (!length) return Fail(ERROR_INVALID_PARAMETER);
  // Also serves as the size query: for a 4-byte value, a null buffer or a length of 2 sets *length
  // to 4 and fails, and a second call with 4 bytes succeeds. On success *length becomes the size
  // written, even if the buffer was larger.
  if (!buffer || *length < size) {
    *length = size;
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(buffer, value, size);
  *length = size;
  return true;
}

}  // namespace orvo::http::detail
