// One table of cases that every transport passes against the loopback servers; where the
// transports differ, the expected values come from their row in Transports().
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <orvo/base/transports/transport_support.h>
#include <orvo/platform/http/header_line.h>
#include <orvo/platform/http/settings.h>
#include "tests/base/transports/transport_harness.h"
#include "tests/support/http_test_server.h"
#include "tests/support/raw_test_server.h"

namespace orvo::test {
namespace {

using testing::HttpTestServer;
using testing::RawTestServer;
using testing::RecordedRequest;
using testing::Reply;
using testing::Tls;

// Fixture with the profile of one transport and a transport made from its class name. Tests that
// loop over rows keep using the same object, so state left behind by one call would show in the
// next.
class SharedCases : public ::testing::TestWithParam<TransportProfile> {
 protected:
  const TransportProfile& P() const { return GetParam(); }
  std::unique_ptr<TeBayHTTPLayer> layer_ = MakeTransport(GetParam().className);

  // Position the stream was left at: its end, or its start.
  int64_t ExpectedPosition(const std::string& body) const {
    return P().streamAtEnd ? static_cast<int64_t>(body.size()) : 0;
  }
};

// The record of a call with nothing to report: no error and no attempt lines.
const TORVOError kEntry0{};

// Gives the place of the first header line with this name, in any letter case, or SIZE_MAX when
// there is none. The tests use it to compare the order in which lines arrived.
size_t IndexOfHeader(const RecordedRequest& r, std::string_view name) {
  for (size_t i = 0; i < r.headers.size(); ++i)
    if (http::EqualsIgnoreCase(r.headers[i].first, name)) return i;
  return SIZE_MAX;
}

TEST_P(SharedCases, Status200DeliversTheAnswerAndSendsTheBody) {
  RawTestServer server;
  server.SetReply(Reply::Text(200, "<answer/>", "text/xml"));
  CallOutcome out =
      RunCall(*layer_, {.url = server.Url("/api"), .body = "<request/>", .headers = {"Content-Type: text/xml"}});
  EXPECT_TRUE(out.ok);
  // A success at the first attempt leaves the whole record empty, including the list of attempts.
  EXPECT_EQ(out.err, kEntry0);
  EXPECT_EQ(out.body, "<answer/>");
  EXPECT_EQ(out.position, ExpectedPosition(out.body));
  ASSERT_EQ(server.RequestCount(), 1u);
  RecordedRequest r = server.LastRequest();
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/api");
  EXPECT_EQ(r.body, "<request/>");
  EXPECT_EQ(r.Header("Content-Type"), "text/xml");
  EXPECT_EQ(r.Header("User-Agent"), http::UserAgent());
  // The count matters as well as the value, as a transport could send a line of its own beside the
  // expected one.
  EXPECT_EQ(r.HeaderCount("User-Agent"), 1u);
}

TEST_P(SharedCases, GetStaysGetAndSendsNoBody) {
  RawTestServer server;
  CallOutcome out = RunCall(*layer_, {.url = server.Url("/items?id=7"), .method = "GET"});
  EXPECT_TRUE(out.ok) << out.err.EStr;
  ASSERT_EQ(server.RequestCount(), 1u);
  EXPECT_EQ(server.LastRequest().method, "GET");
  // The target is compared, and not the path, so that the query is checked too.
  EXPECT_EQ(server.LastRequest().target, "/items?id=7");
  EXPECT_EQ(server.LastRequest().body, "");
}

TEST_P(SharedCases, Status404IsNotRepeated) {
  RawTestServer server;
  server.SetReply(Reply::Text(404, "missing"));
  // Leaves room for a second attempt, so that one request proves the 404 final.
  CallOutcome out = RunCall(*layer_, {.url = server.Url("/"), .retries = 2});
  EXPECT_FALSE(out.ok);
  ExpectStatusError(P(), out.err, 404);
  EXPECT_EQ(server.RequestCount(), 1u);
  // Some transports look only at the status of an error answer and leave the body empty.
  EXPECT_EQ(out.body, P().readsErrorBodies ? "missing" : "");
}

TEST_P(SharedCases, Status500IsRetriedAsOftenAsAsked) {
  struct Row {
    uint16_t retries;
    size_t attempts;
  };
  // The number is the total of attempts, and 0 still makes one.
  for (Row row : {Row{3, 3}, Row{1, 1}, Row{0, 1}}) {
    SCOPED_TRACE("retries " + std::to_string(row.retries));
    RawTestServer server;
    server.SetReply(Reply::Text(500, "broken"));
    CallOutcome out = RunCall(*layer_, {.url = server.Url("/"), .retries = row.retries});
    EXPECT_FALSE(out.ok);
    ExpectStatusError(P(), out.err, 500);
    EXPECT_EQ(server.RequestCount(), row.attempts);
    EXPECT_EQ(out.body, P().readsErrorBodies ? "broken" : "");
  }
}

TEST_P(SharedCases, GzipAnswersAreDecodedWhateverTheLetterCase) {
  const std::string plain = testing::PatternBody(100000);
  const std::string packed = testing::Gzip(plain);
  struct Row {
    const char* encoding;  // null: no Content-Encoding
    bool gzip;
    bool compression;
  };
  // The gzip row with compression off checks that an answer is decoded even though the caller did
  // not ask for compression. The br row carries plain text under a label that is not gzip, so it
  // must come through as it is.
  for (Row row :
       {Row{"gzip", true, true}, Row{"GZIP", true, true}, Row{"x-gzip", true, true}, Row{"X-Gzip", true, true},
        Row{"gzip", true, false}, Row{"br", false, true}, Row{nullptr, false, true}}) {
    SCOPED_TRACE(row.encoding ? row.encoding : "(none)");
    HttpTestServer server;
    Reply reply = Reply::Text(200, row.gzip ? packed : plain, "text/xml");
    if (row.encoding) reply.headers.emplace_back("Content-Encoding", row.encoding);
    server.SetReply(reply);
    CallOutcome out = RunCall(*layer_, {.url = server.Url("/"), .compression = row.compression});
    ASSERT_TRUE(out.ok) << out.err.EStr;
    // Decoding follows the label of the answer and the abilities of the transport; row.compression
    // plays no part.
    bool decoded = row.gzip && P().decodesGzip;
    // Compared inside EXPECT_TRUE, so that a failure prints the size and not 100,000 bytes of
    // body.
    EXPECT_TRUE(out.body == (decoded ? plain : reply.body)) << "size " << out.body.size();
    EXPECT_EQ(out.position, ExpectedPosition(out.body));
  }
}

TEST_P(SharedCases, HeaderLinesInOrderWithOneAcceptEncodingPerAttempt) {
  for (bool compression : {true, false}) {
    SCOPED_TRACE(compression ? "compression" : "no compression");
    RawTestServer server;
    // A 500 makes all three attempts happen, which is needed to see whether each one sends the
    // same lines.
    server.SetReply(Reply::Text(500, "again"));
    RunCall(*layer_, {.url = server.Url("/"),
                      .headers = {"X-First: 1", "X-Second: two: parts", "X-Third: 3"},
                      .compression = compression,
                      .retries = 3});
    std::vector<RecordedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    // Some transports ask for gzip whatever the setting, some only when compression is on, and the
    // rest not at all.
    bool asked = P().asksGzipAlways || (compression && P().asksGzip);
    for (const RecordedRequest& r : requests) {
      size_t first = IndexOfHeader(r, "X-First"), second = IndexOfHeader(r, "X-Second"),
             third = IndexOfHeader(r, "X-Third");
      // With the third line present, first < second < third proves the other two present as well,
      // since a missing line would have the index SIZE_MAX.
      ASSERT_NE(third, SIZE_MAX);
      EXPECT_LT(first, second);
      EXPECT_LT(second, third);
      // Only the first colon separates name from value; the later one belongs to the value.
      EXPECT_EQ(r.Header("X-Second"), "two: parts");
      // Checked on every attempt: a transport that added its line to the caller's list each time
      // would send two by the second attempt.
      EXPECT_EQ(r.HeaderCount("Accept-Encoding"), asked ? 1u : 0u);
      if (asked) {
        EXPECT_EQ(r.Header("Accept-Encoding"), "gzip");
        // The transport's own line goes ahead of the caller's.
        EXPECT_LT(IndexOfHeader(r, "Accept-Encoding"), first);
      }
    }
  }
}

TEST_P(SharedCases, HttpsWithTheTestCa) {
  HttpTestServer server(Tls::Trusted);
  server.SetReply(Reply::Text(200, "secure"));
  CallOutcome out = RunCall(*layer_, {.url = server.Url("/s"), .body = "x"});
  EXPECT_TRUE(out.ok) << out.err.EStr << " " << out.err.ECode;
  EXPECT_EQ(out.body, "secure");
  EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_P(SharedCases, CertificateProblemsAreRefused) {
  struct Row {
    Tls tls;
    Failure failure;
  };
  for (Row row : {Row{Tls::WrongHost, Failure::TlsHostName}, Row{Tls::Untrusted, Failure::TlsUntrusted},
                  Row{Tls::Expired, Failure::TlsExpired}}) {
    SCOPED_TRACE(static_cast<int>(row.tls));
    HttpTestServer server(row.tls);
    CallOutcome out = RunCall(*layer_, {.url = server.Url("/"), .body = "secret"});
    EXPECT_FALSE(out.ok);
    ExpectFailure(P(), out.err, row.failure, P().sendStep);
    // The certificate is refused during the handshake, before the request with its body could be
    // sent.
    EXPECT_EQ(server.RequestCount(), 0u);
  }
}

TEST_P(SharedCases, UnreachablePortFailsEveryAttempt) {
  CallOutcome out =
      RunCall(*layer_, {.url = "http://127.0.0.1:" + std::to_string(testing::UnusedPort()) + "/", .retries = 2});
  EXPECT_FALSE(out.ok);
  // A refused connection is reported under the name of the transport's send step, like the
  // certificate failures above.
  ExpectFailure(P(), out.err, Failure::CannotConnect, P().sendStep);
}

TEST_P(SharedCases, RedirectIsFollowedAndPostBecomesGet) {
  RawTestServer server;
  // Both addresses belong to one server, so the redirect stays within its origin and is allowed.
  // The 302 turns the POST into a GET and drops the body.
  server.SetHandler([&](const RecordedRequest& r) {
    return r.path == "/start" ? Reply::Redirect(302, server.Url("/final")) : Reply::Text(200, "arrived");
  });
  CallOutcome out = RunCall(*layer_, {.url = server.Url("/start"), .body = "payload"});
  EXPECT_TRUE(out.ok) << out.err.EStr;
  EXPECT_EQ(out.body, "arrived");
  std::vector<RecordedRequest> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].path, "/final");
  EXPECT_EQ(requests[1].method, "GET");
  EXPECT_EQ(requests[1].body, "");
}

// A service call carries credentials in its own header lines and its body (a POST), or in the
// query of its address (a GET): a redirect to another origin (the same host on another port, or
// https on a plain server, on another port or the same one) is refused naming that origin, the
// other server sees nothing at all, not even a TLS handshake, whatever the status, and the
// refusal is final: the attempts left are not made. Within the origin redirects are followed. A
// GET with no lines and no query of its own may go elsewhere.
TEST_P(SharedCases, RedirectsToAnotherOriginCarryNoCredentials) {
  RawTestServer start, other;
  start.SetHandler([&](const RecordedRequest& r) {
    if (r.path == "/arrived") return Reply::Text(200, "here");
    int status = std::stoi(r.path.substr(2));  // "/s307": same origin, "/o307", "/h307", "/p307": others
    // The letter picks the target: s stays on this server, o goes to the other one, h to https on
    // the other server's port, and p to https on this server's own port. For "/o307", substr(2)
    // above yields the status 307.
    switch (r.path[1]) {
      case 's': return Reply::Redirect(status, start.Url("/arrived"));
      case 'o': return Reply::Redirect(status, other.Url("/arrived"));
      case 'h': return Reply::Redirect(status, other.SilentTlsUrl("/arrived"));
      default: return Reply::Redirect(status, start.SilentTlsUrl("/arrived"));
    }
  });
  other.SetReply(Reply::Text(200, "elsewhere"));
  // A call with credentials in one of the two places they may travel. The query is kept apart from
  // the call, because the address is built anew for each status and target.
  struct Carrier {
    const char* what;
    CallArgs call;
    std::string query;
  };
  const Carrier carriers[] = {
      {"a POST with credential lines and body",
       {.method = "POST",
        .body = "<RequesterCredentials><eBayAuthToken>secret</eBayAuthToken></RequesterCredentials>",
        .headers = {"X-EBAY-API-DEV-NAME: dev", "X-EBAY-API-APP-NAME: app", "X-EBAY-API-CERT-NAME: cert",
                    "X-EBAY-API-IAF-TOKEN: token", "X-EBAY-SOA-SECURITY-TOKEN: token", "Content-Type: text/xml"}},
       ""},
      {"a GET with credentials in its query", {.method = "GET"}, "?ClientAlertsAuthToken=secret&SessionID=s"},
  };
  for (const Carrier& carrier : carriers) {
    // Two carriers, five statuses and four targets make 40 calls, all against the same pair of
    // servers.
    for (int status : {301, 302, 303, 307, 308}) {
      for (char where : {'s', 'o', 'h', 'p'}) {
        SCOPED_TRACE(std::string(carrier.what) + ", " + std::to_string(status) + " to " + where);
        start.ClearRequests();
        // Noted before the call, so that the check for target p counts only the connections this
        // call made.
        const int startConnections = start.Connections();
        CallArgs args = carrier.call;
        args.url = start.Url("/" + std::string(1, where) + std::to_string(status) + carrier.query);
        // Three attempts are allowed, so that a single request shows the refusal to be final.
        args.retries = 3;
        if (where == 'h' || where == 'p') args.timeoutSec = 2;  // a handshake that starts all the same ends soon
        CallOutcome out = RunCall(*layer_, args);
        std::vector<RecordedRequest> requests = start.Requests();
        if (where == 's') {
          EXPECT_TRUE(out.ok) << out.err.EStr;
          EXPECT_EQ(out.body, "here");
          ASSERT_EQ(requests.size(), 2u);
          for (const std::string& line : args.headers) {
            http::HeaderField field = http::SplitHeaderLine(line);
            // Content-Type describes the body, which is dropped when a redirect turns the POST
            // into a GET, so it is not required on the second request. The credential lines must
            // arrive there unchanged.
            if (field.name != "Content-Type") {
              EXPECT_EQ(requests[1].Header(field.name), field.value);
            }
          }
          // 307 and 308 repeat the request with its body, while 301, 302 and 303 go on as a GET
          // without one. The GET carrier has no body in either case.
          EXPECT_EQ(requests[1].body, status == 307 || status == 308 ? args.body : "");
        } else {
          // The https origins are put together by hand, since both servers speak plain HTTP on
          // those ports and Origin() is used only for the plain target.
          const std::string origin = where == 'o'   ? other.Origin()
                                     : where == 'h' ? "https://127.0.0.1:" + std::to_string(other.port())
                                                    : "https://127.0.0.1:" + std::to_string(start.port());
          EXPECT_FALSE(out.ok);
          EXPECT_EQ(out.err.EType, 3);
          EXPECT_NE(out.err.EStr.find("redirect to another origin refused"), std::string::npos) << out.err.EStr;
          // The brackets are part of the search, so the origin must appear whole and with nothing
          // after it, such as the path of the redirect.
          EXPECT_NE(out.err.EStr.find("(" + origin + ")"), std::string::npos) << out.err.EStr;
          EXPECT_EQ(requests.size(), 1u);  // no further attempt
          if (where == 'p') {
            // The call may open one connection for its first request or use one left from earlier,
            // but the https target on the same port must not add another.
            EXPECT_LE(start.Connections(), startConnections + 1);  // no handshake on a second one
          }
        }
      }
    }
  }
  // Covers all the refused calls together, so it has to come before the permitted redirect below,
  // which does contact the other server.
  EXPECT_EQ(other.Connections(), 0);

  CallOutcome out = RunCall(*layer_, {.url = start.Url("/o302"), .method = "GET"});
  EXPECT_TRUE(out.ok) << out.err.EStr;
  EXPECT_EQ(out.body, "elsewhere");
  EXPECT_EQ(other.RequestCount(), 1u);
}

// A redirect from https to http is refused once: the attempts left are not made.
TEST_P(SharedCases, AnHttpsToHttpRedirectIsRefusedWithoutRetrying) {
  RawTestServer plain;
  HttpTestServer secure(Tls::Trusted);
  secure.SetReply(Reply::Redirect(302, plain.Url("/insecure")));
  // Has neither header lines nor a query to protect, so it is the step down from https alone that
  // causes the refusal.
  CallOutcome out = RunCall(*layer_, {.url = secure.Url("/"), .method = "GET", .retries = 3});
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.err.EType, 3);
  EXPECT_NE(out.err.EStr.find("redirect from https to http refused"), std::string::npos) << out.err.EStr;
  EXPECT_EQ(secure.RequestCount(), 1u);
  // Counts connections and not requests, so that even a connection opened and then dropped would
  // be noticed.
  EXPECT_EQ(plain.Connections(), 0);
}

