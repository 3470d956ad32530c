// Cracks the input as an address. A cracked address is rebuilt from its scheme, host, port and
// object (path and extra information), as the transports rebuild it; the rebuilt address must
// crack to the same parts. Crashes, sanitizer reports and a broken round trip are the failures.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <orvo/platform/http/url.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvo::http;
  const std::string_view url(reinterpret_cast<const char*>(data), size);
  UrlParts parts;
  const bool decode = (size & 1) != 0;
  (void)CrackUrl(url, decode, parts);  // the surfaces' limits
  if (CrackUrl(url, decode, parts, kNoUrlLimits) != UrlError::None) return 0;
  std::string object = parts.path + parts.extra;
  const std::string rebuilt = BuildUrl(parts.scheme, parts.host, parts.port, object);
  if (object.empty() || object.front() != '/') object.insert(0, "/");  // as BuildUrl puts it
  UrlParts again;
  if (CrackUrl(rebuilt, decode, again, kNoUrlLimits) != UrlError::None) __builtin_trap();
  if (again.scheme != parts.scheme || again.host != parts.host || again.port != parts.port ||
      again.path + again.extra != object || !again.user.empty() || !again.password.empty())
    __builtin_trap();
  return 0;
}
