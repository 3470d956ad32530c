// Which calls count as writes, and the retry policy the engine hands the transport of a call.
#include <orvo/base/engine/retry_rules.h>

#include <gtest/gtest.h>

#include "tests/base/engine/fakes.h"

namespace orvo::test {
namespace {

// The names vary in case, as in getUserCases and GETITEM, and the bare verb Get counts as a read
// too.
TEST(RetryRules, CallsThatOnlyReadAreToldByTheirVerb) {
  for (const char* read : {"GetItem", "GeteBayOfficialTime", "getUserCases", "findItemsAdvanced", "FindProducts",
                           "FetchToken", "VerifyAddItem", "downloadFile", "GETITEM", "Get"})
    EXPECT_FALSE(IsWriteCall(read)) << read;
  // A name without a known reading verb falls on the write side, even an empty one. Targeted
  // contains "get" but does not begin with it, and Ge is only part of the verb.
  for (const char* write : {"AddItem", "ReviseItem", "RelistFixedPriceItem", "EndItems", "CompleteSale", "PlaceOffer",
                            "RespondToBestOffer", "LeaveFeedback", "SendInvoice", "SetUserNotes", "DeleteMyMessages",
                            "RevokeToken", "UploadSiteHostedPictures", "VeROReportItems", "ConfirmIdentity",
                            "uploadFile", "createUploadJob", "startUploadJob", "abortJob", "issueRefund",
                            "provideTrackingInfo", "addSellerProfile", "updateBundles", "createDSRSummaryByPeriod",
                            "EPS", "", "Ge", "Targeted"})
    EXPECT_TRUE(IsWriteCall(write)) << write;
}

class RetryPolicies : public ::testing::Test {
 protected:
  void SetUp() override { TFakeHTTPLayer::Reset(); }
};

TEST_F(RetryPolicies, TheEngineHandsTheSessionsPolicyToTheTransport) {
  TFakeClient client;
  client.NewObjects();  // an AddThings request: a write
  TeBaySession& s = *client.Session();
  ASSERT_TRUE(client.Call());
  // Apart from repeatDelivered, a session left at its defaults must give the default policy.
  TRetryPolicy expected;
  expected.repeatDelivered = false;
  EXPECT_EQ(client.Transport()->RetryPolicy(), expected);

  s.setRetryBaseDelayMs(100);
  s.setRetryMaxDelayMs(900);
  s.setRetryWriteCalls(true);
  // The same client and request are called again, so the changed settings must be read for each
  // call and not only for the first.
  ASSERT_TRUE(client.Call());
  EXPECT_EQ(client.Transport()->RetryPolicy(), (TRetryPolicy{.baseDelayMs = 100, .maxDelayMs = 900, .repeatDelivered = true}));
  EXPECT_EQ(RetryPolicyFor(s, *client.RequestObject()), client.Transport()->RetryPolicy());
}

TEST_F(RetryPolicies, ANewCallStartsWithoutTheAttemptLinesOfTheLastOne) {
  TFakeClient client;
  client.NewObjects();
  TFakeHTTPLayer::succeed = false;
  // The hook runs before the transport is called, so it stands in for a transport that recorded an
  // attempt.
  client.during = [](TFakeClient& c) { c.FErr.EAttempts = {"attempt 1: HTTP 500; no attempt left"}; };
  EXPECT_FALSE(client.Call());
  EXPECT_EQ(client.Error().EAttempts.size(), 1u);
  client.during = nullptr;
  // This call fails as well, so the empty list comes from the start of the new call and not from a
  // success.
  EXPECT_FALSE(client.Call());
  EXPECT_TRUE(client.Error().EAttempts.empty());
}

}  // namespace
}  // namespace orvo::test
