// The WinHTTP-style function surface on the engine: session, connection and request handles,
// synchronous calls, the calling thread's last error (last_error.h) with the ERROR_WINHTTP_*
// numbers, and the texts of those numbers. Texts are UTF-8.
//
//   HINTERNET s = WinHttpOpen(agent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, "", "", 0);
//   WinHttpCrackUrl(url, ICU_DECODE, parts);                          // schemes 1 and 2
//   WinHttpSetTimeouts(s, 0, 60000, 30000, receive_ms);
//   HINTERNET c = WinHttpConnect(s, host, port, 0);
//   HINTERNET r = WinHttpOpenRequest(c, "POST", path + extra, "", "", nullptr, flags);
//   WinHttpSendRequest(r, headers, body, size, size, 0);              // connects and sends
//   WinHttpReceiveResponse(r, nullptr);                               // waits for the headers
//   WinHttpQueryHeaders(r, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, "", status, nullptr);
//   while (WinHttpReadData(r, buffer, 65536, &read) && read > 0) ...;
//   WinHttpCloseHandle(r); WinHttpCloseHandle(c); WinHttpCloseHandle(s);
//
// Behaviour:
// - Each session has its own kept-alive connections; nothing is shared between sessions.
//   Sessions use no cookie store.
// - Time-outs in milliseconds (session -> connection -> request): connecting, name resolution
//   included, is bounded to 60 s whatever is set (the resolve value only counts within it);
//   send and receive are inactivity limits per operation; 0 and -1 mean no limit. Defaults:
//   0, 60000, 30000, 30000.
// - Redirects are followed as the engine does (request.h); https never redirects to http, and
//   a request with header lines or a body of its own is not redirected to another origin
//   (both ERROR_WINHTTP_REDIRECT_FAILED).
// - A failure of the engine sets, with the number, the reason and the address it concerns
//   (GetLastErrorDetail: "connection refused (127.0.0.1:9)"); so does a refused address.
// - Closing a handle from another thread makes a blocked call on it fail at once with
//   ERROR_WINHTTP_OPERATION_CANCELLED; closing twice fails harmlessly (ERROR_INVALID_HANDLE).
// - A header line with CR, LF, NUL or another control character in its value, an invalid name
//   or without ": " fails the call with
//   ERROR_INVALID_PARAMETER and nothing is sent.
// - ICU_DECODE decodes only the user name and password; the URL travels exactly as given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <orvo/platform/http/error.h>
#include <orvo/platform/http/surface_names.h>

