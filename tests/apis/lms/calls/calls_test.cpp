// Calls of the Bulk Data Exchange, File Transfer (upload) and Merchant Data clients through the
// default transport against a loopback server: the session check, the outcome of every kind of
// answer, the failures before and on the wire, and aborts at each step.
#include <gtest/gtest.h>

#include <cstddef>
#include <thread>

#include <orvo/base/model/orvo_rtti.h>
#include "tests/apis/lms/calls/families.h"
#include "tests/support/raw_test_server.h"

// Property offsets of the test classes below are taken with offsetof.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace orvo::lms_test {
namespace {

using testing::RawTestServer;
using testing::Reply;

// The initializer runs before main, early enough for GoogleTest to set the environment up ahead of
// the first test. GoogleTest takes ownership of the object, so nothing here deletes it.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new UnitsEnvironment);

// Runs the same tests for each service family. F supplies what differs between them: the address
// setter, the namespace, the call name and the builders of answer fragments. Each test starts with
// a fresh server and a client whose session is complete.
template <class F>
class LmsCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    TeBaySession* s = client.Session();
    s->setAppID("app");
    s->setGlobalID("EBAY-US");
    s->setToken("dummy-token");
    (s->*F::kSetUrl)(server.Url(std::string("/") + F::kName));
    client.HTTP()->SetRetries(1);
    F::Prepare(client);
  }
  // The qualified name is required, because this member hides the free function it forwards to.
  std::string Answer(std::string_view inner) const { return lms_test::Answer(F::kNs, F::kCall, inner); }
  void Serve(std::string_view inner) { server.SetReply(Reply::Text(200, Answer(inner), "text/xml")); }

  // Declared before the client, so it is constructed first and destroyed last, and the client
  // never outlives the server it points to.
  RawTestServer server;
  Probe<typename F::Component> client;
};
TYPED_TEST_SUITE(LmsCalls, Families, FamilyNames);

// The session check looks only for empty strings, first in the application and then in the
// address. The message about the address can therefore appear only once AppID is filled again,
// here with a blank.
TYPED_TEST(LmsCalls, SessionNeedsTheApplicationAndTheAddress) {
  using F = TypeParam;
  auto& c = this->client;
  TeBaySession* s = c.Session();
  EXPECT_TRUE(c.IsSessionValid());
  s->setAppID("");
  EXPECT_FALSE(c.IsSessionValid());
  EXPECT_FALSE(c.Call());
  EXPECT_EQ(c.Error().EType, 6);
  EXPECT_EQ(c.Error().ECode, "3");
  EXPECT_EQ(c.Error().EStr, "EBAY Session is NOT valid : AppID is empty");
  s->setAppID(" ");  // blanks count as set
  EXPECT_TRUE(c.IsSessionValid());
  (s->*F::kSetUrl)("");
  EXPECT_FALSE(c.Call());
  EXPECT_EQ(c.Error().EStr, std::string("EBAY Session is NOT valid : ") + F::kUrlName + " is empty");
  (s->*F::kSetUrl)(" ");
  // Neither of these two values takes part in the check, so the session stays valid without them.
  s->setGlobalID("");
  s->setToken("");
  EXPECT_TRUE(c.IsSessionValid());
  EXPECT_EQ(this->server.RequestCount(), 0u);
}

struct Outcome {
  const char* name;
  std::string inner;  // the content of the answer's root; "!" + text: the whole answer
  bool result;
  uint16_t type;
  const char* code;
  std::string text;  // for entry 4, the start of the text (the reader's reason follows)
  // Set where an error is reported without its text although the response object was filled: its
  // first message must still read "kept".
  bool keepsWhatWasRead = false;
};

