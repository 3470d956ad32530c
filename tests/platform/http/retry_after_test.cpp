// The pause a Retry-After value asks for, in its three date forms and as seconds, counted from a
// fixed moment.
#include <orvo/platform/http/retry_after.h>

#include <gtest/gtest.h>

#include <optional>

namespace orvo::http {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(RetryAfter, SecondsAndDatesFromAFixedMoment) {
  // Sun, 06 Nov 1994 08:49:37 GMT
  const auto now = std::chrono::system_clock::from_time_t(784111777);
  struct Row {
    const char* value;
    std::optional<milliseconds> pause;
  };
  const Row rows[] = {
      {"0", milliseconds(0)},
      {"120", seconds(120)},
      {"  7\t", seconds(7)},
      {"000000000000000000000000000000003", seconds(3)},
      {"99999999999999999999999", kMaxRetryAfter},
      {"604801", kMaxRetryAfter},
      {"Sun, 06 Nov 1994 08:50:37 GMT", seconds(60)},     // IMF-fixdate
      {"Sunday, 06-Nov-94 08:51:37 GMT", seconds(120)},   // the obsolete RFC 850 form
      {"Sun Nov  6 08:52:37 1994", seconds(180)},         // asctime
      {"Sun, 06 Nov 1994 08:49:37 GMT", milliseconds(0)}, // now
      {"Sat, 05 Nov 1994 08:49:37 GMT", milliseconds(0)}, // gone by
      {"Fri, 31 Dec 9999 23:59:59 GMT", kMaxRetryAfter},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"-1", std::nullopt},
      {"1.5", std::nullopt},
      {"12 s", std::nullopt},
      {"soon", std::nullopt},
      {"Sun, 06 Nov 1994 08:50:37 GMT\x01", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(RetryAfterPause(row.value, now), row.pause);
  }
}

}  // namespace
}  // namespace orvo::http