// A failure names the reason and the server's address: never the path, the query, the user
// information or the fragment of the address.
TEST_P(SharedCases, FailuresNameTheReasonAndTheServerOnly) {
  const std::string port = std::to_string(testing::UnusedPort());
  // The second address fills every part that must stay hidden: user information, path, query and
  // fragment. The first is the plain case, for comparison.
  for (const std::string& url : {"http://127.0.0.1:" + port + "/", "http://user:pw@127.0.0.1:" + port +
                                                                        "/secret/path?token=hidden#frag"}) {
    SCOPED_TRACE(url);
    CallOutcome out = RunCall(*layer_, {.url = url});
    EXPECT_FALSE(out.ok);
    ExpectFailure(P(), out.err, Failure::CannotConnect, P().sendStep);
    EXPECT_NE(out.err.EStr.find("connection refused (127.0.0.1:" + port + ")"), std::string::npos) << out.err.EStr;
    // Each word occurs in the second address only, and together they cover all its hidden parts.
    for (const char* hidden : {"user", "pw", "secret", "token", "hidden", "frag"})
      EXPECT_EQ(out.err.EStr.find(hidden), std::string::npos) << hidden << " in " << out.err.EStr;
  }
}

TEST_P(SharedCases, AddressIsSentExactlyAsGiven) {
  RawTestServer server;
  // Decoding and encoding again would alter this target: %2F would become a path separator, %26
  // would split the query, and %0D%0A would put a line break into the request line.
  const std::string target = "/a%2Fb/c%20d?q=%26x%3D1%0D%0A&k=a+b&e=%23";
  CallOutcome out = RunCall(*layer_, {.url = server.Url(target)});
  EXPECT_TRUE(out.ok) << out.err.EStr;
  ASSERT_EQ(server.RequestCount(), 1u);
  EXPECT_EQ(server.LastRequest().target, target);
}

