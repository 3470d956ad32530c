#include <orvo/platform/http/winhttp.h>

#include <cstring>

#include <orvo/platform/http/header_query.h>
#include <orvo/platform/http/surface_objects.h>

namespace orvo::winhttp {
namespace {

using http::detail::HandleType;
using http::detail::SurfaceConnect;
using http::detail::SurfaceObject;
using http::detail::SurfaceRequest;
using http::detail::SurfaceSession;
using http::detail::SurfaceTimeouts;

constexpr uint32_t kDefaultSendMs = 30000;
constexpr uint32_t kDefaultReceiveMs = 30000;

http::detail::HandleTable<SurfaceObject>& Table() {
  static auto* table = new http::detail::HandleTable<SurfaceObject>;  // used until the process ends
  return *table;
}

using http::detail::Fail;
using http::detail::FailHandle;

template <typename T>
std::shared_ptr<T> Lookup(HINTERNET handle, HandleType type) {
  return http::detail::LookupSurface<T>(Table(), handle, type, ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
}

uint32_t* TimeoutField(SurfaceTimeouts& t, uint32_t option) {
  switch (option) {
    case WINHTTP_OPTION_RESOLVE_TIMEOUT: return &t.resolve;
    case WINHTTP_OPTION_CONNECT_TIMEOUT: return &t.connect;
    case WINHTTP_OPTION_SEND_TIMEOUT: return &t.send;
    case WINHTTP_OPTION_RECEIVE_TIMEOUT: return &t.receive;
    default: return nullptr;
  }
}

// A failed engine request: its kind as this surface's number, with its reason.
bool FailOf(const http::Request& engine) {
  return Fail(ErrorCodeOf(engine.error().kind), engine.error().reason);
}

// -1 and 0 both mean no limit; the engine takes 0 for that.
bool TimeoutValue(int ms, uint32_t& out) {
  if (ms < -1) return false;
  out = ms == -1 ? 0 : static_cast<uint32_t>(ms);
  return true;
}

}  // namespace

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
  return ERROR_WINHTTP_INTERNAL_ERROR;
}

HINTERNET WinHttpOpen(std::string_view agent, uint32_t access_type, std::string_view proxy,
                      std::string_view proxy_bypass, uint32_t flags) {
  if (flags & WINHTTP_FLAG_ASYNC) return FailHandle(http::ERROR_INVALID_PARAMETER);
  http::SessionOptions options;
  options.user_agent = std::string(agent);
  switch (access_type) {
    case WINHTTP_ACCESS_TYPE_DEFAULT_PROXY:
    case WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY: options.proxy_mode = http::ProxyMode::Environment; break;
    case WINHTTP_ACCESS_TYPE_NO_PROXY: options.proxy_mode = http::ProxyMode::Direct; break;
    case WINHTTP_ACCESS_TYPE_NAMED_PROXY:
      if (proxy.empty()) return FailHandle(http::ERROR_INVALID_PARAMETER);
      options.proxy_mode = http::ProxyMode::Named;
      options.proxy = std::string(proxy);
      options.proxy_bypass = std::string(proxy_bypass);
      break;
    default: return FailHandle(http::ERROR_INVALID_PARAMETER);
  }
  auto session = std::make_shared<SurfaceSession>(http::Session::Create(std::move(options)));
  SurfaceTimeouts t;
  t.send = kDefaultSendMs;
  t.receive = kDefaultReceiveMs;
  session->set_timeouts(t);
  session->handle = Table().Add(session);
  return session->handle;
}

bool WinHttpCloseHandle(HINTERNET handle) { return http::detail::CloseSurface(Table(), handle); }

bool WinHttpCrackUrl(std::string_view url, uint32_t flags, URL_COMPONENTS& components) {
  uint32_t code = http::detail::CrackUrlComponents(url, flags, components, INTERNET_SCHEME_HTTP, INTERNET_SCHEME_HTTPS);
  if (code == 0) return true;
  const char* why = code == ERROR_WINHTTP_UNRECOGNIZED_SCHEME ? http::ErrorKindName(http::ErrorKind::UnsupportedScheme)
                    : code == http::ERROR_INSUFFICIENT_BUFFER  ? "a part of the address is longer than its buffer"
                    : code == ERROR_WINHTTP_INVALID_URL        ? http::ErrorKindName(http::ErrorKind::InvalidUrl)
                                                               : nullptr;
  if (!why) return Fail(code);
  return Fail(code, std::string(why) + " (" + http::AddressForMessages(url) + ")");
}

bool WinHttpSetTimeouts(HINTERNET handle, int resolve_ms, int connect_ms, int send_ms, int receive_ms) {
  auto object = Table().Find(handle);
  if (!object) return Fail(http::ERROR_INVALID_HANDLE);
  if (object->type == HandleType::Connect) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
  SurfaceTimeouts t;
  if (!TimeoutValue(resolve_ms, t.resolve) || !TimeoutValue(connect_ms, t.connect) || !TimeoutValue(send_ms, t.send) ||
      !TimeoutValue(receive_ms, t.receive))
    return Fail(http::ERROR_INVALID_PARAMETER);
  object->set_timeouts(t);
  return true;
}

bool WinHttpSetOption(HINTERNET handle, uint32_t option, const void* buffer, uint32_t length) {
  auto object = Table().Find(handle);
  if (!object) return Fail(http::ERROR_INVALID_HANDLE);
  uint32_t value = 0;
  if (!buffer || length != sizeof value) return Fail(http::ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(&value, buffer, sizeof value);
  if (option == WINHTTP_OPTION_DISABLE_FEATURE) {
    if (object->type != HandleType::Request) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
    auto request = std::static_pointer_cast<SurfaceRequest>(object);
    std::lock_guard call(request->call_lock);
    if (value & WINHTTP_DISABLE_REDIRECTS) request->follow_redirects = false;
    return true;
  }
  SurfaceTimeouts t = object->timeouts();
  uint32_t* field = TimeoutField(t, option);
  if (!field) return Fail(ERROR_WINHTTP_INVALID_OPTION);
  if (!TimeoutValue(static_cast<int>(value), *field)) return Fail(http::ERROR_INVALID_PARAMETER);
  object->set_timeouts(t);
  return true;
}

bool WinHttpQueryOption(HINTERNET handle, uint32_t option, void* buffer, uint32_t* length) {
  auto object = Table().Find(handle);
  if (!object) return Fail(http::ERROR_INVALID_HANDLE);
  if (!length) return Fail(http::ERROR_INVALID_PARAMETER);
  SurfaceTimeouts t = object->timeouts();
  uint32_t* field = TimeoutField(t, option);
  if (!field) return Fail(ERROR_WINHTTP_INVALID_OPTION);
  if (!buffer || *length < sizeof(uint32_t)) {
    *length = sizeof(uint32_t);
    return Fail(http::ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(buffer, field, sizeof(uint32_t));
  *length = sizeof(uint32_t);
  return true;
}

HINTERNET WinHttpConnect(HINTERNET session, std::string_view server, uint16_t port, uint32_t reserved) {
  auto parent = Lookup<SurfaceSession>(session, HandleType::Session);
  if (!parent) return 0;
  if (server.empty()) return FailHandle(http::ERROR_INVALID_PARAMETER);
  auto connect = std::make_shared<SurfaceConnect>();
  connect->parent = parent;
  connect->host = std::string(server);
  connect->port = port;
  return http::detail::AddChildSurface(Table(), *parent, connect);
}

HINTERNET WinHttpOpenRequest(HINTERNET connect, std::string_view verb, std::string_view object,
                             std::string_view version, std::string_view referrer,
                             const std::vector<std::string>* accept_types, uint32_t flags) {
  auto parent = Lookup<SurfaceConnect>(connect, HandleType::Connect);
  if (!parent) return 0;
  auto request = http::detail::NewSurfaceRequest(parent, verb, object, referrer, http::ERROR_INVALID_PARAMETER);
  if (!request) return 0;
  if (accept_types) request->accept_types = *accept_types;
  request->secure = (flags & WINHTTP_FLAG_SECURE) != 0;
  request->use_cookies = false;
  return http::detail::AddChildSurface(Table(), *parent, request);
}

bool WinHttpAddRequestHeaders(HINTERNET request, std::string_view headers, uint32_t modifiers) {
  auto r = Lookup<SurfaceRequest>(request, HandleType::Request);
  if (!r) return false;
  std::lock_guard call(r->call_lock);
  return http::detail::AddSurfaceHeaders(*r, headers, (modifiers & WINHTTP_ADDREQ_FLAG_REPLACE) != 0,
                                         http::ERROR_INVALID_PARAMETER);
}

bool WinHttpSendRequest(HINTERNET request, std::string_view headers, const void* optional, uint32_t optional_length,
                        uint32_t total_length, uintptr_t context) {
  auto r = Lookup<SurfaceRequest>(request, HandleType::Request);
  if (!r) return false;
  if ((optional_length && !optional) || total_length != optional_length) return Fail(http::ERROR_INVALID_PARAMETER);
  std::lock_guard call(r->call_lock);
  http::Request* engine = r->Begin();
  if (!engine) return Fail(ERROR_WINHTTP_OPERATION_CANCELLED);
  if (!engine->AddHeaderText(headers)) return FailOf(*engine);
  if (optional_length) engine->SetBody(std::string(static_cast<const char*>(optional), optional_length));
  if (!engine->Send()) return FailOf(*engine);
  return true;
}

bool WinHttpReceiveResponse(HINTERNET request, void* reserved) {
  auto r = Lookup<SurfaceRequest>(request, HandleType::Request);
  if (!r) return false;
  std::lock_guard call(r->call_lock);
  http::Request* engine = r->engine();
  if (!engine) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  if (!engine->ReceiveResponse()) return FailOf(*engine);
  return true;
}

bool WinHttpQueryHeaders(HINTERNET request, uint32_t info_level, std::string_view name, std::string& text,
                         uint32_t& buffer_length, uint32_t* index) {
  auto r = Lookup<SurfaceRequest>(request, HandleType::Request);
  if (!r) return false;
  if (info_level & WINHTTP_QUERY_FLAG_NUMBER) return Fail(http::ERROR_INVALID_PARAMETER);
  std::lock_guard call(r->call_lock);
  http::Request* engine = r->engine();
  bool of_request = (info_level & WINHTTP_QUERY_FLAG_REQUEST_HEADERS) != 0;
  if (!engine || (!of_request && engine->status() == 0)) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  return http::detail::QueryHeaderForBuffer(*engine, info_level, name, index, text, buffer_length,
                                            ERROR_WINHTTP_HEADER_NOT_FOUND, ERROR_WINHTTP_INVALID_QUERY_REQUEST);
}

bool WinHttpQueryHeaders(HINTERNET request, uint32_t info_level, std::string_view name, uint32_t& number,
                         uint32_t* index) {
  if (!(info_level & WINHTTP_QUERY_FLAG_NUMBER)) return Fail(http::ERROR_INVALID_PARAMETER);
  std::string text;
  uint32_t length = UINT32_MAX;
  if (!WinHttpQueryHeaders(request, info_level & ~WINHTTP_QUERY_FLAG_NUMBER, name, text, length, index)) return false;
  return http::detail::HeaderNumber(text, number, ERROR_WINHTTP_INVALID_QUERY_REQUEST);
}

bool WinHttpReadData(HINTERNET request, void* buffer, uint32_t to_read, uint32_t* read) {
  auto r = Lookup<SurfaceRequest>(request, HandleType::Request);
  if (!r) return false;
  if (!read || (to_read && !buffer)) return Fail(http::ERROR_INVALID_PARAMETER);
  *read = 0;
  std::lock_guard call(r->call_lock);
  http::Request* engine = r->engine();
  if (!engine || (engine->status() == 0 && engine->error().kind == http::ErrorKind::None))
    return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  if (r->closed()) return Fail(ERROR_WINHTTP_OPERATION_CANCELLED);
  long n = engine->Read(buffer, to_read);
  if (n < 0) return FailOf(*engine);
  *read = static_cast<uint32_t>(n);
  return true;
}

}  // namespace orvo::winhttp
