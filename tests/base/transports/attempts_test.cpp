// The retry loop's rules without a network: each attempt is scripted as the exchange record the
// engine would leave, the pauses are recorded instead of waited, and the lines of the record
// are read back. The transports' own runs against loopback servers: retry_cases_test.cpp.
#include <orvo/base/transports/attempts.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include <orvo/base/transports/transport_support.h>
#include <orvo/platform/http/last_exchange.h>
#include "tests/base/transports/transport_harness.h"

namespace orvo::test {
namespace {

using http::ErrorKind;
using std::chrono::milliseconds;

// What one scripted attempt leaves: the engine's record, and the transport's result.
struct Step {
  ErrorKind error = ErrorKind::None;
  // Decides whether a write may be repeated: a request that was not sent cannot have changed
  // anything at the service.
  bool sent = false;
  int status = 0;
  std::string retryAfter{};
  // Kept apart from status, because a 200 whose answer the transport could not use is still a
  // failed attempt.
  bool ok = false;
};

Step Status(int status, std::string retryAfter = {}) {
  // Only 200 counts as a success. For other statuses error stays None, so the loop has to judge
  // the attempt by its status.
  return {.sent = true, .status = status, .retryAfter = std::move(retryAfter), .ok = status == 200};
}
Step Failed(ErrorKind kind, bool sent) { return {.error = kind, .sent = sent}; }
// With no error kind, no status and nothing sent, Drive's callback falls through to its last
// return and reports entry 6.
const Step kOwnFailure{};  // the transport failed before the engine had anything to say

// Fixture that runs RunAttempts against a script instead of a server. The wait hook collects each
// pause the loop asks for in pauses_, so a test can compare the number of attempts, the pauses and
// the lines of the record.
class Attempts : public ::testing::Test {
 protected:
  void SetUp() override {
    SetRetryWait([this](milliseconds pause, const std::atomic<bool>*) {
      pauses_.push_back(pause);
      // True tells the loop that the pause ran to its end, so it goes on to the next attempt.
      return true;
    });
  }
  // The hook set in SetUp captures this fixture, so it must not be left in place once the test has
  // ended.
  void TearDown() override { SkipRetryPauses(); }

  struct Run {
    bool ok;
    // Counted by the callback itself, independently of the lines the loop writes into err.
    size_t attempts;
    TORVOError err;
  };
  // Plays the script through RunAttempts, one step for each attempt. When the script runs out its
  // last step repeats, so {Status(503)} with 7 retries gives seven 503 answers. The script needs
  // at least one step: at() throws on an empty one.
  Run Drive(const std::vector<Step>& script, uint16_t retries = 5, std::string_view method = "POST",
            TRetryPolicy policy = {}, std::atomic<bool>* abort = nullptr) {
    // The transport is shared by all runs of a test, so the policy is set each time and does not
    // carry over from the run before.
    layer_->SetRetryPolicy(policy);
    Run run{false, 0, {}};
    run.ok = RunAttempts(*layer_, method, retries, run.err, abort, [&] {
      // The index is taken before the count goes up, so the first attempt plays step 0.
      const Step& step = script.at(std::min(run.attempts, script.size() - 1));
      ++run.attempts;
      // The loop learns what happened from this record, not from the callback's result, which says
      // only whether the attempt worked. All five fields are written on each attempt, so nothing
      // from the step before remains.
      http::ExchangeRecord& r = http::detail::MutableLastExchange();
      r.error = step.error;
      r.request_sent = step.sent;
      r.status = step.status;
      r.retry_after = step.retryAfter;
      r.reason = step.error == ErrorKind::None ? "" : std::string(http::ErrorKindName(step.error)) + " (127.0.0.1:9)";
      // The order matters. A successful step has a status too, so ok is tested first; a 200 that
      // is not ok then becomes entry 7 with code 200, and only a step without any status reaches
      // entry 6.
      if (step.ok) return setORVOError(run.err, 0);
      if (step.status) return setORVOError(run.err, 7, "HTTP Response Code", std::to_string(step.status));
      return setORVOError(run.err, 6, "a step failed", "0x1");
    });
    return run;
  }

