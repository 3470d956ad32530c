// The engine against the loopback servers: answers, bodies as sent, header lines, TLS, failures,
// redirects, connection reuse and cookies.
#include <gtest/gtest.h>

#include <orvo/platform/http/cookie_store.h>
#include <orvo/platform/http/url.h>
#include "tests/platform/http/http_test_support.h"

namespace orvo::http::testing {
namespace {

TEST(EngineAnswer, StatusAndBodyArriveAsSent) {
  HttpTestServer server;
  for (int status : {200, 201, 404, 500, 503}) {
    server.SetReply(Reply::Text(status, "body " + std::to_string(status)));
    Outcome out = Get(server.Url("/x"));
    ASSERT_TRUE(out.ok) << out.error.message;
    EXPECT_EQ(out.status, status);
    EXPECT_EQ(out.body, "body " + std::to_string(status));
  }
}

TEST(EngineAnswer, GzipBodiesAreNeverDecoded) {
  HttpTestServer server;
  for (const char* spelling : {"gzip", "GZIP", "x-gzip"}) {
    SCOPED_TRACE(spelling);
    Reply reply = Reply::Gzipped("<a>compressed</a>", spelling);
    server.SetReply(reply);
    Request r(Session::Create());
    r.SetUrl(server.Url("/gz"));
    ASSERT_TRUE(r.AddHeaderLine("Accept-Encoding: gzip"));
    ASSERT_TRUE(r.ReceiveResponse()) << r.error().message;
    const HeaderField* encoding = FindHeader(r.headers(), "content-encoding");
    ASSERT_NE(encoding, nullptr);
    EXPECT_EQ(encoding->value, spelling);
    std::string body;
    char buffer[7];  // small pieces on purpose
    for (long n; (n = r.Read(buffer, sizeof buffer)) > 0;) body.append(buffer, static_cast<size_t>(n));
    EXPECT_EQ(body, reply.body);
    EXPECT_EQ(Gunzip(body), "<a>compressed</a>");
    EXPECT_EQ(server.LastRequest().HeaderCount("Accept-Encoding"), 1u);
  }
}

TEST(EngineAnswer, NoAcceptEncodingUnlessTheCallerSendsOne) {
  RawTestServer server;
  ASSERT_TRUE(Get(server.Url("/")).ok);
  EXPECT_FALSE(server.LastRequest().HasHeader("Accept-Encoding"));
}

TEST(EngineAnswer, LargeBodyArrivesWhole) {
  HttpTestServer server;
  std::string big = PatternBody(16 << 20);
  server.SetReply(Reply::Text(200, big, "application/octet-stream"));
  Outcome out = Get(server.Url("/big"));
  ASSERT_TRUE(out.ok) << out.error.message;
  EXPECT_EQ(out.body.size(), big.size());
  EXPECT_TRUE(out.body == big);
}

TEST(EngineAnswer, ChunkedBodyAndInterimAnswer) {
  RawTestServer server;
  Reply chunked = Reply::Text(200, PatternBody(100000));
  chunked.chunked = true;
  chunked.chunk = 9000;
  server.SetReply(chunked);
  Outcome out = Get(server.Url("/chunked"));
  ASSERT_TRUE(out.ok) << out.error.message;
  EXPECT_EQ(out.body, chunked.body);

  Reply interim;
  interim.raw = "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Final: yes\r\n\r\nok";
  server.SetReply(interim);
  Request r(Session::Create());
  r.SetUrl(server.Url("/interim"));
  ASSERT_TRUE(r.ReceiveResponse()) << r.error().message;
  EXPECT_EQ(r.status(), 200);
  ASSERT_NE(FindHeader(r.headers(), "X-Final"), nullptr);
  EXPECT_EQ(r.raw_headers(), "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Final: yes\r\n\r\n");
}

TEST(EngineAnswer, RawHeadersUseCrLfWhateverTheServerSent) {
  RawTestServer server;
  Reply reply;
  reply.raw = "HTTP/1.1 203 Partly Fine\nX-One: 1\nX-Two:  two words \n\nhi";
  reply.end = Reply::End::Close;
  server.SetReply(reply);
  Request r(Session::Create());
  r.SetUrl(server.Url("/"));
  ASSERT_TRUE(r.ReceiveResponse()) << r.error().message;
  EXPECT_EQ(r.status(), 203);
  EXPECT_EQ(r.reason(), "Partly Fine");
  EXPECT_EQ(r.http_version(), "HTTP/1.1");
  EXPECT_EQ(r.raw_headers(), "HTTP/1.1 203 Partly Fine\r\nX-One: 1\r\nX-Two:  two words \r\n\r\n");
  ASSERT_EQ(r.headers().size(), 2u);
  EXPECT_EQ(r.headers()[1].value, "two words");
}

// A header block read as HTTP wants it, in the fields and in the raw text alike: a CR or NUL
// inside a line is a blank (it never starts another field), each fold is one blank with the
// blanks around it dropped, and a continuation before the first field is dropped.
TEST(EngineAnswer, HeaderBlocksAreReadAsHttpWants) {
  struct Row {
    const char* what;
    std::string lines;  // between the status line and Content-Length
    HeaderFields fields;
    std::string raw;    // the same lines in the raw text
  };
  const std::vector<Row> rows = {
      {"a bare CR inside a value", "X-A: a\rSet-Cookie: s=1\r\n", {{"X-A", "a Set-Cookie: s=1"}},
       "X-A: a Set-Cookie: s=1\r\n"},
      {"bare CRs at the value's ends", "X-A:\r v \r\r\n", {{"X-A", "v"}}, "X-A:  v \r\n"},
      {"a fold with a trailing blank", "X-F: a\r\n b \r\n", {{"X-F", "a b"}}, "X-F: a b\r\n"},
      {"folds with blanks and tabs around them", "X-F: one  \r\n\t two \r\n    three\t\r\nX-G: 1\r\n",
       {{"X-F", "one two three"}, {"X-G", "1"}}, "X-F: one two three\r\nX-G: 1\r\n"},
      {"a fold after an empty value", "X-E:\r\n  late\r\n", {{"X-E", "late"}}, "X-E: late\r\n"},
      {"a line of blanks only", "X-A: 1\r\n   \r\nX-B: 2\r\n", {{"X-A", "1"}, {"X-B", "2"}},
       "X-A: 1\r\nX-B: 2\r\n"},
  };
  RawTestServer server;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Reply reply;
    reply.raw = "HTTP/1.1 200 OK\r\n" + row.lines + "Content-Length: 2\r\n\r\nok";
    server.SetReply(reply);
    Request r(Session::Create());
    r.SetUrl(server.Url("/"));
    ASSERT_TRUE(r.ReceiveResponse()) << r.error().message;
    HeaderFields expected = row.fields;
    expected.push_back({"Content-Length", "2"});
    ASSERT_EQ(r.headers().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(r.headers()[i].name, expected[i].name) << i;
      EXPECT_EQ(r.headers()[i].value, expected[i].value) << i;
    }
    EXPECT_EQ(r.raw_headers(), "HTTP/1.1 200 OK\r\n" + row.raw + "Content-Length: 2\r\n\r\n");
  }
}

// Blocks HTTP forbids and the engine cannot read as a whole are refused, each with its reason.
TEST(EngineAnswer, HeaderBlocksHttpForbidsAreRefused) {
  struct Row {
    const char* what;
    std::string lines;
    const char* message;
  };
  const std::vector<Row> rows = {
      {"a continuation before the first field", " X-Lead: 1\r\nX-B: 2\r\n",
       "the header block starts with a continuation line"},
      {"a tab-led continuation before the first field", "\tX-Lead: 1\r\n",
       "the header block starts with a continuation line"},
      {"a NUL inside a value", std::string("X-A: a\0b\r\n", 11), "Nul byte in header"},
      {"a line without a colon", "X-A: 1\r\nNoColon\r\n", "Header without colon"},
  };
  RawTestServer server;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Reply reply;
    reply.raw = "HTTP/1.1 200 OK\r\n" + row.lines + "Content-Length: 2\r\n\r\nok";
    server.SetReply(reply);
    Outcome out = Get(server.Url("/"));
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.error.kind, ErrorKind::BadResponse);
    EXPECT_EQ(out.error.message, row.message);
    EXPECT_EQ(out.error.reason, std::string(ErrorKindName(ErrorKind::BadResponse)) + " (127.0.0.1:" +
                                    std::to_string(server.port()) + ")");
  }
}

