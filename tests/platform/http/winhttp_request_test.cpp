// The WinHttpRequest object, driven as its transport drives it: asynchronous open, headers,
// send, polling for the answer; and its failures, raised with a message and a last error.
#include <orvo/platform/http/winhttp_request.h>

#include <gtest/gtest.h>

#include <thread>

#include <orvo/platform/http/winhttp.h>
#include "tests/platform/http/http_test_support.h"

namespace orvo::winhttpreq {
namespace {

using namespace orvo::testing;

struct Answer {
  int32_t status = 0;
  std::string body;
  std::string encoding;
};

// A time-out that no step of a loopback exchange comes near, sanitized and on a busy machine.
constexpr int kGenerousMs = 60000;

// One attempt: polls like the transport, with short sleeps.
Answer Call(WinHttpRequest& req, const std::string& url, const std::vector<std::string>& lines,
            const std::string& body, int receive_ms = 180000) {
  req.SetTimeouts(0, 60000, 30000, receive_ms);
  req.Open("POST", url, true);
  req.SetRequestHeader("User-Agent", "Com-Agent/1");
  req.SetRequestHeader("Accept-Encoding", "gzip");
  for (const std::string& line : lines) {
    size_t sep = line.find(": ");
    req.SetRequestHeader(line.substr(0, sep), line.substr(sep + 2));
  }
  req.Send(std::vector<uint8_t>(body.begin(), body.end()));
  while (!req.WaitForResponse(0)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  Answer a;
  a.status = req.Status();
  a.body = req.ResponseStream();
  a.encoding = req.GetResponseHeader("Content-Encoding");
  req.Abort();
  return a;
}

TEST(WinHttpRequest, AnswersArriveRawWithTheirStatus) {
  HttpTestServer server;
  struct Case {
    Reply reply;
    int32_t status;
    const char* encoding;
  };
  for (const Case& c : {Case{Reply::Text(200, "<plain/>"), 200, ""}, Case{Reply::Text(503, "busy"), 503, ""},
                        Case{Reply::Gzipped("<z/>", "gzip"), 200, "gzip"}}) {
    server.SetReply(c.reply);
    WinHttpRequest req;
    Answer a = Call(req, server.Url("/com"), {"X-EBAY-API-CALL-NAME: AddItem"}, "<r/>");
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.body, c.reply.body);
    EXPECT_EQ(a.encoding, c.encoding);  // "" for an answer without the header, no exception
  }
}

TEST(WinHttpRequest, HeadersAndBodiesTravelAsSet) {
  RawTestServer server;
  WinHttpRequest req;
  Call(req, server.Url("/h"), {"X-Value: a: b: c", "Accept-Encoding: gzip", "X-Empty-Body: 1"}, "");
  RecordedRequest r = server.LastRequest();
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.Header("X-Value"), "a: b: c");  // only the first ": " splits
  EXPECT_EQ(r.HeaderCount("Accept-Encoding"), 1u);
  EXPECT_EQ(r.Header("User-Agent"), "Com-Agent/1");
  EXPECT_EQ(r.Header("Content-Length"), "0");
  EXPECT_EQ(r.body, "");
  EXPECT_EQ(r.Header("Accept"), "*/*");

