// Client Alerts calls against loopback servers: the GET address byte for byte as the server
// receives it (through each of the four transports), the captures, the outcome of every kind of
// answer, requests that cannot be built, the session check, failures on the wire that must not
// show the query, aborts at each step, and the real answers of the shared corpus.
#include <gtest/gtest.h>

#include <thread>

#include <orvo/platform/http/settings.h>
#include "tests/apis/clientalerts/clientalerts_support.h"
#include "tests/support/corpus.h"
#include "tests/support/raw_test_server.h"

namespace orvo::clientalerts_test {
namespace {

using testing::RawTestServer;
using testing::RecordedRequest;
using testing::Reply;

// Drives a client through complete calls against a local server and checks both ends: what arrived
// on the wire, and what the client kept as result, error record and captures. A test picks a call
// by asking for its request object, fills in fields, sets the server's reply and then runs Call.
// The client and server live for a whole test, so cases in a loop inherit the session, address and
// reply left by the case before, and their order matters. Tests with a parameter repeat the work
// for each transport. The environment registered here belongs to gtest, which sets it up before
// the first test and deletes it.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new UnitsEnvironment);

// Used as the default reply and also spelled out in converted form in the capture and abort tests,
// so a change to this text has to be made there too.
constexpr const char* kSuccess = R"({"Ack":"Success","Timestamp":"2014-08-21T03:36:20.404Z"})";

// Starts a server and a client with a valid session for each test. Through Probe the tests reach
// the streams, the HTTP layer and the abort flag of the client directly.
class ClientAlertCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    TeBaySession* s = client.Session();
    s->setAppID("App-Key_1");
    s->setClientAlertUrl(server.Url("/ws/ecasvc/ClientAlerts"));
    // Zero is a real site and not "unset": the query still carries siteid=0, as the first address
    // case shows.
    s->setSiteID(0);
    client.HTTP()->SetRetries(1);
    // The reply stays in force until a test sets another one.
    server.SetReply(Reply::Text(200, kSuccess, "application/json"));
  }
  // Built anew from the server at each use, so a case that appended something to the address
  // leaves no trace in the next.
  std::string Base() const { return server.Url("/ws/ecasvc/ClientAlerts"); }
  std::string RequestCapture() const { return client.FXMLRequestStream->ToString(); }
  std::string ResponseCapture() const { return client.FXMLResponseStream->ToString(); }

  // Declared before the client and so destroyed after it: the client never outlives the server it
  // talks to.
  RawTestServer server;
  Probe client;
};

// The request lines of the library's own: none for a GET of this service.
std::vector<std::string> OwnHeaders(const RecordedRequest& r) {
  std::vector<std::string> lines;
  // Headers a transport adds on its own account, such as Host, are passed over. Content-Type and
  // Content-Length are collected because a GET without a body has no use for them.
  for (const auto& [name, value] : r.headers)
    if (name.starts_with("X-EBAY") || name.starts_with("EBAY-") || name == "Content-Type" ||
        name == "Content-Length" || name == "XML-ENGINE-VENDOR")
      lines.push_back(name + ": " + value);
  return lines;
}