// The field parser on its own, as the surfaces' header queries use it: the same rules.
TEST(EngineAnswer, TheFieldParserFollowsTheSameRules) {
  struct Row {
    const char* what;
    std::vector<std::string_view> lines;
    HeaderFields fields;
  };
  const std::vector<Row> rows = {
      {"a continuation before the first field", {" X-Lead: 1", "X-B: 2"}, {{"X-B", "2"}}},
      {"a fold with a trailing blank", {"X-F: a", " b "}, {{"X-F", "a b"}}},
      {"a bare CR and a NUL in a value", {std::string_view("X-A: a\rb\0c\r", 11)}, {{"X-A", "a b c"}}},
      {"a line without a colon", {"NoColon", "X-B: 2"}, {{"X-B", "2"}}},
      {"a fold after a line without a colon", {"NoColon", " \t t:H", "X-B: 2"}, {{"X-B", "2"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    HeaderFields fields = ParseHeaderFields(row.lines);
    ASSERT_EQ(fields.size(), row.fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
      EXPECT_EQ(fields[i].name, row.fields[i].name);
      EXPECT_EQ(fields[i].value, row.fields[i].value);
    }
  }
}

// What a server sends in its header block is outside input: folded lines join the field before,
// a line of blanks only is ignored, and a status code that is not three digits is no status.
TEST(EngineAnswer, OddHeaderLinesAreReadSafely) {
  RawTestServer server;
  Reply reply;
  reply.raw = "HTTP/1.1 200 OK\r\nX-Folded: one\r\n \t two\r\n   \r\nX-After: 3\r\nContent-Length: 2\r\n\r\nok";
  server.SetReply(reply);
  Request r(Session::Create());
  r.SetUrl(server.Url("/"));
  ASSERT_TRUE(r.ReceiveResponse()) << r.error().message;
  EXPECT_EQ(r.status(), 200);
  const HeaderField* folded = FindHeader(r.headers(), "X-Folded");
  ASSERT_NE(folded, nullptr);
  EXPECT_EQ(folded->value, "one two");
  const HeaderField* after = FindHeader(r.headers(), "X-After");
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->value, "3");

  struct Case {
    const char* line;
    int status;
    const char* version;
    const char* reason;
  };
  for (const Case& k : std::initializer_list<Case>{{"HTTP/1.1 404 Not Found", 404, "HTTP/1.1", "Not Found"},
                                                   {"HTTP/2 204", 204, "HTTP/2", ""},
                                                   {"HTTP/1.1 99999999999999 Huge", 0, "HTTP/1.1", "Huge"},
                                                   {"HTTP/1.1 20 Short", 0, "HTTP/1.1", "Short"},
                                                   {"HTTP/1.1 050 Low", 0, "HTTP/1.1", "Low"},
                                                   {"HTTP/1.1", 0, "HTTP/1.1", ""}}) {
    SCOPED_TRACE(k.line);
    StatusLine parsed = ParseStatusLine(k.line);
    EXPECT_EQ(parsed.status, k.status);
    EXPECT_EQ(parsed.version, k.version);
    EXPECT_EQ(parsed.reason, k.reason);
  }
}

TEST(EngineRequest, HeaderLinesTravelInTheirOrderAndAlone) {
  RawTestServer server;
  Outcome out = Exchange(Session::Create(), server.Url("/order"), [](Request& r) {
    r.SetMethod("POST");
    ASSERT_TRUE(r.AddHeaderLine("Accept-Encoding: gzip"));
    ASSERT_TRUE(r.AddHeaderLine("X-Zeta: 1"));
    ASSERT_TRUE(r.AddHeaderText("X-Alpha: two: with colon\r\nContent-Type: text/xml; charset=utf-8\r\nX-Mid: 3\r\n"));
    r.SetBody("<body/>");
  });
  ASSERT_TRUE(out.ok) << out.error.message;
  RecordedRequest req = server.LastRequest();
  std::vector<std::string> names;
  for (const auto& [name, value] : req.headers) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"Host", "User-Agent", "Accept", "Accept-Encoding", "X-Zeta", "X-Alpha",
                                             "Content-Type", "X-Mid", "Content-Length"}));
  EXPECT_EQ(req.Header("X-Alpha"), "two: with colon");
  EXPECT_EQ(req.Header("User-Agent"), DefaultUserAgent());
  EXPECT_EQ(DefaultUserAgent(), "ORVO/4.68");
  EXPECT_EQ(req.Header("Accept"), "*/*");
  EXPECT_EQ(req.Header("Content-Length"), "7");
  EXPECT_EQ(req.body, "<body/>");
  EXPECT_FALSE(req.HasHeader("Expect"));
}

