// Trading calls on every transport against loopback servers: which calls are repeated after
// their request may have reached the service, the session's pauses, and the OAuth access token
// renewed by a loopback token endpoint before a call and after an answer 401, once for calls
// on several threads, and between the pages of a walk.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <orvo/apis/trading/trading_component.h>
#include <orvo/base/engine/ebay_pages.h>
#include <orvo/base/transports/attempts.h>
#include "tests/support/paged_service.h"
#include "tests/support/raw_test_server.h"

namespace orvo {
namespace {

using namespace std::chrono_literals;
using testing::RawTestServer;
using testing::RecordedRequest;
using testing::Reply;

// The pauses between attempts, recorded instead of waited.
std::mutex gPausesLock;
std::vector<std::chrono::milliseconds> gPauses;

class Env : public ::testing::Environment {
 public:
  void SetUp() override {
    TradingUnits_Initialize();
    SetRetryWait([](std::chrono::milliseconds pause, const std::atomic<bool>* flag) {
      std::lock_guard g(gPausesLock);
      gPauses.push_back(pause);
      return !AbortIsSet(flag);
    });
  }
  void TearDown() override {
    SetRetryWait({});
    TradingUnits_Finalize();
  }
};
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new Env);

const char* const kTransports[] = {"TeBayWinInetHTTPLayer", "TeBayWinHttpHTTPLayer", "TeBayWinHttpComHTTPLayer",
                                   "TeBayUrlMonHTTPLayer"};

std::string Answer(std::string_view call) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + std::string(call) +
         "Response xmlns=\"urn:ebay:apis:eBLBaseComponents\"><Ack>Success</Ack></" + std::string(call) + "Response>";
}

Reply Json(int status, std::string body) { return Reply::Text(status, std::move(body), "application/json"); }
Reply Grant(const std::string& token, int expiresIn = 7200) {
  return Json(200, R"({"access_token":")" + token + R"(","token_type":"User Access Token","expires_in":)" +
                       std::to_string(expiresIn) + "}");
}

class TokensAndRetries : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    Configure(*trading.Session());
    trading.HTTP()->SetLayerClassName(GetParam());
    trading.HTTP()->SetRetries(3);
    std::lock_guard g(gPausesLock);
    gPauses.clear();
  }
  void Configure(TeBaySession& s) {
    s.setDevID("dev");
    s.setAppID("app");
    s.setCertID("cert");
    s.setToken("auth-token");
    s.setTradingUrl(service.Url("/ws/api.dll"));
    s.setEPSURL(service.Url("/eps"));
  }
  void ConfigureRenewal(TeBaySession& s) {
    s.setOAuthTokenUrl(endpoint.Url("/identity/v1/oauth2/token"));
    s.setOAuthRefreshToken("refresh-1");
    s.setOAuthScope("scope-a scope-b");
  }
  // The service answers a request with `good` as its IAF token, and 401 to any other.
  void AnswerOnlyToken(const std::string& good) {
    service.SetHandler([good](const RecordedRequest& r) {
      std::string call = r.Header("X-EBAY-API-CALL-NAME");
      return r.Header("X-EBAY-API-IAF-TOKEN") == good ? Reply::Text(200, Answer(call), "text/xml")
                                                       : Reply::Text(401, "token refused");
    });
  }
  static std::vector<std::chrono::milliseconds> Pauses() {
    std::lock_guard g(gPausesLock);
    return gPauses;
  }

  RawTestServer service, endpoint;
  TeBayTrading trading;
};