// The cases run on one client in the order given. Site 15, set by the second, is still in the
// addresses of the third and fourth. A case added in between has to allow for that.
TEST_F(ClientAlertCalls, AddressesAsTheServerReceivesThem) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    // The double "&" before appid belongs to the address: it is there with request fields and
    // without, so do not tidy it away in the expected text.
    std::string target;  // path and query as on the request line
    const char* call;
  } cases[] = {
      {"GetUserAlerts at site 0",
       [&] {
         // Asking for the request object also makes this the call that Call will send; the name
         // ends up in callname and in RequestType.
         auto* r = client.GetUserAlerts().Request();
         r->SessionID()->SetValue("SID");
         r->SessionData()->SetValue("SDATA");
       },
       "/ws/ecasvc/ClientAlerts?callname=GetUserAlerts&SessionID=SID&SessionData=SDATA&&appid=App-Key_1&version=963"
       "&siteid=0",
       "GetUserAlerts"},
      {"Login without a field",
       [&] {
         // No field is set, so no pair is written for one, and the query goes from callname=Login
         // straight to the session's part.
         client.Login().Request();
         client.Session()->setSiteID(15);
       },
       "/ws/ecasvc/ClientAlerts?callname=Login&&appid=App-Key_1&version=963&siteid=15", "Login"},
      {"GetPublicAlerts with a channel",
       [&] {
         // Lists are flattened into indexed names counted from zero. The second event type of the
         // first descriptor becomes ChannelDescriptor(0).EventType(1), with a dot between the
         // levels.
         auto* r = client.GetPublicAlerts().Request();
         auto* d = r->ChannelDescriptor()->New();
         d->ChannelType()->set_Item();
         d->ChannelID()->SetValue("110012345678");
         d->EventType()->New()->SetW3CValue("ItemEnded");
         d->EventType()->New()->SetW3CValue("PriceChange");
       },
       "/ws/ecasvc/ClientAlerts?callname=GetPublicAlerts&ChannelDescriptor(0).ChannelType=Item"
       "&ChannelDescriptor(0).ChannelID=110012345678&ChannelDescriptor(0).EventType(0)=ItemEnded"
       "&ChannelDescriptor(0).EventType(1)=PriceChange&&appid=App-Key_1&version=963&siteid=15",
       "GetPublicAlerts"},
      {"an application key that needs encoding",
       [&] {
         client.Logout().Request()->SessionID()->SetValue("S");
         // Unescaped, this key would put a second siteid pair into the query. Its "&" becomes %26,
         // "=" becomes %3D and the blank %20, so the whole text stays the value of appid.
         client.Session()->setAppID("a&siteid=3 x");
       },
       "/ws/ecasvc/ClientAlerts?callname=Logout&SessionID=S&&appid=a%26siteid%3D3%20x&version=963&siteid=15",
       "Logout"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    // An ASSERT, because after a failed call LastRequest could still be the request of the case
    // before and the comparisons would mislead.
    ASSERT_TRUE(client.Call()) << client.Error().EStr;
    RecordedRequest r = server.LastRequest();
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, c.target);
    EXPECT_EQ(r.body, "");
    EXPECT_EQ(OwnHeaders(r), std::vector<std::string>{});
    EXPECT_EQ(client.RequestType(), c.call);
    // A GET sends no document, so both views of the request, the XML capture and the raw text,
    // stay empty.
    EXPECT_EQ(RequestCapture(), "");
    EXPECT_EQ(client.HTTTPRequest(), "");
    EXPECT_EQ(client.FHTTPLayer->getRequestHeaderList().Count(), 0);
  }
}

TEST_F(ClientAlertCalls, CapturesHoldTheConvertedAnswerAndTheRawJson) {
  client.GetUserAlerts().Request();
  ASSERT_TRUE(client.Call());
  // JSON has no root name, so the root element is named after the response type; the abort test
  // gets AbortingResponse from its own type in the same way. The members follow in the order of
  // the JSON.
  EXPECT_EQ(ResponseCapture(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><GetUserAlertsResponse><Ack>Success</Ack>"
            "<Timestamp>2014-08-21T03:36:20.404Z</Timestamp></GetUserAlertsResponse>");
  // The raw text is kept beside the conversion, byte for byte, which makes it the place to look
  // when a conversion surprises.
  EXPECT_EQ(client.HTTTPResponse(), kSuccess);
  EXPECT_EQ(RequestCapture(), "");
  EXPECT_EQ(client.GetUserAlerts().Response()->Timestamp()->GetW3CValue(), "2014-08-21T03:36:20.404Z");
}

// An amount arrives in JSON as an object of its value and its currency; after the call the
// response's amount holds both, and so does each amount of a list of alerts.
TEST_F(ClientAlertCalls, AmountsArriveWithTheirValueAndCurrency) {
  // The adjacent raw strings join into one JSON text with two events, each holding its amount
  // under a different member, ItemSold and ItemWon.
  server.SetReply(Reply::Text(200,
                              R"({"Ack":"Success","ClientAlerts":{"ClientAlertEvent":[)"
                              R"({"EventType":"ItemSold","ItemSold":{"ItemID":"171285956209",)"
                              R"("CurrentPrice":{"Value":39.95,"CurrencyID":"AUD"},"Quantity":6}},)"
                              R"({"EventType":"ItemWon","ItemWon":{"CurrentPrice":{"Value":0.5,"CurrencyID":"USD"}}}]}})",
                              "application/json"));
  client.GetUserAlerts().Request();
  ASSERT_TRUE(client.Call()) << client.Error().EStr;
  TeBayCA_ClientAlertsEventType_Array* events = client.GetUserAlerts().Response()->ClientAlerts()->ClientAlertEvent();
  // Stops the test before Get(1) is called on a list that came out shorter.
  ASSERT_EQ(events->Count(), 2);
  struct Case {
    TeBayCA_AmountType* amount;
    const char* value;
    const char* currency;
  } cases[] = {{events->Get(0)->ItemSold()->CurrentPrice(), "39.95", "AUD"},
               {events->Get(1)->ItemWon()->CurrentPrice(), "0.5", "USD"}};
  // The JSON numbers 39.95 and 0.5 have to come back in the same spelling, without padding or
  // rounding, as the comparison is on text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_FALSE(c.amount->IsNull());
    EXPECT_EQ(c.amount->GetW3CValue(), c.value);
    EXPECT_EQ(c.amount->currencyID()->GetW3CValue(), c.currency);
  }
  // The values around the amount are read as well.
  EXPECT_EQ(events->Get(0)->ItemSold()->ItemID()->GetW3CValue(), "171285956209");
  // Quantity is a JSON number while ItemID is a JSON string; both are read back as text.
  EXPECT_EQ(events->Get(0)->ItemSold()->Quantity()->GetW3CValue(), "6");
}