TEST(EngineRequest, TheCallersLinesReplaceTheEnginesOwn) {
  RawTestServer server;
  Outcome out = Exchange(MakeSession("Session-Agent/1"), server.Url("/"), [](Request& r) {
    r.SetMethod("POST");
    r.SetBody(std::string(3 << 20, 'x'));  // large enough that libcurl would ask for 100-continue
    r.SetAcceptTypes({});
  });
  ASSERT_TRUE(out.ok) << out.error.message;
  RecordedRequest req = server.LastRequest();
  EXPECT_EQ(req.Header("User-Agent"), "Session-Agent/1");
  EXPECT_FALSE(req.HasHeader("Accept"));
  EXPECT_FALSE(req.HasHeader("Expect"));
  EXPECT_FALSE(req.HasHeader("Content-Type"));
  EXPECT_EQ(req.body.size(), 3u << 20);

  out = Exchange(Session::Create(), server.Url("/"), [](Request& r) {
    ASSERT_TRUE(r.AddHeaderLine("User-Agent: Mine/2"));
    ASSERT_TRUE(r.AddHeaderLine("Content-Length: 99"));
    r.SetMethod("PUT");
    r.SetBody("four");
    r.SetAcceptTypes({"text/xml", "application/json"});
  });
  ASSERT_TRUE(out.ok);
  req = server.LastRequest();
  EXPECT_EQ(req.HeaderCount("User-Agent"), 1u);
  EXPECT_EQ(req.Header("User-Agent"), "Mine/2");
  EXPECT_EQ(req.Header("Accept"), "text/xml, application/json");
  EXPECT_EQ(req.HeaderCount("Content-Length"), 1u);
  EXPECT_EQ(req.Header("Content-Length"), "4");
  EXPECT_EQ(req.body, "four");
}

TEST(EngineRequest, TheLibraryUserAgentSettingApplies) {
  RawTestServer server;
  SetUserAgent("Changed/9");
  ASSERT_TRUE(Get(server.Url("/")).ok);
  EXPECT_EQ(server.LastRequest().Header("User-Agent"), "Changed/9");
  SetUserAgent("");
  ASSERT_TRUE(Get(server.Url("/")).ok);
  EXPECT_EQ(server.LastRequest().Header("User-Agent"), "ORVO/4.68");
}

TEST(EngineRequest, MethodsAndBodies) {
  RawTestServer server;
  struct Case {
    const char* method;
    const char* body;
    bool expect_length;
  };
  for (const Case& c : {Case{"GET", "", false}, Case{"POST", "", true}, Case{"POST", "abc", true},
                        Case{"PUT", "put body", true}, Case{"DELETE", "", false}, Case{"PROPFIND", "<x/>", true},
                        Case{"HEAD", "", false}}) {
    SCOPED_TRACE(c.method);
    Outcome out = Exchange(Session::Create(), server.Url("/m"), [&](Request& r) {
      r.SetMethod(c.method);
      r.SetBody(c.body);
    });
    ASSERT_TRUE(out.ok) << out.error.message;
    RecordedRequest req = server.LastRequest();
    EXPECT_EQ(req.method, c.method);
    EXPECT_EQ(req.body, c.body);
    EXPECT_EQ(req.HasHeader("Content-Length"), c.expect_length);
    if (std::string(c.method) == "HEAD") {
      EXPECT_EQ(out.body, "");
    }
  }
}

