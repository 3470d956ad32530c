// The Client Alerts component: its four call views and the classes they hand out, the root name
// the answer converts under, an application's objects (an element-class response among them)
// sent, read and let go, and started calls of two components at once.
#include <gtest/gtest.h>

#include <chrono>

#include <orvo/platform/msg/pump.h>
#include "tests/apis/clientalerts/clientalerts_support.h"
#include "tests/support/raw_test_server.h"

namespace orvo::clientalerts_test {
namespace {

using testing::RawTestServer;
using testing::Reply;

// Runs the component against a local HTTP server and checks which objects its call views hand out,
// what goes into the query string and how the JSON answer comes back as schema objects. A call
// takes its request from a view, sends it with Call or Start, converts the answer to XML and reads
// that into the response object. The constant registers the unit's start and stop during static
// initialization, before the tests run; GoogleTest then owns the environment.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new UnitsEnvironment);

// One row per call view. The expected names are the macro's own arguments turned into text, so a
// row cannot name one class and test another.
struct ViewCase {
  const char* property;
  const char* requestClass;
  const char* responseClass;
  // Fills, in this order, the request class name, the response class name, the call name and the
  // flag for shared ownership.
  std::function<void(std::string&, std::string&, std::string&, bool&)> run;
};

// A new component's view: its type, the classes its Request() and Response() make (owned by the
// component, one view object shared by all), and the call name those classes send.
#define ORVO_CA_VIEW_CASE(Prop, Req, Resp)                                                                   \
  ViewCase{#Prop, #Req, #Resp, [](std::string& req, std::string& resp, std::string& call, bool& shared) {        \
             static_assert(                                                                                \
                 std::is_same_v<decltype(std::declval<TeBayClientAlert&>().Prop()), TeBayCA_##Prop##_function>); \
             static_assert(std::is_same_v<TeBayCA_##Prop##_function, TeBayCallView<Req, Resp>>);           \
             TeBayClientAlert c;                                                                           \
             TeBayCA_##Prop##_function v = c.get_##Prop##_function();                                      \
             shared = v.Function() == c.Login().Function() && v.Function()->Owner() == &c;                 \
             Req* r = v.Request();                                                                         \
             req = r->ClassName();                                                                         \
             resp = v.Response()->ClassName();                                                             \
             shared = shared && r->Owner() == &c && c.Response()->Owner() == &c && c.Request() == r;      \
             call = TeBayXmlClient::CallNameOf(r->ClassName(), c.Rules().lowerCaseCallName);                \
           }},

// Wrong view types already fail to compile through the static assertions in the macro; the loop
// checks what is known at run time. The call name must equal the property name, so
// TeBayCA_LoginRequestType has to give Login.
TEST(ClientAlertComponent, EveryCallViewHandsOutTheSchemaTypes) {
  const ViewCase cases[] = {
      ORVO_CA_VIEW_CASE(GetPublicAlerts, TeBayCA_GetPublicAlertsRequestType, TeBayCA_GetPublicAlertsResponseType)
          ORVO_CA_VIEW_CASE(GetUserAlerts, TeBayCA_GetUserAlertsRequestType, TeBayCA_GetUserAlertsResponseType)
              ORVO_CA_VIEW_CASE(Login, TeBayCA_LoginRequestType, TeBayCA_LoginResponseType)
                  ORVO_CA_VIEW_CASE(Logout, TeBayCA_LogoutRequestType, TeBayCA_LogoutResponseType)};
  for (const ViewCase& k : cases) {
    SCOPED_TRACE(k.property);
    std::string req, resp, call;
    bool shared = false;
    k.run(req, resp, call, shared);
    EXPECT_TRUE(shared);
    EXPECT_EQ(req, k.requestClass);
    EXPECT_EQ(resp, k.responseClass);
    EXPECT_EQ(call, k.property);
  }
}

// The server is declared before the component and so is destroyed after it, which keeps it there
// for as long as the component lives.
class ClientAlertObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    c.Session()->setAppID("app");
    c.Session()->setClientAlertUrl(server.Url("/ca"));
    c.HTTP()->SetRetries(1);
    // The JSON carries no root name, so the root seen in the converted document has to come from
    // the response class.
    server.SetReply(Reply::Text(200, R"({"Ack":"Success","SessionData":"D2"})", "application/json"));
  }
  RawTestServer server;
  Probe c;
};

TEST_F(ClientAlertObjects, TheAnswerConvertsUnderTheRootOfTheResponseType) {
  TeBayCA_GetUserAlertsRequestType* r = c.GetUserAlerts().Request();
  // Nothing is set on the request, yet the call must still go out.
  EXPECT_TRUE(r->IsNull());
  ASSERT_TRUE(c.Call()) << c.Error().EStr;
  // The request's own pairs stand between callname and appid. With none set, two separators meet:
  // "callname=GetUserAlerts&" followed by "&appid=app".
  EXPECT_EQ(server.LastRequest().query, "callname=GetUserAlerts&&appid=app&version=963&siteid=0");
  EXPECT_EQ(c.FXMLResponseStream->ToString(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><GetUserAlertsResponse><Ack>Success</Ack>"
            "<SessionData>D2</SessionData></GetUserAlertsResponse>");
  EXPECT_EQ(c.GetUserAlerts().Response()->SessionData()->Value(), "D2");
}

TEST_F(ClientAlertObjects, ApplicationObjectsAreSentReadAndLetGo) {
  // Element classes the application made: the view check keeps them (descendants of the types).
  auto request = TeBayCA_GetUserAlertsRequest::Make();
  request->SessionID()->SetValue("S1");
  auto response = TeBayCA_GetUserAlertsResponse::Make();
  // Raw pointers are passed and the local handles keep ownership, so the component must never free
  // these two objects.
  c.SetRequest(request.get());
  c.SetResponse(response.get());
  EXPECT_EQ(c.GetUserAlerts().Request(), request.get());
  EXPECT_EQ(c.GetUserAlerts().Response(), response.get());
  ASSERT_TRUE(c.Call()) << c.Error().EStr;
  // The pair text ends with its own separator, "SessionID=S1&", and the next part starts with one,
  // hence the double ampersand here too.
  EXPECT_EQ(server.LastRequest().query, "callname=GetUserAlerts&SessionID=S1&&appid=app&version=963&siteid=0");
  EXPECT_EQ(response->SessionData()->Value(), "D2");
  EXPECT_TRUE(c.FXMLResponseStream->ToString().find("<GetUserAlertsResponse><Ack>") != std::string::npos);

  // Another view lets them go unfreed (ASan would see a double free when they go out of scope).
  TeBayCA_LoginRequestType* login = c.Login().Request();
  // The Login view finds a request of another call and puts one of its own in place; the next
  // check shows that the response is exchanged with it.
  EXPECT_EQ(login->Owner(), &c);
  EXPECT_EQ(c.Response()->ClassName(), "TeBayCA_LoginResponseType");
  request->SessionID()->SetValue("still mine");
  response->SessionData()->SetValue("still mine");
  // Clear must drop the application's response without emptying it: the component's pointer
  // becomes null while the text set above stays.
  c.SetResponse(response.get());
  c.Clear();
  EXPECT_EQ(c.Response(), nullptr);
  EXPECT_EQ(response->SessionData()->Value(), "still mine");
}

TEST(ClientAlertStarted, TwoComponentsConvertOnTheirWorkersAtOnce) {
  RawTestServer server;
  server.SetHandler([](const testing::RecordedRequest& r) {
    // Echoes the session id back as the answer's data. The 10 is the length of "SessionID=", and
    // ids must be two characters long.
    std::string id = r.query.substr(r.query.find("SessionID=") + 10, 2);
    return Reply::Text(200, R"({"Ack":"Success","SessionData":")" + id + R"("})", "application/json");
  });
  TeBayClientAlert a, b;
  int done = 0;
  std::string senders;
  // The callbacks use their argument s and not the loop pointer c, which is gone by the time they
  // run.
  for (TeBayClientAlert* c : {&a, &b}) {
    c->Session()->setAppID("app");
    c->Session()->setClientAlertUrl(server.Url("/ca"));
    c->HTTP()->SetRetries(1);
    c->GetUserAlerts().Request()->SessionID()->SetValue(c == &a ? "AA" : "BB");
    c->SetOnSuccess([&](TeBayClientAlert* s) {
      ++done;
      senders += s == &a ? "a" : "b";
    });
    // A failure counts as done as well, so the wait ends at once instead of running into the 20
    // second limit.
    c->SetOnError([&](TeBayClientAlert*) { ++done; });
  }
  ASSERT_TRUE(a.Start());
  ASSERT_TRUE(b.Start());
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (done < 2 && std::chrono::steady_clock::now() < until) msg::WaitAndProcessMessages(20);
  ASSERT_EQ(done, 2);
  // Just successes add a letter, so two letters mean that neither call failed. Their order is left
  // open because either worker may finish first.
  EXPECT_EQ(senders.size(), 2u);
  EXPECT_EQ(a.GetUserAlerts().Response()->SessionData()->Value(), "AA");
  EXPECT_EQ(b.GetUserAlerts().Response()->SessionData()->Value(), "BB");
}

}  // namespace
}  // namespace orvo::clientalerts_test