// One answer and what Call makes of it. The type is 0 for success, 1 for a warning and 2 for a
// failure in this table, and a warning still returns true. The code is text, since services send
// values such as "11.1".
struct Outcome {
  const char* name;
  std::string answer;
  bool result;
  uint16_t type;
  const char* code;
  std::string text;
};

TEST_F(ClientAlertCalls, OutcomeOfEveryKindOfAnswer) {
  // Well-formed JSON that is too deep: 201 arrays inside one another, placed in the object that
  // also says Success. The Ack must not be believed when the rest is refused.
  const std::string deep = std::string(201, '[') + std::string(201, ']');
  // An error entry counts when it has its long message. Without one, as with ErrorCode 5, the
  // record falls back to code "1" and the bare "EBAY Error" or "EBAY Warning". An answer without
  // an Ack, whether other JSON, HTML or refused text, gives code "2" and names the call. In the
  // last case the member name contains markup; it must not turn into an Ack element that overrides
  // the real Failure.
  const Outcome cases[] = {
      {"success", kSuccess, true, 0, "0", ""},
      {"failure", R"({"Ack":"Failure","Errors":[{"ErrorCode":"2","LongMessage":"L","ShortMessage":"S"}]})", false, 2,
       "2", "EBAY Error : L"},
      {"warning", R"({"Ack":"Warning","Errors":[{"ErrorCode":"21","LongMessage":"Long","ShortMessage":"S"}]})", true,
       1, "21", "EBAY Warning : Long"},
      {"failure without errors", R"({"Ack":"Failure"})", false, 2, "1", "EBAY Error"},
      {"warning without errors", R"({"Ack":"Warning","Errors":[]})", true, 1, "1", "EBAY Warning"},
      {"an error without its long message", R"({"Ack":"Failure","Errors":[{"ErrorCode":"5","ShortMessage":"S"}]})",
       false, 2, "1", "EBAY Error"},
      {"a code that is no number stays as it is",
       R"({"Ack":"PartialFailure","Errors":[{"ErrorCode":"11.1","LongMessage":"x"}]})",
       false, 2, "11.1", "EBAY Error : x"},
      {"no Ack", R"({"Timestamp":"2014-08-21T03:36:20.404Z"})", false, 2, "2",
       "Call not supported by server : GetUserAlerts"},
      {"an HTML page", "<html><body><h1>Service Unavailable</h1></body></html>", false, 2, "2",
       "Call not supported by server : GetUserAlerts"},
      {"nesting beyond the limit", R"({"Ack":"Success","x":)" + deep + "}", false, 2, "2",
       "Call not supported by server : GetUserAlerts"},
      {"a forged element in a member name", R"({"Ack":"Failure","x><Ack>Success</Ack><y":1})", false, 2, "1",
       "EBAY Error"},
  };
  for (const Outcome& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string& answer = k.answer;
    // Set before Call, which runs to the end on this thread and leaves its outcome in Error and
    // the captures.
    server.SetReply(Reply::Text(200, answer, "application/json"));
    client.GetUserAlerts().Request();
    EXPECT_EQ(client.Call(), k.result);
    TORVOError e = client.Error();
    EXPECT_EQ(e.EType, k.type);
    EXPECT_EQ(e.ECode, k.code);
    EXPECT_EQ(e.EStr, k.text);
    // The raw text is kept for answers that are no JSON too, so the HTML page can still be read
    // after the failure.
    EXPECT_EQ(client.HTTTPResponse(), answer);
    // An answer that cannot be read as JSON is converted to a root element without content, so the
    // capture begins the same way in all of these cases.
    EXPECT_TRUE(ResponseCapture().starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?><GetUserAlertsResponse>"))
        << ResponseCapture();
  }
}

// An answer of more distinct member names than the reader takes is refused while the JSON is
// read, before it is converted: the call fails with entry 4 naming the bound. One name fewer
// (100,000 with Ack and Extra) is read and converted; the reader skips the unknown ones.
TEST_F(ClientAlertCalls, AnAnswerOfTooManyDistinctNamesIsRefusedWhileItIsRead) {
  // Ack and Extra count as names too: 99998 generated names make exactly 100000 and pass, 99999
  // make 100001 and fail.
  for (int extra : {99998, 99999}) {
    SCOPED_TRACE(extra);
    std::string answer = R"({"Ack":"Success","Extra":{)";
    // The comma goes in front of each pair except the first, giving "n0":1,"n1":1 and so on. The
    // names must differ, since it is distinct names that are counted.
    for (int i = 0; i < extra; ++i) answer += (i ? ",\"n" : "\"n") + std::to_string(i) + "\":1";
    answer += "}}";
    server.SetReply(Reply::Text(200, answer, "application/json"));
    client.GetUserAlerts().Request();
    const bool ok = client.Call();
    TORVOError e = client.Error();
    if (extra == 99998) {
      EXPECT_TRUE(ok) << e.EStr;
      continue;
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(e.EType, 4);
    // Within type 4 the code tells the side: "2" for an answer that could not be read, "1" for a
    // request that could not be built, as in the test of unsendable requests.
    EXPECT_EQ(e.ECode, "2");
    EXPECT_EQ(e.EStr, "XML Parsing Error : The JSON text holds more than 100000 distinct member names");
    // Unlike text that is not JSON, which leaves an empty root element, this refusal comes before
    // anything is converted and leaves no capture.
    EXPECT_EQ(ResponseCapture(), "");
  }
}

// A stored answer of the corpus that is not JSON as it stands (a comma before a closing brace).
TEST_F(ClientAlertCalls, AStoredAnswerThatIsNotJsonIsNoAnswer) {
  // Has to come before the file is read: the next line dereferences the optional that CorpusAnswer
  // returns.
  ORVO_SKIP_WITHOUT_CORPUS(corpus::CorpusRoot() / "clientalerts" / "LogoutResponse-LogoutSuccess.json");
  const std::string answer = *CorpusAnswer("LogoutResponse-LogoutSuccess.json");
  server.SetReply(Reply::Text(200, answer, "application/json"));
  // The stored text answers a Logout, but the call made is GetUserAlerts, and the error names the
  // call made.
  client.GetUserAlerts().Request();
  EXPECT_FALSE(client.Call());
  TORVOError e = client.Error();
  EXPECT_EQ(e.EType, 2);
  EXPECT_EQ(e.ECode, "2");
  EXPECT_EQ(e.EStr, "Call not supported by server : GetUserAlerts");
  EXPECT_EQ(client.HTTTPResponse(), answer);
  // Nothing is salvaged from the part before the stray comma; the root is empty although the raw
  // answer is kept in full.
  EXPECT_EQ(ResponseCapture(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><GetUserAlertsResponse></GetUserAlertsResponse>");
}

// Everything here fails before a connection is used. The request count is never reset, so its zero
// after a case covers the earlier cases as well.
TEST_F(ClientAlertCalls, RequestsThatCannotBeBuiltAreNotSent) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::string text;
  } cases[] = {
      {"a nested object outside a list",
       [&] {
         // The call is chosen first and its request object replaced afterwards; in the other order
         // the choice would put the regular request in place again.
         client.GetUserAlerts().Request();
         auto* r = TCATest_NestedRequest::Create(&client);
         r->Descriptor()->ChannelID()->SetValue("1");
         client.SetRequest(r);
       },
       "XML Parsing Error : XWSDLObjectToPNVInternal TXWSDLClass Not Implemented"},
      {"a service address with a line break",
       [&] {
         // Also moves the client off the nested request of the first case, which could not be
         // built whatever the address.
         client.Login().Request();
         // On the wire the line break would end the request line and make the rest a header of its
         // own, so the address is refused, not escaped.
         client.Session()->setClientAlertUrl(Base() + "\r\nX-Evil: 1");
       },
       "XML Parsing Error : The ClientAlertUrl holds a control character or a blank"},
      {"a service address with a blank",
       [&] { client.Session()->setClientAlertUrl(Base() + " HTTP/1.1"); },
       "XML Parsing Error : The ClientAlertUrl holds a control character or a blank"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    EXPECT_FALSE(client.Call());
    EXPECT_EQ(client.Error().EType, 4);
    EXPECT_EQ(client.Error().ECode, "1");
    EXPECT_EQ(client.Error().EStr, c.text);
    EXPECT_EQ(RequestCapture(), "");
    EXPECT_EQ(server.RequestCount(), 0u);
  }
}

// Empties one setting at a time, so that the message can be tied to it. Call makes the same check
// as IsSessionValid and reports the reason without sending.
TEST_F(ClientAlertCalls, SessionNeedsTheApplicationKeyAndTheAddress) {
  client.Login().Request();
  EXPECT_TRUE(client.IsSessionValid());
  client.Session()->setAppID("");
  EXPECT_FALSE(client.IsSessionValid());
  EXPECT_FALSE(client.Call());
  EXPECT_EQ(client.Error().EStr, "EBAY Session is NOT valid : AppID is empty");
  // The key is filled in again before the address is emptied, leaving the address as the single
  // thing wrong.
  client.Session()->setAppID("k");
  client.Session()->setClientAlertUrl("");
  EXPECT_FALSE(client.IsSessionValid());
  EXPECT_FALSE(client.Call());
  EXPECT_EQ(client.Error().EStr, "EBAY Session is NOT valid : ClientAlertUrl is empty");
  EXPECT_EQ(server.RequestCount(), 0u);
  // The same number that the expected addresses carry as version=963; a new version has to be
  // changed in each of them.
  EXPECT_EQ(client.APIVersion(), "963");
}

// Every transport sends the address as built (no escape decoded on the way), and a failure on
// the wire leaves no part of the query in the error record, whose Login carries a credential.
class ClientAlertTransports : public ::testing::TestWithParam<const char*> {};

// First sends two calls whose values need escaping and compares the query as received, then
// provokes three failures and searches the error record for remains of the query. GetParam names
// the transport, which is chosen before the first call.
TEST_P(ClientAlertTransports, EscapesSurviveAndFailuresHideTheQuery) {
  RawTestServer server;
  TeBayClientAlert client;
  client.HTTP()->SetLayerClassName(GetParam());
  client.HTTP()->SetRetries(1);
  client.Session()->setAppID("app");
  client.Session()->setClientAlertUrl(server.Url("/ca"));

  // The session of a real Login answer: its values hold "+", "/" and "=".
  ORVO_SKIP_WITHOUT_CORPUS(corpus::CorpusRoot() / "clientalerts" / "LoginResponse-LoginSuccess.json");
  std::optional<std::string> login = CorpusAnswer("LoginResponse-LoginSuccess.json");
  server.SetReply(Reply::Text(200, *login, "application/json"));
  client.Login().Request()->ClientAlertsAuthToken()->SetValue("secret+token/1=");
  ASSERT_TRUE(client.Call()) << client.Error().EStr;
  // "+" arrives as %2B, "/" as %2F and "=" as %3D. A transport that decoded and rebuilt the
  // address would change this text, and a bare "+" is commonly read as a blank.
  EXPECT_EQ(server.LastRequest().query, "callname=Login&ClientAlertsAuthToken=secret%2Btoken%2F1%3D&&appid=app"
                                        "&version=963&siteid=0");
  // Taken as strings of their own before the next call replaces what the client holds as its
  // current request and response.
  const std::string id = client.Login().Response()->SessionID()->Value();
  const std::string data = client.Login().Response()->SessionData()->Value();
  // Guards the test itself: session values without one of these characters would pass whether or
  // not escaping works.
  ASSERT_NE(id.find_first_of("+/="), std::string::npos);
  auto encode = [](std::string s) {
    std::string out;
    // Covers just the three characters the stored session is known to hold. A stored answer with
    // others that need escaping would require more cases here.
    for (char c : s) out += c == '+' ? "%2B" : c == '/' ? "%2F" : c == '=' ? "%3D" : std::string(1, c);
    return out;
  };
  auto* get = client.GetUserAlerts().Request();
  get->SessionID()->SetValue(id);
  get->SessionData()->SetValue(data);
  server.SetReply(Reply::Text(200, kSuccess, "application/json"));
  ASSERT_TRUE(client.Call()) << client.Error().EStr;
  EXPECT_EQ(server.LastRequest().query, "callname=GetUserAlerts&SessionID=" + encode(id) + "&SessionData=" +
                                            encode(data) + "&&appid=app&version=963&siteid=0");

  // The cases build on one another: the address and the reply set by one remain until a later one
  // changes them.
  struct Failure {
    const char* what;
    std::function<void()> prepare;
    const char* text;  // the start of the record's text
  } failures[] = {
      {"status 500", [&] { server.SetReply(Reply::Text(500, "secret+token")); }, "HTTP Error"},
      {"nothing listening",
       [&] {
         client.Session()->setClientAlertUrl("http://127.0.0.1:" + std::to_string(testing::UnusedPort()) + "/ca");
       },
       "HTTP Layer Error"},
      {"a query longer than a transport takes",
       [&] {
         // Undoes the dead address of the case before. The status 500 reply is still in force, so
         // the call fails even if a transport does send this query.
         client.Session()->setClientAlertUrl(server.Url("/ca"));
         // Transports differ in how they meet 70000 characters, so the expected start is just
         // "HTTP", common to both kinds of error text.
         client.Login().Request()->MessageID()->SetValue(std::string(70000, 'm'));
       },
       "HTTP"},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.what);
    client.Login().Request()->ClientAlertsAuthToken()->SetValue("secret+token/1=");
    f.prepare();
    EXPECT_FALSE(client.Call());
    TORVOError e = client.Error();
    EXPECT_EQ(e.EType, 3);
    EXPECT_TRUE(e.EStr.starts_with(f.text)) << e.EStr;
    // Both text fields of the record are searched. The question mark is included because finding
    // it would mean that some of the address beyond its path had got in.
    for (const std::string& text : {e.EStr, e.ECode})
      for (const char* part : {"secret", "callname", "appid", "?"})
        EXPECT_EQ(text.find(part), std::string::npos) << text;
  }
}

// The calls carry their credentials in the query of the address: no redirect to another origin
// (another port, or https on a plain server, another port or the same one) is followed, whatever
// the status; the other server sees no connection, no TLS handshake starts, the refusal is not
// retried, and the record names the other origin only. Within the origin the call goes on.
TEST_P(ClientAlertTransports, RedirectsToAnotherOriginAreRefusedOnce) {
  // The first server issues the redirects and the second is the foreign origin by plain http;
  // their https addresses on the same ports provide two more.
  RawTestServer start, other;
  start.SetHandler([&](const RecordedRequest& r) {
    // Has to be tested before the status is parsed: for "/arrived" the substring would be
    // "rrived", on which std::stoi throws.
    if (r.path == "/arrived") return Reply::Text(200, kSuccess, "application/json");
    // The path tells the handler what to do: "/o302" has the letter o at index 1 and the status
    // from index 2, so it answers 302 towards the other server.
    int status = std::stoi(r.path.substr(2));  // "/s307": same origin, "/o307", "/h307", "/p307": others
    switch (r.path[1]) {
      // The query is passed on in the new address, so the redirect itself carries the credential
      // and following it would hand that over.
      case 's': return Reply::Redirect(status, start.Url("/arrived?" + r.query));
      case 'o': return Reply::Redirect(status, other.Url("/arrived?" + r.query));
      case 'h': return Reply::Redirect(status, other.SilentTlsUrl("/arrived?" + r.query));
      default: return Reply::Redirect(status, start.SilentTlsUrl("/arrived?" + r.query));
    }
  });
  // The other server would answer with success, so a redirect that was followed turns the call's
  // result around and cannot go unnoticed.
  other.SetReply(Reply::Text(200, kSuccess, "application/json"));
  TeBayClientAlert client;
  client.HTTP()->SetLayerClassName(GetParam());
  // Three, so that a refusal treated like an ordinary connection failure would show as more than
  // one request.
  client.HTTP()->SetRetries(3);
  client.Session()->setAppID("app");
  for (int status : {301, 302, 303, 307, 308}) {
    for (char where : {'s', 'o', 'h', 'p'}) {
      SCOPED_TRACE(std::to_string(status) + " to " + where);
      // Makes the counts below hold for one round: five statuses with four targets give twenty
      // rounds on the same pair of servers.
      start.ClearRequests();
      client.Session()->setClientAlertUrl(start.Url("/" + std::string(1, where) + std::to_string(status)));
      // A handshake that starts all the same ends soon.
      client.HTTP()->SetTimeOut(where == 'h' || where == 'p' ? 2 : 60);
      client.Login().Request()->ClientAlertsAuthToken()->SetValue("secret");
      bool ok = client.Call();
      if (where == 's') {
        EXPECT_TRUE(ok) << client.Error().EStr;
        // The redirecting request and the one to /arrived. LastRequest is then the second, and the
        // token must still be in its query.
        ASSERT_EQ(start.RequestCount(), 2u);
        EXPECT_NE(start.LastRequest().query.find("ClientAlertsAuthToken=secret"), std::string::npos);
        continue;
      }
      // Rebuilds the origin the message should name. Target p is the first server's own host and
      // port with https, so a different scheme alone makes another origin.
      const std::string origin = where == 'o'   ? other.Origin()
                                 : where == 'h' ? "https://127.0.0.1:" + std::to_string(other.port())
                                                : "https://127.0.0.1:" + std::to_string(start.port());
      EXPECT_FALSE(ok);
      TORVOError e = client.Error();
      EXPECT_EQ(e.EType, 3);
      EXPECT_NE(e.EStr.find("redirect to another origin refused"), std::string::npos) << e.EStr;
      // The closing bracket directly after the port shows that no path or query follows the origin
      // in the text.
      EXPECT_NE(e.EStr.find("(" + origin + ")"), std::string::npos) << e.EStr;
      EXPECT_EQ(e.EStr.find("secret"), std::string::npos) << e.EStr;
      EXPECT_EQ(start.RequestCount(), 1u);
    }
  }
  // Counted over all rounds and not cleared in between, so one connection in any of them is enough
  // to fail.
  EXPECT_EQ(other.Connections(), 0);
}

// Each of the two parameterized tests runs once per name. A new transport is covered by adding its
// class name here.
INSTANTIATE_TEST_SUITE_P(Layers, ClientAlertTransports,
                         ::testing::Values("TeBayWinInetHTTPLayer", "TeBayWinHttpHTTPLayer", "TeBayWinHttpComHTTPLayer",
                                           "TeBayUrlMonHTTPLayer"));

// Goes through a call in its own order and interrupts it at successive points, checking that what
// was done before stays and what comes after is left undone. The request counts build up across
// the sections.
TEST_F(ClientAlertCalls, AbortAtEachStep) {
  // Before anything: the streams and the header list stay as they were, nothing is sent.
  client.CheckHTTPLayer();
  client.Login().Request();
  TStringList& headers = client.FHTTPLayer->getRequestHeaderList();
  headers.Clear();
  // A marker, like the texts assigned to the streams: a step that clears its outputs before
  // looking at the abort flag would wipe it.
  headers.Add("Left: by the engine");
  client.FXMLRequestStream->Assign("capture");
  client.FAbort = true;
  std::string url = "unchanged";
  // The step is called directly with the flag already set. It has to return false and leave its
  // four outputs alone, the address included.
  EXPECT_FALSE(client.AbstractRequestTypeToHTTPRequest(client.RequestObject(), *client.FXMLRequestStream, headers,
                                                       client.FHTTPLayer->getRequestStream(), url));
  EXPECT_EQ(url, "unchanged");
  EXPECT_EQ(headers.Count(), 1);
  EXPECT_EQ(RequestCapture(), "capture");
  TMemoryStream answer;
  answer.Assign(kSuccess);
  client.FXMLResponseStream->Assign("earlier");
  // The counterpart for the answer: a perfectly good one is offered, and the earlier capture must
  // survive.
  EXPECT_FALSE(client.HTTPResponseToAbstractResponseType(answer, *client.FXMLResponseStream, client.ResponseObject()));
  EXPECT_EQ(ResponseCapture(), "earlier");
  // The flag was set by hand, so it is taken back by hand before the full calls that follow.
  client.FAbort = false;

  // While the pairs are written: nothing is sent.
  auto* token = TCATest_AbortingString::Create(client.RequestObject());
  token->SetValue("t");
  token->component = &client;
  // The string was created with the request object as its owner and is now put in place of that
  // request's own token field.
  client.Login().Request()->SetClientAlertsAuthToken(token);
  EXPECT_FALSE(client.Call());
  EXPECT_EQ(client.Error().EStr, "Operation Aborted");
  EXPECT_EQ(server.RequestCount(), 0u);

  // Before the answer is converted, and before the converted answer is read.
  for (int at : {1, 2}) {
    SCOPED_TRACE(at);
    // A response type made for this test, told through abortAt at which of the two points to abort
    // the client.
    auto* response = TCATest_AbortingResponseType::Create(&client);
    response->component = &client;
    response->abortAt = at;
    client.GetUserAlerts().Request();
    // Set after the call is chosen, so that it takes the place of the regular GetUserAlerts
    // response.
    client.SetResponse(response);
    EXPECT_FALSE(client.Call());
    EXPECT_EQ(client.Error().EType, 5);
    EXPECT_EQ(client.Error().EStr, "Operation Aborted");
    // The transport had finished in both rounds, so the raw answer is there however early the
    // conversion was stopped.
    EXPECT_EQ(client.HTTTPResponse(), kSuccess);
    // At point 1 nothing has been converted, so the capture is empty. At point 2 the XML is
    // complete but unread, which is why Ack is null in either case.
    EXPECT_EQ(ResponseCapture(), at == 1 ? "" : "<?xml version=\"1.0\" encoding=\"UTF-8\"?><AbortingResponse><Ack>"
                                                "Success</Ack><Timestamp>2014-08-21T03:36:20.404Z</Timestamp>"
                                                "</AbortingResponse>");
    EXPECT_TRUE(response->Ack()->IsNull());
    // Detached before it is deleted; otherwise the client would go on holding a pointer to a freed
    // object.
    client.SetResponse(nullptr);
    delete response;
  }
  // One request for each of the two rounds. The sections before them added none.
  EXPECT_EQ(server.RequestCount(), 2u);

  // While the transport waits for the answer.
  server.SetReply(Reply::Stalled(kSuccess, 5));
  client.GetUserAlerts().Request();
  std::thread aborter([&] {
    // Waits for the third request: two came from the rounds above. If a section that sends
    // requests is added, this number has to follow, or the abort comes too early or not at all.
    server.WaitForRequests(3);
    client.Abort();
  });
  // Blocks on this thread until the other one aborts it; the server holds its reply back
  // meanwhile.
  EXPECT_FALSE(client.Call());
  // Joined before the results are read, and before the variables the thread uses by reference go
  // out of scope.
  aborter.join();
  EXPECT_EQ(client.Error().EStr, "Operation Aborted");
  // Lets the held reply go while the server still exists.
  server.ReleaseStalls();
}

// Replays stored answers through the ordinary call path. Unlike the handmade texts above, these
// show that real alerts convert and read without an error.
TEST_F(ClientAlertCalls, RealAnswersOfTheCorpus) {
  ORVO_SKIP_WITHOUT_CORPUS(corpus::CorpusRoot() / "clientalerts");
  const std::vector<std::string> files = CorpusFiles();
  int userAlerts = 0;
  for (const std::string& file : files) {
    // The folder holds answers of several calls. Just those of GetUserAlerts are replayed here,
    // and one Login error follows after the loop.
    if (!file.starts_with("GetUserAlertsResponse-")) continue;
    SCOPED_TRACE(file);
    ++userAlerts;
    server.SetReply(Reply::Text(200, *CorpusAnswer(file), "application/json"));
    client.GetUserAlerts().Request()->SessionID()->SetValue("S");
    EXPECT_TRUE(client.Call()) << client.Error().EStr;
    EXPECT_EQ(client.Error().EType, 0);
    // A success by Ack alone is not enough: a field beside it must have been read as well.
    EXPECT_FALSE(client.GetUserAlerts().Response()->SessionData()->IsNull());
  }
  // Without this, a corpus whose files were renamed would pass with nothing tested.
  EXPECT_GT(userAlerts, 0);

  server.SetReply(Reply::Text(200, *CorpusAnswer("LoginResponse-LoginError.json"), "application/json"));
  client.Login().Request();
  EXPECT_FALSE(client.Call());
  TORVOError e = client.Error();
  EXPECT_EQ(e.EType, 2);
  // A code that is no whole number, as a real service sends it; it reaches the record unchanged
  // because codes are held as text.
  EXPECT_EQ(e.ECode, "11.1");
  EXPECT_EQ(e.EStr, "EBAY Error : The ClientAlerts Auth Token that you provided is not valid.");
}

}  // namespace
}  // namespace orvo::clientalerts_test
