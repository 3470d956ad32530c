// The renewal of the OAuth access token against a loopback token endpoint: the refresh grant on
// the wire, what a grant changes in the session, refusals with the endpoint's words and never a
// secret, one renewal for many threads, the application's own renewer, and aborts.
#include <orvo/base/session/oauth_renewal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <orvo/base/session/ebay_session.h>
#include <orvo/base/transports/attempts.h>
#include <orvo/platform/http/error.h>
#include <orvo/platform/rtl/base64.h>
#include "tests/base/engine/fakes.h"
#include "tests/support/raw_test_server.h"

namespace orvo::test {
namespace {

using namespace std::chrono_literals;
using testing::RawTestServer;
using testing::RecordedRequest;
using testing::Reply;

Reply Json(int status, std::string body) { return Reply::Text(status, std::move(body), "application/json"); }

std::string Grant(const std::string& token, int expiresIn, const std::string& refresh = {}) {
  std::string body = R"({"access_token":")" + token + R"(","token_type":"User Access Token","expires_in":)" +
                     std::to_string(expiresIn);
  if (!refresh.empty()) body += R"(,"refresh_token":")" + refresh + R"(","refresh_token_expires_in":47304000)";
  return body + "}";
}

class Renewal : public ::testing::Test {
 protected:
  void SetUp() override {
    session.setAppID("My-App:1");
    session.setCertID("CERT-secret");
    session.setOAuthTokenUrl(endpoint.Url("/identity/v1/oauth2/token?x=1"));
    session.setOAuthRefreshToken("REFRESH+secret/1");
    session.setOAuthScope("https://api.example/oauth/api_scope");
  }
  RawTestServer endpoint;
  TeBaySession session{nullptr};
  TORVOError err;
};

TEST_F(Renewal, TheRefreshGrantOnTheWireAndWhatItGives) {
  endpoint.SetReply(Json(200, Grant("ACCESS-1", 7200)));
  ASSERT_TRUE(session.CanRenewOAuth());
  const auto before = std::chrono::system_clock::now();
  ASSERT_TRUE(session.RenewOAuth(err)) << err.EStr;
  ASSERT_EQ(endpoint.RequestCount(), 1u);
  RecordedRequest r = endpoint.LastRequest();
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/identity/v1/oauth2/token?x=1");
  EXPECT_EQ(r.Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(r.Header("Accept"), "application/json");
  // The client's identity form-encoded, then base64 (the colon of the identifier stays apart).
  std::string pair = "My-App%3A1:CERT-secret";
  std::string basic = Base64EncodeLines(reinterpret_cast<const uint8_t*>(pair.data()), pair.size());
  basic.erase(basic.size() - 2);
  EXPECT_EQ(r.Header("Authorization"), "Basic " + basic);
  EXPECT_EQ(r.body, "grant_type=refresh_token&refresh_token=REFRESH%2Bsecret%2F1&scope=https%3A%2F%2Fapi.example%2Foauth%2Fapi_scope");
  EXPECT_EQ(session.getOAuth(), "ACCESS-1");
  const auto expires = session.getOAuthExpiresAt();
  EXPECT_GE(expires, before + 7200s);
  EXPECT_LE(expires, std::chrono::system_clock::now() + 7200s);
  EXPECT_EQ(session.getOAuthRefreshToken(), "REFRESH+secret/1");  // not replaced: none came
  EXPECT_EQ(session.OAuthRenewals(), 1u);

  // A grant with a new refresh token replaces the old one; no scope, no scope sent.
  session.setOAuthScope("");
  endpoint.SetReply(Json(200, Grant("ACCESS-2", 0, "REFRESH-2")));
  ASSERT_TRUE(session.RenewOAuth(err)) << err.EStr;
  EXPECT_EQ(endpoint.LastRequest().body, "grant_type=refresh_token&refresh_token=REFRESH%2Bsecret%2F1");
  EXPECT_EQ(session.getOAuth(), "ACCESS-2");
  EXPECT_EQ(session.getOAuthRefreshToken(), "REFRESH-2");
  EXPECT_EQ(session.getOAuthExpiresAt(), std::chrono::system_clock::time_point{});  // not said: unknown
}

TEST_F(Renewal, ARenewalIsDueWithoutATokenOrWithinTheMargin) {
  endpoint.SetReply(Json(200, Grant("ACCESS", 7200)));
  // No token: due.
  ASSERT_TRUE(session.RenewOAuthIfDue(err, 30, nullptr));
  EXPECT_EQ(endpoint.RequestCount(), 1u);
  // Two hours left, five minutes of margin: not due.
  ASSERT_TRUE(session.RenewOAuthIfDue(err, 30, nullptr));
  EXPECT_EQ(endpoint.RequestCount(), 1u);
  // Within the margin: due.
  session.setOAuthExpiresAt(std::chrono::system_clock::now() + 299s);
  ASSERT_TRUE(session.RenewOAuthIfDue(err, 30, nullptr));
  EXPECT_EQ(endpoint.RequestCount(), 2u);
  // A token of the application's without a known expiry: never due before a call.
  session.setOAuth("APP-TOKEN");
  EXPECT_EQ(session.getOAuthExpiresAt(), std::chrono::system_clock::time_point{});
  ASSERT_TRUE(session.RenewOAuthIfDue(err, 30, nullptr));
  EXPECT_EQ(endpoint.RequestCount(), 2u);
  EXPECT_EQ(session.getOAuth(), "APP-TOKEN");
  // A larger margin makes an expiry two hours off due.
  session.setOAuthExpiresAt(std::chrono::system_clock::now() + 2h);
  session.setOAuthRenewMarginSec(3 * 3600);
  ASSERT_TRUE(session.RenewOAuthIfDue(err, 30, nullptr));
  EXPECT_EQ(endpoint.RequestCount(), 3u);
  // Without what renewing needs, nothing is due and nothing is asked.
  session.setOAuth("");
  session.setOAuthRefreshToken("");
  EXPECT_FALSE(session.CanRenewOAuth());
  EXPECT_TRUE(session.RenewOAuthIfDue(err, 30, nullptr));
  EXPECT_EQ(endpoint.RequestCount(), 3u);
}

TEST_F(Renewal, ARefusedTokenIsRenewedOnlyWhileTheSessionStillHoldsIt) {
  endpoint.SetReply(Json(200, Grant("NEW", 7200)));
  session.setOAuth("OLD");
  ASSERT_TRUE(session.RenewRefusedOAuth("STALE", err, 30, nullptr));  // another call renewed already
  EXPECT_EQ(endpoint.RequestCount(), 0u);
  ASSERT_TRUE(session.RenewRefusedOAuth("OLD", err, 30, nullptr));
  EXPECT_EQ(endpoint.RequestCount(), 1u);
  EXPECT_EQ(session.getOAuth(), "NEW");
}

TEST_F(Renewal, ARefusalGivesTheEndpointsErrorAndNeverASecret) {
  struct Row {
    const char* what;
    Reply reply;
    uint16_t type;
    std::string code;
    std::string detail;  // the record's text after "... : "
  };
  const std::string where = "(" + http::AddressForMessages(endpoint.Url("/identity/v1/oauth2/token")) + ")";
  const Row rows[] = {
      {"invalid grant", Json(400, R"({"error":"invalid_grant","error_description":"the refresh token REFRESH+secret/1 is expired"})"),
       3, "invalid_grant",
       "HTTP Error : the OAuth token endpoint refused the renewal " + where +
           ": invalid_grant: the refresh token **** is expired"},
      {"invalid client", Json(401, R"({"error":"invalid_client","error_description":"client CERT-secret\nunknown"})"), 3,
       "invalid_client",
       "HTTP Error : the OAuth token endpoint refused the renewal " + where + ": invalid_client: client **** unknown"},
      {"no JSON", Reply::Text(503, "<html>down</html>"), 3, "503",
       "HTTP Error : the OAuth token endpoint refused the renewal " + where + ": HTTP 503"},
      {"no access token", Json(200, R"({"token_type":"x"})"), 3, "2",
       "HTTP Layer Error : OAuth token renewal: the answer holds no access token " + where},
      {"not JSON", Reply::Text(200, "token=abc"), 3, "2",
       "HTTP Layer Error : OAuth token renewal: the answer is not a JSON object " + where},
      {"an error with status 200", Json(200, R"({"error":"temporarily_unavailable"})"), 3, "2",
       "HTTP Layer Error : OAuth token renewal: temporarily_unavailable " + where},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    session.setOAuth("KEPT");
    endpoint.SetReply(row.reply);
    EXPECT_FALSE(session.RenewOAuth(err));
    EXPECT_EQ(err.EType, row.type);
    EXPECT_EQ(err.ECode, row.code);
    EXPECT_EQ(err.EStr, row.detail);
    EXPECT_EQ(session.getOAuth(), "KEPT");  // a refusal changes nothing
  }
  // Nothing listening: the exchange's reason, with the host only.
  session.setOAuthTokenUrl("http://127.0.0.1:" + std::to_string(testing::UnusedPort()) + "/token?secret=1");
  EXPECT_FALSE(session.RenewOAuth(err));
  EXPECT_EQ(err.EType, 3);
  EXPECT_EQ(err.EStr.rfind("HTTP Layer Error : OAuth token renewal: connection refused (127.0.0.1:", 0), 0u) << err.EStr;
  EXPECT_EQ(err.EStr.find("secret"), std::string::npos) << err.EStr;
}

TEST(TokenAnswers, WhatIsReadFromAnAnswer) {
  struct Row {
    int status;
    const char* body;
    bool granted;
    const char* token;
    int64_t expires;
    const char* error;
  };
  const Row rows[] = {
      {200, R"({"access_token":"a","expires_in":60})", true, "a", 60, ""},
      {200, R"({"expires_in":"90","access_token":"b"})", true, "b", 90, ""},
      {200, R"({"access_token":"c","expires_in":-5})", true, "c", 0, ""},
      {200, R"({"access_token":"d","expires_in":1.5})", true, "d", 0, ""},
      {200, R"({"access_token":"e"})", true, "e", 0, ""},
      {200, R"({"access_token":""})", false, "", 0, ""},
      {200, R"({"access_token":7})", false, "", 0, ""},
      {200, R"([1,2])", false, "", 0, ""},
      {200, "", false, "", 0, ""},
      {400, R"({"access_token":"f","error":"invalid_scope"})", false, "", 0, "invalid_scope"},
      {401, R"({"error":{"nested":1}})", false, "", 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.body);
    TTokenAnswer a = ReadTokenAnswer(row.status, row.body);
    EXPECT_EQ(a.granted, row.granted);
    EXPECT_EQ(a.grant.accessToken, row.token);
    EXPECT_EQ(a.grant.expiresInSec, row.expires);
    EXPECT_EQ(a.error, row.error);
  }
}

// Eight threads find the token due at once: the endpoint sees one renewal, and every thread
// the new token. The endpoint answers late, so that the others come while it runs.
TEST_F(Renewal, EightThreadsAtOnceRenewOnce) {
  Reply slow = Json(200, Grant("SHARED", 7200));
  slow.delay = 200ms;
  endpoint.SetReply(slow);
  for (bool afterRefusal : {false, true}) {
    SCOPED_TRACE(afterRefusal ? "after a refusal of the same token" : "due before a call");
    endpoint.ClearRequests();
    session.setOAuth(afterRefusal ? "REFUSED" : "");
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([&] {
        TORVOError e;
        bool renewed = afterRefusal ? session.RenewRefusedOAuth("REFUSED", e, 30, nullptr)
                                    : session.RenewOAuthIfDue(e, 30, nullptr);
        if (renewed && session.getOAuth() == "SHARED") ++ok;
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok.load(), 8);
    EXPECT_EQ(endpoint.RequestCount(), 1u);
  }
}

// Waiting threads take the outcome of the renewal they waited for, a refusal too.
TEST_F(Renewal, ThreadsThatWaitedShareARefusal) {
  Reply slow = Json(400, R"({"error":"invalid_grant"})");
  slow.delay = 300ms;
  endpoint.SetReply(slow);
  std::vector<std::thread> threads;
  std::atomic<int> refused{0};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      TORVOError e;
      if (!session.RenewOAuthIfDue(e, 30, nullptr) && e.ECode == "invalid_grant") ++refused;
    });
  }
  for (auto& t : threads) t.join();
  // Each one either waited for the renewal under way and took its refusal, or (coming after it
  // had ended) was refused itself.
  EXPECT_EQ(refused.load(), 8);
  EXPECT_GE(endpoint.RequestCount(), 1u);
}

TEST_F(Renewal, TheApplicationsOwnRenewer) {
  int asked = 0;
  session.SetOAuthRenewer([&](TeBaySession& s, TOAuthGrant& grant, std::string& failure) {
    ++asked;
    EXPECT_EQ(&s, &session);
    if (asked == 2) {
      failure = "the vault is locked";
      return false;
    }
    grant.accessToken = "FROM-THE-APP";
    grant.expiresInSec = 3600;
    return true;
  });
  session.setOAuthTokenUrl("");  // not needed by a renewer
  ASSERT_TRUE(session.CanRenewOAuth());
  ASSERT_TRUE(session.RenewOAuthIfDue(err, 30, nullptr)) << err.EStr;
  EXPECT_EQ(session.getOAuth(), "FROM-THE-APP");
  EXPECT_GT(session.getOAuthExpiresAt(), std::chrono::system_clock::now() + 3500s);
  EXPECT_FALSE(session.RenewOAuth(err));
  EXPECT_EQ(err.EStr, "HTTP Layer Error : OAuth token renewal: the vault is locked");
  EXPECT_EQ(session.getOAuth(), "FROM-THE-APP");
  EXPECT_EQ(endpoint.RequestCount(), 0u);
  EXPECT_EQ(asked, 2);
}

// An abort ends a renewal under way, and the wait of a thread for another's renewal, at once
// (a missed wake-up would hold this test for the endpoint's 30 s).
TEST_F(Renewal, AnAbortEndsTheRenewalAndTheWaitForIt) {
  Reply stalled = Json(200, Grant("LATE", 7200));
  stalled.delay = 30s;
  endpoint.SetReply(stalled);
  std::atomic<bool> abortFirst{false}, abortSecond{false};
  std::atomic<bool> firstResult{true}, secondResult{true};
  std::thread first([&] {
    TORVOError e;
    firstResult = session.RenewOAuthIfDue(e, 60, &abortFirst);
  });
  ASSERT_TRUE(endpoint.WaitForRequests(1));
  std::thread second([&] {
    TORVOError e;
    secondResult = session.RenewOAuthIfDue(e, 60, &abortSecond);
  });
  abortSecond = true;  // the waiting one first: the renewal goes on
  SignalAbort(&abortSecond);
  second.join();
  EXPECT_FALSE(secondResult.load());
  abortFirst = true;
  SignalAbort(&abortFirst);
  first.join();
  EXPECT_FALSE(firstResult.load());
  EXPECT_EQ(session.getOAuth(), "");
  endpoint.ReleaseStalls();
}

// A renewal that another call's abort ended is not this call's outcome: it renews itself.
TEST_F(Renewal, AnotherCallsAbortLeavesTheWaitingCallToRenewItself) {
  auto count = std::make_shared<std::atomic<int>>(0);
  endpoint.SetHandler([count](const RecordedRequest&) {
    if ((*count)++ > 0) return Json(200, Grant("SECOND", 7200));
    Reply stalled = Json(200, Grant("FIRST", 7200));
    stalled.delay = 30s;
    return stalled;
  });
  std::atomic<bool> abortFirst{false};
  std::atomic<bool> firstResult{true}, secondResult{false};
  std::thread first([&] {
    TORVOError e;
    firstResult = session.RenewOAuthIfDue(e, 60, &abortFirst);
  });
  ASSERT_TRUE(endpoint.WaitForRequests(1));
  TORVOError secondErr;
  std::thread second([&] { secondResult = session.RenewOAuthIfDue(secondErr, 60, nullptr); });
  abortFirst = true;
  SignalAbort(&abortFirst);
  first.join();
  second.join();
  EXPECT_FALSE(firstResult.load());
  EXPECT_TRUE(secondResult.load()) << secondErr.EStr;
  EXPECT_EQ(session.getOAuth(), "SECOND");
  EXPECT_EQ(endpoint.RequestCount(), 2u);
  endpoint.ReleaseStalls();
}

}  // namespace
}  // namespace orvo::test
