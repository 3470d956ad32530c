// Retries on every transport against the loopback servers: which failures are repeated, which
// are not, the pauses asked for (recorded, never waited) and the lines of the record.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include <orvo/base/transports/transport_support.h>
#include "tests/base/transports/transport_harness.h"
#include "tests/support/http_test_server.h"
#include "tests/support/raw_test_server.h"

namespace orvo::test {
namespace {

using std::chrono::milliseconds;
using testing::HttpTestServer;
using testing::RawTestServer;
using testing::RecordedRequest;
using testing::Reply;
using testing::Tls;

// By default a request that may have been delivered is repeated, which suits calls that only read.
constexpr TRetryPolicy kReads{};
constexpr TRetryPolicy kWrites{.repeatDelivered = false};

// Fixture that runs every case on one transport of the table. The wait hook writes pauses_ and the
// tests read it, both under lock_, so no test really waits between attempts.
class RetryCases : public ::testing::TestWithParam<TransportProfile> {
 protected:
  void SetUp() override {
    SetRetryWait([this](milliseconds pause, const std::atomic<bool>*) {
      std::lock_guard g(lock_);
      pauses_.push_back(pause);
      return true;
    });
  }
  // The hook captures this fixture and must not stay in place after it is destroyed.
  void TearDown() override { SkipRetryPauses(); }

  // Makes one call with a fixed body and up to the given number of attempts. Earlier pauses are
  // dropped first, so Pauses() afterwards tells of this call alone. The transport itself is kept
  // from call to call within a test.
  CallOutcome Run(const std::string& url, TRetryPolicy policy, uint16_t retries = 3) {
    {
      // The lock is held for the clearing only. The wait hook takes the same mutex during the
      // call, and a std::mutex cannot be locked twice by one thread.
      std::lock_guard g(lock_);
      pauses_.clear();
    }
    layer_->SetRetryPolicy(policy);
    return RunCall(*layer_, {.url = url, .body = "<request/>", .retries = retries});
  }
  std::vector<milliseconds> Pauses() {
    // Hands out a copy, so the caller can look at it without holding the lock.
    std::lock_guard g(lock_);
    return pauses_;
  }
  // Answers the scripted replies in turn, then the last one again.
  static void Script(testing::TestServer& server, std::vector<Reply> replies) {
    // The handler outlives this function and its captures are const inside the lambda, so the
    // counter is kept behind a shared pointer, where it can still be advanced.
    auto next = std::make_shared<size_t>(0);
    server.SetHandler([replies = std::move(replies), next](const RecordedRequest&) {
      // Two replies answer requests 1, 2, 3 with entries 0, 1, 1. The list must not be empty, or
      // size() - 1 would wrap and the index would be out of range.
      size_t i = std::min((*next)++, replies.size() - 1);
      return replies[i];
    });
  }
  static Reply WithRetryAfter(int status, std::string value) {
    Reply r = Reply::Text(status, "busy");
    r.headers.emplace_back("Retry-After", std::move(value));
    return r;
  }
  static Reply ResetUnanswered() {
    Reply r;
    // The server takes in the request and then resets the connection instead of answering, so the
    // client cannot know whether the request was acted on.
    r.reset_unanswered = true;
    return r;
  }
  const TransportProfile& P() const { return GetParam(); }