TEST_P(SharedCases, AddressPartLimits) {
  RawTestServer server;
  const std::string origin = "127.0.0.1:" + std::to_string(server.port());
  struct Row {
    const char* what;
    std::string url;
    bool overLimit;
    bool reachesServerOtherwise;  // where the transport cracks nothing
  };
  // The lengths include the separator: "/" and 2047 letters make a path of 2048, "?" and 2047 a
  // query of 2048, and 248 letters with ".invalid" a host of 256. The longest parts that still
  // pass are 127 for the user and 2047 for path and query.
  const std::vector<Row> rows = {
      {"host of 256", "http://" + std::string(248, 'h') + ".invalid/", true, false},
      {"user of 128", "http://" + std::string(128, 'u') + ":p@" + origin + "/", true, true},
      {"password of 128", "http://u:" + std::string(128, 'p') + "@" + origin + "/", true, true},
      {"path of 2048", "http://" + origin + "/" + std::string(2047, 'a'), true, true},
      {"query of 2048", "http://" + origin + "/q?" + std::string(2047, 'b'), true, true},
      {"user of 127", "http://" + std::string(127, 'u') + ":p@" + origin + "/", false, true},
      {"path of 2047", "http://" + origin + "/" + std::string(2046, 'a'), false, true},
      {"query of 2047", "http://" + origin + "/q?" + std::string(2046, 'b'), false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (!P().cracksUrl && !row.reachesServerOtherwise) continue;  // would ask a name server
    server.ClearRequests();
    CallOutcome out = RunCall(*layer_, {.url = row.url});
    // Only transports that take the address apart have these limits; the others send an over-long
    // part as it is.
    if (row.overLimit && P().cracksUrl) {
      EXPECT_FALSE(out.ok);
      std::string head = std::string("HTTP Layer Error : ") + P().crackStep;
      // Transports with these two forms of message explain which limit was met, while the rest
      // name only the failed step.
      if (P().form == FailureForm::Hex || P().form == FailureForm::HexWithText) {
        EXPECT_EQ(out.err.EStr.rfind(head + " : a part of the address is longer than its buffer (http://", 0), 0u)
            << out.err.EStr;
        EXPECT_EQ(out.err.EStr.find("?bbb"), std::string::npos);  // the query is never shown
      } else {
        EXPECT_EQ(out.err.EStr, head);
      }
      EXPECT_EQ(out.err.ECode, "0x7A");
      // The address is refused before anything is sent.
      EXPECT_EQ(server.RequestCount(), 0u);
    } else {
      // Reached by the rows within the limits and also by over-long ones on a transport that does
      // not take the address apart.
      EXPECT_TRUE(out.ok) << out.err.EStr;
      EXPECT_EQ(server.RequestCount(), 1u);
    }
  }
}

TEST_P(SharedCases, RefusedHeaderLinesSendNothing) {
  RawTestServer server;
  // The line with a zero byte is given its length of 10, because the literal would otherwise end
  // at the zero. In X-Ctl the literal is split, since "\x01b" would be read as the single
  // character 0x1b.
  const std::vector<std::string> lines = {
      "X-Bad: a\r\nX-Injected: 1",
      "X-Bad: a\nb",
      std::string("X-Nul: a\0b", 10),
      "X-Cr: a\rb",
      "NoSeparator",
      "X-Colon:no-blank",
      "Bad Name: v",
      ": no name",
      "X-Ctl: a\x01" "b",
      "X-Esc: \x1b[31m",
      "X-Us: a\x1f",
      "X-Del: a\x7f",
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    // A good line goes first, so that the test shows one bad line stopping the whole call and not
    // merely being left out.
    CallOutcome out = RunCall(*layer_, {.url = server.Url("/"), .headers = {"X-Good: 1", line}, .retries = 3});
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.err.EType, 3);
    EXPECT_EQ(out.err.EStr.rfind("HTTP Layer Error : Request header refused: ", 0), 0u) << out.err.EStr;
    EXPECT_EQ(out.err.ECode, "2");
  }
  // Checked after all the rows: the lines are examined before a connection is opened, and no
  // attempt is repeated.
  EXPECT_EQ(server.Connections(), 0);
}