// One client goes through all rows, so each row also shows that the entry of the previous call is
// replaced. "failure without errors" must give code "1" although the row before it left "4".
TYPED_TEST(LmsCalls, OutcomeOfEveryKindOfAnswer) {
  using F = TypeParam;
  auto& c = this->client;
  const std::string noAck = std::string("Call not supported by server : ") + F::kCall;
  // The acknowledgement alone decides the result: exactly "Success" or "Warning" gives true.
  // Errors are consulted only when it is not "Success", and one needs both a code and a message to
  // be quoted. Failure with 17 and "m" gives code "17" and "EBAY Error : m"; with an empty message
  // it gives "1" and the bare "EBAY Error".
  std::vector<Outcome> cases = {
      {"success", F::Ack("Success"), true, 0, "0", ""},
      {"success with errors", F::Ack("Success") + F::Error("3", "ignored"), true, 0, "0", ""},
      {"warning", F::Ack("Warning") + F::Error("17", "m"), true, 1, "17", "EBAY Warning : m"},
      {"failure", F::Ack("Failure") + F::Error("17", "m"), false, 2, "17", "EBAY Error : m"},
      {"partial failure", F::Ack("PartialFailure") + F::Error("2", "some"), false, 2, "2", "EBAY Error : some"},
      {"lower-case success", F::Ack("success") + F::Error("4", "case"), false, 2, "4", "EBAY Error : case"},
      {"failure without errors", F::Ack("Failure"), false, 2, "1", "EBAY Error"},
      {"warning without errors", F::Ack("Warning"), true, 1, "1", "EBAY Warning"},
      {"an error without its code", F::Ack("Failure") + F::Error("", "kept"), false, 2, "1", "EBAY Error", true},
      {"an error without its message", F::Ack("Failure") + F::Error("17", ""), false, 2, "1", "EBAY Error"},
      {"a warning without its message", F::Ack("Warning") + F::Error("17", ""), true, 1, "1", "EBAY Warning"},
      {"no ack", F::Version(), false, 2, "2", noAck},
      {"not well-formed", std::string("!<") + F::kCall + "Response>" + F::Ack("Success"), false, 4, "2",
       "XML Parsing Error : "},
  };
  // Where the code is a number, "x17" cannot be read and counts as a missing code, while "0017"
  // comes out as "17". Where it is text, "x17" is passed on unchanged.
  if (F::kNumericCode) {
    cases.push_back({"an error id that is no number", F::Ack("Failure") + F::Error("x17", "kept"), false, 2, "1",
                     "EBAY Error", true});
    cases.push_back({"a warning whose error id is no number", F::Ack("Warning") + F::Error("x17", "kept"), true, 1,
                     "1", "EBAY Warning", true});
    cases.push_back({"an error id with leading zeros", F::Ack("Failure") + F::Error("0017", "z"), false, 2, "17",
                     "EBAY Error : z"});
  } else {
    cases.push_back({"a code that is no number", F::Ack("Failure") + F::Error("x17", "t"), false, 2, "x17",
                     "EBAY Error : t"});
  }
  for (const Outcome& k : cases) {
    SCOPED_TRACE(k.name);
    std::string answer = k.inner[0] == '!' ? k.inner.substr(1) : this->Answer(k.inner);
    this->server.SetReply(Reply::Text(200, answer, "text/xml"));
    EXPECT_EQ(c.Call(), k.result);
    TORVOError e = c.Error();
    EXPECT_EQ(e.EType, k.type);
    EXPECT_EQ(e.ECode, k.code);
    if (k.type == 4) {
      EXPECT_EQ(e.EStr.rfind(k.text, 0), 0u) << e.EStr;
    } else {
      EXPECT_EQ(e.EStr, k.text);
    }
    EXPECT_FALSE(c.RequestCapture().empty());
    // An answer that cannot be parsed leaves no partial result: the response object is emptied and
    // both response texts are blank. The request capture survives, since the request had already
    // been sent.
    if (k.type == 4) {
      EXPECT_TRUE(c.ResponseObject()->IsNull());
      EXPECT_EQ(c.ResponseCapture(), "");
      EXPECT_EQ(c.HTTTPResponse(), "");
    } else {
      EXPECT_EQ(c.ResponseCapture(), answer);  // kept also without an acknowledgement
      EXPECT_FALSE(c.ResponseObject()->IsNull());
    }
    if (k.keepsWhatWasRead) {
      EXPECT_EQ(F::FirstMessage(c.ResponseObject()), "kept");
    }
  }
}

