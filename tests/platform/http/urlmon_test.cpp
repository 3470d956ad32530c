// URL-moniker bindings against the loopback servers: the callback order and threads, verbs and
// bodies, results, redirects, security problems and credentials.
#include <orvo/platform/http/urlmon.h>

#include <gtest/gtest.h>

#include <orvo/platform/http/cookie_store.h>
#include "tests/platform/http/http_test_support.h"
#include "tests/platform/http/urlmon_test_client.h"

namespace orvo::urlmon {
namespace {

using namespace orvo::testing;
using testing::Bind;
using testing::TestClient;

// Binds addresses on loopback servers with a TestClient as the callback and compares what it
// recorded: callback order, threads, data sizes, status and result. A synchronous Bind returns the
// final result, which the client also receives. An asynchronous one returns MK_S_ASYNCHRONOUS, and
// the client's fields may be read only after WaitUntilReleased. The clients live on the test's
// stack, so a binding must have given back its reference before the client goes, which refs() at 0
// confirms. The last test covers address checks and monikers without a server.
TEST(UrlMoniker, SynchronousBindingRunsEveryCallbackInsideTheCall) {
  RawTestServer server;
  server.SetReply(Reply::Text(200, "<answer/>"));
  TestClient client;
  std::shared_ptr<IStream> stream;
  EXPECT_EQ(Bind(client, server.Url("/sync"), &stream), S_OK);
  EXPECT_EQ(client.result, S_OK);
  EXPECT_EQ(client.refs(), 0);  // released before BindToStorage returned
  // The numbers are urlmon's constants. Progress 1 is finding the resource, 2 connecting, 11
  // sending the request, 4 and 6 the begin and end of the download. For OnDataAvailable, 1 marks
  // the first notification, and 12 is 4 + 8, the last one with the data fully available.
  EXPECT_EQ(client.Names(), (std::vector<std::string>{
                                "OnStartBinding", "GetBindInfo", "BeginningTransaction", "OnProgress 1",
                                "OnProgress 2", "OnProgress 11", "OnResponse 200", "OnProgress 4",
                                "OnDataAvailable 1", "OnProgress 6", "OnDataAvailable 12", "OnStopBinding"}));
  for (const auto& e : client.events) EXPECT_EQ(e.thread, std::this_thread::get_id()) << e.what;
  EXPECT_EQ(client.data, "<answer/>");
  // Sizes are totals so far, not increments: the 9 bytes of the answer are there at the first
  // notification, and the last one repeats the 9.
  EXPECT_EQ(client.data_sizes, (std::vector<uint32_t>{9, 9}));
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->Size(), 9u);
  EXPECT_EQ(client.status, 200u);
  EXPECT_EQ(client.response_headers.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  // The header block is passed on with its closing blank line.
  EXPECT_EQ(client.response_headers.substr(client.response_headers.size() - 4), "\r\n\r\n");
  EXPECT_EQ(client.progress_texts[0], "1 127.0.0.1");
  EXPECT_EQ(client.progress_texts.back(), "6 " + server.Url("/sync"));
  EXPECT_EQ(server.LastRequest().method, "GET");
}

TEST(UrlMoniker, DataArrivesInCumulativeNotifications) {
  HttpTestServer server;
  Reply slow = Reply::Text(200, PatternBody(300000));
  // 300000 bytes in pieces of 70000 make five, the last of 20000. The check below asks for only
  // three notifications, since pieces may be read together.
  slow.chunk = 70000;
  slow.chunk_delay = std::chrono::milliseconds(20);
  server.SetReply(slow);
  TestClient client;
  EXPECT_EQ(Bind(client, server.Url("/big")), S_OK);
  EXPECT_TRUE(client.data == slow.body);
  ASSERT_GE(client.data_sizes.size(), 3u);
  // Equal neighbours are allowed, because the last notification may repeat a total already
  // reported.
  for (size_t i = 1; i < client.data_sizes.size(); ++i) EXPECT_GE(client.data_sizes[i], client.data_sizes[i - 1]);
  EXPECT_EQ(client.data_sizes.back(), slow.body.size());
  auto names = client.Names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "OnDataAvailable 1"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "OnDataAvailable 12"), 1);
  EXPECT_GE(std::count(names.begin(), names.end(), "OnProgress 5"), 1);
}