TEST(EngineRequest, TheAddressTravelsExactlyAsGiven) {
  RawTestServer server;
  const char* target = "/a/../b%2Fc/./d?x=%26y&z=%0D%0A&s=%20+&u=%C3%BC";
  ASSERT_TRUE(Get(server.Url(target) + "#fragment").ok);
  EXPECT_EQ(server.LastRequest().target, target);
}

TEST(EngineRequest, RefusedHeaderLinesSendNothing) {
  RawTestServer server;
  const std::string nul("X-Nul: a\0b", 10);
  for (const std::string& line : {std::string("X-Inject: a\r\nEvil: 1"), std::string("X-Lf: a\nb"),
                                  std::string("X-Cr: a\rb"), nul, std::string("NoSeparator"),
                                  std::string("Bad Name: v"), std::string(": empty name"),
                                  std::string("X-Colon:no-blank"), std::string("X-Ctl: a\x01" "b"),
                                  std::string("X-Us: a\x1f"), std::string("X-Esc: \x1b[31m"),
                                  std::string("X-Del: a\x7f")}) {
    SCOPED_TRACE(line);
    Request r(Session::Create());
    r.SetUrl(server.Url("/"));
    EXPECT_FALSE(r.AddHeaderLine(line));
    EXPECT_EQ(r.error().kind, ErrorKind::InvalidHeader);
    EXPECT_FALSE(r.Send());
    EXPECT_EQ(r.error().kind, ErrorKind::InvalidHeader);
  }
  Request r(Session::Create());
  EXPECT_FALSE(r.AddHeader("X-Value", "a\r\nb"));
  Request text(Session::Create());
  EXPECT_FALSE(text.AddHeaderText("X-Good: 1\r\nX-Bad\r\n"));
  EXPECT_EQ(server.Connections(), 0);

  // The reason names the header and the character; a TAB and bytes of UTF-8 travel.
  EXPECT_EQ(CheckHeader("X-Key", "a\x01"), "the value of header \"X-Key\" holds the control character 0x01");
  EXPECT_EQ(CheckHeader("X-Key", "\x7f"), "the value of header \"X-Key\" holds the control character 0x7F");
  Outcome out = Exchange(Session::Create(), server.Url("/"), [](Request& req) {
    ASSERT_TRUE(req.AddHeader("X-Tab", "a\tb"));
    ASSERT_TRUE(req.AddHeader("X-Utf8", "caf\xc3\xa9"));
  });
  ASSERT_TRUE(out.ok) << out.error.message;
  EXPECT_EQ(server.LastRequest().Header("X-Tab"), "a\tb");
  EXPECT_EQ(server.LastRequest().Header("X-Utf8"), "caf\xc3\xa9");
}

TEST(EngineTls, TheTestCaIsTrusted) {
  HttpTestServer server(Tls::Trusted);
  server.SetReply(Reply::Text(200, "secure"));
  Outcome out = Get(server.Url("/s"));
  ASSERT_TRUE(out.ok) << out.error.message;
  EXPECT_EQ(out.body, "secure");
}

TEST(EngineTls, BadCertificatesAreRefused) {
  struct Case {
    Tls tls;
    ErrorKind kind;
  };
  for (const Case& c : {Case{Tls::WrongHost, ErrorKind::TlsHostName}, Case{Tls::Untrusted, ErrorKind::TlsUntrustedRoot},
                        Case{Tls::Expired, ErrorKind::TlsDate}}) {
    HttpTestServer server(c.tls);
    Outcome out = Get(server.Url("/"));
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.error.kind, c.kind) << ErrorKindName(out.error.kind) << ": " << out.error.message;
    EXPECT_TRUE(IsCertificateProblem(out.error.kind));
    EXPECT_EQ(server.RequestCount(), 0u);
  }
}

TEST(EngineTls, TrustEndsWithTheSettingEvenOnAKeptConnection) {
  HttpTestServer server(Tls::Trusted);
  auto session = Session::Create();
  ASSERT_TRUE(Exchange(session, server.Url("/"), [](Request&) {}).ok);
  EXPECT_EQ(session->IdleChannels(), 1u);
  std::string ca = ExtraCaFile();
  SetExtraCaFile("/nonexistent/ca.pem");
  Outcome missing = Exchange(session, server.Url("/"), [](Request&) {});
  SetExtraCaFile("");
  ::unsetenv(kCaFileVariable);
  Outcome untrusted = Exchange(session, server.Url("/"), [](Request&) {});
  ::setenv(kCaFileVariable, ca.c_str(), 1);  // the environment variable serves as well
  Outcome from_environment = Exchange(session, server.Url("/"), [](Request&) {});
  ::unsetenv(kCaFileVariable);
  SetExtraCaFile(ca);
  EXPECT_EQ(missing.error.kind, ErrorKind::TlsChannel) << missing.error.message;
  EXPECT_EQ(untrusted.error.kind, ErrorKind::TlsUntrustedRoot) << untrusted.error.message;
  EXPECT_TRUE(from_environment.ok) << from_environment.error.message;
  EXPECT_EQ(server.RequestCount(), 2u);
}

