// Splitting an http(s) address into its parts, with the part limits of the caller buffers the
// function surfaces model, and rebuilding a request address from host, port and object.
// The path and query are never percent-decoded: they travel exactly as given. Only the user
// name and password (which serve authentication, never the request line) may be decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvo::http {

enum class Scheme { Http, Https };

// Longest parts, in characters (UTF-16 code units, as the surfaces' wide-character buffers
// count them), that the surfaces' buffers hold.
inline constexpr size_t kMaxHostChars = 255;
inline constexpr size_t kMaxUserChars = 127;
inline constexpr size_t kMaxPasswordChars = 127;
inline constexpr size_t kMaxPathChars = 2047;
inline constexpr size_t kMaxExtraChars = 2047;

struct UrlLimits {
  size_t host = kMaxHostChars;
  size_t user = kMaxUserChars;
  size_t password = kMaxPasswordChars;
  size_t path = kMaxPathChars;
  size_t extra = kMaxExtraChars;
};
inline constexpr UrlLimits kNoUrlLimits{SIZE_MAX, SIZE_MAX, SIZE_MAX, SIZE_MAX, SIZE_MAX};

struct UrlParts {
  Scheme scheme = Scheme::Http;
  uint16_t port = 80;        // the default port of the scheme when the address names none
  bool port_given = false;
  std::string host;          // without the brackets of an IPv6 literal
  std::string user;
  std::string password;
  std::string path;          // from the first "/" up to "?" or "#", possibly empty
  std::string extra;         // "?query" and/or "#fragment", as given
};

enum class UrlError {
  None,
  InvalidUrl,         // structure, port, or a control character, blank or DEL anywhere
  UnsupportedScheme,  // no scheme, or one other than http and https
  PartTooLong,        // a part exceeds its limit
};

UrlError CrackUrl(std::string_view url, bool decode_credentials, UrlParts& parts,
                  const UrlLimits& limits = {});

uint16_t DefaultPort(Scheme scheme);

// "scheme://host[:port]" + object, the host bracketed when it is an IPv6 literal, the port left
// out when it is the default. An empty object becomes "/", one without a leading "/" gets one.
std::string BuildUrl(Scheme scheme, std::string_view host, uint16_t port, std::string_view object);

// The origin "scheme://host:port" (lower-case scheme and host) that keys connection reuse.
std::string OriginOf(const UrlParts& parts);

// Percent-decoding with malformed escapes copied through unchanged.
std::string PercentDecode(std::string_view text);

// Percent-encoding of query data: the bytes A-Z a-z 0-9 - . _ ~ as they are, every other byte
// (each byte of a UTF-8 sequence on its own) as "%" and two upper-case hexadecimal digits.
std::string PercentEncode(std::string_view text);

// Number of UTF-16 code units the UTF-8 text takes: one per code point, two for code points
// above U+FFFF (stray continuation bytes are not counted).
size_t CountChars(std::string_view utf8);

}  // namespace orvo::http
