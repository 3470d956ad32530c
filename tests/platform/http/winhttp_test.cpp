// The WinHTTP surface, driven step by step as its transport drives it (one session per
// attempt), against the loopback servers; and the texts of its error numbers.
#include <orvo/platform/http/winhttp.h>

#include <gtest/gtest.h>

#include <set>

#include "tests/platform/http/http_test_support.h"

namespace orvo::winhttp {
namespace {

using namespace orvo::testing;
using orvo::http::testing::MillisSince;

URL_COMPONENTS Capacities() {
  URL_COMPONENTS c;
  c.host_name_length = 256;
  c.user_name_length = 128;
  c.password_length = 128;
  c.url_path_length = 2048;
  c.extra_info_length = 2048;
  return c;
}

struct Attempt {
  std::string failed_at;
  uint32_t error = 0;
  uint32_t status = 0;
  std::string encoding;
  std::string body;
};

struct Handles {
  HINTERNET session = 0, connect = 0, request = 0;
  ~Handles() {
    for (HINTERNET h : {request, connect, session})
      if (h) WinHttpCloseHandle(h);
  }
};

Attempt RunAttempt(const std::string& url, const std::string& headers = "", const std::string& body = "",
            int receive_ms = 180000) {
  Attempt a;
  Handles h;
  auto fail = [&](const char* operation) {
    a.failed_at = operation;
    a.error = GetLastError();
    return a;
  };
  URL_COMPONENTS parts = Capacities();
  if (!WinHttpCrackUrl(url, ICU_DECODE, parts)) return fail("WinHttpCrackURL");
  h.session = WinHttpOpen("WinHttp-Agent/1", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY);
  if (!h.session) return fail("WinHttpOpen");
  WinHttpSetTimeouts(h.session, 0, 60000, 30000, receive_ms);
  h.connect = WinHttpConnect(h.session, parts.host_name, parts.port);
  if (!h.connect) return fail("WinHttpConnect");
  uint32_t flags = WINHTTP_FLAG_REFRESH | (parts.scheme_number == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
  h.request = WinHttpOpenRequest(h.connect, "POST", parts.url_path + parts.extra_info, "", "", nullptr, flags);
  if (!h.request) return fail("WinHttpOpenRequest");
  auto size = static_cast<uint32_t>(body.size());
  if (!WinHttpSendRequest(h.request, headers, body.data(), size, size, 0)) return fail("WinHttpSendRequest");
  if (!WinHttpReceiveResponse(h.request, nullptr)) return fail("WinHttpReceiveResponse");
  if (!WinHttpQueryHeaders(h.request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, "", a.status, nullptr))
    return fail("WinHttpQueryHeaders");
  uint32_t length = 2048;
  if (WinHttpQueryHeaders(h.request, WINHTTP_QUERY_CONTENT_ENCODING, "", a.encoding, length, nullptr)) {
    EXPECT_EQ(length, a.encoding.size() * 2);  // bytes of wide characters
  } else {
    a.encoding.clear();
  }
  char buffer[65536];
  for (uint32_t read = 0;;) {
    if (!WinHttpReadData(h.request, buffer, sizeof buffer, &read)) return fail("WinHttpReadData");
    if (read == 0) break;
    a.body.append(buffer, read);
  }
  return a;
}

TEST(WinHttp, StatusNumberEncodingAndRawBody) {
  HttpTestServer server;
  struct Case {
    Reply reply;
    uint32_t status;
    const char* encoding;
  };
  for (const Case& c : {Case{Reply::Text(200, "<ok/>"), 200, ""}, Case{Reply::Text(404, "gone"), 404, ""},
                        Case{Reply::Gzipped("<z/>", "gzip"), 200, "gzip"},
                        Case{Reply::Gzipped("<z/>", "GZIP"), 200, "GZIP"}}) {
    server.SetReply(c.reply);
    Attempt a = RunAttempt(server.Url("/api"), "Accept-Encoding: gzip\r\n", "<q/>");
    ASSERT_EQ(a.failed_at, "") << a.error;
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.encoding, c.encoding);
    EXPECT_EQ(a.body, c.reply.body);
  }
}

TEST(WinHttp, HeaderLinesAndNoReuseAcrossSessions) {
  RawTestServer server;
  for (int i = 0; i < 2; ++i) {
    Attempt a = RunAttempt(server.Url("/p?x=%26"), "Accept-Encoding: gzip\r\nX-Second: 2\r\n", "b");
    ASSERT_EQ(a.failed_at, "");
  }
  auto reqs = server.Requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_NE(reqs[0].connection, reqs[1].connection);
  std::vector<std::string> names;
  for (const auto& [name, value] : reqs[0].headers) names.push_back(name);
  // No Accept line: the default accept types are none.
  EXPECT_EQ(names, (std::vector<std::string>{"Host", "User-Agent", "Accept-Encoding", "X-Second", "Content-Length"}));
  EXPECT_EQ(reqs[0].target, "/p?x=%26");
  EXPECT_EQ(reqs[0].Header("User-Agent"), "WinHttp-Agent/1");
}

TEST(WinHttp, TimeoutsAreKeptAsSet) {
  HINTERNET session = WinHttpOpen("", WINHTTP_ACCESS_TYPE_NO_PROXY);
  auto query = [&](HINTERNET h, uint32_t option) {
    uint32_t value = 77, length = 4;
    EXPECT_TRUE(WinHttpQueryOption(h, option, &value, &length));
    return value;
  };
  EXPECT_EQ(query(session, WINHTTP_OPTION_CONNECT_TIMEOUT), 60000u);
  EXPECT_EQ(query(session, WINHTTP_OPTION_SEND_TIMEOUT), 30000u);
  EXPECT_EQ(query(session, WINHTTP_OPTION_RECEIVE_TIMEOUT), 30000u);
  ASSERT_TRUE(WinHttpSetTimeouts(session, 0, 60000, 30000, 180 * 1000));
  HINTERNET connect = WinHttpConnect(session, "127.0.0.1", 80);
  EXPECT_EQ(query(connect, WINHTTP_OPTION_RESOLVE_TIMEOUT), 0u);
  EXPECT_EQ(query(connect, WINHTTP_OPTION_CONNECT_TIMEOUT), 60000u);
  EXPECT_EQ(query(connect, WINHTTP_OPTION_SEND_TIMEOUT), 30000u);
  EXPECT_EQ(query(connect, WINHTTP_OPTION_RECEIVE_TIMEOUT), 180000u);
  EXPECT_FALSE(WinHttpSetTimeouts(connect, 0, 0, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
  EXPECT_FALSE(WinHttpSetTimeouts(session, 0, -2, 0, 0));
  EXPECT_EQ(GetLastError(), http::ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(WinHttpSetTimeouts(session, -1, -1, -1, -1));
  EXPECT_EQ(query(session, WINHTTP_OPTION_RECEIVE_TIMEOUT), 0u);
  EXPECT_TRUE(WinHttpCloseHandle(session));
  EXPECT_FALSE(WinHttpCloseHandle(connect));  // closed with its session
  EXPECT_EQ(GetLastError(), http::ERROR_INVALID_HANDLE);
}

TEST(WinHttp, FailuresCarryTheirNumbersAndTexts) {
  // The receive time-out bounds the TLS handshake too: only the time-out row has a short one,
  // the others one that a sanitized handshake on a busy machine stays far within.
  struct Case {
    const char* name;
    std::string url;
    const char* failed_at;
    uint32_t error;
    const char* text;
    int receive_ms = 60000;
  };
  HttpTestServer slow, wrong(Tls::WrongHost), untrusted(Tls::Untrusted), expired(Tls::Expired);
  Reply late = Reply::Text(200, "late");
  late.delay = std::chrono::seconds(30);
  slow.SetReply(late);
  for (const Case& c : {
           Case{"refused", "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/", "WinHttpSendRequest", 12029,
                "Can not connect."},
           Case{"unresolved", "http://host.invalid/", "WinHttpSendRequest", 12007, "Name not resolved."},
           Case{"time-out", slow.Url("/"), "WinHttpReceiveResponse", 12002, "Time out.", 400},
           Case{"host name", wrong.Url("/"), "WinHttpSendRequest", 12038, "Secure Cert CN Invalid."},
           Case{"untrusted", untrusted.Url("/"), "WinHttpSendRequest", 12045, "Secure Invalid CA."},
           Case{"expired", expired.Url("/"), "WinHttpSendRequest", 12037, "Secure Cert Date Invalid."},
           Case{"scheme", "ftp://127.0.0.1/", "WinHttpCrackURL", 12006, "Unrecognized Scheme."},
           Case{"host too long", "http://" + std::string(256, 'h') + "/", "WinHttpCrackURL", 122,
                "The buffer is too small for the data."},
       }) {
    SCOPED_TRACE(c.name);
    auto start = std::chrono::steady_clock::now();
    Attempt a = RunAttempt(c.url, "", "", c.receive_ms);
    EXPECT_EQ(a.failed_at, c.failed_at);
    EXPECT_EQ(a.error, c.error);
    EXPECT_EQ(ErrorText(a.error), c.text);
    EXPECT_LT(MillisSince(start), 20000);  // well before the late answer at 30 s
  }
  // Headers and ten bytes, then nothing: the time-out, long enough for what does arrive, ends
  // the read.
  HttpTestServer stall;
  stall.SetReply(Reply::Stalled(PatternBody(1000), 10));
  Attempt a = RunAttempt(stall.Url("/"), "", "", 3000);
  EXPECT_EQ(a.failed_at, "WinHttpReadData");
  EXPECT_EQ(a.error, ERROR_WINHTTP_TIMEOUT);
  EXPECT_EQ(a.body.size(), 10u);
}

TEST(WinHttp, RefusedHeaderLinesAndCallOrder) {
  RawTestServer server;
  Attempt a = RunAttempt(server.Url("/"), "X-A: 1\r\nX-B: line\rbreak\r\n", "x");
  EXPECT_EQ(a.failed_at, "WinHttpSendRequest");
  EXPECT_EQ(a.error, http::ERROR_INVALID_PARAMETER);
  EXPECT_EQ(server.Connections(), 0);

  Handles h;
  h.session = WinHttpOpen("", WINHTTP_ACCESS_TYPE_NO_PROXY);
  h.connect = WinHttpConnect(h.session, "127.0.0.1", server.port());
  h.request = WinHttpOpenRequest(h.connect, "GET", "/", "", "", nullptr, 0);
  EXPECT_FALSE(WinHttpReceiveResponse(h.request, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  uint32_t status = 0;
  EXPECT_FALSE(WinHttpQueryHeaders(h.request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, "", status, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  EXPECT_FALSE(WinHttpSendRequest(h.request, "", "ab", 2, 5, 0));  // no later writes
  EXPECT_EQ(GetLastError(), http::ERROR_INVALID_PARAMETER);
  ASSERT_TRUE(WinHttpAddRequestHeaders(h.request, "X-Added: 1\r\n", WINHTTP_ADDREQ_FLAG_ADD));
  ASSERT_TRUE(WinHttpAddRequestHeaders(h.request, "X-Added: 2\r\n", WINHTTP_ADDREQ_FLAG_REPLACE));
  EXPECT_FALSE(WinHttpAddRequestHeaders(h.request, "no separator\r\n", WINHTTP_ADDREQ_FLAG_ADD));
  ASSERT_TRUE(WinHttpSendRequest(h.request, "", nullptr, 0, 0, 0));
  ASSERT_TRUE(WinHttpReceiveResponse(h.request, nullptr));
  ASSERT_TRUE(WinHttpQueryHeaders(h.request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, "", status, nullptr));
  EXPECT_EQ(status, 200u);
  std::string text;
  uint32_t length = 2048;
  EXPECT_FALSE(WinHttpQueryHeaders(h.request, WINHTTP_QUERY_CONTENT_ENCODING, "", text, length, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_WINHTTP_HEADER_NOT_FOUND);
  EXPECT_EQ(server.LastRequest().Header("X-Added"), "2");
  EXPECT_EQ(server.LastRequest().HeaderCount("X-Added"), 1u);
}

TEST(WinHttp, CrackUrlUsesItsOwnSchemeNumbers) {
  URL_COMPONENTS c = Capacities();
  ASSERT_TRUE(WinHttpCrackUrl("https://h:444/p?q", ICU_DECODE, c));
  EXPECT_EQ(c.scheme_number, INTERNET_SCHEME_HTTPS);
  EXPECT_EQ(c.scheme_number, 2);
  EXPECT_EQ(c.port, 444);
  c = Capacities();
  ASSERT_TRUE(WinHttpCrackUrl("http://h/p", ICU_DECODE, c));
  EXPECT_EQ(c.scheme_number, 1);
  EXPECT_EQ(c.port, 80);
  c = Capacities();
  EXPECT_FALSE(WinHttpCrackUrl("http://h/" + std::string(2047, 'p'), ICU_DECODE, c));
  EXPECT_EQ(GetLastError(), http::ERROR_INSUFFICIENT_BUFFER);
  c = Capacities();
  c.struct_size = 3;
  EXPECT_FALSE(WinHttpCrackUrl("http://h/", 0, c));
  EXPECT_EQ(GetLastError(), http::ERROR_INVALID_PARAMETER);
}

TEST(WinHttpErrorText, TheTableAndTheSystemTexts) {
  EXPECT_EQ(ErrorText(12000), "Unspecified error.");
  EXPECT_EQ(ErrorText(12003), "Unspecified error.");
  EXPECT_EQ(ErrorText(12001), "Out of handles.");
  EXPECT_EQ(ErrorText(12002), "Time out.");
  EXPECT_EQ(ErrorText(12157), "Secure Channel Error.");
  EXPECT_EQ(ErrorText(12183), "Chunked Encoding Header Size Overflow.");
  EXPECT_EQ(ErrorText(12184), "Response Drain Overflow.");
  EXPECT_EQ(ErrorText(5), "Access is denied.");
  EXPECT_EQ(ErrorText(12185), "Unknown error.");
  std::set<std::string> texts;
  int rows = 0;
  for (uint32_t code = 12000; code <= 12184; ++code) {
    std::string text = ErrorText(code);
    EXPECT_FALSE(text.empty());
    if (text != "Unspecified error.") {
      ++rows;
      texts.insert(text);
    }
  }
  EXPECT_EQ(rows, 44);
  EXPECT_EQ(texts.size(), 44u);
  // Every number the surface reports for an engine failure has a text of its own.
  for (auto kind : {http::ErrorKind::Resolve, http::ErrorKind::Connect, http::ErrorKind::Timeout,
                    http::ErrorKind::Aborted, http::ErrorKind::ConnectionReset, http::ErrorKind::BadResponse,
                    http::ErrorKind::TlsChannel, http::ErrorKind::TlsRevoked, http::ErrorKind::TlsWrongUsage})
    EXPECT_NE(ErrorText(ErrorCodeOf(kind)), "Unspecified error.");
}

}  // namespace
}  // namespace orvo::winhttp