TEST(EngineFailure, TransportFailuresHaveTheirKinds) {
  RawTestServer server;
  struct Case {
    const char* name;
    Reply reply;
    ErrorKind kind;
  };
  Reply reset = Reply::Text(200, PatternBody(200000));
  reset.reset_after = 1000;
  Reply truncated = Reply::Text(200, "short");
  truncated.content_length = 100;
  truncated.end = Reply::End::Close;
  Reply nothing;
  nothing.silent = true;
  nothing.stall = std::chrono::milliseconds(0);
  Reply garbage;
  garbage.raw = "this is not HTTP\r\n\r\n";
  garbage.end = Reply::End::Close;
  for (const Case& c : {Case{"reset", reset, ErrorKind::ConnectionReset}, Case{"truncated", truncated, ErrorKind::Truncated},
                        Case{"nothing", nothing, ErrorKind::ConnectionReset},
                        Case{"garbage", garbage, ErrorKind::BadResponse}}) {
    SCOPED_TRACE(c.name);
    server.SetReply(c.reply);
    Outcome out = Get(server.Url("/"));
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.error.kind, c.kind) << ErrorKindName(out.error.kind) << ": " << out.error.message;
    EXPECT_FALSE(out.error.message.empty());
  }
}

TEST(EngineFailure, UnreachableAndUnresolvableServers) {
  Outcome refused = Get("http://127.0.0.1:" + std::to_string(UnusedPort()) + "/");
  EXPECT_EQ(refused.error.kind, ErrorKind::Connect) << refused.error.message;
  Outcome unresolved = Get("http://host.invalid/");
  EXPECT_EQ(unresolved.error.kind, ErrorKind::Resolve) << unresolved.error.message;
  Outcome scheme = Get("ftp://127.0.0.1/");
  EXPECT_EQ(scheme.error.kind, ErrorKind::UnsupportedScheme);
  Outcome malformed = Get("http://127.0.0.1:99999/");
  EXPECT_EQ(malformed.error.kind, ErrorKind::InvalidUrl);
}

TEST(EngineTimeout, AnInactiveAnswerTimesOutPerReceive) {
  HttpTestServer server;
  // Headers and 100 bytes, then nothing for 30 s: the time-out is long enough for what does
  // arrive, sanitized and on a busy machine, and ends the read long before the stall would.
  server.SetReply(Reply::Stalled(PatternBody(10000), 100));
  auto start = std::chrono::steady_clock::now();
  Request r(Session::Create());
  r.SetUrl(server.Url("/stall"));
  r.SetTimeouts({0, 0, 3000});
  ASSERT_TRUE(r.ReceiveResponse()) << r.error().message;
  char buffer[65536];
  long n;
  long long got = 0;
  while ((n = r.Read(buffer, sizeof buffer)) > 0) got += n;
  EXPECT_EQ(n, -1);
  EXPECT_EQ(got, 100);
  EXPECT_EQ(r.error().kind, ErrorKind::Timeout);
  EXPECT_LT(MillisSince(start), 20000);

  Reply late = Reply::Text(200, "late");
  late.delay = std::chrono::seconds(30);
  server.SetReply(late);
  start = std::chrono::steady_clock::now();
  Request w(Session::Create());
  w.SetUrl(server.Url("/late"));
  w.SetTimeouts({0, 0, 300});
  EXPECT_FALSE(w.ReceiveResponse());
  EXPECT_EQ(w.error().kind, ErrorKind::Timeout);
  EXPECT_LT(MillisSince(start), 20000);
}

TEST(EngineTimeout, ASlowBodyWithinTheLimitIsNoTimeout) {
  HttpTestServer server;
  Reply slow = Reply::Text(200, PatternBody(4000));
  slow.chunk = 500;
  slow.chunk_delay = std::chrono::milliseconds(60);
  server.SetReply(slow);
  // Pauses of 60 ms against a receive time-out that a sanitized server on a busy machine stays
  // far within.
  Outcome out = Exchange(Session::Create(), server.Url("/slow"), [](Request& r) { r.SetTimeouts({0, 0, 15000}); });
  ASSERT_TRUE(out.ok) << out.error.message;
  EXPECT_EQ(out.body, slow.body);
}

TEST(EngineRedirect, RedirectsAreFollowedAsDecided) {
  RawTestServer server;
  server.SetHandler([&](const RecordedRequest& req) {
    if (req.path == "/302") return Reply::Redirect(302, "/target?from=302");
    if (req.path == "/303") return Reply::Redirect(303, server.Url("/target"));
    if (req.path == "/307") return Reply::Redirect(307, "target");
    if (req.path == "/loop") return Reply::Redirect(302, "/loop");
    return Reply::Text(200, req.method + " " + req.target + " " + req.body);
  });
  struct Case {
    const char* path;
    const char* body;
  };
  for (const Case& c : {Case{"/302", "GET /target?from=302 "}, Case{"/303", "GET /target "},
                        Case{"/307", "POST /target payload"}}) {
    SCOPED_TRACE(c.path);
    std::vector<std::string> redirects;
    Request r(Session::Create());
    r.SetUrl(server.Url(c.path));
    r.SetMethod("POST");
    r.SetBody("payload");
    r.SetEventHandler([&](RequestEvent e, std::string_view text) {
      if (e == RequestEvent::Redirecting) redirects.emplace_back(text);
    });
    ASSERT_TRUE(r.ReceiveResponse()) << r.error().message;
    std::string body(100, '\0');
    body.resize(static_cast<size_t>(std::max(0L, r.Read(body.data(), body.size()))));
    EXPECT_EQ(body, c.body);
    EXPECT_EQ(r.redirects(), 1);
    ASSERT_EQ(redirects.size(), 1u);
    EXPECT_EQ(redirects[0], r.url());
    EXPECT_EQ(r.url().rfind(server.Url("/target"), 0), 0u);
  }
  Outcome loop = Get(server.Url("/loop"));
  EXPECT_EQ(loop.error.kind, ErrorKind::RedirectFailed);

  Outcome unfollowed = Exchange(Session::Create(), server.Url("/302"), [](Request& r) { r.SetFollowRedirects(false); });
  ASSERT_TRUE(unfollowed.ok);
  EXPECT_EQ(unfollowed.status, 302);
}