  Call(req, server.Url("/h"), {}, std::string("bin\0ary", 7));
  EXPECT_EQ(server.LastRequest().body, std::string("bin\0ary", 7));
}

TEST(WinHttpRequest, SynchronousObjectsBlockInSend) {
  HttpTestServer server;
  server.SetReply(Reply::Text(200, "sync"));
  WinHttpRequest req;
  req.Open("GET", server.Url("/s"), false);
  req.Send();
  EXPECT_TRUE(req.WaitForResponse(0));
  EXPECT_EQ(req.Status(), 200);
  EXPECT_EQ(req.StatusText(), "OK");
  EXPECT_EQ(req.ResponseStream(), "sync");
  EXPECT_NE(req.GetAllResponseHeaders().find("Content-Length: 4\r\n"), std::string::npos);

  WinHttpRequest failing;
  failing.Open("GET", "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/", false);
  try {
    failing.Send();
    FAIL() << "no exception";
  } catch (const ERequestError& e) {
    EXPECT_EQ(e.code(), winhttp::ERROR_WINHTTP_CANNOT_CONNECT);
    EXPECT_EQ(http::GetLastError(), winhttp::ERROR_WINHTTP_CANNOT_CONNECT);
  }
}

TEST(WinHttpRequest, FailuresRaiseWithAMessageAndALastError) {
  HttpTestServer slow;
  Reply late = Reply::Text(200, "late");
  late.delay = std::chrono::seconds(30);
  slow.SetReply(late);
  HttpTestServer untrusted(Tls::Untrusted);
  // The receive time-out bounds the TLS handshake too: only the time-out row has a short one,
  // the others one that a sanitized handshake on a busy machine stays far within.
  struct Case {
    const char* name;
    std::string url;
    uint32_t error;
    int receive_ms = kGenerousMs;
  };
  for (const Case& c : {Case{"refused", "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/", 12029},
                        Case{"unresolved", "http://host.invalid/", 12007}, Case{"time-out", slow.Url("/"), 12002, 300},
                        Case{"untrusted", untrusted.Url("/"), 12045}}) {
    SCOPED_TRACE(c.name);
    WinHttpRequest req;
    http::SetLastError(0);
    try {
      Call(req, c.url, {}, "x", c.receive_ms);
      ADD_FAILURE() << "no exception";
    } catch (const ERequestError& e) {
      EXPECT_EQ(e.code(), c.error);
      EXPECT_EQ(http::GetLastError(), c.error);
      EXPECT_FALSE(std::string(e.what()).empty());
      EXPECT_EQ(static_cast<uint32_t>(e.hresult()), 0x80070000u | c.error);
    }
  }
}

TEST(WinHttpRequest, MisuseRaises) {
  struct Case {
    const char* name;
    std::function<void(WinHttpRequest&)> call;
    uint32_t error;
  };
  RawTestServer server;
  std::string url = server.Url("/");
  for (const Case& c : {
           Case{"send before open", [](WinHttpRequest& r) { r.Send(); }, winhttp::ERROR_WINHTTP_CANNOT_CALL_BEFORE_OPEN},
           Case{"header before open", [](WinHttpRequest& r) { r.SetRequestHeader("A", "b"); }, 12100},
           Case{"status before send", [&](WinHttpRequest& r) { r.Open("GET", url); r.Status(); }, 12101},
           Case{"wait before send", [&](WinHttpRequest& r) { r.Open("GET", url); r.WaitForResponse(0); }, 12101},
           Case{"header after send", [&](WinHttpRequest& r) { r.Open("GET", url); r.Send(); r.SetRequestHeader("A", "b"); }, 12102},
           Case{"bad header value", [&](WinHttpRequest& r) { r.Open("GET", url); r.SetRequestHeader("A", "b\r\nC: d"); }, 87},
           Case{"bad header name", [&](WinHttpRequest& r) { r.Open("GET", url); r.SetRequestHeader("A B", "c"); }, 87},
           Case{"bad address", [](WinHttpRequest& r) { r.Open("GET", "http://h/a b"); }, 12005},
           Case{"bad scheme", [](WinHttpRequest& r) { r.Open("GET", "ftp://h/"); }, 12006},
           Case{"bad method", [&](WinHttpRequest& r) { r.Open("GE T", url); }, 87},
           Case{"bad time-out", [](WinHttpRequest& r) { r.SetTimeouts(0, -5, 0, 0); }, 87},
       }) {
    SCOPED_TRACE(c.name);
    WinHttpRequest req;
    try {
      c.call(req);
      ADD_FAILURE() << "no exception";
    } catch (const ERequestError& e) {
      EXPECT_EQ(e.code(), c.error);
      EXPECT_EQ(http::GetLastError(), c.error);
    }
  }
  EXPECT_LE(server.RequestCount(), 1u);  // only "header after send" sent anything
}

}  // namespace
}  // namespace orvo::winhttpreq