// First a reset after the request went out, then the answer: a read is repeated; a write only
// with an InvocationID or where the session allows it.
TEST_P(TokensAndRetries, WriteCallsAreRepeatedOnlyWhereTheyMayBe) {
  struct Row {
    const char* what;
    bool write;
    bool invocationId;
    bool sessionAllows;
    bool repeated;
  };
  const Row rows[] = {
      {"GetItem", false, false, false, true},
      {"AddItem", true, false, false, false},
      {"AddItem with an InvocationID", true, true, false, true},
      {"AddItem where the session allows it", true, false, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    trading.Clear();
    RawTestServer server;
    auto count = std::make_shared<std::atomic<int>>(0);
    server.SetHandler([count, write = row.write](const RecordedRequest&) {
      if ((*count)++ == 0) {
        Reply reset;
        reset.reset_unanswered = true;
        return reset;
      }
      return Reply::Text(200, Answer(write ? "AddItem" : "GetItem"), "text/xml");
    });
    trading.Session()->setTradingUrl(server.Url("/ws/api.dll"));
    trading.Session()->setRetryWriteCalls(row.sessionAllows);
    if (row.write) {
      auto* request = trading.AddItem().Request();
      request->Item()->Title()->SetValue("Lamp");
      if (row.invocationId) request->InvocationID()->SetValue("0123456789ABCDEF0123456789ABCDEF");
    } else {
      trading.GetItem().Request()->ItemID()->SetValue("110012345678");
    }
    EXPECT_EQ(trading.Call(), row.repeated) << trading.Error().EStr;
    EXPECT_EQ(server.RequestCount(), row.repeated ? 2u : 1u);
    TORVOError e = trading.Error();
    ASSERT_FALSE(e.EAttempts.empty());
    if (!row.repeated) {
      EXPECT_NE(e.EAttempts[0].find("the request may have reached the service"), std::string::npos) << e.EAttempts[0];
    }
  }
}

TEST_P(TokensAndRetries, TheSessionsDelaysShapeThePauses) {
  trading.Session()->setRetryBaseDelayMs(2000);
  trading.Session()->setRetryMaxDelayMs(4000);
  auto count = std::make_shared<std::atomic<int>>(0);
  service.SetHandler([count](const RecordedRequest&) {
    Reply busy = Reply::Text(503, "busy");
    if (++*count == 2) busy.headers.emplace_back("Retry-After", "10");
    return busy;
  });
  trading.GeteBayOfficialTime().Request();
  EXPECT_FALSE(trading.Call());
  EXPECT_EQ(service.RequestCount(), 3u);
  std::vector<std::chrono::milliseconds> pauses = Pauses();
  ASSERT_EQ(pauses.size(), 2u);
  EXPECT_LE(pauses[0], 2000ms);
  EXPECT_EQ(pauses[1], 4000ms);  // Retry-After 10 s, kept to the ceiling
  ASSERT_EQ(trading.Error().EAttempts.size(), 3u);
}

TEST_P(TokensAndRetries, ATokenIsRenewedBeforeTheCallThatNeedsIt) {
  ConfigureRenewal(*trading.Session());
  endpoint.SetReply(Grant("ACCESS-1", 60));  // a minute: within the margin at the next call
  AnswerOnlyToken("ACCESS-1");
  trading.GeteBayOfficialTime().Request();
  ASSERT_TRUE(trading.Call()) << trading.Error().EStr;
  ASSERT_EQ(endpoint.RequestCount(), 1u);
  RecordedRequest grant = endpoint.LastRequest();
  EXPECT_EQ(grant.body, "grant_type=refresh_token&refresh_token=refresh-1&scope=scope-a%20scope-b");
  EXPECT_EQ(grant.Header("Authorization"), "Basic YXBwOmNlcnQ=");  // app:cert
  RecordedRequest call = service.LastRequest();
  EXPECT_EQ(call.Header("X-EBAY-API-IAF-TOKEN"), "ACCESS-1");
  EXPECT_EQ(call.body.find("RequesterCredentials"), std::string::npos);

  // Due again (60 s left, 300 s of margin): renewed before the call.
  endpoint.SetReply(Grant("ACCESS-2"));
  AnswerOnlyToken("ACCESS-2");
  ASSERT_TRUE(trading.Call()) << trading.Error().EStr;
  EXPECT_EQ(endpoint.RequestCount(), 2u);
  EXPECT_EQ(service.LastRequest().Header("X-EBAY-API-IAF-TOKEN"), "ACCESS-2");
  // Two hours left: not due.
  ASSERT_TRUE(trading.Call());
  EXPECT_EQ(endpoint.RequestCount(), 2u);
  EXPECT_EQ(service.RequestCount(), 3u);
}

TEST_P(TokensAndRetries, ARefusedRenewalFailsTheCallWithTheEndpointsWords) {
  ConfigureRenewal(*trading.Session());
  endpoint.SetReply(Json(400, R"({"error":"invalid_grant","error_description":"refresh-1 has expired"})"));
  trading.GeteBayOfficialTime().Request();
  EXPECT_FALSE(trading.Call());
  TORVOError e = trading.Error();
  EXPECT_EQ(e.EType, etHTTPError);
  EXPECT_EQ(e.ECode, "invalid_grant");
  EXPECT_NE(e.EStr.find("refused the renewal"), std::string::npos) << e.EStr;
  EXPECT_NE(e.EStr.find("invalid_grant: **** has expired"), std::string::npos) << e.EStr;
  for (const char* secret : {"refresh-1", "cert"}) EXPECT_EQ(e.EStr.find(secret), std::string::npos) << e.EStr;
  EXPECT_EQ(service.RequestCount(), 0u);
}

TEST_P(TokensAndRetries, AnAnswer401IsFollowedByOneRenewalAndTheCallOnceMore) {
  ConfigureRenewal(*trading.Session());
  trading.Session()->setOAuth("OLD");  // its expiry unknown: not renewed before the call
  endpoint.SetReply(Grant("NEW"));
  AnswerOnlyToken("NEW");
  trading.GeteBayOfficialTime().Request();
  ASSERT_TRUE(trading.Call()) << trading.Error().EStr;
  std::vector<RecordedRequest> calls = service.Requests();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Header("X-EBAY-API-IAF-TOKEN"), "OLD");
  EXPECT_EQ(calls[1].Header("X-EBAY-API-IAF-TOKEN"), "NEW");
  EXPECT_EQ(endpoint.RequestCount(), 1u);
  std::vector<std::string> lines = trading.Error().EAttempts;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "attempt 1: HTTP 401; not repeated: another attempt cannot mend it");
  EXPECT_EQ(lines[1], "the OAuth token was renewed after the answer 401");

  // Refused again with the new token: no second renewal, the call fails with the 401.
  endpoint.SetReply(Grant("NEWER"));
  AnswerOnlyToken("NONE");
  EXPECT_FALSE(trading.Call());
  EXPECT_EQ(trading.Error().ECode, "401");
  EXPECT_EQ(endpoint.RequestCount(), 2u);
  EXPECT_EQ(service.RequestCount(), 4u);

  // Without what renewing needs, a 401 is the call's answer.
  trading.Session()->setOAuthRefreshToken("");
  EXPECT_FALSE(trading.Call());
  EXPECT_EQ(endpoint.RequestCount(), 2u);
  EXPECT_EQ(service.RequestCount(), 5u);
}

