// The WinInet surface, driven step by step as its transport drives it, against the loopback
// servers.
#include <orvo/platform/http/wininet.h>

#include <gtest/gtest.h>

#include <thread>

#include <orvo/platform/http/cookie_store.h>
#include "tests/platform/http/http_test_support.h"

namespace orvo::wininet {
namespace {

using namespace orvo::testing;
using orvo::http::testing::MillisSince;

constexpr uint32_t kCacheFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE;

URL_COMPONENTS Capacities() {
  URL_COMPONENTS c;
  c.host_name_length = 256;
  c.user_name_length = 128;
  c.password_length = 128;
  c.url_path_length = 2048;
  c.extra_info_length = 2048;
  return c;
}

// What one attempt of the transport saw.
struct Attempt {
  std::string failed_at;  // the operation that failed, empty on success
  uint32_t error = 0;
  std::string status;
  std::string encoding;  // empty when the query failed
  uint32_t encoding_error = 0;
  std::string body;
};

class WinInetTest : public ::testing::Test {
 protected:
  void SetUp() override { session_ = InternetOpen("Transport-Agent/1", INTERNET_OPEN_TYPE_PRECONFIG); }
  void TearDown() override { EXPECT_TRUE(InternetCloseHandle(session_)); }

  // The steps of one attempt, in order; `headers` as the transport joins them.
  Attempt Run(const std::string& url, const std::string& headers = "", const std::string& body = "",
              uint32_t receive_ms = 180000, const std::string& verb = "POST") {
    Attempt a;
    auto fail = [&](const char* operation) {
      a.failed_at = operation;
      a.error = GetLastError();
      Close();
      return a;
    };
    URL_COMPONENTS parts = Capacities();
    if (!InternetCrackUrl(url, ICU_DECODE, parts)) return fail("InternetCrackUrl");
    connect_ = InternetConnect(session_, parts.host_name, parts.port, parts.user_name, parts.password,
                               INTERNET_SERVICE_HTTP);
    if (!connect_) return fail("InternetConnect");
    InternetSetOption(connect_, INTERNET_OPTION_RECEIVE_TIMEOUT, &receive_ms, 4);
    uint32_t flags = kCacheFlags | (parts.scheme_number == INTERNET_SCHEME_HTTPS ? INTERNET_FLAG_SECURE : 0);
    request_ = HttpOpenRequest(connect_, verb, parts.url_path + parts.extra_info, "", "", {"*/*"}, flags);
    if (!request_) return fail("HttpOpenRequest");
    if (!HttpSendRequest(request_, headers, body.data(), static_cast<uint32_t>(body.size())))
      return fail("HttpSendRequest");
    uint32_t length = 4097, index = 0;
    if (!HttpQueryInfo(request_, HTTP_QUERY_STATUS_CODE, a.status, length, &index)) return fail("HttpQueryInfo");
    length = 4097;
    index = 0;
    if (!HttpQueryInfo(request_, HTTP_QUERY_CONTENT_ENCODING, a.encoding, length, &index)) {
      a.encoding_error = GetLastError();
      a.encoding.clear();
    }
    char buffer[65536];
    for (uint32_t read = 0;;) {
      if (!InternetReadFile(request_, buffer, sizeof buffer, &read)) return fail("InternetReadFile");
      if (read == 0) break;
      a.body.append(buffer, read);
    }
    Close();
    return a;
  }

  void Close() {
    if (request_) InternetCloseHandle(request_);
    if (connect_) InternetCloseHandle(connect_);
    request_ = connect_ = 0;
  }

