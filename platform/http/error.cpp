/*
 * Gives failure kinds their fixed texts and reduces addresses and durations to the short form a
 * message shows. Two switches supply a lower-case name and a full sentence, and two predicates
 * pick out the TLS kinds, the wider built on the narrower. HostAndPort needs an address that
 * CrackUrl accepts, while AddressForMessages only cuts text and so also copes with malformed
 * input. No state is kept between calls.
 */
#include <orvo/platform/http/error.h>

#include <orvo/platform/http/url.h>

namespace orvo::http {

// Returns string literals, so the pointer is never null and must not be freed. The switch has no
// default case, which lets a compiler that checks enum switches report a kind added without a
// text.
const char* ErrorKindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::None: return "none";
    case ErrorKind::InvalidUrl: return "not a valid address";
    case ErrorKind::UnsupportedScheme: return "not an http or https address";
    case ErrorKind::InvalidHeader: return "invalid header line";
    case ErrorKind::Resolve: return "could not resolve host";
    case ErrorKind::Connect: return "cannot connect";
    case ErrorKind::Timeout: return "timed out";
    case ErrorKind::Aborted: return "aborted";
    case ErrorKind::SendFailed: return "the connection broke while sending";
    case ErrorKind::ConnectionReset: return "connection reset";
    case ErrorKind::Truncated: return "the answer ended before its announced length";
    case ErrorKind::BadResponse: return "not a valid HTTP answer";
    case ErrorKind::HeaderOverflow: return "header size overflow";
    case ErrorKind::RedirectFailed: return "redirect failed";
    case ErrorKind::RedirectInsecure: return "redirect from https to http refused";
    case ErrorKind::RedirectCrossOrigin: return "redirect to another origin refused";
    case ErrorKind::TlsChannel: return "secure channel error";
    case ErrorKind::TlsUntrustedRoot: return "certificate not trusted";
    case ErrorKind::TlsHostName: return "certificate name mismatch";
    case ErrorKind::TlsDate: return "certificate date invalid";
    case ErrorKind::TlsRevoked: return "certificate revoked";
    case ErrorKind::TlsRevocationUnknown: return "certificate revocation unknown";
    case ErrorKind::TlsWrongUsage: return "certificate wrong usage";
    case ErrorKind::TlsInvalidCertificate: return "certificate invalid";
    case ErrorKind::OutOfMemory: return "out of memory";
    case ErrorKind::Internal: return "internal error";
  }
  return "unknown";
}

const char* ErrorKindSentence(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::None: return "The operation completed successfully.";
    case ErrorKind::InvalidUrl: return "The address is not valid.";
    case ErrorKind::UnsupportedScheme: return "The address does not use http or https.";
    case ErrorKind::InvalidHeader: return "A request header line is not valid.";
    case ErrorKind::Resolve: return "The host name could not be resolved.";
    case ErrorKind::Connect: return "The connection to the server could not be made.";
    case ErrorKind::Timeout: return "The operation timed out.";
    case ErrorKind::Aborted: return "The operation was cancelled.";
    case ErrorKind::SendFailed: return "The connection broke while the request was sent.";
    case ErrorKind::ConnectionReset: return "The connection to the server was reset.";
    case ErrorKind::Truncated: return "The connection closed before the answer was complete.";
    case ErrorKind::BadResponse: return "The server sent an invalid answer.";
    case ErrorKind::HeaderOverflow: return "The server's header lines are too large.";
    case ErrorKind::RedirectFailed: return "The redirect could not be followed.";
    case ErrorKind::RedirectInsecure: return "A redirect from a secure to a plain address was refused.";
    case ErrorKind::RedirectCrossOrigin:
      return "A redirect to another server was refused: the request's header lines or body would have gone there.";
    case ErrorKind::TlsChannel: return "The secure channel could not be set up.";
    case ErrorKind::TlsUntrustedRoot: return "The server's certificate is not issued by a trusted authority.";
    case ErrorKind::TlsHostName: return "The server's certificate does not name the host.";
    case ErrorKind::TlsDate: return "The server's certificate has expired or is not yet valid.";
    case ErrorKind::TlsRevoked: return "The server's certificate has been revoked.";
    case ErrorKind::TlsRevocationUnknown: return "The revocation of the server's certificate could not be checked.";
    case ErrorKind::TlsWrongUsage: return "The server's certificate is not meant for a server.";
    case ErrorKind::TlsInvalidCertificate: return "The server's certificate is not valid.";
    case ErrorKind::OutOfMemory: return "Not enough memory.";
    case ErrorKind::Internal: return "An internal error occurred.";
  }
  return "An unknown error occurred.";
}


// Works as an explicit list: a kind added to the enum counts as no certificate problem until it is
// named here. TlsChannel is left to IsTlsProblem.
bool IsCertificateProblem(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::TlsUntrustedRoot:
    case ErrorKind::TlsHostName:
    case ErrorKind::TlsDate:
    case ErrorKind::TlsRevoked:
    case ErrorKind::TlsRevocationUnknown:
    case ErrorKind::TlsWrongUsage:
    case ErrorKind::TlsInvalidCertificate: return true;
    default: return false;
  }
}

bool IsTlsProblem(ErrorKind kind) { return kind == ErrorKind::TlsChannel || IsCertificateProblem(kind); }

std::string HostAndPort(std::string_view url) {
  UrlParts parts;
  if (CrackUrl(url, false, parts, kNoUrlLimits) != UrlError::None) return {};
  // The port is held apart, so a colon in the host marks an IPv6 literal. Brackets separate its
  // colons from the one before the port: ::1 with 8080 gives "[::1]:8080".
  bool v6 = parts.host.find(':') != std::string::npos;
  return (v6 ? "[" + parts.host + "]" : parts.host) + ":" + std::to_string(parts.port);
}

std::string AddressForMessages(std::string_view url) {
  // Cutting the query and fragment first keeps a "://", a slash or an @ inside them from
  // misleading the searches below. Without either mark the whole text stays.
  url = url.substr(0, url.find_first_of("?#"));
  size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::string(url);
  size_t authority = scheme_end + 3;
  size_t path = url.find('/', authority);
  // The part searched for an @ ends at the first slash, so an @ in the path is left alone.
  std::string_view host_part = url.substr(authority, path == std::string_view::npos ? std::string_view::npos : path - authority);
  size_t at = host_part.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, authority)) + std::string(url.substr(authority + at + 1));
}

std::string DurationText(uint32_t ms) {
  if (ms < 1000) return std::to_string(ms) + " ms";
  std::string text = std::to_string(ms / 1000);
  if (uint32_t rest = ms % 1000) {
    // Adding 1000 and dropping the first digit keeps leading zeros: for 2050 ms rest is 50, "1050"
    // becomes "050", and trimming leaves "05", so the text is "2.05 s". As rest is not zero, the
    // trimming stops before the string is empty.
    std::string fraction = std::to_string(1000 + rest).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  return text + " s";
}

}  // namespace orvo::http
