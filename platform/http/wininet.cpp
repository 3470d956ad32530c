/*
 * Puts the WinINet-style functions on a SurfaceCalls object of their own, with cookies switched on
 * and sending and receiving joined in one call. Handle 0 in the option functions addresses
 * process-wide settings: the default time-outs kept here, the connection limit and the offline
 * state. InternetOpen copies the default time-outs into the new session, after which they are
 * changed through the handle. The cookie functions need no handle and work on the cookie store by
 * URL.
 */
#include <orvo/platform/http/wininet.h>

#include <cstring>
#include <mutex>

#include <orvo/platform/http/cookie_store.h>
#include <orvo/platform/http/error.h>
#include <orvo/platform/http/settings.h>
#include <orvo/platform/http/surface_calls.h>
#include <orvo/platform/http/url.h>
#include <orvo/platform/http/wininet_state.h>

namespace orvo::wininet {
namespace {

using http::detail::Fail;
using http::detail::SurfaceTimeouts;

// A different object from the one behind the WinHTTP functions, with this surface's scheme
// numbers, its number for a refused header and its own error translation.
http::detail::SurfaceCalls& Calls() {
  static auto* calls = new http::detail::SurfaceCalls(  // used until the process ends
      {INTERNET_SCHEME_HTTP, INTERNET_SCHEME_HTTPS, ERROR_HTTP_INVALID_HEADER, &ErrorCodeOf});
  return *calls;
}

// Guards g_default_timeouts, which InternetSetOption writes and InternetOpen and
// InternetQueryOption read, possibly on different threads.
std::mutex g_defaults_lock;
// Handed over when a session is opened, so a change reaches sessions opened afterwards.
SurfaceTimeouts g_default_timeouts;

bool ReadNumber(const void* buffer, uint32_t length, uint32_t& value) {
  return http::detail::ReadOptionNumber(buffer, length, value, ERROR_INTERNET_BAD_OPTION_LENGTH);
}

// The plain and the DATA options share a field, so setting one also changes what the other reads
// back. No option here reaches the resolve limit. Null means the option is not a time-out.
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

// Finer than the WinHTTP mapping in places: a reset connection and an https-to-http redirect have
// their own numbers. A truncated answer and a failed send still share one, as do a wrong
// certificate usage and an invalid certificate.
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
  SurfaceTimeouts timeouts;
  {
    // Held just for the copy, so opening a session does not keep other threads from the defaults.
    std::lock_guard guard(g_defaults_lock);
    timeouts = g_default_timeouts;
  }
  return Calls().Open(agent, access_type, proxy, proxy_bypass, flags, /*process_cookies=*/true, timeouts);
}

bool InternetCloseHandle(HINTERNET handle) { return Calls().Close(handle); }

// The options differ in the handle they accept: the connection limit and the connected state
// require 0, the user agent requires a session, and a time-out takes 0 for the defaults or a
// handle for one object.
bool InternetSetOption(HINTERNET handle, uint32_t option, const void* buffer, uint32_t length) {
  uint32_t value = 0;
  // Both options set the same limit, so the later call wins whichever of the two it uses.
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
    // Copied rather than cast, because the caller's buffer need not be aligned for the structure;
    // the exact size was checked just before.
    std::memcpy(&info, buffer, sizeof info);
    // Just this bit counts: set, it takes the process offline; clear, it brings it back online
    // whatever the other bits say.
    detail::SetOffline((info.connected_state & INTERNET_STATE_DISCONNECTED_BY_USER) != 0);
    return true;
  }
  if (option == INTERNET_OPTION_USER_AGENT) {
    auto session = Calls().Lookup<http::detail::SurfaceSession>(handle, http::detail::HandleType::Session);
    if (!session) return false;
    if (!buffer && length) return Fail(http::ERROR_INVALID_PARAMETER);
    std::string text(static_cast<const char*>(buffer), length);
    // Cuts at the first NUL, so a caller may count the terminator or not: "abc" with length 4 and
    // with length 3 both give "abc". The text is copied first, so the buffer itself needs no
    // terminator.
    text.resize(std::strlen(text.c_str()));
    session->session->SetUserAgent(std::move(text));
    return true;
  }
  // A throwaway set that only serves to ask whether the option is known, so an unknown option is
  // reported before a bad buffer or handle.
  SurfaceTimeouts probe;
  if (!TimeoutField(probe, option)) return Fail(ERROR_INTERNET_INVALID_OPTION);
  if (!ReadNumber(buffer, length, value)) return false;
  if (handle == 0) {
    std::lock_guard guard(g_defaults_lock);
    *TimeoutField(g_default_timeouts, option) = value;
    return true;
  }
  auto object = Calls().Find(handle);
  if (!object) return false;
  // The whole set is copied and stored back, so the limits not named by the option keep their
  // values.
  SurfaceTimeouts t = object->timeouts();
  *TimeoutField(t, option) = value;
  object->set_timeouts(t);
  return true;
}