TEST(EngineRedirect, HttpsNeverRedirectsToHttp) {
  RawTestServer plain;
  HttpTestServer secure(Tls::Trusted);
  secure.SetReply(Reply::Redirect(302, plain.Url("/insecure")));
  Outcome out = Get(secure.Url("/"));
  EXPECT_EQ(out.error.kind, ErrorKind::RedirectInsecure);
  EXPECT_EQ(plain.RequestCount(), 0u);
}

// Nothing of the caller's reaches another origin: a redirect there is followed only when the
// request carries no body, no query and no header line beyond those that negotiate the answer;
// else the exchange fails naming the other origin, and the other server sees nothing at all. The
// other origin is another port, or https on a plain server (another port or the same one): no
// TLS handshake starts there either.
TEST(EngineRedirect, NothingOfTheCallersGoesToAnotherOrigin) {
  RawTestServer start, other;
  start.SetHandler([&](const RecordedRequest& req) {
    if (req.path == "/arrived") return Reply::Text(200, "here");
    int status = std::stoi(req.path.substr(2));  // "/s307", "/o307", "/h307", "/p307"
    const std::string from = "/arrived?from=" + req.path;
    switch (req.path[1]) {
      case 's': return Reply::Redirect(status, "/arrived");
      case 'o': return Reply::Redirect(status, other.Url(from));
      case 'h': return Reply::Redirect(status, other.SilentTlsUrl(from));
      default: return Reply::Redirect(status, start.SilentTlsUrl(from));
    }
  });
  other.SetReply(Reply::Text(200, "elsewhere"));
  struct Kind {
    const char* what;
    const char* method;
    std::string body;
    std::vector<std::string> lines;
    std::string query;
    bool carries;  // on a redirect that keeps the method and the body
    bool carriesAfterGet;  // on one that turns the request into a GET without a body
  };
  const std::vector<Kind> kinds = {
      {"a body", "POST", "<RequesterCredentials>secret</RequesterCredentials>", {"Content-Type: text/xml"}, "", true,
       false},
      {"a credential line", "GET", "", {"X-EBAY-SOA-SECURITY-TOKEN: secret"}, "", true, true},
      {"an Authorization line", "GET", "", {"Authorization: Bearer secret"}, "", true, true},
      {"a Cookie line", "GET", "", {"Cookie: s=secret"}, "", true, true},
      {"a POST's credential line", "POST", "x", {"X-EBAY-API-IAF-TOKEN: secret"}, "", true, true},
      {"a query", "GET", "", {}, "?ClientAlertsAuthToken=secret&SessionID=s", true, true},
      {"a POST's query", "POST", "x", {"Content-Type: text/plain"}, "?token=secret", true, true},
      {"an empty query", "GET", "", {}, "?", false, false},
      {"negotiation lines only", "GET", "",
       {"Accept-Encoding: gzip", "Accept: text/xml", "Accept-Language: en", "User-Agent: t"}, "", false, false},
  };
  for (int status : {301, 302, 303, 307, 308}) {
    for (const Kind& kind : kinds) {
      bool turnsToGet = status == 303 || ((status == 301 || status == 302) && std::string(kind.method) == "POST");
      bool refused = turnsToGet ? kind.carriesAfterGet : kind.carries;
      for (char where : {'s', 'o', 'h', 'p'}) {
        // A plain server never answers a TLS handshake: a followed hop there would only wait.
        if ((where == 'h' || where == 'p') && !refused) continue;
        SCOPED_TRACE(std::to_string(status) + " " + kind.what + " to " + where);
        start.ClearRequests();
        other.ClearRequests();
        int connections = other.Connections();
        int startConnections = start.Connections();
        Outcome out = Exchange(Session::Create(),
                               start.Url("/" + std::string(1, where) + std::to_string(status) + kind.query),
                               [&](Request& r) {
                                 r.SetMethod(kind.method);
                                 if (!kind.body.empty()) r.SetBody(kind.body);
                                 for (const std::string& line : kind.lines) ASSERT_TRUE(r.AddHeaderLine(line));
                                 // A handshake that starts all the same ends soon.
                                 if (where == 'h' || where == 'p') r.SetTimeouts({2000, 2000, 2000});
                               });
        if (where == 's') {
          ASSERT_TRUE(out.ok) << out.error.reason;
          EXPECT_EQ(out.body, "here");
          ASSERT_EQ(start.RequestCount(), 2u);
          for (const std::string& line : kind.lines) {
            HeaderField field = SplitHeaderLine(line);
            if (field.name != "Content-Type") {
              EXPECT_EQ(start.Requests()[1].Header(field.name), field.value);
            }
          }
        } else if (refused) {
          const std::string origin = where == 'o'   ? other.Origin()
                                     : where == 'h' ? "https://127.0.0.1:" + std::to_string(other.port())
                                                    : "https://127.0.0.1:" + std::to_string(start.port());
          EXPECT_FALSE(out.ok);
          EXPECT_EQ(out.error.kind, ErrorKind::RedirectCrossOrigin);
          EXPECT_EQ(out.error.reason,
                    "redirect to another origin refused, the request carries the caller's header lines, body or "
                    "query (" + origin + ")");
          EXPECT_EQ(other.Connections(), connections);
          EXPECT_EQ(other.RequestCount(), 0u);
          EXPECT_EQ(start.RequestCount(), 1u);
          if (where == 'p') {
            EXPECT_EQ(start.Connections(), startConnections + 1);  // the first request's only
          }
        } else {
          ASSERT_TRUE(out.ok) << out.error.reason;
          EXPECT_EQ(out.body, "elsewhere");
          ASSERT_EQ(other.RequestCount(), 1u);
          EXPECT_EQ(other.LastRequest().body, "");
        }
      }
    }
  }
}

