// Which WWW-Authenticate challenges the engine answers with Basic credentials: a challenge whose
// scheme is "Basic", wherever it stands in the list of challenges, and nothing that only starts
// with those letters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/http/http_test_support.h"

namespace orvo::http::testing {
namespace {

struct ChallengeCase {
  std::vector<std::string> values;  // one WWW-Authenticate line each
  bool basic;
};

TEST(EngineAuthChallenge, BasicIsAnsweredOnlyWhereAChallengeNamesIt) {
  const ChallengeCase cases[] = {
      {{"Basic realm=\"ws\""}, true},
      {{"basic"}, true},
      {{"BASIC  realm=x"}, true},
      {{"Negotiate", "Basic realm=\"x\""}, true},
      // Several challenges in one line: Basic after another scheme and its parameters.
      {{"Negotiate, Basic realm=\"x\""}, true},
      {{"Newauth realm=\"apps\", type=1, title=\"Login, \\\"apps\\\"\", Basic realm=\"simple\""}, true},
      {{"Bearer abc==, Basic"}, true},
      // Schemes that only start with the letters, a parameter named so, quoted text.
      {{"Basicish realm=x"}, false},
      {{"Basic-Like"}, false},
      {{"Digest realm=\"a\", basic=1"}, false},
      {{"Digest realm=\"x, Basic realm=y\""}, false},
      {{"Bearer"}, false},
      {{""}, false},
  };
  for (const ChallengeCase& c : cases) {
    HeaderFields fields;
    for (const std::string& v : c.values) fields.push_back({"WWW-Authenticate", v});
    EXPECT_EQ(detail::AsksForBasic(fields), c.basic) << ::testing::PrintToString(c.values);
  }
}

TEST(EngineAuthChallenge, BasicAfterAnotherSchemeInOneLineGetsTheCredentials) {
  RawTestServer server;
  server.SetHandler([](const RecordedRequest& req) {
    if (req.Header("Authorization") == "Basic dXNlcjpwQHNz") return Reply::Text(200, "welcome");
    Reply challenge = Reply::Text(401, "who are you");
    challenge.headers.emplace_back("WWW-Authenticate", "Negotiate, Basic realm=\"test\"");
    return challenge;
  });
  Outcome out = Exchange(Session::Create(), server.Url("/"), [](Request& r) { r.SetCredentials("user", "p@ss"); });
  ASSERT_TRUE(out.ok);
  EXPECT_EQ(out.status, 200);
  EXPECT_EQ(out.body, "welcome");
}

}  // namespace
}  // namespace orvo::http::testing