TEST_P(SharedCases, LongHeaderValues) {
  RawTestServer server;
  for (size_t length : {size_t{9999}, size_t{10000}}) {
    SCOPED_TRACE(length);
    server.ClearRequests();
    std::string value(length, 'v');
    CallOutcome out = RunCall(*layer_, {.url = server.Url("/"), .headers = {"X-Long: " + value}});
    // A value exactly as long as the transport's maximum is still accepted; only a longer one is
    // refused.
    if (length > P().maxHeaderValue) {
      EXPECT_FALSE(out.ok);
      EXPECT_EQ(out.err.EStr.rfind("HTTP Layer Error : Request header refused: ", 0), 0u) << out.err.EStr;
      EXPECT_EQ(server.RequestCount(), 0u);
    } else {
      EXPECT_TRUE(out.ok) << out.err.EStr;
      EXPECT_EQ(server.LastRequest().Header("X-Long"), value);
    }
  }
}

TEST_P(SharedCases, DecodedSizeCeiling) {
  // The ceiling is set by a free function and not on the transport, so it would carry over into
  // other tests. The destructor puts it back however this test is left.
  struct Restore {
    ~Restore() { SetMaxDecodedAnswerSize(0); }
  } restore;
  SetMaxDecodedAnswerSize(4096);
  struct Row {
    const char* what;
    std::string plain;   // what the answer decodes to, when it is small enough to hold
    std::string packed;
    bool refused;
  };
  auto gzipped = [](std::string plain) {
    // Packs the text before the next line moves it away. The name and the refused flag are only
    // placeholders here and are filled in below.
    std::string packed = testing::Gzip(plain);
    return Row{"", std::move(plain), std::move(packed), false};
  };
  // 4096 bytes are still accepted and 4097 are not, which pins the limit to the exact byte.
  Row at = gzipped(testing::PatternBody(4096)), past = gzipped(testing::PatternBody(4097)),
      large = gzipped(testing::PatternBody(size_t{1} << 20));
  at.what = "the ceiling exactly";
  past.what = "one byte past it";
  past.refused = true;
  large.what = "1 MiB";
  large.refused = true;
  // A gzip trailer stores the decoded size modulo 4 GiB, so the last row, 4 GiB and 100 bytes
  // long, claims only 100. Trusting that field would let it through; the ceiling has to hold
  // against the bytes really decoded.
  const Row rows[] = {at, past, large,
                      {"a bomb past 4 GiB whose size field wrapped", "",
                       testing::GzipBomb((uint64_t{1} << 32) + 100, 100), true}};
  HttpTestServer server;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Reply reply = Reply::Text(200, row.packed, "text/xml");
    reply.headers.emplace_back("Content-Encoding", "gzip");
    server.SetReply(reply);
    CallOutcome out = RunCall(*layer_, {.url = server.Url("/")});
    // A transport that does not decode passes on the packed bytes, and the ceiling does not
    // concern it.
    if (!P().decodesGzip) {
      EXPECT_TRUE(out.ok);
      EXPECT_TRUE(out.body == row.packed);
    } else if (!row.refused) {
      EXPECT_TRUE(out.ok) << out.err.EStr;
      EXPECT_TRUE(out.body == row.plain);
    } else {
      EXPECT_FALSE(out.ok);
      EXPECT_EQ(out.err.EType, 3);
      EXPECT_NE(out.err.EStr.find("The decoded answer is larger than the limit of 4096 bytes"), std::string::npos)
          << out.err.EStr;
      EXPECT_EQ(out.err.ECode, "2");
      // A refused answer leaves nothing behind, not even the part decoded before the limit was
      // reached.
      EXPECT_EQ(out.body, "");
    }
  }
}

