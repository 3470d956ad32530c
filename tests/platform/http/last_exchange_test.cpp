// What an exchange leaves in the calling thread's record: the kind of its failure and whether
// its request had gone out, or its answer's status and Retry-After.
#include <orvo/platform/http/last_exchange.h>

#include <gtest/gtest.h>

#include <thread>

#include "tests/platform/http/http_test_support.h"

namespace orvo::http::testing {
namespace {

// Sends one POST per case to a loopback server and checks the record that LastExchange then gives
// on the same thread. After clears the record, receives the answer, drains the body and returns a
// copy, so a failure while connecting, waiting or reading ends up in the same place. It never
// calls Send, because ReceiveResponse alone gets the request out. The cases set the server's
// behaviour before calling After and differ mainly in how far the exchange gets before it breaks.
ExchangeRecord After(const std::string& url, const std::string& body = "<request/>", uint32_t receiveMs = 0) {
  ClearLastExchange();
  Request r(Session::Create());
  r.SetMethod("POST");
  r.SetUrl(url);
  r.SetBody(body);
  Timeouts t;
  t.receive_ms = receiveMs;
  r.SetTimeouts(t);
  if (r.ReceiveResponse()) {
    char buffer[4096];
    while (r.Read(buffer, sizeof buffer) > 0) {
    }
  }
  return LastExchange();
}

TEST(LastExchange, AnAnswerLeavesItsStatusAndRetryAfter) {
  RawTestServer server;
  Reply busy = Reply::Text(503, "busy");
  // The blanks around the value must be gone from the record: " 120 " is kept as the text "120",
  // not converted to a number.
  busy.headers.emplace_back("Retry-After", " 120 ");
  server.SetReply(busy);
  ExchangeRecord r = After(server.Url("/"));
  EXPECT_EQ(r.error, ErrorKind::None);
  EXPECT_TRUE(r.request_sent);
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(r.retry_after, "120");
  // This answer has no Retry-After, so the 120 of the first exchange must not show up in the
  // second record.
  server.SetReply(Reply::Text(200, "ok"));
  r = After(server.Url("/"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.retry_after, "");
}

TEST(LastExchange, FailuresTellWhetherTheRequestWentOut) {
  {
    SCOPED_TRACE("nothing listening");
    ExchangeRecord r = After("http://127.0.0.1:" + std::to_string(UnusedPort()) + "/");
    EXPECT_EQ(r.error, ErrorKind::Connect);
    EXPECT_FALSE(r.request_sent);
    EXPECT_EQ(r.status, 0);
    // Position 0 makes rfind a prefix test, so the port after the colon is not compared.
    EXPECT_EQ(r.reason.rfind("connection refused (127.0.0.1:", 0), 0u) << r.reason;
  }
  {
    SCOPED_TRACE("a certificate nobody trusts");
    HttpTestServer server(Tls::Untrusted);
    ExchangeRecord r = After(server.Url("/"));
    EXPECT_EQ(r.error, ErrorKind::TlsUntrustedRoot);
    EXPECT_FALSE(r.request_sent);
  }
  {
    // Most often the connection was up and the request out before the reset came; when the
    // reset comes before the connection is seen up, it is a connect failure and nothing left.
    SCOPED_TRACE("reset before the request is read");
    RawTestServer server;
    server.ResetNextConnections(1);
    ExchangeRecord r = After(server.Url("/"));
    EXPECT_TRUE(r.error == ErrorKind::ConnectionReset || r.error == ErrorKind::SendFailed ||
                r.error == ErrorKind::Connect)
        << ErrorKindName(r.error);
    // Ties the flag to whichever kind came up: false for Connect, true for the other two.
    EXPECT_EQ(r.request_sent, r.error != ErrorKind::Connect);
  }
  {
    SCOPED_TRACE("reset after the request");
    RawTestServer server;
    Reply reset;
    reset.reset_unanswered = true;
    server.SetReply(reset);
    ExchangeRecord r = After(server.Url("/"));
    EXPECT_EQ(r.error, ErrorKind::ConnectionReset);
    EXPECT_TRUE(r.request_sent);
    // A count of one shows that the POST was not repeated after the reset.
    EXPECT_EQ(server.RequestCount(), 1u);
  }
  {
    SCOPED_TRACE("reset within the body");
    RawTestServer server;
    Reply cut = Reply::Text(200, std::string(100000, 'x'));
    cut.reset_after = 1000;
    server.SetReply(cut);
    ExchangeRecord r = After(server.Url("/"));
    EXPECT_TRUE(r.error == ErrorKind::ConnectionReset || r.error == ErrorKind::Truncated) << ErrorKindName(r.error);
    EXPECT_TRUE(r.request_sent);
    // The status had arrived before the body broke off, so the record holds a failure and a 200
    // together.
    EXPECT_EQ(r.status, 200);
  }
  {
    SCOPED_TRACE("no answer in time");
    RawTestServer server;
    Reply silent = Reply::Text(200, "late");
    silent.silent = true;
    server.SetReply(silent);
    ExchangeRecord r = After(server.Url("/"), "<request/>", 300);
    EXPECT_EQ(r.error, ErrorKind::Timeout);
    EXPECT_TRUE(r.request_sent);
    // Comes after the checks, so the 300 ms limit ends the exchange and not a released answer.
    server.ReleaseStalls();
  }
  {
    SCOPED_TRACE("a refused header line");
    ClearLastExchange();
    Request r(Session::Create());
    // The bare CR makes the line invalid. AddHeaderLine itself writes the record, before a URL is
    // set or anything is sent.
    EXPECT_FALSE(r.AddHeaderLine("X-Bad: a\rb"));
    EXPECT_EQ(LastExchange().error, ErrorKind::InvalidHeader);
    EXPECT_FALSE(LastExchange().request_sent);
  }
}

TEST(LastExchange, EachThreadHasItsOwn) {
  RawTestServer server;
  server.SetReply(Reply::Text(404, "no"));
  ExchangeRecord here = After(server.Url("/"));
  // The new thread has made no exchange and sees status 0, while this thread's record still holds
  // 404.
  std::thread([] { EXPECT_EQ(LastExchange().status, 0); }).join();
  EXPECT_EQ(here.status, 404);
  EXPECT_EQ(LastExchange().status, 404);
  ClearLastExchange();
  EXPECT_EQ(LastExchange().status, 0);
}

}  // namespace
}  // namespace orvo::http::testing