TEST(UrlMoniker, AsynchronousBindingContinuesInTheBackground) {
  HttpTestServer server;
  Reply late = Reply::Text(200, "later");
  late.delay = std::chrono::milliseconds(200);
  server.SetReply(late);
  TestClient client;
  client.bind_flags = BINDF_ASYNCHRONOUS | BINDF_ASYNCSTORAGE;
  EXPECT_EQ(Bind(client, server.Url("/async")), MK_S_ASYNCHRONOUS);
  // The binding fills the client's fields on another thread, so nothing below may be read before
  // it has let go of the client.
  ASSERT_TRUE(client.WaitUntilReleased());
  EXPECT_EQ(client.result, S_OK);
  EXPECT_EQ(client.data, "later");
  ASSERT_GE(client.events.size(), 3u);
  EXPECT_EQ(client.events[0].what, "OnStartBinding");
  EXPECT_EQ(client.events[0].thread, std::this_thread::get_id());
  EXPECT_EQ(client.events[1].what, "GetBindInfo");
  EXPECT_EQ(client.events[1].thread, std::this_thread::get_id());
  // Only the first two callbacks run on the calling thread; from the third on they come from the
  // background.
  for (size_t i = 2; i < client.events.size(); ++i) EXPECT_NE(client.events[i].thread, std::this_thread::get_id());
  EXPECT_EQ(client.events.back().what, "OnStopBinding");
}

TEST(UrlMoniker, VerbsTakeMethodAndBodyFromTheBindInfo) {
  RawTestServer server;
  struct Case {
    uint32_t verb;
    const char* custom;
    const char* method;
    const char* sent_body;
    HRESULT result;
  };
  for (const Case& c : {Case{BINDVERB_GET, "", "GET", "", S_OK}, Case{BINDVERB_POST, "", "POST", "<post/>", S_OK},
                        Case{BINDVERB_PUT, "", "PUT", "", S_OK},
                        Case{BINDVERB_CUSTOM, "HEAD", "HEAD", "", INET_E_DATA_NOT_AVAILABLE}}) {
    SCOPED_TRACE(c.method);
    TestClient client;
    client.verb = c.verb;
    client.custom_verb = c.custom;
    // The same body is offered whatever the verb; sent_body in the table is what may reach the
    // server.
    client.body = "<post/>";
    EXPECT_EQ(Bind(client, server.Url("/v")), c.result);
    EXPECT_EQ(client.result, c.result);
    RecordedRequest req = server.LastRequest();
    EXPECT_EQ(req.method, c.method);
    EXPECT_EQ(req.body, c.sent_body);
    auto names = client.Names();
    // An answer to HEAD has no body, so no final data notification comes and the binding ends with
    // INET_E_DATA_NOT_AVAILABLE, although the server did answer.
    bool head = std::string(c.method) == "HEAD";
    EXPECT_EQ(std::count(names.begin(), names.end(), "OnDataAvailable 12"), head ? 0 : 1);
  }
}

TEST(UrlMoniker, AnyCompleteAnswerEndsWithSOk) {
  HttpTestServer server;
  // An HTTP error status does not fail the binding: the code goes to client.status and the body is
  // delivered as for a 200.
  for (int status : {404, 500}) {
    Reply reply = Reply::Gzipped("<e/>", "gzip");
    reply.status = status;
    server.SetReply(reply);
    TestClient client;
    EXPECT_EQ(Bind(client, server.Url("/e")), S_OK);
    EXPECT_EQ(client.status, static_cast<uint32_t>(status));
    EXPECT_EQ(client.data, reply.body);  // delivered as sent, not decoded
  }
}