TEST_P(SharedCases, DamagedGzipBodies) {
  // The packed form must be longer than 100 bytes, or the subtraction in the truncated row would
  // wrap.
  const std::string packed = testing::Gzip(testing::PatternBody(50000));
  struct Row {
    const char* what;
    std::string body;
    const char* message;
  };
  // The garbage fails at once for lack of a gzip header. The truncated body starts well but has
  // lost its trailer and the end of its data, so the fault shows only when the input runs out.
  for (const Row& row : {Row{"garbage", "definitely not gzip", "damaged"},
                         Row{"truncated", packed.substr(0, packed.size() - 100), "truncated"}}) {
    SCOPED_TRACE(row.what);
    HttpTestServer server;
    Reply reply = Reply::Text(200, row.body);
    reply.headers.emplace_back("Content-Encoding", "gzip");
    server.SetReply(reply);
    CallOutcome out = RunCall(*layer_, {.url = server.Url("/")});
    if (!P().decodesGzip) {
      EXPECT_TRUE(out.ok);
      EXPECT_EQ(out.body, row.body);
      continue;
    }
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.err.EType, 3);
    // The two kinds of damage must be told apart in the message, not only refused.
    EXPECT_NE(out.err.EStr.find(row.message), std::string::npos) << out.err.EStr;
  }
}

