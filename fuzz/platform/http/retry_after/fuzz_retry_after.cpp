// Reads the input as a Retry-After value, from a fixed moment. A pause is never negative nor
// past the bound, a value of digits is always a pause, and a value read once reads the same
// again; crashes and sanitizer reports are the other failures.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include <orvo/platform/http/retry_after.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvo::http;
  const std::string_view value(reinterpret_cast<const char*>(data), size);
  const auto now = std::chrono::system_clock::from_time_t(1700000000);
  const std::optional<std::chrono::milliseconds> pause = RetryAfterPause(value, now);
  if (pause && (pause->count() < 0 || *pause > kMaxRetryAfter)) __builtin_trap();
  bool digits = !value.empty();
  for (char c : value) digits = digits && c >= '0' && c <= '9';
  if (digits && !pause) __builtin_trap();
  if (RetryAfterPause(value, now) != pause) __builtin_trap();
  return 0;
}