  HINTERNET session_ = 0, connect_ = 0, request_ = 0;
};

TEST_F(WinInetTest, StatusTextEncodingAndRawBody) {
  HttpTestServer server;
  struct Case {
    const char* name;
    Reply reply;
    const char* status;
    const char* encoding;
  };
  for (const Case& c : {Case{"200", Reply::Text(200, "<ok/>"), "200", ""},
                        Case{"404", Reply::Text(404, "missing"), "404", ""},
                        Case{"500", Reply::Text(500, "broken"), "500", ""},
                        Case{"gzip", Reply::Gzipped("<z/>", "gzip"), "200", "gzip"},
                        Case{"GZIP", Reply::Gzipped("<z/>", "GZIP"), "200", "GZIP"},
                        Case{"x-gzip", Reply::Gzipped("<z/>", "x-gzip"), "200", "x-gzip"}}) {
    SCOPED_TRACE(c.name);
    server.SetReply(c.reply);
    Attempt a = Run(server.Url("/api"), "Accept-Encoding: gzip\r\n", "<request/>");
    ASSERT_EQ(a.failed_at, "");
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.encoding, c.encoding);
    EXPECT_EQ(a.encoding_error, *c.encoding ? 0u : ERROR_HTTP_HEADER_NOT_FOUND);
    EXPECT_EQ(a.body, c.reply.body);  // never decoded
    EXPECT_EQ(server.LastRequest().body, "<request/>");
  }
}

TEST_F(WinInetTest, HeaderLinesTravelAsSent) {
  RawTestServer server;
  Attempt a = Run(server.Url("/order?q=1"), "Accept-Encoding: gzip\r\nX-EBAY-API-CALL-NAME: AddItem\r\nContent-Type: text/xml\r\n",
                  "<x/>");
  ASSERT_EQ(a.failed_at, "");
  RecordedRequest req = server.LastRequest();
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.target, "/order?q=1");
  std::vector<std::string> names;
  for (const auto& [name, value] : req.headers) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"Host", "User-Agent", "Accept", "Accept-Encoding", "X-EBAY-API-CALL-NAME",
                                             "Content-Type", "Content-Length"}));
  EXPECT_EQ(req.Header("User-Agent"), "Transport-Agent/1");
  EXPECT_EQ(req.Header("Accept"), "*/*");
  EXPECT_EQ(req.HeaderCount("Accept-Encoding"), 1u);
  EXPECT_FALSE(req.HasHeader("Pragma"));
  EXPECT_FALSE(req.HasHeader("Cache-Control"));
}

TEST_F(WinInetTest, RefusedHeaderLinesSendNothing) {
  RawTestServer server;
  for (const char* headers : {"X-A: 1\r\nBroken\r\n", "X-A: 1\nX-Evil\r\n", "Bad Name: x\r\n"}) {
    Attempt a = Run(server.Url("/"), headers, "body");
    EXPECT_EQ(a.failed_at, "HttpSendRequest");
    EXPECT_EQ(a.error, ERROR_HTTP_INVALID_HEADER);
  }
  EXPECT_EQ(server.Connections(), 0);
}

TEST_F(WinInetTest, HttpsWithTheTestCaAndRefusedCertificates) {
  HttpTestServer good(Tls::Trusted);
  good.SetReply(Reply::Text(200, "secure"));
  Attempt a = Run(good.Url("/s"));
  ASSERT_EQ(a.failed_at, "");
  EXPECT_EQ(a.body, "secure");

  struct Case {
    Tls tls;
    uint32_t error;
  };
  for (const Case& c : {Case{Tls::WrongHost, ERROR_INTERNET_SEC_CERT_CN_INVALID},
                        Case{Tls::Untrusted, ERROR_INTERNET_INVALID_CA},
                        Case{Tls::Expired, ERROR_INTERNET_SEC_CERT_DATE_INVALID}}) {
    HttpTestServer bad(c.tls);
    Attempt b = Run(bad.Url("/"));
    EXPECT_EQ(b.failed_at, "HttpSendRequest");
    EXPECT_EQ(b.error, c.error);
    EXPECT_EQ(bad.RequestCount(), 0u);
  }
}

TEST_F(WinInetTest, FailuresCarryTheirNumbers) {
  Attempt refused = Run("http://127.0.0.1:" + std::to_string(UnusedPort()) + "/");
  EXPECT_EQ(refused.failed_at, "HttpSendRequest");
  EXPECT_EQ(refused.error, ERROR_INTERNET_CANNOT_CONNECT);
  Attempt unresolved = Run("http://host.invalid/");
  EXPECT_EQ(unresolved.error, ERROR_INTERNET_NAME_NOT_RESOLVED);

  RawTestServer raw;
  Reply reset = Reply::Text(200, PatternBody(100000));
  reset.reset_after = 10;
  raw.SetReply(reset);
  Attempt broken = Run(raw.Url("/"));
  EXPECT_EQ(broken.failed_at, "InternetReadFile");
  EXPECT_EQ(broken.error, ERROR_INTERNET_CONNECTION_RESET);
  Reply garbage;
  garbage.raw = "nonsense\r\n\r\n";
  garbage.end = Reply::End::Close;
  raw.SetReply(garbage);
  EXPECT_EQ(Run(raw.Url("/")).error, ERROR_HTTP_INVALID_SERVER_RESPONSE);
}

