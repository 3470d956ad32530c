// A program that never calls the start routines: its first component starts the base run-time
// and the Trading units, and a call goes through as in any other program.
#include <gtest/gtest.h>

#include <orvo/apis/trading/trading_component.h>
#include "tests/support/raw_test_server.h"

namespace orvo {
namespace {

using testing::RawTestServer;
using testing::Reply;

bool OfficialTime(TeBayTrading& trading, RawTestServer& server) {
  TeBaySession* s = trading.Session();
  s->setDevID("dev");
  s->setAppID("app");
  s->setCertID("cert");
  s->setTradingUrl(server.Url("/ws/api.dll"));
  s->setEPSURL(server.Url("/eps"));
  server.SetReply(Reply::Text(200,
                              "<GeteBayOfficialTimeResponse xmlns=\"urn:ebay:apis:eBLBaseComponents\">"
                              "<Timestamp>2024-01-05T10:20:30.250Z</Timestamp><Ack>Success</Ack>"
                              "</GeteBayOfficialTimeResponse>",
                              "text/xml"));
  trading.GeteBayOfficialTime().Request();
  return trading.Call() && trading.GeteBayOfficialTime().Response()->Timestamp()->GetW3CValue() ==
                               "2024-01-05T10:20:30.250Z";
}

TEST(FirstUse, AComponentStartsTheRunTimeAndItsUnits) {
  RawTestServer server;
  TeBayTrading trading;
  EXPECT_TRUE(OfficialTime(trading, server)) << trading.Error().EStr;
}

// Explicit starts and finishes keep counting around a start made on first use: finishing what
// the program started leaves the run-time the components need.
TEST(FirstUse, ExplicitStartAndFinishStillCount) {
  RawTestServer server;
  auto first = std::make_unique<TeBayTrading>();
  TradingUnits_Initialize();
  TradingUnits_Finalize();
  TeBayTrading second;
  EXPECT_TRUE(OfficialTime(second, server)) << second.Error().EStr;
  first.reset();
  TradingUnits_Initialize();
  EXPECT_TRUE(OfficialTime(second, server)) << second.Error().EStr;
  TradingUnits_Finalize();
}

}  // namespace
}  // namespace orvo
