// What only one transport does: the process-wide session and connection limit, the WinHTTP
// error texts, the request object's failure texts, the URL-moniker transport's methods.
#include <gtest/gtest.h>

#include <orvo/base/transports/transport_urlmon.h>
#include <orvo/base/transports/transport_winhttp.h>
#include <orvo/base/transports/transport_wininet.h>
#include <orvo/platform/http/error.h>
#include <orvo/platform/http/settings.h>
#include <orvo/platform/http/wininet.h>
#include "tests/base/transports/transport_harness.h"
#include "tests/support/raw_test_server.h"

namespace orvo::test {
namespace {

using testing::RawTestServer;
using testing::Reply;

// Transports are built by class name through MakeTransport and driven by RunCall, mostly against a
// local RawTestServer, so a case can compare the error record on the caller's side with what
// reached the server. The connection limit and the WinINet session are shared by the whole
// process: constructing a transport can change the first, and a test that closes the second has to
// open it again. This helper reads the limit twice, from WinINet and from the http settings, and
// expects both to agree.
uint32_t ConnectionLimit() {
  // The length goes in as the buffer's size in bytes; the null handle in the query asks for the
  // process-wide value, not one session's.
  uint32_t value = 0, length = sizeof value;
  EXPECT_TRUE(wininet::InternetQueryOption(0, wininet::INTERNET_OPTION_MAX_CONNS_PER_SERVER, &value, &length));
  EXPECT_EQ(value, http::MaxConnectionsPerServer());
  return value;
}

// All five objects live until the end, so the limit moves through construction alone: 1024, then
// 32, unchanged by the two WinHTTP transports, then 1024 again from a second WinINet object while
// the first still exists.
TEST(ConnectionLimit, TheTransportConstructedLastDecides) {
  auto wininet = MakeTransport("TeBayWinInetHTTPLayer");
  EXPECT_EQ(ConnectionLimit(), 1024u);
  auto urlmon = MakeTransport("TeBayUrlMonHTTPLayer");
  EXPECT_EQ(ConnectionLimit(), 32u);
  auto winhttp = MakeTransport("TeBayWinHttpHTTPLayer");  // sets nothing
  auto com = MakeTransport("TeBayWinHttpComHTTPLayer");
  EXPECT_EQ(ConnectionLimit(), 32u);
  auto again = MakeTransport("TeBayWinInetHTTPLayer");
  EXPECT_EQ(ConnectionLimit(), 1024u);
}

TEST(WinInetTransport, WithoutTheSessionNothingIsSent) {
  RawTestServer server;
  auto layer = MakeTransport("TeBayWinInetHTTPLayer");
  // Closed after the layer is built, so the failure arises in the call and not in the
  // construction.
  CloseWinInetSession();
  CallOutcome out = RunCall(*layer, {.url = server.Url("/"), .retries = 2});
  // Reopened before the checks, because the last call here and later WinINet calls in this process
  // need the session.
  OpenWinInetSession();
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.err.EStr, "HTTP Layer Error");
  EXPECT_EQ(out.err.ECode, "2");
  EXPECT_EQ(server.Connections(), 0);
  // The same layer works again, so it isn't tied to the session that was open when it was
  // constructed.
  EXPECT_TRUE(RunCall(*layer, {.url = server.Url("/")}).ok);
}

TEST(WinHttpTransport, ErrorTexts) {
  struct Row {
    uint32_t code;
    const char* text;
  };
  // Codes 12000 and 12003 get the general text, four others their own, and 5, which lies below
  // WinHTTP's range starting at 12000, the Windows system text.
  for (Row row :
       {Row{12000, "Unspecified error."}, Row{12003, "Unspecified error."}, Row{12002, "Time out."},
        Row{12029, "Can not connect."}, Row{12038, "Secure Cert CN Invalid."}, Row{12184, "Response Drain Overflow."},
        Row{12183, "Chunked Encoding Header Size Overflow."}, Row{5, "Access is denied."}}) {
    EXPECT_EQ(WinHttpSysErrorMessage(row.code), row.text) << row.code;
  }
}

TEST(WinHttpComTransport, AnEmptyBodyIsSentAsAnEmptyBody) {
  RawTestServer server;
  auto layer = MakeTransport("TeBayWinHttpComHTTPLayer");
  CallOutcome out = RunCall(*layer, {.url = server.Url("/")});
  EXPECT_TRUE(out.ok) << out.err.EStr;
  // An assertion, since LastRequest is only meaningful once a request was recorded.
  ASSERT_EQ(server.RequestCount(), 1u);
  EXPECT_EQ(server.LastRequest().method, "POST");
  EXPECT_EQ(server.LastRequest().Header("Content-Length"), "0");
  EXPECT_EQ(server.LastRequest().body, "");
}

TEST(WinHttpComTransport, AFailureStartsWithTheObjectsText) {
  auto layer = MakeTransport("TeBayWinHttpComHTTPLayer");
  CallOutcome out = RunCall(*layer, {.url = "http://127.0.0.1:" + std::to_string(testing::UnusedPort()) + "/"});
  EXPECT_FALSE(out.ok);
  // The prefix stops after the colon because the port differs from run to run.
  std::string expected = "HTTP Layer Error : " + winhttp::ErrorText(12029) + " : connection refused (127.0.0.1:";
  // Searching backwards from position 0 can match only at the start, so this is a prefix check.
  EXPECT_EQ(out.err.EStr.rfind(expected, 0), 0u) << out.err.EStr;
  // The tail " : 12029" is 8 characters, three for the separator and five for the code.
  EXPECT_EQ(out.err.EStr.substr(out.err.EStr.size() - 8), " : 12029");

  // An ftp address fails with 12006, WinHTTP's code for an unrecognized scheme.
  CallOutcome refused = RunCall(*layer, {.url = "ftp://127.0.0.1/"});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.err.EStr.substr(refused.err.EStr.size() - 8), " : 12006") << refused.err.EStr;
}