TEST_F(WinInetTest, TheReceiveTimeOutIsPerReceive) {
  HttpTestServer server;
  // Headers and 50 bytes, then nothing for 30 s: the time-out is long enough for what does
  // arrive, sanitized and on a busy machine, and ends the read long before the stall would.
  server.SetReply(Reply::Stalled(PatternBody(5000), 50));
  auto start = std::chrono::steady_clock::now();
  Attempt a = Run(server.Url("/slow"), "", "", 3000);
  EXPECT_EQ(a.failed_at, "InternetReadFile");
  EXPECT_EQ(a.error, ERROR_INTERNET_TIMEOUT);
  EXPECT_EQ(a.body.size(), 50u);
  EXPECT_LT(MillisSince(start), 20000);

  Reply late = Reply::Text(200, "late");
  late.delay = std::chrono::seconds(30);
  server.SetReply(late);
  a = Run(server.Url("/late"), "", "", 300);
  EXPECT_EQ(a.failed_at, "HttpSendRequest");
  EXPECT_EQ(a.error, ERROR_INTERNET_TIMEOUT);
}

TEST_F(WinInetTest, ConnectionsAreKeptWithinTheSession) {
  HttpTestServer server;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Run(server.Url("/r")).failed_at, "");
  HINTERNET other = InternetOpen("", INTERNET_OPEN_TYPE_DIRECT);
  std::swap(other, session_);
  ASSERT_EQ(Run(server.Url("/other")).failed_at, "");
  std::swap(other, session_);
  InternetCloseHandle(other);
  auto reqs = server.Requests();
  ASSERT_EQ(reqs.size(), 4u);
  EXPECT_EQ(reqs[0].client_port, reqs[1].client_port);
  EXPECT_EQ(reqs[1].client_port, reqs[2].client_port);
  EXPECT_NE(reqs[3].client_port, reqs[0].client_port);
  EXPECT_EQ(reqs[3].Header("User-Agent"), "ORVO/4.68");  // an empty agent: the library's text
}

TEST_F(WinInetTest, RedirectsAreFollowedButNeverFromHttpsToHttp) {
  RawTestServer plain;
  plain.SetHandler([](const RecordedRequest& req) {
    return req.path == "/moved" ? Reply::Redirect(302, "/here") : Reply::Text(200, req.method + " " + req.path);
  });
  Attempt a = Run(plain.Url("/moved"), "", "body");
  EXPECT_EQ(a.body, "GET /here");
  EXPECT_EQ(a.status, "200");

  URL_COMPONENTS parts = Capacities();
  ASSERT_TRUE(InternetCrackUrl(plain.Url("/moved"), ICU_DECODE, parts));
  connect_ = InternetConnect(session_, parts.host_name, parts.port, "", "", INTERNET_SERVICE_HTTP);
  request_ = HttpOpenRequest(connect_, "GET", "/moved", "", "", {"*/*"}, INTERNET_FLAG_NO_AUTO_REDIRECT);
  ASSERT_TRUE(HttpSendRequest(request_, "", nullptr, 0));
  uint32_t status = 0;
  ASSERT_TRUE(HttpQueryInfo(request_, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, status, nullptr));
  EXPECT_EQ(status, 302u);
  std::string location;
  uint32_t length = 4097;
  ASSERT_TRUE(HttpQueryInfo(request_, HTTP_QUERY_LOCATION, location, length, nullptr));
  EXPECT_EQ(location, "/here");
  Close();

  HttpTestServer secure(Tls::Trusted);
  secure.SetReply(Reply::Redirect(301, plain.Url("/plain")));
  Attempt down = Run(secure.Url("/"));
  EXPECT_EQ(down.failed_at, "HttpSendRequest");
  EXPECT_EQ(down.error, ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR);
}