  // No request goes through this transport; it is there to carry the retry policy into
  // RunAttempts.
  std::unique_ptr<TeBayHTTPLayer> layer_ = MakeTransport("TeBayWinInetHTTPLayer");
  std::vector<milliseconds> pauses_;
};

// Each row plays its step first and a 200 second. A repeat therefore shows as a success after two
// attempts with one pause, and a refusal to repeat as a single failed attempt with none.
TEST_F(Attempts, OnlyWhatASecondTryCanMendIsRepeated) {
  TRetryPolicy writes;
  // Stands for a call that changes data: once the request may have arrived, it must not be sent a
  // second time unless the method allows it.
  writes.repeatDelivered = false;
  struct Row {
    const char* what;
    Step step;
    const char* method;
    TRetryPolicy policy;
    bool repeated;
  };
  // Failures whose outcome depends on the policy appear under both. The method counts as well:
  // under writes, a time-out after sending stops a POST but not a GET, and a server error stops
  // POST and PATCH but not PUT. Refusals such as a bad certificate or a cross-origin redirect are
  // final even for a GET under the default policy.
  const Row rows[] = {
      {"cannot connect", Failed(ErrorKind::Connect, false), "POST", writes, true},
      {"cannot resolve", Failed(ErrorKind::Resolve, false), "POST", writes, true},
      {"connect time-out", Failed(ErrorKind::Timeout, false), "POST", writes, true},
      {"time-out after sending, read", Failed(ErrorKind::Timeout, true), "POST", {}, true},
      {"time-out after sending, write", Failed(ErrorKind::Timeout, true), "POST", writes, false},
      {"time-out after sending, GET", Failed(ErrorKind::Timeout, true), "GET", writes, true},
      {"reset before the answer, read", Failed(ErrorKind::ConnectionReset, true), "POST", {}, true},
      {"reset before the answer, write", Failed(ErrorKind::ConnectionReset, true), "POST", writes, false},
      {"broken while sending, write", Failed(ErrorKind::SendFailed, true), "POST", writes, false},
      {"broken while sending, read", Failed(ErrorKind::SendFailed, true), "POST", {}, true},
      {"answer cut short, read", Failed(ErrorKind::Truncated, true), "POST", {}, true},
      {"408", Status(408), "POST", writes, true},
      {"429", Status(429), "POST", writes, true},
      {"503", Status(503), "POST", writes, true},
      {"500, read", Status(500), "POST", {}, true},
      {"500, write", Status(500), "POST", writes, false},
      {"502, write", Status(502), "POST", writes, false},
      {"504, read", Status(504), "POST", {}, true},
      {"504, write, PATCH", Status(504), "PATCH", writes, false},
      {"500, write, PUT", Status(500), "PUT", writes, true},
      {"400", Status(400), "POST", {}, false},
      {"401", Status(401), "POST", {}, false},
      {"403", Status(403), "GET", {}, false},
      {"404", Status(404), "GET", {}, false},
      {"501", Status(501), "GET", {}, false},
      {"200 the transport could not use", Step{.sent = true, .status = 200}, "POST", {}, false},
      {"untrusted certificate", Failed(ErrorKind::TlsUntrustedRoot, false), "GET", {}, false},
      {"certificate for another host", Failed(ErrorKind::TlsHostName, false), "GET", {}, false},
      {"expired certificate", Failed(ErrorKind::TlsDate, false), "GET", {}, false},
      {"redirect to another origin refused", Failed(ErrorKind::RedirectCrossOrigin, true), "GET", {}, false},
      {"redirect to http refused", Failed(ErrorKind::RedirectInsecure, true), "GET", {}, false},
      {"too many redirects", Failed(ErrorKind::RedirectFailed, true), "GET", {}, false},
      {"garbage answer", Failed(ErrorKind::BadResponse, true), "GET", {}, false},
      {"header lines too large", Failed(ErrorKind::HeaderOverflow, true), "GET", {}, false},
      {"refused header line", Failed(ErrorKind::InvalidHeader, false), "GET", {}, false},
      {"invalid address", Failed(ErrorKind::InvalidUrl, false), "GET", {}, false},
      {"aborted", Failed(ErrorKind::Aborted, true), "GET", {}, false},
      {"the transport's own failure", kOwnFailure, "GET", {}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The rows share pauses_, so it is emptied to make the count below belong to this row.
    pauses_.clear();
    Run run = Drive({row.step, Status(200)}, 3, row.method, row.policy);
    EXPECT_EQ(run.ok, row.repeated);
    EXPECT_EQ(run.attempts, row.repeated ? 2u : 1u);
    EXPECT_EQ(pauses_.size(), row.repeated ? 1u : 0u);
    // Has to stop the test on a mismatch, because the lines are indexed right after it.
    ASSERT_EQ(run.err.EAttempts.size(), row.repeated ? 2u : 1u);
    if (row.repeated) {
      EXPECT_EQ(run.err.EAttempts[1], "attempt 2: succeeded");
    } else {
      // Only the fixed part of the line is looked for, as the reason after it differs from row to
      // row.
      EXPECT_NE(run.err.EAttempts[0].find("; not repeated: "), std::string::npos) << run.err.EAttempts[0];
    }
  }
}

// The setting counts attempts in all, not repeats after the first: 3 gives three attempts with two
// pauses between them, and 0 still gives one attempt.
TEST_F(Attempts, RetriesKeepTheirMeaningAsTheNumberOfAttempts) {
  struct Row {
    uint16_t retries;
    size_t attempts;
  };
  for (Row row : {Row{3, 3}, Row{1, 1}, Row{0, 1}, Row{7, 7}}) {
    SCOPED_TRACE(row.retries);
    pauses_.clear();
    // A script of a single 503 cannot succeed, so only the number of attempts ends the loop.
    Run run = Drive({Status(503)}, row.retries);
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.attempts, row.attempts);
    // No pause follows the last attempt. The subtraction cannot wrap, since each row expects at
    // least one attempt.
    EXPECT_EQ(pauses_.size(), row.attempts - 1);
    ASSERT_EQ(run.err.EAttempts.size(), row.attempts);
    EXPECT_EQ(run.err.EAttempts.back(), "attempt " + std::to_string(row.attempts) + ": HTTP 503; no attempt left");
    // The record of the last attempt stays the call's.
    EXPECT_EQ(run.err.EType, 3);
    EXPECT_EQ(run.err.ECode, "503");
  }
}

TEST_F(Attempts, EachAttemptHasItsLine) {
  TRetryPolicy slow;
  // With a ceiling of 5 s, the Retry-After of 3 is kept as asked and the one of 60 is cut to 5 s.
  // The first and fourth pauses are drawn at random, so only the beginnings of their lines can be
  // compared.
  slow.baseDelayMs = 2000;
  slow.maxDelayMs = 5000;
  Run run = Drive({Failed(ErrorKind::Connect, false), Status(503, "3"), Status(429, "60"), Status(500), Status(200)}, 5,
                  "POST", slow);
  EXPECT_TRUE(run.ok);
  ASSERT_EQ(run.err.EAttempts.size(), 5u);
  ASSERT_EQ(pauses_.size(), 4u);
  // Searching backwards from position 0 can match only at the start, so this tests how the line
  // begins.
  EXPECT_EQ(run.err.EAttempts[0].rfind("attempt 1: cannot connect (127.0.0.1:9); a pause of ", 0), 0u)
      << run.err.EAttempts[0];
  EXPECT_EQ(run.err.EAttempts[1], "attempt 2: HTTP 503 (Retry-After: 3); a pause of 3 s");
  EXPECT_EQ(run.err.EAttempts[2], "attempt 3: HTTP 429 (Retry-After: 60); a pause of 5 s");
  EXPECT_EQ(run.err.EAttempts[3].rfind("attempt 4: HTTP 500; a pause of ", 0), 0u) << run.err.EAttempts[3];
  EXPECT_EQ(run.err.EAttempts[4], "attempt 5: succeeded");
  // The comparison of records includes the attempt lines, so they are copied into a fresh record
  // first. Equality then shows that the success cleared every other trace of the four failures.
  TORVOError entry0;
  entry0.EAttempts = run.err.EAttempts;
  EXPECT_EQ(run.err, entry0);

  // One attempt that succeeds leaves no line; one that fails leaves its own.
  EXPECT_TRUE(Drive({Status(200)}).err.EAttempts.empty());
  EXPECT_EQ(Drive({Status(404)}).err.EAttempts,
            std::vector<std::string>{"attempt 1: HTTP 404; not repeated: another attempt cannot mend it"});
  TRetryPolicy writes;
  writes.repeatDelivered = false;
  EXPECT_EQ(Drive({Failed(ErrorKind::Timeout, true)}, 3, "POST", writes).err.EAttempts,
            std::vector<std::string>{"attempt 1: timed out (127.0.0.1:9); not repeated: the request may have reached "
                                     "the service and the call changes data"});
}

TEST_F(Attempts, RetryAfterIsHonouredUpToTheCeiling) {
  TRetryPolicy policy;  // 0.5 s, 30 s
  // Taken once, so that the dates in all rows are offsets from the same instant.
  const auto now = std::chrono::system_clock::now();
  auto date = [&](std::chrono::seconds from) {
    std::time_t t = std::chrono::system_clock::to_time_t(now + from);
    char text[64];
    // The header's date form holds whole seconds in GMT, so the fraction is lost, and more time
    // passes before the loop reads it. That is why the date 20 s ahead accepts a pause from 18 to
    // 20 s.
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", std::gmtime(&t));
    return std::string(text);
  };
  struct Row {
    std::string value;
    milliseconds least, most;  // the recorded pause
  };
  // Numbers above the ceiling become 30 s, even one too large for 64 bits, and a date already past
  // means no pause. Text that is neither a count nor a date is ignored, which leaves the drawn
  // pause of at most 500 ms after a first failure.
  const Row rows[] = {
      {"0", milliseconds(0), milliseconds(0)},
      {"7", milliseconds(7000), milliseconds(7000)},
      {"30", milliseconds(30000), milliseconds(30000)},
      {"31", milliseconds(30000), milliseconds(30000)},
      {"99999999999999999999", milliseconds(30000), milliseconds(30000)},
      {date(std::chrono::seconds(20)), milliseconds(18000), milliseconds(20000)},
      {date(std::chrono::hours(5)), milliseconds(30000), milliseconds(30000)},
      {date(-std::chrono::hours(1)), milliseconds(0), milliseconds(0)},
      {"soon", milliseconds(0), milliseconds(500)},  // not a pause: the jittered one
      {"-5", milliseconds(0), milliseconds(500)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    pauses_.clear();
    // Two attempts with a 200 as the second give exactly one pause to measure.
    Drive({Status(503, row.value), Status(200)}, 2, "POST", policy);
    ASSERT_EQ(pauses_.size(), 1u);
    EXPECT_GE(pauses_[0], row.least);
    EXPECT_LE(pauses_[0], row.most);
  }
}

TEST_F(Attempts, PausesGrowAndStayWithinTheirWindow) {
  TRetryPolicy policy;  // 0.5 s, 30 s
  // Ten attempts that all fail leave nine pauses, enough to go past the point where the window
  // reaches its ceiling.
  Drive({Status(503)}, 10, "POST", policy);
  ASSERT_EQ(pauses_.size(), 9u);
  for (size_t i = 0; i < pauses_.size(); ++i) {
    EXPECT_GE(pauses_[i].count(), 0);
    // RetryWindowMs counts failures from 1, so the pause at index i belongs to failure i + 1.
    EXPECT_LE(pauses_[i].count(), RetryWindowMs(policy, static_cast<uint32_t>(i + 1))) << i;
  }
  // The windows: doubling from the base up to the ceiling, never past it, whatever the count.
  const std::vector<uint32_t> windows{500, 1000, 2000, 4000, 8000, 16000, 30000, 30000};
  for (uint32_t failed = 1; failed <= windows.size(); ++failed)
    EXPECT_EQ(RetryWindowMs(policy, failed), windows[failed - 1]) << failed;
  // A large count must settle at the ceiling and not overflow while doubling.
  EXPECT_EQ(RetryWindowMs(policy, 65535), 30000u);
  // A base of zero stays zero however often it is doubled, so such a policy does not pause at all.
  EXPECT_EQ(RetryWindowMs({.baseDelayMs = 0, .maxDelayMs = 30000}, 5), 0u);
  // The ceiling applies from the first failure on, even when the base is larger.
  EXPECT_EQ(RetryWindowMs({.baseDelayMs = 4000, .maxDelayMs = 1000}, 1), 1000u);
  // Base and ceiling are the largest 32-bit value, so doubling in 32 bits would wrap round; the
  // window must stay at the ceiling.
  EXPECT_EQ(RetryWindowMs({.baseDelayMs = 0xFFFFFFFF, .maxDelayMs = 0xFFFFFFFF}, 40), 0xFFFFFFFFu);
}

TEST(RetryJitter, DrawsSpreadOverTheWholeWindowAndNeverLeaveIt) {
  const TRetryPolicy policy;
  // Under the default policy these counts give windows of 500, 2000 and 30000 ms: the base, a
  // doubled one and the ceiling.
  for (uint32_t failed : {1u, 3u, 12u}) {
    const uint32_t window = RetryWindowMs(policy, failed);
    uint32_t least = UINT32_MAX, most = 0;
    uint64_t sum = 0;
    // Enough draws to keep chance from failing the checks below. For a window of 500 ms, the
    // average of 20000 even draws strays by about 1 ms, while 15 ms is allowed.
    constexpr int kDraws = 20000;
    for (int i = 0; i < kDraws; ++i) {
      uint32_t pause = JitteredPauseMs(policy, failed);
      ASSERT_LE(pause, window);
      least = std::min(least, pause);
      most = std::max(most, pause);
      sum += pause;
    }
    SCOPED_TRACE(window);
    // Full jitter: the draws reach both ends of the window, and average about its middle.
    EXPECT_LT(least, window / 50);
    EXPECT_GT(most, window - window / 50);
    EXPECT_NEAR(static_cast<double>(sum) / kDraws, window / 2.0, window * 0.03);
  }
}

TEST_F(Attempts, AbortStopsTheAttempts) {
  // Set during an attempt: no pause, no further attempt.
  std::atomic<bool> abort{false};
  size_t attempts = 0;
  layer_->SetRetryPolicy({});
  TORVOError err;
  EXPECT_FALSE(RunAttempts(*layer_, "POST", 5, err, &abort, [&] {
    ++attempts;
    http::detail::MutableLastExchange().status = 503;
    // The step sets the flag itself, as if the abort came while the request was under way. The 503
    // would otherwise be repeated.
    abort = true;
    return setORVOError(err, 7, "HTTP Response Code", "503");
  }));
  EXPECT_EQ(attempts, 1u);
  EXPECT_TRUE(pauses_.empty());
  EXPECT_TRUE(err.EAttempts.empty());  // one attempt, ended by the abort: nothing beyond that to tell

  // During a later attempt: the earlier ones keep their lines.
  attempts = 0;
  abort = false;
  EXPECT_FALSE(RunAttempts(*layer_, "POST", 5, err, &abort, [&] {
    http::detail::MutableLastExchange().status = 503;
    // Counts first and compares afterwards: the flag stays false through attempt 1 and turns true
    // in attempt 2, so the first attempt is still followed by a pause.
    abort = ++attempts == 2;
    return setORVOError(err, 7, "HTTP Response Code", "503");
  }));
  EXPECT_EQ(attempts, 2u);
  ASSERT_EQ(err.EAttempts.size(), 2u);
  EXPECT_EQ(err.EAttempts[1], "attempt 2: HTTP 503; aborted");

  // Set during the pause: the pause ends, no further attempt.
  SetRetryWait([&](milliseconds, const std::atomic<bool>* flag) {
    abort = true;
    // The real wait is asked for an hour but returns early because the flag is set; if it ignored
    // the flag, the test would hang here.
    return PauseUnlessAborted(std::chrono::hours(1), flag);
  });
  // The part before left the flag set, and a set flag would keep the first attempt from being
  // made.
  abort = false;
  Run run = Drive({Status(503)}, 5, "POST", {}, &abort);
  EXPECT_EQ(run.attempts, 1u);
  ASSERT_EQ(run.err.EAttempts.size(), 1u);
  EXPECT_NE(run.err.EAttempts[0].find(", ended by an abort"), std::string::npos) << run.err.EAttempts[0];
}

TEST(AbortWatch, RunsOnceForItsFlagOnly) {
  std::atomic<bool> mine{false}, other{false};
  int runs = 0;
  {
    // Lives only in this block, so that leaving the block unregisters the watch before the flag is
    // signalled again below.
    TAbortWatch watch(&mine, [&] { ++runs; });
    other = true;
    SignalAbort(&other);
    // A signal reaches only watches on the same flag, compared by address and not by value.
    EXPECT_EQ(runs, 0);
    mine = true;
    SignalAbort(&mine);
    SignalAbort(&mine);
    // Two signals came for this flag, but a watch runs its callback once at most.
    EXPECT_EQ(runs, 1);
  }
  SignalAbort(&mine);  // gone: nothing runs
  EXPECT_EQ(runs, 1);
  TAbortWatch late(&mine, [&] { ++runs; });  // the flag is set already: it runs at once
  EXPECT_EQ(runs, 2);
  // A watch on a null flag does not run its callback, neither when it is made nor when null is
  // signalled.
  TAbortWatch none(nullptr, [&] { ++runs; });
  SignalAbort(nullptr);
  EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace orvo::test
