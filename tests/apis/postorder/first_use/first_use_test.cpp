// A program that never calls the start routines: the first component of each service starts
// the base run-time and the service's unit, and answers with lists (whose items are made by
// class name) are read as in any other program.
#include <gtest/gtest.h>

#include "tests/apis/postorder/services.h"
#include "tests/support/raw_test_server.h"

namespace orvo::postorder_test {
namespace {

using testing::RawTestServer;
using testing::Reply;

template <class C>
class FirstUse : public ::testing::Test {};
TYPED_TEST_SUITE(FirstUse, Components, ComponentNames);

TYPED_TEST(FirstUse, AComponentStartsItsUnit) {
  using S = ServiceOf<TypeParam>;
  ASSERT_EQ(ClassRegistry::Find(std::string(S::kPrefix) + "ErrorData"), nullptr);  // not started yet
  RawTestServer server;
  server.SetReply(Reply::Text(
      200,
      Answer(S::kNs, "getVersion",
             "<ack>Warning</ack><errorMessage><error><errorId>7</errorId><message>late</message></error></errorMessage>"),
      "text/xml"));
  TypeParam c;
  c.Session()->setAppID("app");
  (c.Session()->*S::kSetUrl)(server.Url("/"));
  c.getVersion().Request();
  EXPECT_TRUE(c.Call());
  EXPECT_EQ(c.Error().EStr, "EBAY Warning : late");
  EXPECT_EQ(c.Error().ECode, "7");
  EXPECT_NE(ClassRegistry::Find(std::string(S::kPrefix) + "ErrorData"), nullptr);
}

}  // namespace
}  // namespace orvo::postorder_test