// A response with one more property, of a closed enumeration.
template <class Base, class Closed, uint16_t Id>
class WithClosedValue : public Base {
  // The kClassInfo that goes with this macro is defined below the class, next to kProps.
  ORVO_SCHEMA_CLASS(WithClosedValue, Base)
  static const PropInfo kProps[1];

 private:
  // Holds the object behind closedValue. The model reaches it through the offset in kProps, so
  // table entries and slots must stay matched, one to one.
  TObject* s_[1] = {};
};
// Defined outside the class because offsetof needs the complete type. With constinit the table is
// filled at compile time, so it is ready before any start-up code runs.
template <class Base, class Closed, uint16_t Id>
constinit const PropInfo WithClosedValue<Base, Closed, Id>::kProps[1] = {
    {"closedValue", &Closed::kClassInfo, static_cast<uint32_t>(offsetof(WithClosedValue, s_))}};
// The parent link adds the new property to those of the real response. Id comes from F::kTestIds,
// and the other test classes in this file use the numbers after it, so that no two share an id.
// propCount must match the size of kProps.
template <class Base, class Closed, uint16_t Id>
constinit const ClassInfo WithClosedValue<Base, Closed, Id>::kClassInfo{.name = "WithClosedValue",
                                                                        .parent = &Base::kClassInfo,
                                                                        .create = &WithClosedValue::CreateInstance,
                                                                        .flags = kFlagsComplex,
                                                                        .rttiId = Id,
                                                                        .props = kProps,
                                                                        .propCount = 1};

TYPED_TEST(LmsCalls, AValueOutsideAClosedTableMakesTheAnswerUnreadable) {
  using F = TypeParam;
  auto& c = this->client;
  auto* response = WithClosedValue<typename F::Response, typename F::Closed, F::kTestIds>::Create(&c);
  c.SetResponse(response);
  // The acknowledgement is "Success" and comes first, yet the one bad value after it makes the
  // whole call fail.
  this->Serve(F::Ack("Success") + "<closedValue>NoSuchValue</closedValue>");
  EXPECT_FALSE(c.Call());
  EXPECT_EQ(c.Error().EType, 4);
  EXPECT_NE(c.Error().EStr.find(std::string("Enum Value Undefined - ") + F::Closed::kClassInfo.name + " : NoSuchValue"),
            std::string::npos)
      << c.Error().EStr;
  EXPECT_TRUE(response->IsNull());
  EXPECT_EQ(c.ResponseCapture(), "");
  EXPECT_EQ(c.HTTTPResponse(), "");
  EXPECT_FALSE(c.RequestCapture().empty());
  // The client must let go of the response before it is deleted, or it would keep a dangling
  // pointer.
  c.SetResponse(nullptr);
  delete response;
}

