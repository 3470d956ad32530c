// A program that never calls the start routines: the first Client Alerts component starts the
// base run-time and the unit, and a call goes through as in any other program.
#include <gtest/gtest.h>

#include <orvo/apis/clientalerts/clientalerts_component.h>
#include "tests/support/raw_test_server.h"

namespace orvo {
namespace {

TEST(ClientAlertFirstUse, TheComponentStartsItsUnit) {
  testing::RawTestServer server;
  server.SetReply(
      testing::Reply::Text(200, R"({"Ack":"Success","SessionID":"S","SessionData":"D"})", "application/json"));
  TeBayClientAlert c;
  c.Session()->setAppID("app");
  c.Session()->setClientAlertUrl(server.Url("/ca"));
  c.Login().Request()->ClientAlertsAuthToken()->SetValue("t");
  ASSERT_TRUE(c.Call()) << c.Error().EStr;
  EXPECT_EQ(c.Login().Response()->SessionID()->Value(), "S");
}

}  // namespace
}  // namespace orvo
