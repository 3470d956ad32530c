#include <orvo/platform/http/retry_after.h>

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace orvo::http {

std::optional<std::chrono::milliseconds> RetryAfterPause(std::string_view value,
                                                        std::chrono::system_clock::time_point now) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  if (value.empty()) return std::nullopt;
  const long long most = kMaxRetryAfter.count();
  if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    long long seconds = 0;
    for (char c : value) {
      seconds = seconds * 10 + (c - '0');
      if (seconds > most) {
        seconds = most;
        break;
      }
    }
    return std::chrono::seconds(seconds);
  }
  // A date names its day or month: without a letter it is no date (libcurl's reader would take
  // some bare numbers for one). Control characters never belong to a date either.
  bool letter = false;
  for (char c : value) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return std::nullopt;
    letter = letter || std::isalpha(u);
  }
  if (!letter || value.size() > 64) return std::nullopt;
  const time_t when = curl_getdate(std::string(value).c_str(), nullptr);
  if (when == -1) return std::nullopt;
  // In whole seconds, as dates are: a far date must not overflow a finer clock.
  const time_t from = std::chrono::system_clock::to_time_t(now);
  if (when <= from) return std::chrono::milliseconds(0);
  const long long seconds = static_cast<unsigned long long>(when) - static_cast<unsigned long long>(from) >
                                    static_cast<unsigned long long>(most)
                                ? most
                                : static_cast<long long>(when - from);
  return std::chrono::seconds(seconds);
}

}  // namespace orvo::http
