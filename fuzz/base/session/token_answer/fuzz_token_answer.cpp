// Reads the input as a token endpoint's answer, with the status taken from its first byte: a
// grant comes only from status 200 and holds an access token and a lifetime of zero or more;
// a refusal holds no grant. Crashes, leaks and sanitizer reports are the other failures.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <orvo/base/session/oauth_renewal.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int statuses[] = {200, 400, 401, 500};
  const int status = statuses[data[0] % 4];
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  const orvo::TTokenAnswer a = orvo::ReadTokenAnswer(status, body);
  if (a.granted && (status != 200 || a.grant.accessToken.empty() || a.grant.expiresInSec < 0)) __builtin_trap();
  if (!a.granted && !a.grant.accessToken.empty()) __builtin_trap();
  return 0;
}