TEST(WinInetCrackUrl, SchemesPortsPartsAndLimits) {
  URL_COMPONENTS c = Capacities();
  ASSERT_TRUE(InternetCrackUrl("https://us%65r:p%3Ass@127.0.0.1:8443/a%2Fb?x=%26y#f", ICU_DECODE, c));
  EXPECT_EQ(c.scheme_number, INTERNET_SCHEME_HTTPS);
  EXPECT_EQ(c.port, 8443);
  EXPECT_EQ(c.host_name, "127.0.0.1");
  EXPECT_EQ(c.host_name_length, 9u);
  EXPECT_EQ(c.user_name, "user");
  EXPECT_EQ(c.password, "p:ss");
  EXPECT_EQ(c.url_path, "/a%2Fb");     // never decoded
  EXPECT_EQ(c.extra_info, "?x=%26y#f");
  c = Capacities();
  ASSERT_TRUE(InternetCrackUrl("http://h", 0, c));
  EXPECT_EQ(c.scheme_number, INTERNET_SCHEME_HTTP);
  EXPECT_EQ(c.port, 80);
  EXPECT_EQ(c.url_path, "");

  struct Case {
    std::string url;
    uint32_t error;  // 0: cracks
  };
  for (const Case& k : {Case{"http://" + std::string(255, 'h') + "/", 0},
                        Case{"http://" + std::string(256, 'h') + "/", http::ERROR_INSUFFICIENT_BUFFER},
                        Case{"http://" + std::string(127, 'u') + "@h/", 0},
                        Case{"http://" + std::string(128, 'u') + "@h/", http::ERROR_INSUFFICIENT_BUFFER},
                        Case{"http://u:" + std::string(128, 'p') + "@h/", http::ERROR_INSUFFICIENT_BUFFER},
                        Case{"http://h/" + std::string(2046, 'p'), 0},
                        Case{"http://h/" + std::string(2047, 'p'), http::ERROR_INSUFFICIENT_BUFFER},
                        Case{"http://h/?" + std::string(2046, 'q'), 0},
                        Case{"http://h/?" + std::string(2047, 'q'), http::ERROR_INSUFFICIENT_BUFFER},
                        Case{"ftp://h/", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
                        Case{"http//h/", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
                        Case{"http://h:x/", ERROR_INTERNET_INVALID_URL},
                        Case{"http://x:y:8080/x", ERROR_INTERNET_INVALID_URL},
                        Case{"http://h/a b", ERROR_INTERNET_INVALID_URL}}) {
    SCOPED_TRACE(k.url.substr(0, 40));
    URL_COMPONENTS parts = Capacities();
    SetLastError(0);
    EXPECT_EQ(InternetCrackUrl(k.url, ICU_DECODE, parts), k.error == 0);
    EXPECT_EQ(GetLastError(), k.error);
  }
}

// The raw header text and the named queries show a server's header block as the engine read
// it: a bare CR is a blank and starts no field, a fold is one blank.
TEST_F(WinInetTest, RawHeadersHoldNoBareCrAndNoFold) {
  RawTestServer server;
  Reply reply;
  reply.raw = "HTTP/1.1 200 OK\r\nX-A: a\rSet-Cookie: s=1\r\nX-F: one \r\n two \r\nContent-Length: 1\r\n\r\nx";
  server.SetReply(reply);
  connect_ = InternetConnect(session_, "127.0.0.1", server.port(), "", "", INTERNET_SERVICE_HTTP);
  request_ = HttpOpenRequest(connect_, "GET", "/", "", "", {"*/*"}, 0);
  ASSERT_TRUE(HttpSendRequest(request_, "", nullptr, 0));
  std::string text;
  uint32_t length = 4097;
  ASSERT_TRUE(HttpQueryInfo(request_, HTTP_QUERY_RAW_HEADERS_CRLF, text, length, nullptr));
  EXPECT_EQ(text, "HTTP/1.1 200 OK\r\nX-A: a Set-Cookie: s=1\r\nX-F: one two\r\nContent-Length: 1\r\n\r\n");
  length = 4097;
  EXPECT_FALSE(HttpQueryInfo(request_, HTTP_QUERY_SET_COOKIE, text, length, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_HTTP_HEADER_NOT_FOUND);
  for (auto [name, value] : {std::pair{"X-A", "a Set-Cookie: s=1"}, std::pair{"X-F", "one two"}}) {
    text = name;
    length = 4097;
    ASSERT_TRUE(HttpQueryInfo(request_, HTTP_QUERY_CUSTOM, text, length, nullptr));
    EXPECT_EQ(text, value);
  }
}

TEST_F(WinInetTest, HeaderQueriesFollowTheBufferRules) {
  RawTestServer server;
  Reply reply = Reply::Text(200, "x");
  reply.headers.emplace_back("Set-Cookie", "a=1");
  reply.headers.emplace_back("Set-Cookie", "b=2");
  server.SetReply(reply);
  connect_ = InternetConnect(session_, "127.0.0.1", server.port(), "", "", INTERNET_SERVICE_HTTP);
  request_ = HttpOpenRequest(connect_, "GET", "/", "", "", {"*/*"}, 0);
  std::string text;
  uint32_t length = 4097;
  EXPECT_FALSE(HttpQueryInfo(request_, HTTP_QUERY_STATUS_CODE, text, length, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  ASSERT_TRUE(HttpSendRequest(request_, "X-Sent: yes\r\n", nullptr, 0));

  length = 6;  // "200" needs 8 bytes with its terminator
  EXPECT_FALSE(HttpQueryInfo(request_, HTTP_QUERY_STATUS_CODE, text, length, nullptr));
  EXPECT_EQ(GetLastError(), http::ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(length, 8u);
  ASSERT_TRUE(HttpQueryInfo(request_, HTTP_QUERY_STATUS_CODE, text, length, nullptr));
  EXPECT_EQ(text, "200");
  EXPECT_EQ(length, 6u);

  uint32_t index = 0;
  std::vector<std::string> cookies;
  for (;;) {
    length = 4097;
    if (!HttpQueryInfo(request_, HTTP_QUERY_SET_COOKIE, text, length, &index)) break;
    cookies.push_back(text);
  }
  EXPECT_EQ(GetLastError(), ERROR_HTTP_HEADER_NOT_FOUND);
  EXPECT_EQ(cookies, (std::vector<std::string>{"a=1", "b=2"}));
  EXPECT_EQ(index, 2u);

  text = "content-type";
  length = 4097;
  ASSERT_TRUE(HttpQueryInfo(request_, HTTP_QUERY_CUSTOM, text, length, nullptr));
  EXPECT_EQ(text, "text/plain");
  length = 4097;
  ASSERT_TRUE(HttpQueryInfo(request_, HTTP_QUERY_RAW_HEADERS_CRLF, text, length, nullptr));
  EXPECT_EQ(text.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  length = 4097;
  text = "X-Sent";
  ASSERT_TRUE(HttpQueryInfo(request_, HTTP_QUERY_FLAG_REQUEST_HEADERS | HTTP_QUERY_CUSTOM, text, length, nullptr));
  EXPECT_EQ(text, "yes");
  length = 4097;
  EXPECT_FALSE(HttpQueryInfo(request_, 9999, text, length, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_HTTP_INVALID_QUERY_REQUEST);
  uint32_t number = 0;
  ASSERT_TRUE(HttpQueryInfo(request_, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, number, nullptr));
  EXPECT_EQ(number, 1u);
  Close();
}

TEST_F(WinInetTest, HandlesOptionsAndStates) {
  EXPECT_FALSE(InternetCloseHandle(0));
  EXPECT_EQ(GetLastError(), http::ERROR_INVALID_HANDLE);
  uint32_t read = 0;
  char buffer[16];
  EXPECT_FALSE(InternetReadFile(session_, buffer, sizeof buffer, &read));
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_TYPE);

  uint32_t value = 4321, length = 4;
  ASSERT_TRUE(InternetSetOption(session_, INTERNET_OPTION_RECEIVE_TIMEOUT, &value, 4));
  connect_ = InternetConnect(session_, "127.0.0.1", 1, "", "", INTERNET_SERVICE_HTTP);
  ASSERT_NE(connect_, 0u);
  value = 0;
  ASSERT_TRUE(InternetQueryOption(connect_, INTERNET_OPTION_RECEIVE_TIMEOUT, &value, &length));
  EXPECT_EQ(value, 4321u);  // inherited from the session
  EXPECT_FALSE(InternetSetOption(connect_, INTERNET_OPTION_RECEIVE_TIMEOUT, &value, 2));
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_BAD_OPTION_LENGTH);
  EXPECT_FALSE(InternetSetOption(connect_, 9999, &value, 4));
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_INVALID_OPTION);

  request_ = HttpOpenRequest(connect_, "GET", "/", "", "", {}, 0);
  ASSERT_NE(request_, 0u);
  EXPECT_FALSE(InternetReadFile(request_, buffer, sizeof buffer, &read));
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  EXPECT_EQ(HttpOpenRequest(connect_, "BAD VERB", "/", "", "", {}, 0), 0u);

  // Closing the connection closes its request too; a second close does nothing.
  HINTERNET request = request_;
  EXPECT_TRUE(InternetCloseHandle(connect_));
  EXPECT_FALSE(InternetCloseHandle(connect_));
  EXPECT_EQ(GetLastError(), http::ERROR_INVALID_HANDLE);
  EXPECT_FALSE(HttpSendRequest(request, "", nullptr, 0));
  EXPECT_EQ(GetLastError(), http::ERROR_INVALID_HANDLE);
  request_ = connect_ = 0;

  for (uint32_t limit : {1024u, 32u}) {
    ASSERT_TRUE(InternetSetOption(0, INTERNET_OPTION_MAX_CONNS_PER_SERVER, &limit, 4));
    uint32_t got = 0;
    length = 4;
    ASSERT_TRUE(InternetQueryOption(0, INTERNET_OPTION_MAX_CONNS_PER_SERVER, &got, &length));
    EXPECT_EQ(got, limit);  // the last value set wins
  }
  uint32_t restore = http::kDefaultMaxConnectionsPerServer;
  InternetSetOption(0, INTERNET_OPTION_MAX_CONNS_PER_SERVER, &restore, 4);
  EXPECT_EQ(InternetOpen("", INTERNET_OPEN_TYPE_PRECONFIG, "", "", INTERNET_FLAG_ASYNC), 0u);
}

TEST_F(WinInetTest, CookiesOfTheProcessStoreTravel) {
  RawTestServer server;
  http::ClearCookies();
  ASSERT_TRUE(InternetSetCookie(server.Url("/"), "", "token=xyz"));
  std::string data;
  ASSERT_TRUE(InternetGetCookie(server.Url("/"), "token", data));
  EXPECT_EQ(data, "token=xyz");
  EXPECT_FALSE(InternetGetCookie(server.Url("/"), "other", data));
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
  ASSERT_EQ(Run(server.Url("/c")).failed_at, "");
  EXPECT_EQ(server.LastRequest().Header("Cookie"), "token=xyz");
  EXPECT_FALSE(InternetSetCookie("not a url", "", "a=b"));
  http::ClearCookies();
}

TEST(WinInetLastError, EachThreadHasItsOwn) {
  SetLastError(0);
  EXPECT_FALSE(InternetCloseHandle(12345));
  uint32_t other = 77;
  std::thread([&] { other = GetLastError(); }).join();
  EXPECT_EQ(other, 0u);
  EXPECT_EQ(GetLastError(), http::ERROR_INVALID_HANDLE);
}

TEST(WinInetConnectivity, NoHostIsContactedUnlessNamed) {
  EXPECT_EQ(http::ConnectivityProbe(), "");  // no default address
  RawTestServer probe;
  uint32_t flags = 0;
  bool connected = InternetGetConnectedState(&flags);
  EXPECT_EQ(connected, (flags & INTERNET_CONNECTION_LAN) != 0);
  // Without an address or a probe setting the answer is the connected state.
  http::SetConnectivityProbe("");
  EXPECT_EQ(InternetCheckConnection("", FLAG_ICC_FORCE_CONNECTION), connected);

  http::SetConnectivityProbe("127.0.0.1:" + std::to_string(probe.port()));
  EXPECT_TRUE(InternetCheckConnection("", FLAG_ICC_FORCE_CONNECTION));
  EXPECT_FALSE(InternetCheckConnection("http://127.0.0.1:" + std::to_string(UnusedPort()) + "/", FLAG_ICC_FORCE_CONNECTION));
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_CANNOT_CONNECT);
  for (int i = 0; i < 500 && probe.Connections() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  int contacts = probe.Connections();
  EXPECT_EQ(contacts, 1);

  INTERNET_CONNECTED_INFO offline{INTERNET_STATE_DISCONNECTED_BY_USER, ISO_FORCE_DISCONNECTED};
  ASSERT_TRUE(InternetSetOption(0, INTERNET_OPTION_CONNECTED_STATE, &offline, sizeof offline));
  EXPECT_FALSE(InternetGetConnectedState(&flags));
  EXPECT_EQ(flags & INTERNET_CONNECTION_OFFLINE, INTERNET_CONNECTION_OFFLINE);
  EXPECT_FALSE(InternetCheckConnection("", FLAG_ICC_FORCE_CONNECTION));
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_DISCONNECTED);
  EXPECT_EQ(probe.Connections(), contacts);  // offline: no probe
  INTERNET_CONNECTED_INFO online{INTERNET_STATE_CONNECTED, 0};
  ASSERT_TRUE(InternetSetOption(0, INTERNET_OPTION_CONNECTED_STATE, &online, sizeof online));
  http::SetConnectivityProbe("");

  EXPECT_FALSE(InternetGoOnline("", 0));
  uint64_t id = 99;
  EXPECT_NE(InternetDial(0, "", INTERNET_DIAL_FORCE_PROMPT, &id), 0u);
  EXPECT_EQ(id, 0u);
}

}  // namespace
}  // namespace orvo::wininet
