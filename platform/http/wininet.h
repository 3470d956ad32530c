// The WinInet-style function surface on the engine: a session handle, connection handles and
// request handles, synchronous calls, the calling thread's last error (last_error.h), and the
// connectivity and cookie functions. Texts are UTF-8; lengths of text parts count characters as
// the wide-character interface does (UTF-16 units).
//
//   HINTERNET s = InternetOpen(agent, INTERNET_OPEN_TYPE_PRECONFIG);       // once per process
//   InternetCrackUrl(url, ICU_DECODE, parts);                              // capacities set
//   HINTERNET c = InternetConnect(s, host, port, user, password, INTERNET_SERVICE_HTTP);
//   InternetSetOption(c, INTERNET_OPTION_RECEIVE_TIMEOUT, &ms, 4);
//   HINTERNET r = HttpOpenRequest(c, "POST", path + extra, "", "", {"*/*"}, flags);
//   HttpSendRequest(r, "Accept-Encoding: gzip\r\n...", body, size);        // headers are in
//   HttpQueryInfo(r, HTTP_QUERY_STATUS_CODE, text, length, &index);        // "200"
//   while (InternetReadFile(r, buffer, 65536, &read) && read > 0) ...;
//   InternetCloseHandle(r); InternetCloseHandle(c);
//
// Behaviour:
// - Connections are kept alive within a session handle only (all requests of its connections
//   share them); the process cookie store (cookie_store.h) serves every session.
// - HttpSendRequest connects, sends the whole request and returns once the final status and
//   headers arrived; the body is then read in pieces. Redirects are followed as the engine does
//   (request.h), unless INTERNET_FLAG_NO_AUTO_REDIRECT; https never redirects to http (12039);
//   a request with header lines or a body of its own is not redirected to another origin
//   (ERROR_HTTP_REDIRECT_FAILED).
// - Closing a request or connection handle from another thread makes a blocked call on it fail
//   at once with ERROR_INTERNET_OPERATION_CANCELLED; closing is idempotent (a second close fails
//   with ERROR_INVALID_HANDLE and does nothing). Closing a connection or session closes the
//   handles made from it.
// - Time-outs (INTERNET_OPTION_*_TIMEOUT, milliseconds, inherited session -> connection ->
//   request): connect bounded to 60 s whatever is set; send and receive are inactivity limits
//   per operation, 0 = no limit (the default).
// - No cache exists: the cache flags (RELOAD, NO_CACHE_WRITE, PRAGMA_NOCACHE, ...) change
//   nothing and add no header.
// - A header line with CR, LF, NUL or another control character in its value, an invalid name
//   or without ": " fails the call with
//   ERROR_HTTP_INVALID_HEADER and nothing is sent.
// - The URL travels exactly as given: ICU_DECODE decodes only the user name and password.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <orvo/platform/http/error.h>
#include <orvo/platform/http/surface_names.h>