TEST(TransportErrorTexts, WinInetAndUrlMonikerNameTheReasonAndTheAddress) {
  RawTestServer silent;
  Reply never;
  never.silent = true;
  silent.SetReply(never);
  const std::string refused = "127.0.0.1:" + std::to_string(testing::UnusedPort());
  const std::string waiting = "127.0.0.1:" + std::to_string(silent.port());
  struct Row {
    const char* what;
    std::string url;  // each carries a query and credentials no text may show
    const char* wininet;
    const char* urlmon;  // null: not this transport's failure
    // The part shown in parentheses: host and port where the URL names a port, the bare host for
    // the unresolvable name, and scheme, host and path for the ftp row, without credentials or
    // query.
    std::string address;
    // Only the silent row waits for its time-out; the others end before one that a sanitized
    // run on a busy machine stays far within.
    uint16_t timeoutSec = 30;
  };
  // The negative numbers are URL moniker HRESULTs printed as signed decimals: 0x800C0004 becomes
  // -2146697212.
  const Row rows[] = {
      {"refused", "http://user:pw@" + refused + "/api?token=SECRET", "HttpSendRequest : connection refused",
       "-2146697212 : connection refused", refused},
      {"unresolvable", "http://user:pw@no-such-host.invalid/api?token=SECRET", "HttpSendRequest : could not resolve host",
       "-2146697211 : could not resolve host", "no-such-host.invalid"},
      {"silent", "http://user:pw@" + waiting + "/api?token=SECRET", "HttpSendRequest : timed out after 1 s",
       "-2146697205 : timed out after 1 s", waiting, 1},
      {"not http", "ftp://user:pw@127.0.0.1/file?token=SECRET", "InternetCrackUrl : not an http or https address",
       nullptr, "ftp://127.0.0.1/file"},
  };
  for (const char* className : {"TeBayWinInetHTTPLayer", "TeBayUrlMonHTTPLayer"}) {
    // One layer runs all its rows, so a failed call must leave it usable for the next.
    auto layer = MakeTransport(className);
    bool wininet = std::string(className) == "TeBayWinInetHTTPLayer";
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(className) + ", " + row.what);
      const char* reason = wininet ? row.wininet : row.urlmon;
      if (!reason) continue;
      CallOutcome out = RunCall(*layer, {.url = row.url, .timeoutSec = row.timeoutSec});
      EXPECT_FALSE(out.ok);
      EXPECT_EQ(out.err.EStr, std::string("HTTP Layer Error : ") + reason + " (" + row.address + ")");
      // The exact comparison already settles EStr; for ECode, which has no expected value here,
      // this search is the only check.
      for (const char* secret : {"SECRET", "token", "pw"}) {
        EXPECT_EQ(out.err.EStr.find(secret), std::string::npos) << secret;
        EXPECT_EQ(out.err.ECode.find(secret), std::string::npos) << secret;
      }
    }
  }
}