bool InternetQueryOption(HINTERNET handle, uint32_t option, void* buffer, uint32_t* length) {
  uint32_t value = 0;
  if (option == INTERNET_OPTION_MAX_CONNS_PER_SERVER || option == INTERNET_OPTION_MAX_CONNS_PER_1_0_SERVER) {
    // The handle is not looked at for this option or for the connected state, although setting
    // either requires 0.
    value = http::MaxConnectionsPerServer();
    return http::detail::WriteOptionValue(buffer, length, &value, sizeof value);
  }
  if (option == INTERNET_OPTION_CONNECTED_STATE) {
    INTERNET_CONNECTED_INFO info{detail::Offline() ? INTERNET_STATE_DISCONNECTED_BY_USER : INTERNET_STATE_CONNECTED, 0};
    return http::detail::WriteOptionValue(buffer, length, &info, sizeof info);
  }
  SurfaceTimeouts t;
  // Tests the option on a set that still has its starting values; `t` is then overwritten with the
  // defaults or the object's own set.
  if (!TimeoutField(t, option)) return Fail(ERROR_INTERNET_INVALID_OPTION);
  if (handle == 0) {
    std::lock_guard guard(g_defaults_lock);
    t = g_default_timeouts;
  } else {
    auto object = Calls().Find(handle);
    if (!object) return false;
    t = object->timeouts();
  }
  // Writes from the local copy, after the defaults lock has been released.
  return http::detail::WriteOptionValue(buffer, length, TimeoutField(t, option), sizeof(uint32_t));
}

bool InternetCrackUrl(std::string_view url, uint32_t flags, URL_COMPONENTS& components) {
  return Calls().CrackUrl(url, flags, components);
}

HINTERNET InternetConnect(HINTERNET session, std::string_view server, uint16_t port, std::string_view user,
                          std::string_view password, uint32_t service, uint32_t flags, uintptr_t context) {
  // A service other than HTTP is passed on as bad arguments; `flags` and `context` are not used.
  return Calls().Connect(session, server, port, user, password, service == INTERNET_SERVICE_HTTP);
}

HINTERNET HttpOpenRequest(HINTERNET connect, std::string_view verb, std::string_view object, std::string_view version,
                          std::string_view referrer, const std::vector<std::string>& accept_types, uint32_t flags,
                          uintptr_t context) {
  // The list is a reference, so the pointer is not null even when the list is empty, whereas
  // WinHttpOpenRequest may pass null. Two flags are negative and get inverted: with flags 0 the
  // request is not secure, follows redirects and uses cookies.
  return Calls().OpenRequest(connect, verb, object, referrer, &accept_types,
                             {.secure = (flags & INTERNET_FLAG_SECURE) != 0,
                              .follow_redirects = (flags & INTERNET_FLAG_NO_AUTO_REDIRECT) == 0,
                              .use_cookies = (flags & INTERNET_FLAG_NO_COOKIES) == 0});
}

bool HttpAddRequestHeaders(HINTERNET request, std::string_view headers, uint32_t modifiers) {
  return Calls().AddHeaders(request, headers, (modifiers & HTTP_ADDREQ_FLAG_REPLACE) != 0);
}

bool HttpSendRequest(HINTERNET request, std::string_view headers, const void* optional, uint32_t optional_length) {
  // Receives as well as sends, so there is no separate receive step here. No total length exists
  // to compare, hence the fixed true.
  return Calls().Send(request, headers, optional, optional_length, /*arguments_ok=*/true, /*receive=*/true);
}

bool HttpQueryInfo(HINTERNET request, uint32_t info_level, std::string& text, uint32_t& buffer_length,
                   uint32_t* index) {
  // `text` brings in the header name and takes the result. Both arguments refer to the same
  // string, so the name has to be used before the result is written.
  return Calls().QueryHeaders(request, info_level, text, text, buffer_length, index);
}

bool HttpQueryInfo(HINTERNET request, uint32_t info_level, uint32_t& number, uint32_t* index) {
  return Calls().QueryHeaders(request, info_level, {}, number, index);
}

bool InternetReadFile(HINTERNET request, void* buffer, uint32_t to_read, uint32_t* read) {
  return Calls().Read(request, buffer, to_read, read);
}

bool InternetSetCookie(std::string_view url, std::string_view name, std::string_view data) {
  http::UrlParts parts;
  // Checked first so that an unusable address gets its own number; whatever SetCookie refuses
  // after that is reported as an invalid parameter.
  if (http::CrackUrl(url, false, parts, http::kNoUrlLimits) != http::UrlError::None)
    return Fail(ERROR_INTERNET_INVALID_URL);
  return http::SetCookie(url, name, data) || Fail(http::ERROR_INVALID_PARAMETER);
}

bool InternetGetCookie(std::string_view url, std::string_view name, std::string& data) {
  std::string all = http::CookiesFor(url);
  if (!name.empty()) {
    // The "=" keeps "id" from matching "id2=5". Cookies of the same name can occur more than once
    // and are all kept: "id" in "id=1; x=2; id=3" gives "id=1; id=3".
    std::string wanted = std::string(name) + "=", found;
    for (size_t start = 0; start < all.size();) {
      size_t end = all.find("; ", start);
      std::string_view cookie = std::string_view(all).substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (cookie.rfind(wanted, 0) == 0) found += (found.empty() ? "" : "; ") + std::string(cookie);
      if (end == std::string::npos) break;
      // Steps over the two-character separator: in that example the first cookie ends at 4 and the
      // next starts at 6. The last cookie has no separator after it and leaves the loop above.
      start = end + 2;
    }
    all = found;
  }
  // Covers both an address without cookies and a name that matched none; `data` is left untouched.
  if (all.empty()) return Fail(ERROR_NO_MORE_ITEMS);
  data = std::move(all);
  return true;
}

}  // namespace orvo::wininet
