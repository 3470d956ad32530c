// A program that never calls the start routines: the first component of each service starts
// the base run-time and the service's unit, and an answer with a list (whose items are made by
// class name) is read as in any other program.
#include <gtest/gtest.h>

#include "tests/apis/lms/calls/families.h"
#include "tests/support/raw_test_server.h"

namespace orvo::lms_test {
namespace {

using testing::RawTestServer;
using testing::Reply;

template <class F>
class FirstUse : public ::testing::Test {};
TYPED_TEST_SUITE(FirstUse, Families, FamilyNames);

TYPED_TEST(FirstUse, AComponentStartsItsUnit) {
  using F = TypeParam;
  const std::string probe = F::Response::kClassInfo.name;
  ASSERT_EQ(ClassRegistry::Find(probe), nullptr);  // not started yet
  RawTestServer server;
  server.SetReply(
      Reply::Text(200, Answer(F::kNs, F::kCall, F::Ack("Warning") + F::Error("7", "late")), "text/xml"));
  typename F::Component c;
  c.Session()->setAppID("app");
  (c.Session()->*F::kSetUrl)(server.Url("/"));
  F::Prepare(c);
  EXPECT_TRUE(c.Call()) << c.Error().EStr;
  EXPECT_EQ(c.Error().EStr, "EBAY Warning : late");
  EXPECT_EQ(c.Error().ECode, "7");
  EXPECT_NE(ClassRegistry::Find(probe), nullptr);
}

}  // namespace
}  // namespace orvo::lms_test