// Credentials given to the engine answer a challenge of the origin named only.
TEST(EngineRedirect, CredentialsNeverAnswerAnotherOrigin) {
  RawTestServer start, other;
  start.SetReply(Reply::Redirect(302, other.Url("/")));
  other.SetHandler([](const RecordedRequest& req) {
    if (req.HasHeader("Authorization")) return Reply::Text(200, "leaked");
    Reply challenge = Reply::Text(401, "who are you");
    challenge.headers.emplace_back("WWW-Authenticate", "Basic realm=\"other\"");
    return challenge;
  });
  Outcome out = Exchange(Session::Create(), start.Url("/"), [](Request& r) { r.SetCredentials("user", "secret"); });
  EXPECT_EQ(out.status, 401);
  ASSERT_EQ(other.RequestCount(), 1u);
  EXPECT_FALSE(other.LastRequest().HasHeader("Authorization"));
}

TEST(EngineReuse, ConnectionsAreKeptWithinASessionOnly) {
  HttpTestServer server;
  auto session = Session::Create();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Exchange(session, server.Url("/a"), [](Request&) {}).ok);
  ASSERT_TRUE(Exchange(Session::Create(), server.Url("/b"), [](Request&) {}).ok);
  auto no_reuse = MakeSession("", false);
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(Exchange(no_reuse, server.Url("/c"), [](Request&) {}).ok);
  auto reqs = server.Requests();
  ASSERT_EQ(reqs.size(), 6u);
  EXPECT_EQ(reqs[0].client_port, reqs[1].client_port);
  EXPECT_EQ(reqs[1].client_port, reqs[2].client_port);
  EXPECT_NE(reqs[3].client_port, reqs[0].client_port);
  EXPECT_NE(reqs[4].client_port, reqs[5].client_port);
  EXPECT_EQ(no_reuse->IdleChannels(), 0u);

  Request again(session);
  again.SetUrl(server.Url("/d"));
  ASSERT_TRUE(again.ReceiveResponse());
  EXPECT_TRUE(again.reused_connection());
}

TEST(EngineReuse, AnAnswerLeftUnreadKeepsItsConnectionWhenItsRestIsSmall) {
  struct Row {
    const char* what;
    Reply reply;
    bool reused;
  };
  // The rest still arriving takes 200 ms, far within the engine's wait for a drained rest (1 s).
  Reply late = Reply::Text(500, "the rest of a short error page");
  late.chunk = 16;
  late.chunk_delay = std::chrono::milliseconds(100);
  Reply late_chunked = late;
  late_chunked.chunked = true;
  Reply large = Reply::Text(500, std::string(1 << 20, 'x'));
  large.chunk = 1 << 16;
  large.chunk_delay = std::chrono::milliseconds(100);
  const Row rows[] = {
      {"a short body still arriving", late, true},
      {"a short chunked body still arriving", late_chunked, true},
      {"a body larger than is worth draining", large, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    RawTestServer server;
    server.SetReply(row.reply);
    auto session = Session::Create();
    {
      Request first(session);
      first.SetUrl(server.Url("/first"));
      ASSERT_TRUE(first.ReceiveResponse());
      EXPECT_EQ(first.status(), 500);
    }  // let go of with its body unread
    server.SetReply(Reply::Text(200, "next"));
    Outcome next = Exchange(session, server.Url("/next"), [](Request&) {});
    ASSERT_TRUE(next.ok) << next.error.message;
    EXPECT_EQ(next.body, "next");
    auto reqs = server.Requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[1].connection == reqs[0].connection, row.reused);
  }
}

