// Every surface ends a blocked call at once when another thread closes its handle or aborts
// it, while the server stalls for 30 s.
#include <gtest/gtest.h>

#include <thread>

#include <orvo/platform/http/urlmon.h>
#include <orvo/platform/http/wininet.h>
#include <orvo/platform/http/winhttp.h>
#include <orvo/platform/http/winhttp_request.h>
#include "tests/platform/http/http_test_support.h"
#include "tests/platform/http/urlmon_test_client.h"

namespace orvo::http::testing {
namespace {

using std::chrono::milliseconds;

// Blocks a call on the test's thread, ends it from a second thread by closing a handle or calling
// Abort, and checks the error and the time taken. StopDuring runs the pair for the tests that
// measure an interrupted call. The server stalls in two ways: LateReply holds back the whole
// answer, while Reply::Stalled lets 10 bytes through and then stops, which blocks a later read. A
// call that sat out the 30 s delay would exceed the limit and fail. The last test has no time
// limit and checks that a client can be destroyed soon after an abort.
constexpr long long kPromptMs = 10000;  // against a 30 s stall, with room for a sanitized run on a busy machine

// Runs `blocked` here and `stop` on another thread after `after`; the time `blocked` took.
template <typename Blocked, typename Stop>
long long StopDuring(milliseconds after, Blocked blocked, Stop stop) {
  // The thread uses the caller's locals by reference, so it must be joined before this function
  // returns, even when `blocked` ends early.
  std::thread other([&] {
    std::this_thread::sleep_for(after);
    stop();
  });
  auto start = std::chrono::steady_clock::now();
  blocked();
  // Taken before the join, so it covers `blocked` alone. It includes the wait before the stop: a
  // prompt end after a 200 ms wait gives a little over 200.
  long long ms = MillisSince(start);
  other.join();
  return ms;
}

Reply LateReply() {
  Reply late = Reply::Text(200, "late");
  late.delay = std::chrono::seconds(30);
  return late;
}

TEST(SurfaceAbort, WinInetCloseBreaksSendAndRead) {
  HttpTestServer server;
  using namespace orvo::wininet;
  HINTERNET session = InternetOpen("", INTERNET_OPEN_TYPE_PRECONFIG);
  // The first round closes the request itself, the second the connection above it, which must end
  // the request's blocked call as well.
  for (bool close_connection : {false, true}) {
    SCOPED_TRACE(close_connection ? "connection closed" : "request closed");
    // Set anew in each round, because the read half below leaves the stalled reply in place.
    server.SetReply(LateReply());
    HINTERNET connect = InternetConnect(session, "127.0.0.1", server.port(), "", "", INTERNET_SERVICE_HTTP);
    HINTERNET request = HttpOpenRequest(connect, "POST", "/late", "", "", {"*/*"}, 0);
    bool ok = true;
    uint32_t error = 0;
    long long ms = StopDuring(
        milliseconds(200),
        [&] {
          ok = HttpSendRequest(request, "", "x", 1);
          // Taken on the thread of the failed call and right after it, before another call can
          // replace the error.
          error = GetLastError();
        },
        [&] { InternetCloseHandle(close_connection ? connect : request); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, ERROR_INTERNET_OPERATION_CANCELLED);
    EXPECT_LT(ms, kPromptMs);
    // False in both rounds, since closing the connection has closed the request under it too.
    EXPECT_FALSE(InternetCloseHandle(request));  // already closed: harmless
    InternetCloseHandle(connect);

    // Of the 1000 bytes only 10 arrive: the first read returns them, and the second blocks until
    // the handle is closed.
    server.SetReply(Reply::Stalled(PatternBody(1000), 10));
    connect = InternetConnect(session, "127.0.0.1", server.port(), "", "", INTERNET_SERVICE_HTTP);
    request = HttpOpenRequest(connect, "GET", "/stall", "", "", {"*/*"}, 0);
    ASSERT_TRUE(HttpSendRequest(request, "", nullptr, 0));
    char buffer[65536];
    uint32_t read = 0;
    ASSERT_TRUE(InternetReadFile(request, buffer, sizeof buffer, &read));
    EXPECT_EQ(read, 10u);
    ms = StopDuring(
        milliseconds(200),
        [&] {
          ok = InternetReadFile(request, buffer, sizeof buffer, &read);
          error = GetLastError();
        },
        [&] { InternetCloseHandle(close_connection ? connect : request); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, ERROR_INTERNET_OPERATION_CANCELLED);
    EXPECT_LT(ms, kPromptMs);
    InternetCloseHandle(request);
    InternetCloseHandle(connect);
  }
  InternetCloseHandle(session);
}

TEST(SurfaceAbort, WinHttpCloseBreaksReceiveAndRead) {
  HttpTestServer server;
  using namespace orvo::winhttp;
  server.SetReply(LateReply());
  HINTERNET session = WinHttpOpen("", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY);
  // The last value is the receive timeout, and 0 means no limit in WinHTTP, so only the close can
  // end the wait below.
  WinHttpSetTimeouts(session, 0, 60000, 30000, 0);
  HINTERNET connect = WinHttpConnect(session, "127.0.0.1", server.port());
  HINTERNET request = WinHttpOpenRequest(connect, "POST", "/late", "", "", nullptr, 0);
  ASSERT_TRUE(WinHttpSendRequest(request, "", "x", 1, 1, 0));
  bool ok = true;
  uint32_t error = 0;
  long long ms = StopDuring(
      milliseconds(200),
      [&] {
        ok = WinHttpReceiveResponse(request, nullptr);
        error = GetLastError();
      },
      [&] {  // as the transport's Abort does: request, connection, session
        WinHttpCloseHandle(request);
        WinHttpCloseHandle(connect);
        WinHttpCloseHandle(session);
      });
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, ERROR_WINHTTP_OPERATION_CANCELLED);
  EXPECT_LT(ms, kPromptMs);

  server.SetReply(Reply::Stalled(PatternBody(1000), 10));
  // The stop above closed all three handles, so the read half needs a new set.
  session = WinHttpOpen("", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY);
  connect = WinHttpConnect(session, "127.0.0.1", server.port());
  request = WinHttpOpenRequest(connect, "GET", "/stall", "", "", nullptr, 0);
  ASSERT_TRUE(WinHttpSendRequest(request, "", nullptr, 0, 0, 0));
  ASSERT_TRUE(WinHttpReceiveResponse(request, nullptr));
  char buffer[65536];
  uint32_t read = 0;
  ASSERT_TRUE(WinHttpReadData(request, buffer, sizeof buffer, &read));
  ms = StopDuring(
      milliseconds(200),
      [&] {
        ok = WinHttpReadData(request, buffer, sizeof buffer, &read);
        error = GetLastError();
      },
      [&] { WinHttpCloseHandle(session); });  // closing the session closes everything under it
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, ERROR_WINHTTP_OPERATION_CANCELLED);
  EXPECT_LT(ms, kPromptMs);
  // The request was never closed on its own; false shows that it went with the session.
  EXPECT_FALSE(WinHttpCloseHandle(request));
}

TEST(SurfaceAbort, WinHttpRequestAbortEndsTheTransfer) {
  HttpTestServer server;
  server.SetReply(Reply::Stalled(PatternBody(1000), 10));
  using orvo::winhttpreq::WinHttpRequest;
  {
    WinHttpRequest req;
    req.Open("GET", server.Url("/stall"), true);
    req.Send();
    // A wait of 0 only polls. It gives false without throwing, because the stalled transfer is
    // still running.
    EXPECT_FALSE(req.WaitForResponse(0));
    uint32_t code = 0;
    long long ms = StopDuring(
        milliseconds(200),
        [&] {
          try {
            // An abort reaches the waiting thread as an exception. A wait that merely ran out
            // would leave code at 0 and fail the check below.
            req.WaitForResponse(10);
          } catch (const orvo::winhttpreq::ERequestError& e) {
            code = e.code();
          }
        },
        [&] { req.Abort(); });
    EXPECT_LT(ms, kPromptMs);
    EXPECT_EQ(code, winhttp::ERROR_WINHTTP_OPERATION_CANCELLED);
    auto start = std::chrono::steady_clock::now();
    req.Abort();  // again, idle: returns at once
    EXPECT_LT(MillisSince(start), kPromptMs);
    EXPECT_THROW(req.Status(), orvo::winhttpreq::ERequestError);
  }
  // Destroying an object with a transfer still running returns promptly.
  auto start = std::chrono::steady_clock::now();
  {
    WinHttpRequest req;
    req.Open("GET", server.Url("/stall"), true);
    req.Send();
    // Gives the transfer time to get under way, so that the destructor at the end of this block
    // meets a running one. These 100 ms count in the measured time.
    std::this_thread::sleep_for(milliseconds(100));
  }
  EXPECT_LT(MillisSince(start), kPromptMs);
}

TEST(SurfaceAbort, BindingAbortFromAnotherThread) {
  HttpTestServer server;
  server.SetReply(Reply::Stalled(PatternBody(1000), 10));
  using namespace orvo::urlmon;
  for (bool async : {false, true}) {
    SCOPED_TRACE(async ? "asynchronous" : "synchronous");
    urlmon::testing::TestClient client;
    if (async) client.bind_flags = BINDF_ASYNCHRONOUS | BINDF_ASYNCSTORAGE;
    HRESULT hr = S_OK;
    long long ms = StopDuring(
        milliseconds(300),
        [&] {
          hr = urlmon::testing::Bind(client, server.Url("/stall"));
          // An asynchronous Bind returns at once, so this wait is the part that blocks; a
          // synchronous one blocks in Bind itself.
          if (async) client.WaitUntilReleased();
        },
        [&] {
          if (auto binding = client.CurrentBinding()) binding->Abort();
        });
    EXPECT_LT(ms, kPromptMs);
    // The asynchronous return value only says that the binding started. The abort shows in
    // client.result in both modes.
    EXPECT_EQ(hr, async ? MK_S_ASYNCHRONOUS : E_ABORT);
    EXPECT_EQ(client.result, E_ABORT);
    EXPECT_EQ(client.stops, 1);
    EXPECT_EQ(client.refs(), 0);
  }
}

TEST(SurfaceAbort, AClientOutlivesItsAsynchronousBinding) {
  HttpTestServer server;
  Reply slow = Reply::Text(200, PatternBody(200000));
  slow.chunk = 10000;
  // 200000 bytes in pieces of 10000 make 20 pieces, about 100 ms in all, so the pauses of 0 to 40
  // ms before the abort below should fall within the transfer.
  slow.chunk_delay = milliseconds(5);
  server.SetReply(slow);
  using namespace orvo::urlmon;
  for (int i = 0; i < 5; ++i) {
    auto client = std::make_unique<urlmon::testing::TestClient>();
    client->bind_flags = BINDF_ASYNCHRONOUS;
    ASSERT_EQ(urlmon::testing::Bind(*client, server.Url("/slow")), MK_S_ASYNCHRONOUS);
    std::this_thread::sleep_for(milliseconds(10 * i));
    if (auto binding = client->CurrentBinding()) binding->Abort();
    client.reset();  // waits for the binding to give its reference back
  }
}

}  // namespace
}  // namespace orvo::http::testing
