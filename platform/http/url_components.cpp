/*
 * Cracks an address without part limits, fits each part into the capacity set in the caller's
 * record, and works on a copy that replaces the record only when every wanted part fits, so a
 * failed call changes nothing.
 */
#include <orvo/platform/http/url_components.h>

#include <orvo/platform/http/last_error.h>
#include <orvo/platform/http/url.h>

namespace orvo::http::detail {
namespace {

// Stores a part into the caller's record: false when it does not fit its capacity.
bool Store(const std::string& part, std::string& out, uint32_t& length) {
  if (length == 0) return true;  // not wanted
  size_t chars = CountChars(part);
  // The capacity includes the terminator: "https" has 5 characters and needs at least 6. The
  // length then becomes 5, so a reused record needs its capacities set again.
  if (chars + 1 > length) return false;
  out = part;
  length = static_cast<uint32_t>(chars);
  return true;
}

}  // namespace

uint32_t CrackUrlComponents(std::string_view url, uint32_t flags, UrlComponents& c, int http_number,
                            int https_number) {
  if (c.struct_size != sizeof(UrlComponents)) return ERROR_INVALID_PARAMETER;
  UrlParts parts;
  // With no limits here, an overlong part is left to Store and ends as ERROR_INSUFFICIENT_BUFFER,
  // not as an invalid address.
  switch (CrackUrl(url, (flags & kCrackDecode) != 0, parts, kNoUrlLimits)) {
    case UrlError::None: break;
    case UrlError::UnsupportedScheme: return kCrackUnrecognizedScheme;
    default: return kCrackInvalidUrl;
  }
  UrlComponents out = c;
  std::string scheme = parts.scheme == Scheme::Https ? "https" : "http";
  if (!Store(scheme, out.scheme, out.scheme_length) || !Store(parts.host, out.host_name, out.host_name_length) ||
      !Store(parts.user, out.user_name, out.user_name_length) ||
      !Store(parts.password, out.password, out.password_length) ||
      !Store(parts.path, out.url_path, out.url_path_length) ||
      !Store(parts.extra, out.extra_info, out.extra_info_length))
    return ERROR_INSUFFICIENT_BUFFER;
  out.scheme_number = parts.scheme == Scheme::Https ? https_number : http_number;
  out.port = parts.port;
  c = std::move(out);
  return 0;
}

}  // namespace orvo::http::detail