TEST(UrlMoniker, ExtraHeadersAndCookiesFromBeginningTransaction) {
  RawTestServer server;
  // Cookies are kept outside the single binding, so the store is emptied before and after.
  // Leftovers could otherwise turn up in the Cookie header checked here or in another test.
  http::ClearCookies();
  TestClient client;
  client.extra_headers = "X-Extra: 1\r\nX-Two: 2\r\n";
  client.cookie = "session=42";
  EXPECT_EQ(Bind(client, server.Url("/x")), S_OK);
  RecordedRequest req = server.LastRequest();
  EXPECT_EQ(req.Header("X-Extra"), "1");
  EXPECT_EQ(req.Header("X-Two"), "2");
  EXPECT_EQ(req.Header("Cookie"), "session=42");
  EXPECT_EQ(req.Header("User-Agent"), "ORVO/4.68");
  http::ClearCookies();

  TestClient refused;
  // The second line has no colon, which refuses the whole block: not even X-Fine goes out, and the
  // server's count stays at the 1 of the first binding. The client still gets its one
  // OnStopBinding.
  refused.extra_headers = "X-Fine: 1\r\nX-Evil\r\n";
  EXPECT_EQ(Bind(refused, server.Url("/x")), INET_E_INVALID_REQUEST);
  EXPECT_EQ(server.RequestCount(), 1u);
  EXPECT_EQ(refused.stops, 1);
}

TEST(UrlMoniker, RedirectsAreReported) {
  RawTestServer server;
  server.SetHandler([](const RecordedRequest& req) {
    return req.path == "/old" ? Reply::Redirect(302, "/new") : Reply::Text(200, "moved here");
  });
  TestClient client;
  EXPECT_EQ(Bind(client, server.Url("/old")), S_OK);
  EXPECT_EQ(client.data, "moved here");
  auto texts = client.progress_texts;
  // Progress 3 is urlmon's redirecting status. Its text is the full target address, although the
  // redirect named only the path.
  EXPECT_NE(std::find(texts.begin(), texts.end(), "3 " + server.Url("/new")), texts.end());
}

TEST(UrlMoniker, FailuresEndWithTheirResults) {
  HttpTestServer untrusted(Tls::Untrusted), wrong(Tls::WrongHost);
  RawTestServer raw;
  Reply reset = Reply::Text(200, PatternBody(100000));
  // The connection breaks within the body, so a binding whose status was 200 still ends with a
  // download failure.
  reset.reset_after = 100;
  raw.SetReply(reset);
  struct Case {
    const char* name;
    std::string url;
    HRESULT result;
  };
  // The .invalid domain is reserved and does not resolve. An unknown issuer and a wrong host name
  // are separate cases that give the same result.
  for (const Case& c : {Case{"refused", "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/", INET_E_CANNOT_CONNECT},
                        Case{"unresolved", "http://host.invalid/", INET_E_RESOURCE_NOT_FOUND},
                        Case{"reset", raw.Url("/"), INET_E_DOWNLOAD_FAILURE},
                        Case{"untrusted", untrusted.Url("/"), INET_E_INVALID_CERTIFICATE},
                        Case{"host name", wrong.Url("/"), INET_E_INVALID_CERTIFICATE}}) {
    SCOPED_TRACE(c.name);
    TestClient client;
    EXPECT_EQ(Bind(client, c.url), c.result);
    EXPECT_EQ(client.result, c.result);
    EXPECT_EQ(client.stops, 1);
  }
}

TEST(UrlMoniker, SecurityProblemsAlwaysEndTheBinding) {
  HttpTestServer untrusted(Tls::Untrusted);
  // Neither the client's answer nor the ignore flag lets the binding go on: even S_OK ends with
  // INET_E_INVALID_CERTIFICATE.
  for (HRESULT answer : {E_ABORT, S_FALSE, S_OK}) {
    TestClient client;
    client.security_answer = answer;
    client.bind_flags = BINDF_IGNORESECURITYPROBLEM;
    EXPECT_EQ(Bind(client, untrusted.Url("/")), INET_E_INVALID_CERTIFICATE);
    // One entry means that the client was asked once and the connection was not tried again after
    // its answer.
    EXPECT_EQ(client.security_problems, (std::vector<uint32_t>{wininet::ERROR_INTERNET_INVALID_CA}));
    EXPECT_EQ(client.status, 0u);
  }
  EXPECT_EQ(untrusted.RequestCount(), 0u);
}

