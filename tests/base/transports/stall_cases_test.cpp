// The shared cases in which a call is blocked: slow and stalled answers against the time-out,
// and an abort from another thread while a step waits. Every transport, from one table.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <orvo/base/engine/ebay.h>
#include <orvo/base/transports/attempts.h>
#include "tests/base/model/fixture/fixture_schema.h"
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

// The real pause, woken by SignalAbort from another thread: it returns at once (a pause that
// missed the wake-up would keep this test waiting for an hour).
TEST(RetryPause, SignalAbortEndsAPauseAtOnce) {
  std::atomic<bool> abort{false};
  std::mutex lock;
  std::condition_variable started;
  bool waiting = false;
  bool result = true;
  std::thread pauser([&] {
    {
      std::lock_guard g(lock);
      waiting = true;
    }
    started.notify_all();
    result = PauseUnlessAborted(std::chrono::hours(1), &abort);
  });
  {
    std::unique_lock g(lock);
    started.wait(g, [&] { return waiting; });
  }
  abort = true;
  SignalAbort(&abort);
  pauser.join();
  EXPECT_FALSE(result);
  // A flag already set: no pause at all; no flag: the pause runs its course.
  EXPECT_FALSE(PauseUnlessAborted(std::chrono::hours(1), &abort));
  EXPECT_TRUE(PauseUnlessAborted(0ms, nullptr));
}

// Pauses between attempts that last an hour unless an abort ends them, and say when they begin.
class HourLongPauses {
 public:
  HourLongPauses() {
    SetRetryWait([this](std::chrono::milliseconds, const std::atomic<bool>* flag) {
      {
        std::lock_guard g(lock_);
        ++begun_;
      }
      changed_.notify_all();
      return PauseUnlessAborted(std::chrono::hours(1), flag);
    });
  }
  ~HourLongPauses() { SkipRetryPauses(); }
  void WaitForOne() {
    std::unique_lock g(lock_);
    changed_.wait(g, [&] { return begun_ > 0; });
  }
  int Begun() {
    std::lock_guard g(lock_);
    return begun_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int begun_ = 0;
};

// An abort while the call pauses before another attempt ends the call at once, with no further
// attempt. A pause that missed the abort would hold this test for an hour.
TEST_P(StallCases, AnAbortDuringThePauseBeforeAnotherAttemptEndsTheCall) {
  RawTestServer server;
  server.SetReply(Reply::Text(503, "busy"));
  HourLongPauses pauses;
  std::atomic<bool> abort{false};
  std::thread aborter([&] {
    pauses.WaitForOne();
    abort = true;
    layer_->Abort();
    SignalAbort(&abort);
  });
  CallOutcome out = RunCall(*layer_, {.url = server.Url("/"), .retries = 5}, &abort);
  aborter.join();
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(server.RequestCount(), 1u);
  EXPECT_EQ(pauses.Begun(), 1);
  ASSERT_EQ(out.err.EAttempts.size(), 1u);
  EXPECT_NE(out.err.EAttempts[0].find(", ended by an abort"), std::string::npos) << out.err.EAttempts[0];
}

// The same through the call engine: TeBay::Abort of a started call wakes the pause.
class TPausingClient : public TeBay {
  ORVO_DECLARE_CLASS(TPausingClient)

 public:
  explicit TPausingClient(std::string url) : TeBay(nullptr), url_(std::move(url)) {
    SetRequestObject(fixture::TFix_AddThingsRequest::Create(this));
    SetResponseObject(fixture::TFix_ShippingType::Create(this));
    SetEventMode(TeBay_EventMode::emInCurrentThread);
  }
  ~TPausingClient() override { BeforeDestruction(); }
  bool IsSessionValid() override { return true; }

 protected:
  bool MakeDaCall() override {
    FHTTPLayer->getRequestStream().WriteText("<PostRequest/>");
    return FHTTPLayer->Call(url_, "POST", false, 30, HTTP()->GetRetries(), FErr, &FAbort);
  }

 private:
  std::string url_;
};

constinit const ClassInfo TPausingClient::kClassInfo{
    .name = "TPausingClient", .parent = &TeBay::kClassInfo, .create = nullptr, .flags = kClassComponent};

TEST_P(StallCases, TheEnginesAbortEndsAPauseAtOnce) {
  fixture::FixtureSchema_Initialize();
  {
    RawTestServer server;
    server.SetReply(Reply::Text(503, "busy"));
    HourLongPauses pauses;
    TPausingClient client(server.Url("/"));
    client.HTTP()->SetLayerClassName(P().className);
    client.HTTP()->SetRetries(5);
    ASSERT_TRUE(client.Start());
    pauses.WaitForOne();
    client.Abort();  // returns once the started call has ended
    EXPECT_FALSE(client.Busy());
    EXPECT_EQ(client.Error().EType, etAborted);
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(pauses.Begun(), 1);
  }
  fixture::FixtureSchema_Finalize();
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
