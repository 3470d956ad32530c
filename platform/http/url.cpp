/*
 * Splits http and https addresses into their parts and puts them together again, with the percent
 * coding and length counting this needs. Cracking works from the left: scheme, then authority
 * (credentials, host, port), then path and extra, each cut as a view of the input and copied into
 * the result. Hosts are kept without IPv6 brackets, which building restores. The length limits are
 * checked last, on the finished parts.
 */
#include <orvo/platform/http/url.h>

#include <orvo/platform/rtl/object.h>
#include <orvo/platform/rtl/warnings.h>

#include <algorithm>
#include <cctype>

namespace orvo::http {
namespace {

// Refuses control characters, space and DEL; bytes from 0x80 up pass, so UTF-8 text is accepted.
bool IsForbiddenChar(unsigned char c) { return c <= 0x20 || c == 0x7f; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Counts UTF-16 units: a continuation byte adds 0, any other byte 1, and a lead byte of a
// four-byte sequence 2, as it needs a surrogate pair. C3 A9 counts 1, F0 9F 98 80 counts 2.
size_t CountChars(std::string_view utf8) {
  size_t n = 0;
  for (unsigned char c : utf8) n += ((c & 0xC0) != 0x80) + (c >= 0xF0);
  return n;
}

// Decodes in one pass and copies a malformed or cut-off escape unchanged: "%41" gives "A" (4 * 16
// + 1 = 65), "%4" stays "%4", and "%2541" gives "%41", not "A".
std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// Works byte by byte and also encodes "/" and "%", so it suits a single component, not a whole
// address, and encoding twice changes the text: a space becomes "%20", then "%2520".
std::string PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Where char is signed, a byte from 0x80 up would otherwise give a negative index into kHex.
    auto c = static_cast<unsigned char>(ch);
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

uint16_t DefaultPort(Scheme scheme) { return scheme == Scheme::Https ? 443 : 80; }

// The result is reset first and filled along the way, so after an error it may hold some parts;
// only UrlError::None makes it complete.
UrlError CrackUrl(std::string_view url, bool decode_credentials, UrlParts& parts, const UrlLimits& limits) {
  parts = UrlParts{};
  size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return UrlError::UnsupportedScheme;
  std::string_view scheme = url.substr(0, colon);
  for (char c : scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return UrlError::UnsupportedScheme;
  }
  std::string lower_scheme = LowerAscii(scheme);
  if (lower_scheme == "http") {
    parts.scheme = Scheme::Http;
  } else if (lower_scheme == "https") {
    parts.scheme = Scheme::Https;
  } else {
    return UrlError::UnsupportedScheme;
  }
  if (url.substr(colon + 1, 2) != "//") return UrlError::InvalidUrl;
  for (unsigned char c : url) {
    if (IsForbiddenChar(c)) return UrlError::InvalidUrl;
  }

  std::string_view rest = url.substr(colon + 3);
  size_t authority_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authority_end);
  std::string_view tail = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);

  // The last "@" ends the credentials and the first ":" inside them ends the user: "u:a:b@c@host"
  // gives user "u", password "a:b@c" and host "host".
  size_t at = authority.rfind('@');
  std::string_view hostport = authority;
  if (at != std::string_view::npos) {
    std::string_view userinfo = authority.substr(0, at);
    hostport = authority.substr(at + 1);
    size_t sep = userinfo.find(':');
    std::string_view user = userinfo.substr(0, sep);
    std::string_view password = sep == std::string_view::npos ? std::string_view() : userinfo.substr(sep + 1);
    parts.user = decode_credentials ? PercentDecode(user) : std::string(user);
    parts.password = decode_credentials ? PercentDecode(password) : std::string(password);
  }

  std::string_view host;
  std::string_view port_text;
  if (!hostport.empty() && hostport.front() == '[') {
    size_t close = hostport.find(']');
    if (close == std::string_view::npos) return UrlError::InvalidUrl;
    host = hostport.substr(1, close - 1);
    std::string_view after = hostport.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return UrlError::InvalidUrl;
      port_text = after.substr(1);
      parts.port_given = true;
    }
    // This checks the characters only, not that they form a valid address. "[::1]:8080" gives host
    // "::1" and port text "8080".
    if (host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos) return UrlError::InvalidUrl;
  } else {
    size_t sep = hostport.rfind(':');
    host = hostport.substr(0, sep);
    if (sep != std::string_view::npos) {
      port_text = hostport.substr(sep + 1);
      parts.port_given = true;
    }
    // Only an IPv6 literal may hold a colon, and it comes in brackets: "x:y" is no host.
    if (host.find_first_of("[]:") != std::string_view::npos) return UrlError::InvalidUrl;
  }
  if (host.empty()) return UrlError::InvalidUrl;
  parts.host = std::string(host);

  parts.port = DefaultPort(parts.scheme);
  if (parts.port_given && !port_text.empty()) {
    // At most five digits keeps std::stoul from throwing; 99999 still gets through and is refused
    // by the range check below.
    if (port_text.size() > 5 || port_text.find_first_not_of("0123456789") != std::string_view::npos)
      return UrlError::InvalidUrl;
    unsigned long value = std::stoul(std::string(port_text));
    if (value == 0 || value > 65535) return UrlError::InvalidUrl;
    parts.port = static_cast<uint16_t>(value);
  } else {
    parts.port_given = false;
  }

  // The extra part keeps its leading mark: "/a?b#c" splits into "/a" and "?b#c". With no slash
  // after the host the path stays empty.
  size_t extra_start = tail.find_first_of("?#");
  parts.path = std::string(tail.substr(0, extra_start));
  if (extra_start != std::string_view::npos) parts.extra = std::string(tail.substr(extra_start));

  // Credentials are measured as stored, so after decoding when that was asked for.
  if (CountChars(parts.host) > limits.host || CountChars(parts.user) > limits.user ||
      CountChars(parts.password) > limits.password || CountChars(parts.path) > limits.path ||
      CountChars(parts.extra) > limits.extra)
    return UrlError::PartTooLong;
  return UrlError::None;
}

ORVO_GCC12_RESTRICT_FALSE_POSITIVE_BEGIN
std::string BuildUrl(Scheme scheme, std::string_view host, uint16_t port, std::string_view object) {
  std::string url = scheme == Scheme::Https ? "https://" : "http://";
  if (host.find(':') != std::string_view::npos) {
    url += '[';
    url += host;
    url += ']';
  } else {
    url += host;
  }
  if (port != 0 && port != DefaultPort(scheme)) url += ":" + std::to_string(port);
  if (object.empty() || object.front() != '/') url += '/';
  url += object;
  return url;
}
ORVO_GCC12_RESTRICT_FALSE_POSITIVE_END

std::string OriginOf(const UrlParts& parts) {
  return std::string(parts.scheme == Scheme::Https ? "https://" : "http://") + LowerAscii(parts.host) + ":" +
         std::to_string(parts.port);
}

}  // namespace orvo::http