  std::unique_ptr<TeBayHTTPLayer> layer_ = MakeTransport(GetParam().className);
  std::mutex lock_;
  std::vector<milliseconds> pauses_;
};

TEST_P(RetryCases, TransientAnswersAreRepeatedAfterAPause) {
  struct Row {
    const char* what;
    std::vector<Reply> replies;
    milliseconds least, most;  // the pause before the second attempt
  };
  // Where Retry-After fixes the pause, both limits are equal: "2" gives 2000 ms, "3600" is cut to
  // the ceiling of 30000 ms and a past date gives 0. Without the header, the pause is drawn from
  // the first window, 0 to 500 ms.
  const Row rows[] = {
      {"503 without Retry-After", {Reply::Text(503, "busy"), Reply::Text(200, "<ok/>")}, milliseconds(0),
       milliseconds(500)},
      {"503 with Retry-After in seconds", {WithRetryAfter(503, "2"), Reply::Text(200, "<ok/>")}, milliseconds(2000),
       milliseconds(2000)},
      {"503 with Retry-After past the ceiling", {WithRetryAfter(503, "3600"), Reply::Text(200, "<ok/>")},
       milliseconds(30000), milliseconds(30000)},
      {"503 with Retry-After as a date gone by",
       {WithRetryAfter(503, "Sun, 06 Nov 1994 08:49:37 GMT"), Reply::Text(200, "<ok/>")}, milliseconds(0),
       milliseconds(0)},
      {"429 with Retry-After", {WithRetryAfter(429, "1"), Reply::Text(200, "<ok/>")}, milliseconds(1000),
       milliseconds(1000)},
      {"500 then 200", {Reply::Text(500, "broken"), Reply::Text(200, "<ok/>")}, milliseconds(0), milliseconds(500)},
      {"502 then 200", {Reply::Text(502, "gateway"), Reply::Text(200, "<ok/>")}, milliseconds(0), milliseconds(500)},
      {"504 then 200", {Reply::Text(504, "gateway"), Reply::Text(200, "<ok/>")}, milliseconds(0), milliseconds(500)},
      {"408 then 200", {Reply::Text(408, "slow"), Reply::Text(200, "<ok/>")}, milliseconds(0), milliseconds(500)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A new server for each row, so the request count and the script start from the beginning.
    RawTestServer server;
    Script(server, row.replies);
    CallOutcome out = Run(server.Url("/api"), kReads);
    EXPECT_TRUE(out.ok) << out.err.EStr;
    EXPECT_EQ(out.body, "<ok/>");
    EXPECT_EQ(server.RequestCount(), 2u);
    // The repeat must send the whole body again, and not what the first attempt left unread in the
    // stream.
    for (const RecordedRequest& r : server.Requests()) EXPECT_EQ(r.body, "<request/>");
    std::vector<milliseconds> pauses = Pauses();
    ASSERT_EQ(pauses.size(), 1u);
    EXPECT_GE(pauses[0], row.least);
    EXPECT_LE(pauses[0], row.most);
    ASSERT_EQ(out.err.EAttempts.size(), 2u);
    // Compares only the beginning, as the rest of the line names a pause that may be random.
    EXPECT_EQ(out.err.EAttempts[0].rfind("attempt 1: HTTP " + std::to_string(row.replies[0].status), 0), 0u)
        << out.err.EAttempts[0];
    EXPECT_EQ(out.err.EAttempts[1], "attempt 2: succeeded");
  }
}

TEST_P(RetryCases, EveryAttemptFailingEndsWithTheLastOnesRecord) {
  RawTestServer server;
  server.SetReply(Reply::Text(503, "busy"));
  CallOutcome out = Run(server.Url("/"), kReads, 4);
  EXPECT_FALSE(out.ok);
  ExpectStatusError(P(), out.err, 503);
  EXPECT_EQ(server.RequestCount(), 4u);
  std::vector<milliseconds> pauses = Pauses();
  ASSERT_EQ(pauses.size(), 3u);
  // The pauses are random, so only their upper limits can be checked: 500, 1000 and 2000 ms,
  // doubling with each failure.
  for (size_t i = 0; i < pauses.size(); ++i) EXPECT_LE(pauses[i], milliseconds(500 << i)) << i;
  ASSERT_EQ(out.err.EAttempts.size(), 4u);
  EXPECT_EQ(out.err.EAttempts[3], "attempt 4: HTTP 503; no attempt left");
}

TEST_P(RetryCases, AnswersThatAreFinalAreNotRepeated) {
  for (int status : {400, 401, 403, 404, 405, 409, 413, 501}) {
    SCOPED_TRACE(status);
    RawTestServer server;
    server.SetReply(Reply::Text(status, "no"));
    // The policy would repeat and three attempts are allowed, so only the status itself can stop
    // the call after one request.
    CallOutcome out = Run(server.Url("/"), kReads);
    EXPECT_FALSE(out.ok);
    ExpectStatusError(P(), out.err, status);
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_TRUE(Pauses().empty());
    EXPECT_EQ(out.err.EAttempts, std::vector<std::string>{"attempt 1: HTTP " + std::to_string(status) +
                                                          "; not repeated: another attempt cannot mend it"});
  }
}

TEST_P(RetryCases, ARefusedCertificateOrRedirectIsFinal) {
  HttpTestServer untrusted(Tls::Untrusted);
  CallOutcome out = Run(untrusted.Url("/"), kReads);
  EXPECT_FALSE(out.ok);
  // The client breaks off during the handshake, so no request reaches the server.
  EXPECT_EQ(untrusted.RequestCount(), 0u);
  EXPECT_TRUE(Pauses().empty());
  ASSERT_EQ(out.err.EAttempts.size(), 1u);
  EXPECT_NE(out.err.EAttempts[0].find("not repeated"), std::string::npos) << out.err.EAttempts[0];

  // A POST with a body redirected to another origin: refused, once.
  RawTestServer other, first;
  // A 307 keeps the method and the body, so following it would hand the body to the other server.
  // The two differ in port only, which is enough to make them different origins.
  first.SetReply(Reply::Redirect(307, other.Url("/there")));
  out = Run(first.Url("/"), kReads);
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(first.RequestCount(), 1u);
  EXPECT_EQ(other.RequestCount(), 0u);
  EXPECT_TRUE(Pauses().empty());
}

TEST_P(RetryCases, AResetAfterTheRequestIsRepeatedOnlyWhereTheCallMayBeRepeated) {
  for (bool write : {false, true}) {
    SCOPED_TRACE(write ? "write" : "read");
    RawTestServer server;
    // The 200 waits as the second reply: a read gets it by repeating, while a write stops at the
    // reset and leaves it unused.
    Script(server, {ResetUnanswered(), Reply::Text(200, "<ok/>")});
    CallOutcome out = Run(server.Url("/"), write ? kWrites : kReads);
    EXPECT_EQ(out.ok, !write) << out.err.EStr;
    // The reset request was received and is counted, so a repeat makes two.
    EXPECT_EQ(server.RequestCount(), write ? 1u : 2u);
    EXPECT_EQ(Pauses().size(), write ? 0u : 1u);
    ASSERT_FALSE(out.err.EAttempts.empty());
    if (write) {
      EXPECT_NE(out.err.EAttempts[0].find("; not repeated: the request may have reached the service"),
                std::string::npos)
          << out.err.EAttempts[0];
    }
  }
}

// Reset as soon as it is accepted, before anything is read. Most often the client had its
// connection up and the request out, and cannot tell this from a reset after the request; when
// the reset comes before the client has seen its connection up, the request never left. A
// write is repeated in the second case only, a read in both.
TEST_P(RetryCases, AResetBeforeTheRequestIsRepeatedOnlyWhereTheCallMayBeRepeated) {
  for (bool write : {false, true}) {
    SCOPED_TRACE(write ? "write" : "read");
    RawTestServer server;
    server.SetReply(Reply::Text(200, "<ok/>"));
    // Only the first connection is reset, so a repeat finds a working server.
    server.ResetNextConnections(1);
    CallOutcome out = Run(server.Url("/"), write ? kWrites : kReads);
    ASSERT_FALSE(out.err.EAttempts.empty());
    const std::string& first = out.err.EAttempts[0];
    // Which of the two cases happened depends on timing, so it is read from the first line of the
    // record, and the expectations below follow from it.
    const bool delivered = first.find("; not repeated: the request may have reached the service") != std::string::npos;
    // Possible delivery may be given as the reason for stopping a write, but not a read.
    EXPECT_TRUE(write || !delivered) << first;
    const bool repeated = !write || !delivered;
    EXPECT_EQ(out.ok, repeated) << out.err.EStr;
    // The reset connection is counted although no request was read from it, so a repeat gives two
    // connections but only one request.
    EXPECT_EQ(server.Connections(), repeated ? 2 : 1);
    EXPECT_EQ(server.RequestCount(), repeated ? 1u : 0u);
    EXPECT_EQ(Pauses().size(), repeated ? 1u : 0u);
  }
}

// A POST that never left (nothing listens) is repeated whatever the call.
TEST_P(RetryCases, ARequestThatNeverLeftIsRepeatedEvenForAWrite) {
  CallOutcome out = Run("http://127.0.0.1:" + std::to_string(testing::UnusedPort()) + "/", kWrites, 3);
  EXPECT_FALSE(out.ok);
  ExpectFailure(P(), out.err, Failure::CannotConnect, P().sendStep);
  // Three attempts have two pauses between them, even under the policy for writes.
  EXPECT_EQ(Pauses().size(), 2u);
  ASSERT_EQ(out.err.EAttempts.size(), 3u);
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(out.err.EAttempts[i].rfind("attempt " + std::to_string(i + 1) + ": connection refused (127.0.0.1:", 0),
              0u)
        << out.err.EAttempts[i];
  EXPECT_NE(out.err.EAttempts[2].find("; no attempt left"), std::string::npos);
}

// Answers that turned the request away unprocessed are repeated for a write too; those after
// which the service may have acted are not.
TEST_P(RetryCases, AWriteIsRepeatedOnlyAfterAnAnswerThatTurnedItAway) {
  struct Row {
    int status;
    bool repeated;
  };
  for (Row row : {Row{408, true}, Row{429, true}, Row{503, true}, Row{500, false}, Row{502, false}, Row{504, false}}) {
    SCOPED_TRACE(row.status);
    RawTestServer server;
    Script(server, {Reply::Text(row.status, "no"), Reply::Text(200, "<ok/>")});
    CallOutcome out = Run(server.Url("/"), kWrites);
    // A repeated call ends with the scripted 200; otherwise the first answer is final and the call
    // fails.
    EXPECT_EQ(out.ok, row.repeated);
    EXPECT_EQ(server.RequestCount(), row.repeated ? 2u : 1u);
  }
}

// Every case above runs once for each row of Transports(), so a transport added there is tested
// here without further changes.
INSTANTIATE_TEST_SUITE_P(Transports, RetryCases, ::testing::ValuesIn(Transports()), ProfileName);

}  // namespace
}  // namespace orvo::test