TYPED_TEST(LmsCalls, FailuresBeforeAndOnTheWire) {
  using F = TypeParam;
  auto& c = this->client;
  this->Serve(F::Ack("Success"));
  // Expects a call that fails while the request is being built, which is reported with code "1",
  // and returns the message so that the caller can check the reason. It also demands that the
  // server has seen no request at all, so every use has to come before the first call that gets
  // through.
  auto refused = [&](const char* what) {
    SCOPED_TRACE(what);
    EXPECT_FALSE(c.Call());
    EXPECT_EQ(c.Error().EType, 4);
    EXPECT_EQ(c.Error().ECode, "1");
    EXPECT_EQ(c.Error().EStr.rfind("XML Parsing Error : ", 0), 0u) << c.Error().EStr;
    EXPECT_EQ(c.RequestCapture(), "");
    EXPECT_EQ(c.HTTTPRequest(), "");
    EXPECT_EQ(this->server.RequestCount(), 0u);
    return c.Error().EStr;
  };
  // Session values that would split a header line.
  std::string why;
  // Each entry is a session setter. Its value is replaced by a harmless "v" afterwards, so that
  // the next refusal can come only from the next setter.
  for (auto set : F::kHeaderValues) {
    (c.Session()->*set)("v\r\nX-Evil: 1");
    why = refused("a refused header value");
    EXPECT_NE(why.find("Header line refused"), std::string::npos) << why;
    (c.Session()->*set)("v");
  }
  // A request the writer cannot write.
  F::Text(c)->SetValueIsXML(true);
  // Marked as XML, the value goes out as markup instead of escaped text, and the unclosed tag
  // breaks the document.
  F::Text(c)->SetValue("<not closed");
  refused("a writer failure");
  // With the mark removed the same value is ordinary text, so the next refusal is due to the
  // foreign object alone.
  F::Text(c)->SetValueIsXML(false);
  // Objects stored around the typed accessors that are not of the service's families.
  auto foreignRequest = F::ForeignRequest::Make();
  TXWSDLClass* request = c.RequestObject();
  // The setter accepts the foreign object, and the call is what refuses it. The client's own
  // request is kept aside and put back afterwards.
  c.SetRequestObject(foreignRequest.get());
  why = refused("a foreign request");
  EXPECT_NE(why.find(std::string(F::ForeignRequest::kClassInfo.name) + " is not"), std::string::npos) << why;
  c.SetRequestObject(request);
  auto foreignResponse = F::ForeignResponse::Make();
  TXWSDLClass* response = c.ResponseObject();
  c.SetResponseObject(foreignResponse.get());
  // The helper does not fit here, because a fault on the response side has code "2". It is still
  // found before anything is sent.
  EXPECT_FALSE(c.Call());
  EXPECT_EQ(c.Error().EType, 4);
  EXPECT_EQ(c.Error().ECode, "2");
  EXPECT_EQ(this->server.RequestCount(), 0u);
  c.SetResponseObject(response);

  // A response of another call of the service still takes the base fields.
  auto other = F::OtherResponse::Make();
  c.SetResponse(other.get());
  // The unknown element and its child are skipped without an error, and the fields around them are
  // read.
  this->Serve(F::Ack("Warning") + F::Error("17", "m") + F::Version() + "<unknown><deep/></unknown>");
  EXPECT_TRUE(c.Call());
  EXPECT_EQ(c.Error().EStr, "EBAY Warning : m");
  EXPECT_EQ(F::FirstMessage(other.get()), "m");
  c.SetResponse(static_cast<typename F::Response*>(response));

  // A status other than 200 and a server that is not there: the transport's entries.
  this->server.SetReply(Reply::Text(500, "oops"));
  EXPECT_FALSE(c.Call());
  EXPECT_EQ(c.Error().EType, 3);
  EXPECT_EQ(c.Error().ECode, "500");
  EXPECT_EQ(c.Error().EStr, "HTTP Error : HTTP Response Code");
  // The request was built and sent before the status arrived, so its capture stays.
  EXPECT_FALSE(c.RequestCapture().empty());
  (c.Session()->*F::kSetUrl)("http://127.0.0.1:" + std::to_string(testing::UnusedPort()) + "/");
  EXPECT_FALSE(c.Call());
  EXPECT_EQ(c.Error().EType, 3);
  EXPECT_EQ(c.Error().EStr.rfind("HTTP Layer Error", 0), 0u) << c.Error().EStr;
}

using testing::AbortingResponse;
using testing::AbortingValue;

