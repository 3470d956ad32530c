// Abort from another thread breaks every blocked step of the engine at once, and the per-server
// connection limit holds requests back across threads.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "tests/platform/http/http_test_support.h"

namespace orvo::http::testing {
namespace {

using std::chrono::milliseconds;

// Runs `step` on this thread and aborts the request from another after `after`.
template <typename Step>
long long AbortDuring(Request& r, milliseconds after, Step step) {
  std::thread aborter([&] {
    std::this_thread::sleep_for(after);
    r.Abort();
  });
  auto start = std::chrono::steady_clock::now();
  step();
  long long elapsed = MillisSince(start);
  aborter.join();
  return elapsed;
}

// A step that would block for 30 s ends within this after the abort.
constexpr long long kPromptMs = 10000;

TEST(EngineAbort, BreaksAStalledBody) {
  HttpTestServer server;
  server.SetReply(Reply::Stalled(PatternBody(100000), 1000));
  Request r(Session::Create());
  r.SetUrl(server.Url("/stall"));
  ASSERT_TRUE(r.ReceiveResponse());
  char buffer[65536];
  ASSERT_EQ(r.Read(buffer, sizeof buffer), 1000);
  long result = 0;
  long long ms = AbortDuring(r, milliseconds(200), [&] { result = r.Read(buffer, sizeof buffer); });
  EXPECT_EQ(result, -1);
  EXPECT_EQ(r.error().kind, ErrorKind::Aborted);
  EXPECT_LT(ms, kPromptMs);
  EXPECT_EQ(r.Read(buffer, sizeof buffer), -1);  // and stays failed
}

TEST(EngineAbort, BreaksTheWaitForTheHeaders) {
  HttpTestServer server;
  Reply late = Reply::Text(200, "late");
  late.delay = std::chrono::seconds(30);
  server.SetReply(late);
  Request r(Session::Create());
  r.SetUrl(server.Url("/late"));
  r.SetMethod("POST");
  r.SetBody("payload");
  bool ok = true;
  long long ms = AbortDuring(r, milliseconds(200), [&] { ok = r.ReceiveResponse(); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(r.error().kind, ErrorKind::Aborted);
  EXPECT_LT(ms, kPromptMs);
}

TEST(EngineAbort, BreaksAStalledTlsHandshake) {
  RawTestServer silent;  // accepts and never answers the TLS client hello
  Request r(Session::Create());
  r.SetUrl("https://127.0.0.1:" + std::to_string(silent.port()) + "/");
  bool ok = true;
  long long ms = AbortDuring(r, milliseconds(300), [&] { ok = r.Send(); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(r.error().kind, ErrorKind::Aborted);
  EXPECT_LT(ms, kPromptMs);
}

TEST(EngineAbort, BeforeSendNothingTravels) {
  RawTestServer server;
  Request r(Session::Create());
  r.SetUrl(server.Url("/"));
  r.Abort();
  r.Abort();
  EXPECT_FALSE(r.Send());
  EXPECT_EQ(r.error().kind, ErrorKind::Aborted);
  EXPECT_EQ(server.Connections(), 0);
}

TEST(EngineAbort, ConcurrentAbortsAtRandomMomentsAreSafe) {
  HttpTestServer server;
  Reply slow = Reply::Text(200, PatternBody(20000));
  slow.chunk = 2000;
  slow.chunk_delay = milliseconds(2);
  server.SetReply(slow);
  auto session = Session::Create();
  std::mt19937 random(42);
  for (int i = 0; i < 30; ++i) {
    Request r(session);
    r.SetUrl(server.Url("/r"));
    int delay = static_cast<int>(random() % 30);
    std::thread a([&] {
      std::this_thread::sleep_for(milliseconds(delay));
      r.Abort();
    });
    std::thread b([&] {
      std::this_thread::sleep_for(milliseconds(delay / 2));
      r.Abort();
    });
    char buffer[4096];
    long n = 0;
    if (r.ReceiveResponse()) {
      while ((n = r.Read(buffer, sizeof buffer)) > 0) {
      }
    }
    a.join();
    b.join();
    EXPECT_TRUE(n == 0 || r.error().kind == ErrorKind::Aborted) << r.error().message;
  }
  // The session still works after all that.
  Outcome out = Exchange(session, server.Url("/after"), [](Request&) {});
  EXPECT_TRUE(out.ok) << out.error.message;
}

TEST(EngineSlots, TheConnectionLimitHoldsRequestsBack) {
  HttpTestServer server;
  server.SetHandler([](const RecordedRequest& req) {
    return req.path == "/hold" ? Reply::Stalled(PatternBody(1000), 10) : Reply::Text(200, "free");
  });
  SetMaxConnectionsPerServer(1);
  Request holder(Session::Create());
  holder.SetUrl(server.Url("/hold"));
  ASSERT_TRUE(holder.ReceiveResponse());

  Outcome waited = Exchange(Session::Create(), server.Url("/other"), [](Request& r) { r.SetTimeouts({300, 0, 0}); });
  EXPECT_EQ(waited.error.kind, ErrorKind::Timeout) << waited.error.message;

  // An abort also ends the wait for a slot.
  Request waiting(Session::Create());
  waiting.SetUrl(server.Url("/other"));
  bool ok = true;
  long long ms = AbortDuring(waiting, milliseconds(200), [&] { ok = waiting.Send(); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(waiting.error().kind, ErrorKind::Aborted);
  EXPECT_LT(ms, kPromptMs);

  // Once the holder ends, its slot is free again.
  std::thread release([&] {
    std::this_thread::sleep_for(milliseconds(200));
    holder.Abort();
  });
  char buffer[100];
  while (holder.Read(buffer, sizeof buffer) > 0) {
  }
  release.join();
  Outcome later = Get(server.Url("/other"));
  SetMaxConnectionsPerServer(kDefaultMaxConnectionsPerServer);
  EXPECT_TRUE(later.ok) << later.error.message;
  EXPECT_EQ(later.body, "free");
}

}  // namespace
}  // namespace orvo::http::testing
