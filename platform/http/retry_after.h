// The pause an answer's Retry-After field asks for: delta-seconds ("120") or an HTTP date
// ("Wed, 21 Oct 2015 07:28:00 GMT", and the two older forms HTTP recipients accept).
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace orvo::http {

// The longest pause a value is read as; larger ones are cut to it.
inline constexpr std::chrono::seconds kMaxRetryAfter{7 * 24 * 3600};

// The pause asked for, counted from `now` for a date (a date already past asks for none); no
// value when the field is neither form.
std::optional<std::chrono::milliseconds> RetryAfterPause(std::string_view value,
                                                        std::chrono::system_clock::time_point now);

}  // namespace orvo::http