// The request count serves as a running total that shows how far each abort let the call go: 1
// after the complete call, still 1 after the aborts before sending, 3 after the two aborts while
// the answer is handled, and a fourth request for the stalled one.
TYPED_TEST(LmsCalls, AbortAtEachStep) {
  using F = TypeParam;
  auto& c = this->client;
  this->Serve(F::Ack("Success"));

  // Before the request is built: nothing is touched, the call name stays, nothing is sent.
  ASSERT_TRUE(c.Call());
  c.CheckHTTPLayer();
  TStringList& headers = c.FHTTPLayer->getRequestHeaderList();
  // The headers, the body and the capture get marker values, so that any step that still ran after
  // the abort would be seen to overwrite them.
  headers.Clear();
  headers.Add("Left: by the engine");
  c.FHTTPLayer->getRequestStream().Assign("body");
  c.FXMLRequestStream->Assign("capture");
  // The flag is set by hand and MakeDaCall is called directly, which puts the abort ahead of the
  // first step.
  c.FAbort = true;
  EXPECT_FALSE(c.MakeDaCall());
  EXPECT_EQ(c.RequestType(), F::kCall);
  EXPECT_EQ(headers.Count(), 1);
  EXPECT_EQ(headers.Strings(0), "Left: by the engine");
  EXPECT_EQ(c.FHTTPLayer->getRequestStream().ToString(), "body");
  EXPECT_EQ(c.RequestCapture(), "capture");
  // Before the answer is read: the response and the capture stay as they were.
  TMemoryStream answer;
  // This answer differs from the one read before, so reading it would replace the "earlier"
  // capture set below.
  answer.Assign(this->Answer(F::Ack("Failure")));
  c.FXMLResponseStream->Assign("earlier");
  EXPECT_FALSE(c.HTTPToResponse(answer, *c.FXMLResponseStream, c.ResponseObject()));
  EXPECT_EQ(c.ResponseCapture(), "earlier");
  EXPECT_FALSE(c.ResponseObject()->IsNull());  // what the call above read
  // The remaining cases need the flag down at their start, since each raises its abort at a later
  // step.
  c.FAbort = false;
  EXPECT_EQ(this->server.RequestCount(), 1u);

  // While the request is written: it is not sent.
  auto* value = AbortingValue<typename F::String, F::kTestIds + 1>::Create();
  value->SetValue("v");
  value->component = &c;
  typename F::String* text = F::Text(c);
  TXWSDLClass* request = c.RequestObject();
  const PropInfo* slot = nullptr;
  // Finds the property that currently holds the text object by comparing pointers, so the test
  // needs no property name, which may differ between the families.
  for (const PropInfo* p : CollectObjectProps(request->ClassType()))
    if (request->GetProp(*p) == text) slot = p;
  ASSERT_NE(slot, nullptr);
  request->SetProp(*slot, value);
  EXPECT_FALSE(c.Call());
  EXPECT_EQ(c.Error().EType, 5);
  EXPECT_EQ(c.Error().EStr, "Operation Aborted");
  EXPECT_EQ(this->server.RequestCount(), 1u);
  delete value;  // the property falls back to its own value

  // After the answer was copied, and after it was parsed.
  for (int at : {1, 2}) {
    SCOPED_TRACE(at);
    auto* response = AbortingResponse<typename F::Response, F::kTestIds + 2>::Create(&c);
    response->component = &c;
    response->abortAt = at;
    c.SetResponse(response);
    EXPECT_FALSE(c.Call());
    EXPECT_EQ(c.Error().EType, 5);
    EXPECT_EQ(c.Error().EStr, "Operation Aborted");
    // The capture was complete before either abort, and unlike after a parse failure it is kept.
    EXPECT_EQ(c.ResponseCapture(), this->Answer(F::Ack("Success")));
    c.SetResponse(nullptr);
    delete response;
  }
  EXPECT_EQ(this->server.RequestCount(), 3u);

  // While the transport waits for the answer.
  F::Prepare(c);
  this->server.SetReply(Reply::Stalled(this->Answer(F::Ack("Success")), 10));
  std::thread aborter([&] {
    // The abort waits until the fourth request has reached the server, which places it in the wait
    // for the held answer and not in an earlier step.
    this->server.WaitForRequests(4);
    c.Abort();
  });
  EXPECT_FALSE(c.Call());
  // The thread uses this test's locals by reference and must be joined before they go out of
  // scope.
  aborter.join();
  EXPECT_EQ(c.Error().EStr, "Operation Aborted");
  this->server.ReleaseStalls();
}

}  // namespace
}  // namespace orvo::lms_test