namespace orvo::winhttp {

using namespace http::surface_names;  // HINTERNET, URL_COMPONENTS, GetLastError, ICU_DECODE, ...

inline constexpr uint32_t WINHTTP_ACCESS_TYPE_DEFAULT_PROXY = 0;  // the environment's proxy settings
inline constexpr uint32_t WINHTTP_ACCESS_TYPE_NO_PROXY = 1;
inline constexpr uint32_t WINHTTP_ACCESS_TYPE_NAMED_PROXY = 3;
inline constexpr uint32_t WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY = 4;
inline constexpr uint32_t WINHTTP_FLAG_ASYNC = 0x10000000;  // refused: every call is synchronous

inline constexpr int INTERNET_SCHEME_HTTP = 1;
inline constexpr int INTERNET_SCHEME_HTTPS = 2;
inline constexpr uint16_t INTERNET_DEFAULT_PORT = 0;

inline constexpr uint32_t WINHTTP_FLAG_REFRESH = 0x00000100;  // no cache exists: changes nothing
inline constexpr uint32_t WINHTTP_FLAG_SECURE = 0x00800000;

// Options (WinHttpSetOption / WinHttpQueryOption, a uint32_t each).
inline constexpr uint32_t WINHTTP_OPTION_RESOLVE_TIMEOUT = 2;
inline constexpr uint32_t WINHTTP_OPTION_CONNECT_TIMEOUT = 3;
inline constexpr uint32_t WINHTTP_OPTION_SEND_TIMEOUT = 5;
inline constexpr uint32_t WINHTTP_OPTION_RECEIVE_TIMEOUT = 6;
inline constexpr uint32_t WINHTTP_OPTION_DISABLE_FEATURE = 63;
inline constexpr uint32_t WINHTTP_DISABLE_REDIRECTS = 0x2;

// Header queries.
inline constexpr uint32_t WINHTTP_QUERY_CONTENT_TYPE = 1;
inline constexpr uint32_t WINHTTP_QUERY_CONTENT_LENGTH = 5;
inline constexpr uint32_t WINHTTP_QUERY_STATUS_CODE = 19;
inline constexpr uint32_t WINHTTP_QUERY_STATUS_TEXT = 20;
inline constexpr uint32_t WINHTTP_QUERY_RAW_HEADERS_CRLF = 22;
inline constexpr uint32_t WINHTTP_QUERY_CONTENT_ENCODING = 29;
inline constexpr uint32_t WINHTTP_QUERY_LOCATION = 33;
inline constexpr uint32_t WINHTTP_QUERY_CUSTOM = 65535;
inline constexpr uint32_t WINHTTP_QUERY_FLAG_REQUEST_HEADERS = 0x80000000;
inline constexpr uint32_t WINHTTP_QUERY_FLAG_NUMBER = 0x20000000;

inline constexpr uint32_t WINHTTP_ADDREQ_FLAG_ADD = 0x20000000;
inline constexpr uint32_t WINHTTP_ADDREQ_FLAG_REPLACE = 0x80000000;

// Error numbers.
inline constexpr uint32_t ERROR_WINHTTP_OUT_OF_HANDLES = 12001;
inline constexpr uint32_t ERROR_WINHTTP_TIMEOUT = 12002;
inline constexpr uint32_t ERROR_WINHTTP_INTERNAL_ERROR = 12004;
inline constexpr uint32_t ERROR_WINHTTP_INVALID_URL = 12005;
inline constexpr uint32_t ERROR_WINHTTP_UNRECOGNIZED_SCHEME = 12006;
inline constexpr uint32_t ERROR_WINHTTP_NAME_NOT_RESOLVED = 12007;
inline constexpr uint32_t ERROR_WINHTTP_INVALID_OPTION = 12009;
inline constexpr uint32_t ERROR_WINHTTP_OPERATION_CANCELLED = 12017;
inline constexpr uint32_t ERROR_WINHTTP_INCORRECT_HANDLE_TYPE = 12018;
inline constexpr uint32_t ERROR_WINHTTP_INCORRECT_HANDLE_STATE = 12019;
inline constexpr uint32_t ERROR_WINHTTP_CANNOT_CONNECT = 12029;
inline constexpr uint32_t ERROR_WINHTTP_CONNECTION_ERROR = 12030;
inline constexpr uint32_t ERROR_WINHTTP_SECURE_CERT_DATE_INVALID = 12037;
inline constexpr uint32_t ERROR_WINHTTP_SECURE_CERT_CN_INVALID = 12038;
inline constexpr uint32_t ERROR_WINHTTP_SECURE_INVALID_CA = 12045;
inline constexpr uint32_t ERROR_WINHTTP_SECURE_CERT_REV_FAILED = 12057;
inline constexpr uint32_t ERROR_WINHTTP_CANNOT_CALL_BEFORE_OPEN = 12100;
inline constexpr uint32_t ERROR_WINHTTP_CANNOT_CALL_BEFORE_SEND = 12101;
inline constexpr uint32_t ERROR_WINHTTP_CANNOT_CALL_AFTER_SEND = 12102;
inline constexpr uint32_t ERROR_WINHTTP_HEADER_NOT_FOUND = 12150;
inline constexpr uint32_t ERROR_WINHTTP_INVALID_SERVER_RESPONSE = 12152;
inline constexpr uint32_t ERROR_WINHTTP_INVALID_QUERY_REQUEST = 12154;
inline constexpr uint32_t ERROR_WINHTTP_REDIRECT_FAILED = 12156;
inline constexpr uint32_t ERROR_WINHTTP_SECURE_CHANNEL_ERROR = 12157;
inline constexpr uint32_t ERROR_WINHTTP_SECURE_INVALID_CERT = 12169;
inline constexpr uint32_t ERROR_WINHTTP_SECURE_CERT_REVOKED = 12170;
inline constexpr uint32_t ERROR_WINHTTP_SECURE_FAILURE = 12175;
inline constexpr uint32_t ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE = 12179;
inline constexpr uint32_t ERROR_WINHTTP_HEADER_SIZE_OVERFLOW = 12182;

HINTERNET WinHttpOpen(std::string_view agent, uint32_t access_type, std::string_view proxy = {},
                      std::string_view proxy_bypass = {}, uint32_t flags = 0);
bool WinHttpCloseHandle(HINTERNET handle);
// INTERNET_SCHEME_HTTP (1) or INTERNET_SCHEME_HTTPS (2); ERROR_INSUFFICIENT_BUFFER when a part
// does not fit its capacity, 12005 / 12006 for an unusable address.
bool WinHttpCrackUrl(std::string_view url, uint32_t flags, URL_COMPONENTS& components);
// On a session or request handle; values below -1 fail with ERROR_INVALID_PARAMETER.
bool WinHttpSetTimeouts(HINTERNET handle, int resolve_ms, int connect_ms, int send_ms, int receive_ms);
bool WinHttpSetOption(HINTERNET handle, uint32_t option, const void* buffer, uint32_t length);
bool WinHttpQueryOption(HINTERNET handle, uint32_t option, void* buffer, uint32_t* length);
HINTERNET WinHttpConnect(HINTERNET session, std::string_view server, uint16_t port, uint32_t reserved = 0);
// `accept_types` null: no Accept header. `version` is ignored (HTTP/1.1); a `referrer` is sent
// as Referer.
HINTERNET WinHttpOpenRequest(HINTERNET connect, std::string_view verb, std::string_view object,
                             std::string_view version, std::string_view referrer,
                             const std::vector<std::string>* accept_types, uint32_t flags);
bool WinHttpAddRequestHeaders(HINTERNET request, std::string_view headers, uint32_t modifiers);
// Connects and sends headers and body (copied; `total_length` must equal `optional_length`);
// returns when the request is sent.
bool WinHttpSendRequest(HINTERNET request, std::string_view headers, const void* optional, uint32_t optional_length,
                        uint32_t total_length, uintptr_t context);
bool WinHttpReceiveResponse(HINTERNET request, void* reserved);
// Text form: buffer sizes in bytes as in WinInet's HttpQueryInfo (wide characters, terminator
// included on entry; without it on success; the size needed on ERROR_INSUFFICIENT_BUFFER).
// `name` serves WINHTTP_QUERY_CUSTOM (empty for the others); `index` may be null.
bool WinHttpQueryHeaders(HINTERNET request, uint32_t info_level, std::string_view name, std::string& text,
                         uint32_t& buffer_length, uint32_t* index);
// Number form (WINHTTP_QUERY_FLAG_NUMBER in `info_level`).
bool WinHttpQueryHeaders(HINTERNET request, uint32_t info_level, std::string_view name, uint32_t& number,
                         uint32_t* index);
// TRUE with `read` 0 at the end of the body.
bool WinHttpReadData(HINTERNET request, void* buffer, uint32_t to_read, uint32_t* read);

// The WinHTTP number for an engine failure (12002, 12007, 12017, 12029, 12030, ...).
uint32_t ErrorCodeOf(http::ErrorKind kind);

// The text of an ERROR_WINHTTP_* number: the table's text for 12001 to 12184 ("Unspecified
// error." for numbers without a row, 12000 and 12003 among them), the system's text otherwise.
std::string ErrorText(uint32_t code);

}  // namespace orvo::winhttp