TEST(EngineCookies, TheProcessStoreServesSessionsThatUseIt) {
  RawTestServer server;
  ClearCookies();
  ASSERT_TRUE(SetCookie(server.Url("/"), "", "sid=abc; path=/"));
  ASSERT_TRUE(SetCookie(server.Url("/"), "named", "value"));
  EXPECT_FALSE(SetCookie(server.Url("/"), "", "no-equals-sign"));
  EXPECT_FALSE(SetCookie(server.Url("/"), "", "a=b; domain=other.example"));
  EXPECT_FALSE(SetCookie("not a url", "", "a=b"));
  auto has_both = [](const std::string& cookies) {
    return cookies == "sid=abc; named=value" || cookies == "named=value; sid=abc";
  };
  EXPECT_TRUE(has_both(CookiesFor(server.Url("/x")))) << CookiesFor(server.Url("/x"));

  ASSERT_TRUE(Exchange(MakeSession("", true, true), server.Url("/"), [](Request&) {}).ok);
  EXPECT_TRUE(has_both(server.LastRequest().Header("Cookie"))) << server.LastRequest().Header("Cookie");
  ASSERT_TRUE(Get(server.Url("/")).ok);
  EXPECT_FALSE(server.LastRequest().HasHeader("Cookie"));

  Reply sets = Reply::Text(200, "");
  sets.headers.emplace_back("Set-Cookie", "fromserver=1; Path=/");
  server.SetReply(sets);
  ASSERT_TRUE(Exchange(Session::Shared(), server.Url("/"), [](Request&) {}).ok);
  EXPECT_NE(CookiesFor(server.Url("/")).find("fromserver=1"), std::string::npos);
  ClearCookies();
  EXPECT_EQ(CookiesFor(server.Url("/")), "");
}

TEST(EngineAuth, CredentialsAnswerABasicChallengeOnly) {
  RawTestServer server;
  server.SetHandler([](const RecordedRequest& req) {
    if (req.Header("Authorization") == "Basic dXNlcjpwQHNz") return Reply::Text(200, "welcome");
    Reply challenge = Reply::Text(401, "who are you");
    challenge.headers.emplace_back("WWW-Authenticate", "Basic realm=\"test\"");
    return challenge;
  });
  Outcome out = Exchange(Session::Create(), server.Url("/"), [](Request& r) { r.SetCredentials("user", "p@ss"); });
  ASSERT_TRUE(out.ok);
  EXPECT_EQ(out.status, 200);
  auto reqs = server.Requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_FALSE(reqs[0].HasHeader("Authorization"));  // never sent before the server asks

  out = Get(server.Url("/"));
  EXPECT_EQ(out.status, 401);
  EXPECT_EQ(out.body, "who are you");

  int asked = 0;
  out = Exchange(Session::Create(), server.Url("/"), [&](Request& r) {
    r.SetCredentialsProvider([&](std::string& user, std::string& password) {
      ++asked;
      user = "user";
      password = "p@ss";
      return true;
    });
  });
  EXPECT_EQ(out.status, 200);
  EXPECT_EQ(asked, 1);
}

TEST(EngineUrl, CrackingKeepsPathAndQueryAndEnforcesTheLimits) {
  UrlParts parts;
  ASSERT_EQ(CrackUrl("https://us%65r:p%40ss@Example.COM:8443/a%2Fb/c?q=%26x#frag", true, parts), UrlError::None);
  EXPECT_EQ(parts.scheme, Scheme::Https);
  EXPECT_EQ(parts.port, 8443);
  EXPECT_EQ(parts.host, "Example.COM");
  EXPECT_EQ(parts.user, "user");
  EXPECT_EQ(parts.password, "p@ss");
  EXPECT_EQ(parts.path, "/a%2Fb/c");
  EXPECT_EQ(parts.extra, "?q=%26x#frag");
  ASSERT_EQ(CrackUrl("http://[::1]/", false, parts), UrlError::None);
  EXPECT_EQ(parts.host, "::1");
  EXPECT_EQ(parts.port, 80);

  struct Case {
    std::string url;
    UrlError error;
  };
  std::string host255(255, 'h'), path2047 = "/" + std::string(2046, 'p'), query2047 = "?" + std::string(2046, 'q');
  std::string user127(127, 'u');
  for (const Case& c : {
           Case{"http://" + host255 + "/", UrlError::None},
           Case{"http://" + host255 + "h/", UrlError::PartTooLong},
           Case{"http://h" + path2047, UrlError::None},
           Case{"http://h" + path2047 + "p", UrlError::PartTooLong},
           Case{"http://h/" + query2047, UrlError::None},
           Case{"http://h/" + query2047 + "q", UrlError::PartTooLong},
           Case{"http://" + user127 + ":pw@h/", UrlError::None},
           Case{"http://" + user127 + "u@h/", UrlError::PartTooLong},
           Case{"http://u:" + user127 + "p@h/", UrlError::PartTooLong},
           // A character above U+FFFF takes two units of the wide-character buffers.
           Case{"http://h/" + std::string(2045, 'p') + "\xF0\x9F\x98\x80", UrlError::PartTooLong},
           Case{"http://h/" + std::string(2044, 'p') + "\xF0\x9F\x98\x80", UrlError::None},
           Case{"ftp://h/", UrlError::UnsupportedScheme},
           Case{"no scheme", UrlError::UnsupportedScheme},
           Case{"http:/h", UrlError::InvalidUrl},
           Case{"http:///path", UrlError::InvalidUrl},
           Case{"http://h:0/", UrlError::InvalidUrl},
           Case{"http://h:65536/", UrlError::InvalidUrl},
           Case{"http://h/a b", UrlError::InvalidUrl},
           Case{"http://h/a\r\nb", UrlError::InvalidUrl},
           // A colon outside brackets only separates the port: "x:y" is no host.
           Case{"http://x:y:8080/x", UrlError::InvalidUrl},
           Case{"http://::1/", UrlError::InvalidUrl},
           Case{"http://u:p@x:y/", UrlError::InvalidUrl},
       }) {
    SCOPED_TRACE(c.url.substr(0, 60));
    EXPECT_EQ(CrackUrl(c.url, true, parts), c.error);
  }
}

}  // namespace
}  // namespace orvo::http::testing