TEST_P(SharedCases, OversizedAnswerHeadersAreAHeaderOverflow) {
  Reply huge = Reply::Text(200, "body");
  huge.headers.emplace_back("X-Huge", std::string(1 << 20, 'h'));
  Reply many = Reply::Text(200, "body");
  // No line is large by itself, but the values alone add up to 400,000 bytes, so the headers must
  // be limited as a whole and not only line by line.
  for (int i = 0; i < 4000; ++i) many.headers.emplace_back("X-Line-" + std::to_string(i), std::string(100, 'v'));
  struct Row {
    const char* what;
    Reply reply;
  };
  for (const Row& row : {Row{"one line of 1 MiB", huge}, Row{"4,000 lines of 100 bytes", many}}) {
    SCOPED_TRACE(row.what);
    RawTestServer server;
    server.SetReply(row.reply);
    CallOutcome out = RunCall(*layer_, {.url = server.Url("/"), .retries = 2});
    EXPECT_FALSE(out.ok);
    ExpectFailure(P(), out.err, Failure::HeaderOverflow, P().receiveStep);
    EXPECT_EQ(server.RequestCount(), 1u);  // the same answer would come again
  }
}

// Three attempts answered 500 and a later call answered 200 make four requests. The client port
// the server saw for each one tells whether they shared a connection.
TEST_P(SharedCases, ConnectionReuse) {
  // A transport that reads only the status of an error answer lets go of it before its body
  // is in; the body may follow at once or, from a busy server, a little later (far within the
  // engine's wait of 1 s for the rest, sanitized and on a busy machine too).
  struct Row {
    const char* what;
    std::chrono::milliseconds bodyDelay;
  };
  for (Row row : {Row{"body with the headers", std::chrono::milliseconds(0)},
                  Row{"body 100 ms after the headers", std::chrono::milliseconds(100)}}) {
    SCOPED_TRACE(row.what);
    HttpTestServer server;
    Reply error = Reply::Text(500, "again");
    if (row.bodyDelay.count() > 0) {
      // The body "again" is 5 bytes long, so it goes out as a single piece, late by the delay.
      error.chunk = 5;
      error.chunk_delay = row.bodyDelay;
    }
    server.SetReply(error);
    RunCall(*layer_, {.url = server.Url("/"), .retries = 3});
    // Changed only after the failing call has ended, so the fourth request shows whether the
    // connection of the last error answer can still be used.
    server.SetReply(Reply::Text(200, "fine"));
    RunCall(*layer_, {.url = server.Url("/")});
    std::vector<RecordedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 4u);
    for (size_t i = 1; i < requests.size(); ++i) {
      if (P().reusesConnections) {
        EXPECT_EQ(requests[i].client_port, requests[0].client_port) << i;
      } else {
        // Compared with the request just before only, as the system may hand out an earlier port
        // again later on.
        EXPECT_NE(requests[i].client_port, requests[i - 1].client_port) << i;
      }
    }
  }
}

