// The shared cases in which a call is blocked: slow and stalled answers against the time-out,
// and an abort from another thread while a step waits. Every transport, from one table.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/base/transports/transport_harness.h"
#include "tests/support/raw_test_server.h"

namespace orvo::test {
namespace {

using namespace std::chrono_literals;
using testing::RawTestServer;
using testing::Reply;

// Far below the 30 s the servers stall for: the call did not wait for the server.
constexpr auto kWellBeforeTheStallEnds = 15s;

class StallCases : public ::testing::TestWithParam<TransportProfile> {
 protected:
  const TransportProfile& P() const { return GetParam(); }
  std::unique_ptr<TeBayHTTPLayer> layer_ = MakeTransport(GetParam().className);
};

TEST_P(StallCases, StalledBodyEndsAtTheTimeOut) {
  RawTestServer server;
  server.SetReply(Reply::Stalled(std::string(1000, 'x'), 10, 30s));
  // Long enough for the headers and the first bytes to arrive, sanitized and on a busy machine,
  // so that the time-out falls in the reading; far shorter than the stall.
  CallOutcome out = RunCall(*layer_, {.url = server.Url("/"), .timeoutSec = 4});
  EXPECT_FALSE(out.ok);
  ExpectFailure(P(), out.err, Failure::Timeout, P().readStep);
  EXPECT_LT(out.elapsed, kWellBeforeTheStallEnds);
}

TEST_P(StallCases, AStalledTlsHandshakeEndsAtTheTimeOut) {
  RawTestServer server;
  CallOutcome out = RunCall(*layer_, {.url = server.SilentTlsUrl("/"), .timeoutSec = 1});
  EXPECT_FALSE(out.ok);
  ExpectFailure(P(), out.err, Failure::Timeout, P().sendStep);
  EXPECT_EQ(server.Connections(), 1);
  EXPECT_LT(out.elapsed, kWellBeforeTheStallEnds);  // the attempt was held 60 s before
}

TEST_P(StallCases, TimeOutZeroWaitsForASlowAnswer) {
  RawTestServer server;
  Reply reply = Reply::Text(200, "late");
  reply.delay = 1500ms;
  server.SetReply(reply);
  CallOutcome out = RunCall(*layer_, {.url = server.Url("/"), .timeoutSec = 0});
  EXPECT_TRUE(out.ok) << out.err.EStr << " " << out.err.ECode;
  EXPECT_EQ(out.body, "late");
}

TEST_P(StallCases, AbortFromAnotherThreadEndsABlockedCall) {
  struct Row {
    const char* what;
    Reply reply;
    const char* TransportProfile::*step;
  };
  Reply silent = Reply::Text(200, "never");
  silent.delay = 30s;
  const Row rows[] = {
      {"waiting for the answer", silent, &TransportProfile::receiveStep},
      {"reading the body", Reply::Stalled(std::string(1000, 'x'), 10, 30s), &TransportProfile::readStep},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    RawTestServer server;
    server.SetReply(row.reply);
    std::atomic<bool> abort{false};
    std::thread aborter([&] {
      server.WaitForRequests(1);
      // The call is blocked in its step by now, sanitized and on a busy machine too: the answer's
      // headers and first bytes come at once, the stall lasts 30 s.
      std::this_thread::sleep_for(2s);
      abort = true;
      layer_->Abort();
    });
    TORVOError start;
    setORVOError(start, 12, "before");
    CallOutcome out = RunCall(*layer_, {.url = server.Url("/"), .timeoutSec = 60, .retries = 3}, &abort, start);
    aborter.join();
    EXPECT_FALSE(out.ok);
    EXPECT_LT(out.elapsed, kWellBeforeTheStallEnds);
    EXPECT_EQ(server.RequestCount(), 1u);  // no further attempt after the abort
    switch (P().abortRecord) {
      case AbortRecord::FailedStep:
        ExpectFailure(P(), out.err, Failure::Cancelled, P().*row.step);
        break;
      case AbortRecord::Unchanged:
        EXPECT_EQ(out.err, start);
        break;
      case AbortRecord::Entry0:
        EXPECT_EQ(out.err.EType, 0);
        EXPECT_EQ(out.err.EStr, "");
        break;
    }
  }
}

TEST_P(StallCases, AbortWithNothingRunningIsHarmless) {
  layer_->Abort();
  layer_->Abort();
  RawTestServer server;
  CallOutcome out = RunCall(*layer_, {.url = server.Url("/")});
  EXPECT_TRUE(out.ok) << out.err.EStr;
}

INSTANTIATE_TEST_SUITE_P(Transports, StallCases, ::testing::ValuesIn(Transports()), ProfileName);

}  // namespace
}  // namespace orvo::test