// Eight components on eight threads share a session whose token the service refuses: one
// renewal, and every call succeeds with the new token.
TEST_P(TokensAndRetries, EightCallsOnEightThreadsRenewOnce) {
  TeBaySession shared(nullptr);
  Configure(shared);
  ConfigureRenewal(shared);
  shared.setOAuth("OLD");
  Reply slow = Grant("NEW");
  slow.delay = 100ms;
  endpoint.SetReply(slow);
  AnswerOnlyToken("NEW");
  std::vector<std::unique_ptr<TeBayTrading>> components;
  for (int i = 0; i < 8; ++i) {
    components.push_back(std::make_unique<TeBayTrading>(nullptr));
    components.back()->SetSession(&shared);
    components.back()->HTTP()->SetLayerClassName(GetParam());
    components.back()->GeteBayOfficialTime().Request();
  }
  std::atomic<int> succeeded{0};
  std::vector<std::thread> threads;
  for (auto& c : components)
    threads.emplace_back([&succeeded, component = c.get()] {
      if (component->Call()) ++succeeded;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(succeeded.load(), 8);
  EXPECT_EQ(endpoint.RequestCount(), 1u);
  EXPECT_EQ(shared.getOAuth(), "NEW");
  components.clear();
}

TEST_P(TokensAndRetries, TheApplicationsOwnTokenFunction) {
  int asked = 0;
  trading.Session()->SetOAuthRenewer([&](TeBaySession&, TOAuthGrant& grant, std::string&) {
    grant.accessToken = "APP-" + std::to_string(++asked);
    return true;
  });
  AnswerOnlyToken("APP-1");
  trading.GeteBayOfficialTime().Request();
  ASSERT_TRUE(trading.Call()) << trading.Error().EStr;
  EXPECT_EQ(asked, 1);
  AnswerOnlyToken("APP-2");  // the first one is refused now: renewed after the 401
  ASSERT_TRUE(trading.Call()) << trading.Error().EStr;
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(endpoint.RequestCount(), 0u);
}

// A walk over the pages of GetSellerList whose token expires between two pages: known to expire
// within the margin (renewed before the next page), or refused by the service from page 2 on
// (renewed after the 401, and page 2 asked for again).
TEST_P(TokensAndRetries, ATokenThatExpiresBetweenTwoPagesOfAWalk) {
  const TPagedCallInfo& row = PagedCallRow(TPagedCallOf<TeBayT_GetSellerListRequest>::kRows, "");
  testing::PagedService paged(service, {.root = "GetSellerListResponse",
                                        .ns = "urn:ebay:apis:eBLBaseComponents",
                                        .ack = "Ack",
                                        .row = &row,
                                        .itemId = "ItemID"});
  ConfigureRenewal(*trading.Session());
  auto grants = std::make_shared<std::atomic<int>>(0);
  endpoint.SetHandler([grants](const RecordedRequest&) { return Grant("T" + std::to_string(++*grants)); });
  for (bool refusedByTheService : {false, true}) {
    SCOPED_TRACE(refusedByTheService ? "refused by the service from page 2 on" : "known to expire");
    auto tokens = std::make_shared<std::vector<std::string>>();
    auto lock = std::make_shared<std::mutex>();
    service.SetHandler([&paged, tokens, lock, refusedByTheService](const RecordedRequest& r) {
      const std::string token = r.Header("X-EBAY-API-IAF-TOKEN");
      {
        std::lock_guard g(*lock);
        tokens->push_back(token);
      }
      if (refusedByTheService && token == "T1" && testing::PageNumberIn(r.body) >= 2)
        return Reply::Text(401, "token expired");
      return paged.Respond(r);
    });
    paged.Script({.pages = 3, .perPage = 2});
    *grants = 0;
    endpoint.ClearRequests();
    trading.Session()->setOAuth("");
    std::vector<std::string> ids;
    bool ok = Pages(trading.GetSellerList()).Call([&](TeBayT_GetSellerListResponse* page, const TeBayPageInfo& info) {
      for (TeBayT_ItemType* item : *page->ItemArray()->Item()) ids.push_back(item->ItemID()->Value());
      // As if the time went by: the token's end comes within the margin.
      if (!refusedByTheService && info.index == 1)
        trading.Session()->setOAuthExpiresAt(std::chrono::system_clock::now() + 60s);
    });
    ASSERT_TRUE(ok) << trading.Error().EStr;
    EXPECT_EQ(ids, paged.IdsOf(1, 3));
    EXPECT_EQ(endpoint.RequestCount(), 2u);
    const std::vector<std::string> want = refusedByTheService ? std::vector<std::string>{"T1", "T1", "T2", "T2"}
                                                              : std::vector<std::string>{"T1", "T2", "T2"};
    std::lock_guard g(*lock);
    EXPECT_EQ(*tokens, want);
  }
  service.Stop();  // its handler uses `paged`, which goes first
}

INSTANTIATE_TEST_SUITE_P(Transports, TokensAndRetries, ::testing::ValuesIn(kTransports),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           return name.substr(5, name.size() - 5 - 9);
                         });

}  // namespace
}  // namespace orvo