TEST(UrlMoniker, AbortFromACallbackEndsWithEAbort) {
  RawTestServer server;
  TestClient client;
  std::shared_ptr<IBinding> kept;
  // Abort runs inside a callback of the binding it ends, so it has to return before the binding is
  // over. The extra reference in `kept` is taken at the first progress call, so the binding can
  // still be used after Bind returns.
  client.on_progress = [&](uint32_t code) {
    if (code == BINDSTATUS_FINDINGRESOURCE) kept = client.binding;
    if (code == BINDSTATUS_SENDINGREQUEST) {
      EXPECT_EQ(client.binding->Abort(), S_OK);
    }
  };
  EXPECT_EQ(Bind(client, server.Url("/")), E_ABORT);
  EXPECT_EQ(client.result, E_ABORT);
  EXPECT_EQ(client.stops, 1);
  auto names = client.Names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "OnResponse 200"), 0);
  ASSERT_NE(kept, nullptr);
  // The result has already been delivered, so a second Abort changes nothing and reports that.
  EXPECT_EQ(kept->Abort(), INET_E_RESULT_DISPATCHED);
}

TEST(UrlMoniker, CredentialsOnlyFromTheClient) {
  RawTestServer server;
  server.SetHandler([](const RecordedRequest& req) {
    if (req.Header("Authorization") == "Basic dXNlcjpzZWNyZXQ=") return Reply::Text(200, "in");
    Reply challenge = Reply::Text(401, "no");
    challenge.headers.emplace_back("WWW-Authenticate", "Basic realm=\"r\"");
    return challenge;
  });
  TestClient none;
  // The client is asked once and gives no credentials, so the 401 is delivered as a complete
  // answer and the binding ends with S_OK.
  EXPECT_EQ(Bind(none, server.Url("/")), S_OK);
  EXPECT_EQ(none.status, 401u);
  auto names = none.Names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "Authenticate"), 1);
  TestClient with;
  with.supply_credentials = true;
  EXPECT_EQ(Bind(with, server.Url("/")), S_OK);
  EXPECT_EQ(with.status, 200u);
  EXPECT_EQ(with.data, "in");
}

TEST(UrlMoniker, BindingsShareKeptConnections) {
  HttpTestServer server;
  for (int i = 0; i < 2; ++i) {
    TestClient client;
    EXPECT_EQ(Bind(client, server.Url("/k")), S_OK);
  }
  auto reqs = server.Requests();
  ASSERT_EQ(reqs.size(), 2u);
  // The same client port means the same TCP connection, although each binding had its own client.
  EXPECT_EQ(reqs[0].client_port, reqs[1].client_port);
}

TEST(UrlMoniker, AddressChecks) {
  EXPECT_EQ(IsValidURL(nullptr, "http://h/p?q", 0), S_OK);
  EXPECT_EQ(IsValidURL(nullptr, "https://h/", 0), S_OK);
  EXPECT_EQ(IsValidURL(nullptr, "not a url", 0), S_FALSE);
  // The address is well formed, but its scheme is neither http nor https.
  EXPECT_EQ(IsValidURL(nullptr, "ftp://h/", 0), S_FALSE);
  std::shared_ptr<IMoniker> moniker;
  EXPECT_EQ(CreateURLMoniker(nullptr, "", &moniker), E_INVALIDARG);
  ASSERT_EQ(CreateURLMoniker(nullptr, "http://h/dir/page", &moniker), S_OK);
  std::shared_ptr<IMoniker> relative;
  ASSERT_EQ(CreateURLMoniker(moniker.get(), "other", &relative), S_OK);
  // The relative address replaces the last path segment: "other" against /dir/page gives
  // /dir/other.
  EXPECT_EQ(relative->url(), "http://h/dir/other");
  std::shared_ptr<IBindCtx> context;
  EXPECT_EQ(CreateAsyncBindCtx(0, nullptr, nullptr, &context), E_INVALIDARG);
  TestClient client;
  ASSERT_EQ(CreateAsyncBindCtx(0, &client, nullptr, &context), S_OK);
  std::shared_ptr<IStream> stream;
  // Storage cannot be requested as this interface, and the refused call must leave no reference on
  // the client.
  EXPECT_EQ(moniker->BindToStorage(context.get(), nullptr, Iid::HttpNegotiate, &stream), E_NOINTERFACE);
  EXPECT_EQ(client.refs(), 0);
}

}  // namespace
}  // namespace orvo::urlmon
