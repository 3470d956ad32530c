#include <orvo/platform/http/wininet.h>

#include <cstring>
#include <mutex>

#include <orvo/platform/http/cookie_store.h>
#include <orvo/platform/http/error.h>
#include <orvo/platform/http/header_query.h>
#include <orvo/platform/http/settings.h>
#include <orvo/platform/http/surface_objects.h>
#include <orvo/platform/http/wininet_state.h>

namespace orvo::wininet {
namespace {

using http::detail::HandleType;
using http::detail::SurfaceConnect;
using http::detail::SurfaceObject;
using http::detail::SurfaceRequest;
using http::detail::SurfaceSession;
using http::detail::SurfaceTimeouts;

http::detail::HandleTable<SurfaceObject>& Table() {
  static auto* table = new http::detail::HandleTable<SurfaceObject>;  // used until the process ends
  return *table;
}

std::mutex g_defaults_lock;
SurfaceTimeouts g_default_timeouts;

using http::detail::Fail;
using http::detail::FailHandle;

template <typename T>
std::shared_ptr<T> Lookup(HINTERNET handle, HandleType type) {
  return http::detail::LookupSurface<T>(Table(), handle, type, ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
}

bool ReadNumber(const void* buffer, uint32_t length, uint32_t& value) {
  if (!buffer || length != sizeof(uint32_t)) return Fail(ERROR_INTERNET_BAD_OPTION_LENGTH);
  std::memcpy(&value, buffer, sizeof value);
  return true;
}

bool WriteNumber(void* buffer, uint32_t* length, uint32_t value) {
  if (!length) return Fail(http::ERROR_INVALID_PARAMETER);
  if (!buffer || *length < sizeof value) {
    *length = sizeof value;
    return Fail(http::ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(buffer, &value, sizeof value);
  *length = sizeof value;
  return true;
}

// A failed engine request: its kind as this surface's number, with its reason.
bool FailOf(const http::Request& engine) {
  return Fail(ErrorCodeOf(engine.error().kind), engine.error().reason);
}

uint32_t* TimeoutField(SurfaceTimeouts& t, uint32_t option) {
  switch (option) {
    case INTERNET_OPTION_CONNECT_TIMEOUT: return &t.connect;
    case INTERNET_OPTION_SEND_TIMEOUT:
    case INTERNET_OPTION_DATA_SEND_TIMEOUT: return &t.send;
    case INTERNET_OPTION_RECEIVE_TIMEOUT:
    case INTERNET_OPTION_DATA_RECEIVE_TIMEOUT: return &t.receive;
    default: return nullptr;
  }
}

}  // namespace

uint32_t ErrorCodeOf(http::ErrorKind kind) {
  using K = http::ErrorKind;
  switch (kind) {
    case K::None: return http::ERROR_SUCCESS;
    case K::InvalidUrl: return ERROR_INTERNET_INVALID_URL;
    case K::UnsupportedScheme: return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    case K::InvalidHeader: return ERROR_HTTP_INVALID_HEADER;
    case K::Resolve: return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case K::Connect: return ERROR_INTERNET_CANNOT_CONNECT;
    case K::Timeout: return ERROR_INTERNET_TIMEOUT;
    case K::Aborted: return ERROR_INTERNET_OPERATION_CANCELLED;
    case K::SendFailed: return ERROR_INTERNET_CONNECTION_ABORTED;
    case K::ConnectionReset: return ERROR_INTERNET_CONNECTION_RESET;
    case K::Truncated: return ERROR_INTERNET_CONNECTION_ABORTED;
    case K::BadResponse: return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case K::HeaderOverflow: return ERROR_HTTP_HEADER_SIZE_OVERFLOW;
    case K::RedirectFailed: return ERROR_HTTP_REDIRECT_FAILED;
    case K::RedirectInsecure: return ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR;
    case K::RedirectCrossOrigin: return ERROR_HTTP_REDIRECT_FAILED;
    case K::TlsChannel: return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    case K::TlsUntrustedRoot: return ERROR_INTERNET_INVALID_CA;
    case K::TlsHostName: return ERROR_INTERNET_SEC_CERT_CN_INVALID;
    case K::TlsDate: return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
    case K::TlsRevoked: return ERROR_INTERNET_SEC_CERT_REVOKED;
    case K::TlsRevocationUnknown: return ERROR_INTERNET_SEC_CERT_REV_FAILED;
    case K::TlsWrongUsage:
    case K::TlsInvalidCertificate: return ERROR_INTERNET_SEC_INVALID_CERT;
    case K::OutOfMemory: return http::ERROR_NOT_ENOUGH_MEMORY;
    case K::Internal: return ERROR_INTERNET_INTERNAL_ERROR;
  }
  return ERROR_INTERNET_INTERNAL_ERROR;
}

HINTERNET InternetOpen(std::string_view agent, uint32_t access_type, std::string_view proxy,
                       std::string_view proxy_bypass, uint32_t flags) {
  if (flags & INTERNET_FLAG_ASYNC) return FailHandle(http::ERROR_INVALID_PARAMETER);
  http::SessionOptions options;
  options.user_agent = std::string(agent);
  options.process_cookies = true;
  switch (access_type) {
    case INTERNET_OPEN_TYPE_PRECONFIG:
    case INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY: options.proxy_mode = http::ProxyMode::Environment; break;
    case INTERNET_OPEN_TYPE_DIRECT: options.proxy_mode = http::ProxyMode::Direct; break;
    case INTERNET_OPEN_TYPE_PROXY:
      if (proxy.empty()) return FailHandle(http::ERROR_INVALID_PARAMETER);
      options.proxy_mode = http::ProxyMode::Named;
      options.proxy = std::string(proxy);
      options.proxy_bypass = std::string(proxy_bypass);
      break;
    default: return FailHandle(http::ERROR_INVALID_PARAMETER);
  }
  auto session = std::make_shared<SurfaceSession>(http::Session::Create(std::move(options)));
  {
    std::lock_guard guard(g_defaults_lock);
    session->set_timeouts(g_default_timeouts);
  }
  session->handle = Table().Add(session);
  return session->handle;
}

bool InternetCloseHandle(HINTERNET handle) { return http::detail::CloseSurface(Table(), handle); }

bool InternetSetOption(HINTERNET handle, uint32_t option, const void* buffer, uint32_t length) {
  uint32_t value = 0;
  if (option == INTERNET_OPTION_MAX_CONNS_PER_SERVER || option == INTERNET_OPTION_MAX_CONNS_PER_1_0_SERVER) {
    if (handle != 0) return Fail(ERROR_INTERNET_INVALID_OPTION);
    if (!ReadNumber(buffer, length, value)) return false;
    if (value == 0) return Fail(http::ERROR_INVALID_PARAMETER);
    http::SetMaxConnectionsPerServer(value);
    return true;
  }
  if (option == INTERNET_OPTION_CONNECTED_STATE) {
    if (handle != 0) return Fail(ERROR_INTERNET_INVALID_OPTION);
    if (!buffer || length != sizeof(INTERNET_CONNECTED_INFO)) return Fail(ERROR_INTERNET_BAD_OPTION_LENGTH);
    INTERNET_CONNECTED_INFO info;
    std::memcpy(&info, buffer, sizeof info);
    detail::SetOffline((info.connected_state & INTERNET_STATE_DISCONNECTED_BY_USER) != 0);
    return true;
  }
  if (option == INTERNET_OPTION_USER_AGENT) {
    auto session = Lookup<SurfaceSession>(handle, HandleType::Session);
    if (!session) return false;
    if (!buffer && length) return Fail(http::ERROR_INVALID_PARAMETER);
    std::string text(static_cast<const char*>(buffer), length);
    text.resize(std::strlen(text.c_str()));
    session->session->SetUserAgent(std::move(text));
    return true;
  }
  SurfaceTimeouts probe;
  if (!TimeoutField(probe, option)) return Fail(ERROR_INTERNET_INVALID_OPTION);
  if (!ReadNumber(buffer, length, value)) return false;
  if (handle == 0) {
    std::lock_guard guard(g_defaults_lock);
    *TimeoutField(g_default_timeouts, option) = value;
    return true;
  }
  auto object = Table().Find(handle);
  if (!object) return Fail(http::ERROR_INVALID_HANDLE);
  SurfaceTimeouts t = object->timeouts();
  *TimeoutField(t, option) = value;
  object->set_timeouts(t);
  return true;
}

bool InternetQueryOption(HINTERNET handle, uint32_t option, void* buffer, uint32_t* length) {
  if (option == INTERNET_OPTION_MAX_CONNS_PER_SERVER || option == INTERNET_OPTION_MAX_CONNS_PER_1_0_SERVER)
    return WriteNumber(buffer, length, http::MaxConnectionsPerServer());
  if (option == INTERNET_OPTION_CONNECTED_STATE) {
    if (!length) return Fail(http::ERROR_INVALID_PARAMETER);
    if (!buffer || *length < sizeof(INTERNET_CONNECTED_INFO)) {
      *length = sizeof(INTERNET_CONNECTED_INFO);
      return Fail(http::ERROR_INSUFFICIENT_BUFFER);
    }
    INTERNET_CONNECTED_INFO info{detail::Offline() ? INTERNET_STATE_DISCONNECTED_BY_USER : INTERNET_STATE_CONNECTED, 0};
    std::memcpy(buffer, &info, sizeof info);
    *length = sizeof info;
    return true;
  }
  SurfaceTimeouts t;
  if (!TimeoutField(t, option)) return Fail(ERROR_INTERNET_INVALID_OPTION);
  if (handle == 0) {
    std::lock_guard guard(g_defaults_lock);
    t = g_default_timeouts;
  } else {
    auto object = Table().Find(handle);
    if (!object) return Fail(http::ERROR_INVALID_HANDLE);
    t = object->timeouts();
  }
  return WriteNumber(buffer, length, *TimeoutField(t, option));
}

bool InternetCrackUrl(std::string_view url, uint32_t flags, URL_COMPONENTS& components) {
  uint32_t code = http::detail::CrackUrlComponents(url, flags, components, INTERNET_SCHEME_HTTP, INTERNET_SCHEME_HTTPS);
  if (code == 0) return true;
  const char* why = code == ERROR_INTERNET_UNRECOGNIZED_SCHEME ? http::ErrorKindName(http::ErrorKind::UnsupportedScheme)
                    : code == http::ERROR_INSUFFICIENT_BUFFER  ? "a part of the address is longer than its buffer"
                    : code == ERROR_INTERNET_INVALID_URL      ? http::ErrorKindName(http::ErrorKind::InvalidUrl)
                                                               : nullptr;
  if (!why) return Fail(code);
  return Fail(code, std::string(why) + " (" + http::AddressForMessages(url) + ")");
}

HINTERNET InternetConnect(HINTERNET session, std::string_view server, uint16_t port, std::string_view user,
                          std::string_view password, uint32_t service, uint32_t flags, uintptr_t context) {
  auto parent = Lookup<SurfaceSession>(session, HandleType::Session);
  if (!parent) return 0;
  if (service != INTERNET_SERVICE_HTTP || server.empty()) return FailHandle(http::ERROR_INVALID_PARAMETER);
  auto connect = std::make_shared<SurfaceConnect>();
  connect->parent = parent;
  connect->host = std::string(server);
  connect->port = port;
  connect->user = std::string(user);
  connect->password = std::string(password);
  return http::detail::AddChildSurface(Table(), *parent, connect);
}

HINTERNET HttpOpenRequest(HINTERNET connect, std::string_view verb, std::string_view object, std::string_view version,
                          std::string_view referrer, const std::vector<std::string>& accept_types, uint32_t flags,
                          uintptr_t context) {
  auto parent = Lookup<SurfaceConnect>(connect, HandleType::Connect);
  if (!parent) return 0;
  auto request = http::detail::NewSurfaceRequest(parent, verb, object, referrer, ERROR_HTTP_INVALID_HEADER);
  if (!request) return 0;
  request->accept_types = accept_types;
  request->secure = (flags & INTERNET_FLAG_SECURE) != 0;
  request->follow_redirects = (flags & INTERNET_FLAG_NO_AUTO_REDIRECT) == 0;
  request->use_cookies = (flags & INTERNET_FLAG_NO_COOKIES) == 0;
  return http::detail::AddChildSurface(Table(), *parent, request);
}

bool HttpAddRequestHeaders(HINTERNET request, std::string_view headers, uint32_t modifiers) {
  auto r = Lookup<SurfaceRequest>(request, HandleType::Request);
  if (!r) return false;
  std::lock_guard call(r->call_lock);
  return http::detail::AddSurfaceHeaders(*r, headers, (modifiers & HTTP_ADDREQ_FLAG_REPLACE) != 0,
                                         ERROR_HTTP_INVALID_HEADER);
}

bool HttpSendRequest(HINTERNET request, std::string_view headers, const void* optional, uint32_t optional_length) {
  auto r = Lookup<SurfaceRequest>(request, HandleType::Request);
  if (!r) return false;
  if (optional_length && !optional) return Fail(http::ERROR_INVALID_PARAMETER);
  std::lock_guard call(r->call_lock);
  http::Request* engine = r->Begin();
  if (!engine) return Fail(ERROR_INTERNET_OPERATION_CANCELLED);
  if (!engine->AddHeaderText(headers)) return FailOf(*engine);
  if (optional_length) engine->SetBody(std::string(static_cast<const char*>(optional), optional_length));
  if (!engine->Send() || !engine->ReceiveResponse()) return FailOf(*engine);
  return true;
}

bool HttpQueryInfo(HINTERNET request, uint32_t info_level, std::string& text, uint32_t& buffer_length,
                   uint32_t* index) {
  auto r = Lookup<SurfaceRequest>(request, HandleType::Request);
  if (!r) return false;
  std::lock_guard call(r->call_lock);
  http::Request* engine = r->engine();
  bool of_request = (info_level & HTTP_QUERY_FLAG_REQUEST_HEADERS) != 0;
  if (!engine || (!of_request && engine->status() == 0)) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  if (info_level & HTTP_QUERY_FLAG_NUMBER) return Fail(http::ERROR_INVALID_PARAMETER);
  return http::detail::QueryHeaderForBuffer(*engine, info_level, text, index, text, buffer_length,
                                            ERROR_HTTP_HEADER_NOT_FOUND, ERROR_HTTP_INVALID_QUERY_REQUEST);
}

bool HttpQueryInfo(HINTERNET request, uint32_t info_level, uint32_t& number, uint32_t* index) {
  if (!(info_level & HTTP_QUERY_FLAG_NUMBER)) return Fail(http::ERROR_INVALID_PARAMETER);
  std::string text;
  uint32_t length = UINT32_MAX;
  if (!HttpQueryInfo(request, info_level & ~HTTP_QUERY_FLAG_NUMBER, text, length, index)) return false;
  return http::detail::HeaderNumber(text, number, ERROR_HTTP_INVALID_QUERY_REQUEST);
}

bool InternetReadFile(HINTERNET request, void* buffer, uint32_t to_read, uint32_t* read) {
  auto r = Lookup<SurfaceRequest>(request, HandleType::Request);
  if (!r) return false;
  if (!read || (to_read && !buffer)) return Fail(http::ERROR_INVALID_PARAMETER);
  *read = 0;
  std::lock_guard call(r->call_lock);
  http::Request* engine = r->engine();
  if (!engine) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  if (r->closed()) return Fail(ERROR_INTERNET_OPERATION_CANCELLED);
  if (engine->status() == 0 && engine->error().kind == http::ErrorKind::None)
    return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  long n = engine->Read(buffer, to_read);
  if (n < 0) return FailOf(*engine);
  *read = static_cast<uint32_t>(n);
  return true;
}

bool InternetSetCookie(std::string_view url, std::string_view name, std::string_view data) {
  http::UrlParts parts;
  if (http::CrackUrl(url, false, parts, http::kNoUrlLimits) != http::UrlError::None)
    return Fail(ERROR_INTERNET_INVALID_URL);
  return http::SetCookie(url, name, data) || Fail(http::ERROR_INVALID_PARAMETER);
}

bool InternetGetCookie(std::string_view url, std::string_view name, std::string& data) {
  std::string all = http::CookiesFor(url);
  if (!name.empty()) {
    std::string wanted = std::string(name) + "=", found;
    for (size_t start = 0; start < all.size();) {
      size_t end = all.find("; ", start);
      std::string_view cookie = std::string_view(all).substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (cookie.rfind(wanted, 0) == 0) found += (found.empty() ? "" : "; ") + std::string(cookie);
      if (end == std::string::npos) break;
      start = end + 2;
    }
    all = found;
  }
  if (all.empty()) return Fail(ERROR_NO_MORE_ITEMS);
  data = std::move(all);
  return true;
}

}  // namespace orvo::wininet