TEST_P(SharedCases, AbortFlagAlreadySetMakesNoAttempt) {
  RawTestServer server;
  std::atomic<bool> abort{true};
  TORVOError start;
  // A record that can be recognised, so that one left unchanged can be told from one that was
  // cleared.
  setORVOError(start, 12, "before");
  CallOutcome out = RunCall(*layer_, {.url = server.Url("/"), .retries = 3}, &abort, start);
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(server.Connections(), 0);
  // The transports agree that no attempt is made, but differ in the record they leave: a failed
  // step, the caller's record untouched, or an empty one.
  switch (P().abortRecord) {
    case AbortRecord::FailedStep:
      EXPECT_EQ(out.err.EType, 3);
      EXPECT_EQ(out.err.EStr, "HTTP Layer Error");
      EXPECT_EQ(out.err.ECode, "2");
      break;
    case AbortRecord::Unchanged:
      EXPECT_EQ(out.err, start);
      break;
    case AbortRecord::Entry0:
      EXPECT_EQ(out.err, kEntry0);
      break;
  }
}

// Runs each case once for each row of Transports(); a new transport needs only a row there that
// states where it differs.
INSTANTIATE_TEST_SUITE_P(Transports, SharedCases, ::testing::ValuesIn(Transports()), ProfileName);

}  // namespace
}  // namespace orvo::test
