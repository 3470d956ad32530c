// A program that never calls the start routines: the first component of each service starts the
// base run-time and the service's units, and a call goes through as in any other program.
#include <gtest/gtest.h>

#include "tests/apis/services/services.h"

namespace orvo::services_test {
namespace {

using testing::RawTestServer;
using testing::Reply;

TEST(ServicesFirstUse, EachComponentStartsItsUnits) {
  for (const Service& s : Services()) {
    SCOPED_TRACE(s.name);
    RawTestServer server;
    server.SetReply(Reply::Text(200, Answer(s, s.call, Ack(s, "Warning") + Errors(s, "21", "w")), "text/xml"));
    std::unique_ptr<Client> c = Configured(s, server);
    EXPECT_TRUE(c->Component().Call()) << c->Component().Error().EStr;
    EXPECT_EQ(c->Component().Error().EStr, "EBAY Warning : w");
    EXPECT_EQ(FirstErrorMessage(s, c->ResponseObject()), "w");
  }
}

}  // namespace
}  // namespace orvo::services_test