namespace orvo::wininet {

using namespace http::surface_names;  // HINTERNET, URL_COMPONENTS, GetLastError, ICU_DECODE, ...

// Access types of InternetOpen.
inline constexpr uint32_t INTERNET_OPEN_TYPE_PRECONFIG = 0;  // the environment's proxy settings
inline constexpr uint32_t INTERNET_OPEN_TYPE_DIRECT = 1;
inline constexpr uint32_t INTERNET_OPEN_TYPE_PROXY = 3;
inline constexpr uint32_t INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY = 4;
inline constexpr uint32_t INTERNET_FLAG_ASYNC = 0x10000000;  // refused: every call is synchronous

inline constexpr int INTERNET_SCHEME_HTTP = 3;
inline constexpr int INTERNET_SCHEME_HTTPS = 4;

inline constexpr uint16_t INTERNET_INVALID_PORT_NUMBER = 0;  // the default of the scheme
inline constexpr uint16_t INTERNET_DEFAULT_HTTP_PORT = 80;
inline constexpr uint16_t INTERNET_DEFAULT_HTTPS_PORT = 443;
inline constexpr uint32_t INTERNET_SERVICE_HTTP = 3;

// Request flags.
inline constexpr uint32_t INTERNET_FLAG_RELOAD = 0x80000000;
inline constexpr uint32_t INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000;
inline constexpr uint32_t INTERNET_FLAG_PRAGMA_NOCACHE = 0x00000100;
inline constexpr uint32_t INTERNET_FLAG_SECURE = 0x00800000;
inline constexpr uint32_t INTERNET_FLAG_KEEP_CONNECTION = 0x00400000;
inline constexpr uint32_t INTERNET_FLAG_NO_AUTO_REDIRECT = 0x00200000;
inline constexpr uint32_t INTERNET_FLAG_NO_COOKIES = 0x00080000;

// Options.
inline constexpr uint32_t INTERNET_OPTION_CONNECT_TIMEOUT = 2;
inline constexpr uint32_t INTERNET_OPTION_SEND_TIMEOUT = 5;
inline constexpr uint32_t INTERNET_OPTION_RECEIVE_TIMEOUT = 6;
inline constexpr uint32_t INTERNET_OPTION_DATA_SEND_TIMEOUT = 7;
inline constexpr uint32_t INTERNET_OPTION_DATA_RECEIVE_TIMEOUT = 8;
inline constexpr uint32_t INTERNET_OPTION_USER_AGENT = 41;
inline constexpr uint32_t INTERNET_OPTION_CONNECTED_STATE = 50;
inline constexpr uint32_t INTERNET_OPTION_MAX_CONNS_PER_SERVER = 73;
inline constexpr uint32_t INTERNET_OPTION_MAX_CONNS_PER_1_0_SERVER = 74;

// INTERNET_OPTION_CONNECTED_STATE (process-wide, handle 0).
struct INTERNET_CONNECTED_INFO {
  uint32_t connected_state = 0;
  uint32_t flags = 0;
};
inline constexpr uint32_t INTERNET_STATE_CONNECTED = 0x1;
inline constexpr uint32_t INTERNET_STATE_DISCONNECTED_BY_USER = 0x10;
inline constexpr uint32_t ISO_FORCE_DISCONNECTED = 0x1;

// HttpQueryInfo levels and modifiers.
inline constexpr uint32_t HTTP_QUERY_CONTENT_TYPE = 1;
inline constexpr uint32_t HTTP_QUERY_CONTENT_LENGTH = 5;
inline constexpr uint32_t HTTP_QUERY_VERSION = 18;
inline constexpr uint32_t HTTP_QUERY_STATUS_CODE = 19;
inline constexpr uint32_t HTTP_QUERY_STATUS_TEXT = 20;
inline constexpr uint32_t HTTP_QUERY_RAW_HEADERS = 21;
inline constexpr uint32_t HTTP_QUERY_RAW_HEADERS_CRLF = 22;
inline constexpr uint32_t HTTP_QUERY_CONTENT_ENCODING = 29;
inline constexpr uint32_t HTTP_QUERY_LOCATION = 33;
inline constexpr uint32_t HTTP_QUERY_SET_COOKIE = 43;
inline constexpr uint32_t HTTP_QUERY_CUSTOM = 65535;
inline constexpr uint32_t HTTP_QUERY_FLAG_REQUEST_HEADERS = 0x80000000;
inline constexpr uint32_t HTTP_QUERY_FLAG_NUMBER = 0x20000000;

// HttpAddRequestHeaders modifiers.
inline constexpr uint32_t HTTP_ADDREQ_FLAG_ADD = 0x20000000;
inline constexpr uint32_t HTTP_ADDREQ_FLAG_REPLACE = 0x80000000;

// InternetGetConnectedState flags.
inline constexpr uint32_t INTERNET_CONNECTION_MODEM = 0x01;
inline constexpr uint32_t INTERNET_CONNECTION_LAN = 0x02;
inline constexpr uint32_t INTERNET_CONNECTION_PROXY = 0x04;
inline constexpr uint32_t INTERNET_CONNECTION_OFFLINE = 0x20;
inline constexpr uint32_t INTERNET_CONNECTION_CONFIGURED = 0x40;
inline constexpr uint32_t FLAG_ICC_FORCE_CONNECTION = 0x1;
inline constexpr uint32_t INTERNET_DIAL_FORCE_PROMPT = 0x2000;

// Error numbers (the calling thread's last error after a failed call).
inline constexpr uint32_t ERROR_INTERNET_TIMEOUT = 12002;
inline constexpr uint32_t ERROR_INTERNET_INTERNAL_ERROR = 12004;
inline constexpr uint32_t ERROR_INTERNET_INVALID_URL = 12005;
inline constexpr uint32_t ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
inline constexpr uint32_t ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
inline constexpr uint32_t ERROR_INTERNET_INVALID_OPTION = 12009;
inline constexpr uint32_t ERROR_INTERNET_BAD_OPTION_LENGTH = 12010;
inline constexpr uint32_t ERROR_INTERNET_OPERATION_CANCELLED = 12017;
inline constexpr uint32_t ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
inline constexpr uint32_t ERROR_INTERNET_INCORRECT_HANDLE_STATE = 12019;
inline constexpr uint32_t ERROR_INTERNET_CANNOT_CONNECT = 12029;
inline constexpr uint32_t ERROR_INTERNET_CONNECTION_ABORTED = 12030;
inline constexpr uint32_t ERROR_INTERNET_CONNECTION_RESET = 12031;
inline constexpr uint32_t ERROR_INTERNET_SEC_CERT_DATE_INVALID = 12037;
inline constexpr uint32_t ERROR_INTERNET_SEC_CERT_CN_INVALID = 12038;
inline constexpr uint32_t ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR = 12039;
inline constexpr uint32_t ERROR_INTERNET_INVALID_CA = 12045;
inline constexpr uint32_t ERROR_INTERNET_SEC_CERT_REV_FAILED = 12057;
inline constexpr uint32_t ERROR_HTTP_HEADER_NOT_FOUND = 12150;
inline constexpr uint32_t ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;
inline constexpr uint32_t ERROR_HTTP_INVALID_HEADER = 12153;
inline constexpr uint32_t ERROR_HTTP_INVALID_QUERY_REQUEST = 12154;
inline constexpr uint32_t ERROR_HTTP_REDIRECT_FAILED = 12156;
// The answer's header lines are too large (the number the WinHTTP surface uses for it too).
inline constexpr uint32_t ERROR_HTTP_HEADER_SIZE_OVERFLOW = 12182;
inline constexpr uint32_t ERROR_INTERNET_SECURITY_CHANNEL_ERROR = 12157;
inline constexpr uint32_t ERROR_INTERNET_DISCONNECTED = 12163;
inline constexpr uint32_t ERROR_INTERNET_SEC_INVALID_CERT = 12169;
inline constexpr uint32_t ERROR_INTERNET_SEC_CERT_REVOKED = 12170;
inline constexpr uint32_t ERROR_NO_MORE_ITEMS = 259;

// Sessions, connections, requests.
HINTERNET InternetOpen(std::string_view agent, uint32_t access_type, std::string_view proxy = {},
                       std::string_view proxy_bypass = {}, uint32_t flags = 0);
bool InternetCloseHandle(HINTERNET handle);
// `buffer` points to `length` bytes: a uint32_t for numbers, INTERNET_CONNECTED_INFO for the
// connected state, UTF-8 text for the user agent. Handle 0 sets the process-wide options
// (connection limit, connected state) and the defaults of later sessions (time-outs).
bool InternetSetOption(HINTERNET handle, uint32_t option, const void* buffer, uint32_t length);
bool InternetQueryOption(HINTERNET handle, uint32_t option, void* buffer, uint32_t* length);

// INTERNET_SCHEME_HTTP (3) or INTERNET_SCHEME_HTTPS (4); fails with ERROR_INSUFFICIENT_BUFFER
// when a part does not fit its capacity, 12005 / 12006 for an unusable address.
bool InternetCrackUrl(std::string_view url, uint32_t flags, URL_COMPONENTS& components);

HINTERNET InternetConnect(HINTERNET session, std::string_view server, uint16_t port, std::string_view user,
                          std::string_view password, uint32_t service, uint32_t flags = 0, uintptr_t context = 0);
// `accept_types` empty: no Accept header. `version` is ignored (HTTP/1.1); a `referrer` is sent
// as Referer.
HINTERNET HttpOpenRequest(HINTERNET connect, std::string_view verb, std::string_view object, std::string_view version,
                          std::string_view referrer, const std::vector<std::string>& accept_types, uint32_t flags,
                          uintptr_t context = 0);
bool HttpAddRequestHeaders(HINTERNET request, std::string_view headers, uint32_t modifiers);
// `headers`: lines separated (or ended) by CR LF. The body is copied; the call returns after the
// final answer's status and headers arrived.
bool HttpSendRequest(HINTERNET request, std::string_view headers, const void* optional, uint32_t optional_length);

// Text form: `buffer_length` holds the buffer's size in bytes (wide characters, terminator
// included); on success it receives the text's size in bytes without the terminator, on
// ERROR_INSUFFICIENT_BUFFER the size needed. A missing header fails with
// ERROR_HTTP_HEADER_NOT_FOUND. For HTTP_QUERY_CUSTOM, `text` holds the header name on entry.
bool HttpQueryInfo(HINTERNET request, uint32_t info_level, std::string& text, uint32_t& buffer_length,
                   uint32_t* index);
// Number form (HTTP_QUERY_FLAG_NUMBER in `info_level`).
bool HttpQueryInfo(HINTERNET request, uint32_t info_level, uint32_t& number, uint32_t* index);

// TRUE with `read` 0 at the end of the body.
bool InternetReadFile(HINTERNET request, void* buffer, uint32_t to_read, uint32_t* read);

// Cookies of the process store.
bool InternetSetCookie(std::string_view url, std::string_view name, std::string_view data);
bool InternetGetCookie(std::string_view url, std::string_view name, std::string& data);

// Connectivity. "Connected" means a default route exists and the process is not set offline
// (INTERNET_OPTION_CONNECTED_STATE); no host is contacted.
bool InternetGetConnectedState(uint32_t* flags, uint32_t reserved = 0);
// Connects to the address (or, when it is empty, to the probe address setting of settings.h).
// Without either it answers from InternetGetConnectedState and contacts nothing; offline it
// fails with ERROR_INTERNET_DISCONNECTED without contacting anything.
bool InternetCheckConnection(std::string_view url, uint32_t flags, uint32_t reserved = 0);
// No dial-up or going online here: both fail (ERROR_NOT_SUPPORTED; InternetDial returns it).
bool InternetGoOnline(std::string_view url, uint64_t parent_window, uint32_t flags = 0);
uint32_t InternetDial(uint64_t parent_window, std::string_view connection, uint32_t flags, uint64_t* connection_id,
                      uint32_t reserved = 0);

// The WinInet number for an engine failure (12002, 12007, 12017, 12029, ...).
uint32_t ErrorCodeOf(http::ErrorKind kind);

}  // namespace orvo::wininet
