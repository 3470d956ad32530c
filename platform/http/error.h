// What went wrong in an exchange, independent of any function surface; each surface maps the
// kind to its own error numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvo::http {

enum class ErrorKind {
  None,
  InvalidUrl,          // malformed address, or a character that cannot travel in a request line
  UnsupportedScheme,   // anything but http and https
  InvalidHeader,       // a header line refused before anything was sent
  Resolve,             // the host name does not resolve
  Connect,             // the server refused or could not be reached
  Timeout,             // connect bound, send or receive inactivity, or waiting for a slot
  Aborted,             // Abort() from any thread
  SendFailed,          // the connection broke while the request was sent
  ConnectionReset,     // the connection broke while the answer was received
  Truncated,           // the connection closed before the announced body was complete
  BadResponse,         // not a valid HTTP answer (nothing, garbage, HTTP/0.9)
  HeaderOverflow,      // the answer's header lines are larger than the engine takes
  RedirectFailed,      // an unusable Location, or too many redirects
  RedirectInsecure,    // a redirect from https to http (never followed)
  RedirectCrossOrigin, // a redirect to another origin of a request with the caller's lines or body
  TlsChannel,          // the secure channel could not be set up
  TlsUntrustedRoot,    // the chain does not end at a trusted CA
  TlsHostName,         // the certificate does not name the host
  TlsDate,             // the certificate has expired or is not yet valid
  TlsRevoked,          // the certificate is revoked
  TlsRevocationUnknown,
  TlsWrongUsage,       // the certificate is not meant for a TLS server
  TlsInvalidCertificate,
  OutOfMemory,
  Internal,
};

struct Error {
  ErrorKind kind = ErrorKind::None;
  std::string message;  // libcurl's or the engine's description
  int curl_code = 0;    // the libcurl result behind it, 0 when the engine decided itself
  // For people: what went wrong and the address it concerns ("connection refused
  // (127.0.0.1:9)", "timed out after 1 s (example.com:443)"). Never the path or the query of
  // the address, nor credentials.
  std::string reason;
  explicit operator bool() const { return kind != ErrorKind::None; }
};

// A short lower-case name of the kind ("could not resolve host"), the start of a reason.
const char* ErrorKindName(ErrorKind kind);

// "host:port" of an http(s) address ("[::1]:8080"), empty when it does not crack.
std::string HostAndPort(std::string_view url);
// The address as messages may show it: scheme, host, port and path, without user name,
// password, query or fragment.
std::string AddressForMessages(std::string_view url);
// A duration as people say it: "1 s", "2.5 s", "500 ms".
std::string DurationText(uint32_t ms);

// A sentence for messages shown to users ("The host name could not be resolved.").
const char* ErrorKindSentence(ErrorKind kind);

// A problem with the server's certificate (as opposed to the channel itself).
bool IsCertificateProblem(ErrorKind kind);
bool IsTlsProblem(ErrorKind kind);

}  // namespace orvo::http