TEST(UrlMonTransport, MethodsTravelAsGiven) {
  RawTestServer server;
  auto layer = MakeTransport("TeBayUrlMonHTTPLayer");
  struct Row {
    const char* method;
    const char* sent;
    const char* body;  // what arrives of the body "data"
  };
  // Every row hands over "data", but only POST delivers it; "post" also shows that the method is
  // sent in upper case.
  for (Row row : {Row{"GET", "GET", ""}, Row{"post", "POST", "data"}, Row{"PUT", "PUT", ""}, Row{"HEAD", "HEAD", ""}}) {
    SCOPED_TRACE(row.method);
    // Without this the count of 1 below would fail from the second row on.
    server.ClearRequests();
    CallOutcome out = RunCall(*layer, {.url = server.Url("/m"), .method = row.method, .body = "data"});
    EXPECT_TRUE(out.ok) << out.err.EStr;
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.LastRequest().method, row.sent);
    EXPECT_EQ(server.LastRequest().body, row.body);
  }
  CallOutcome patch = RunCall(*layer, {.url = server.Url("/m"), .method = "PATCH"});
  EXPECT_FALSE(patch.ok);
  EXPECT_EQ(patch.err.EStr, "HTTP Layer Error : The method \"PATCH\" cannot be sent");
}

// Unlike the failures met while connecting, this text carries neither a code nor the address.
TEST(UrlMonTransport, AnAddressRefusedBeforeBindingIsAnInvalidUrl) {
  auto layer = MakeTransport("TeBayUrlMonHTTPLayer");
  CallOutcome out = RunCall(*layer, {.url = "ftp://127.0.0.1/file", .retries = 2});
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.err.EStr, "HTTP Layer Error : Invalid URL");
  EXPECT_EQ(out.err.ECode, "2");
}

// The server answers with gzip either way, and the caller gets the packed bytes back undecoded,
// whatever the flag says.
TEST(UrlMonTransport, CompressionChangesNothing) {
  RawTestServer server;
  const std::string packed = testing::Gzip("<a/>");
  Reply reply = Reply::Text(200, packed);
  reply.headers.emplace_back("Content-Encoding", "gzip");
  server.SetReply(reply);
  auto layer = MakeTransport("TeBayUrlMonHTTPLayer");
  CallOutcome on = RunCall(*layer, {.url = server.Url("/"), .compression = true});
  CallOutcome off = RunCall(*layer, {.url = server.Url("/"), .compression = false});
  ASSERT_EQ(server.RequestCount(), 2u);
  std::vector<testing::RecordedRequest> requests = server.Requests();
  // Both calls use the same URL, so even the Host header must match; any header added for
  // compression would show up here.
  EXPECT_EQ(requests[0].headers, requests[1].headers);
  EXPECT_EQ(on.body, packed);
  EXPECT_EQ(off.body, packed);
}

}  // namespace
}  // namespace orvo::test
