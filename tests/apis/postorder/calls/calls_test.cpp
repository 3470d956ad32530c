// Calls of the four services through the default transport against loopback servers: header
// lines and bodies on the wire, call names, the session check, the outcome of every kind of
// answer, and aborts at each step.
#include <gtest/gtest.h>

#include <thread>

#include "tests/apis/postorder/services.h"
#include "tests/support/raw_test_server.h"

namespace orvo::postorder_test {
namespace {

using testing::RawTestServer;
using testing::RecordedRequest;
using testing::Reply;

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new UnitsEnvironment);

template <class C>
class PostOrderCalls : public ::testing::Test {
 protected:
  using S = ServiceOf<C>;

  void SetUp() override {
    TeBaySession* s = client.Session();
    s->setAppID("app");
    s->setGlobalID("EBAY-US");
    s->setToken("tok");
    (s->*S::kSetUrl)(server.Url(std::string("/") + S::kName));
    client.HTTP()->SetRetries(1);
    client.getVersion().Request();
  }
  // The lines of a request that the service defines, in the order they arrived.
  static std::vector<std::string> ServiceHeaders(const RecordedRequest& r) {
    std::vector<std::string> lines;
    for (const auto& [name, value] : r.headers)
      if (name.rfind("X-EBAY-SOA-", 0) == 0 || name == "Content-Type") lines.push_back(name + ": " + value);
    return lines;
  }
  std::vector<std::string> Expected(std::string_view call, std::string_view global, std::string_view token) const {
    return {"X-EBAY-SOA-OPERATION-NAME: " + std::string(call), std::string("X-EBAY-SOA-SERVICE-VERSION: ") + S::kVersion,
            "X-EBAY-SOA-GLOBAL-ID: " + std::string(global), "X-EBAY-SOA-SECURITY-TOKEN: " + std::string(token),
            "Content-Type: text/xml"};
  }
  std::string Answer(std::string_view inner) const { return postorder_test::Answer(S::kNs, "getVersion", inner); }
  std::string RequestCapture() const { return client.FXMLRequestStream->ToString(); }
  std::string ResponseCapture() const { return client.FXMLResponseStream->ToString(); }

  RawTestServer server;
  Probe<C> client;
};
TYPED_TEST_SUITE(PostOrderCalls, Components, ComponentNames);

TYPED_TEST(PostOrderCalls, HeaderLinesAndBodyInOrder) {
  using S = ServiceOf<TypeParam>;
  auto& c = this->client;
  // The lines as the request step leaves them for the transport.
  c.CheckHTTPLayer();
  TStringList& headers = c.FHTTPLayer->getRequestHeaderList();
  ASSERT_TRUE(c.RequestToHTTP(c.RequestObject(), *c.FXMLRequestStream, headers, c.FHTTPLayer->getRequestStream()));
  std::vector<std::string> lines;
  for (int i = 0; i < headers.Count(); ++i) lines.push_back(headers.Strings(i));
  EXPECT_EQ(lines, this->Expected("getVersion", "EBAY-US", "tok"));

  this->server.SetReply(Reply::Text(200, this->Answer("<ack>Success</ack>"), "text/xml"));
  ASSERT_TRUE(c.Call()) << c.Error().EStr;
  RecordedRequest r = this->server.LastRequest();
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, std::string("/") + S::kName);
  EXPECT_EQ(this->ServiceHeaders(r), this->Expected("getVersion", "EBAY-US", "tok"));
  for (const auto& [name, value] : r.headers) EXPECT_EQ(r.HeaderCount(name), 1u) << name;
  EXPECT_EQ(r.Header("Content-Length"), std::to_string(r.body.size()));  // the transport's own
  EXPECT_EQ(r.body, this->RequestCapture());
  std::string root = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><getVersionRequest xmlns=\"" +
                     std::string(S::kNs) + "\">";
  EXPECT_EQ(r.body, root + "<RequesterCredentials><eBayAuthToken>tok</eBayAuthToken></RequesterCredentials>"
                           "</getVersionRequest>");
  EXPECT_EQ(c.APIVersion(), S::kVersion);

  // Empty session values still send their lines; with an OAuth token no credentials are written.
  c.Session()->setGlobalID("");
  c.Session()->setToken("");
  ASSERT_TRUE(c.Call());
  r = this->server.LastRequest();
  EXPECT_EQ(this->ServiceHeaders(r), this->Expected("getVersion", "", ""));
  EXPECT_EQ(r.body, root.substr(0, root.size() - 1) + "/>");
  c.Session()->setToken("tok");
  c.Session()->setOAuth("oauth");
  ASSERT_TRUE(c.Call());
  EXPECT_EQ(this->server.LastRequest().body.find("RequesterCredentials"), std::string::npos);
}

TYPED_TEST(PostOrderCalls, CallNamesComeFromTheRequestClass) {
  using S = ServiceOf<TypeParam>;
  auto& c = this->client;
  c.CheckHTTPLayer();
  struct {
    std::string cls;
    const char* call;
  } cases[] = {{"GetVersionRequest", "getVersion"}, {"BaseRequest", "base"}};
  for (const auto& k : cases) {
    auto request = New(S::kPrefix + k.cls);
    ASSERT_TRUE(c.RequestToHTTP(request.get(), *c.FXMLRequestStream, c.FHTTPLayer->getRequestHeaderList(),
                                c.FHTTPLayer->getRequestStream()));
    EXPECT_EQ(c.RequestType(), k.call);
    EXPECT_EQ(c.FHTTPLayer->getRequestHeaderList().Strings(0), std::string("X-EBAY-SOA-OPERATION-NAME: ") + k.call);
    EXPECT_NE(this->RequestCapture().find(std::string("<") + k.call + "Request xmlns=\"" + std::string(S::kNs) + "\""),
              std::string::npos)
        << this->RequestCapture();
  }
}

TYPED_TEST(PostOrderCalls, SessionNeedsTheApplicationAndTheAddress) {
  using S = ServiceOf<TypeParam>;
  auto& c = this->client;
  TeBaySession* s = c.Session();
  EXPECT_TRUE(c.IsSessionValid());
  s->setAppID("");
  EXPECT_FALSE(c.IsSessionValid());
  EXPECT_FALSE(c.Call());
  EXPECT_EQ(c.Error().EStr, "EBAY Session is NOT valid : AppID is empty");
  EXPECT_EQ(c.Error().ECode, "3");
  s->setAppID(" ");  // blanks count as set
  EXPECT_TRUE(c.IsSessionValid());
  (s->*S::kSetUrl)("");
  EXPECT_FALSE(c.IsSessionValid());
  EXPECT_FALSE(c.Call());
  EXPECT_EQ(c.Error().EStr, std::string("EBAY Session is NOT valid : ") + S::kUrlName + " is empty");
  (s->*S::kSetUrl)("  ");
  EXPECT_TRUE(c.IsSessionValid());
  s->setGlobalID("");
  s->setToken("");
  EXPECT_TRUE(c.IsSessionValid());
  EXPECT_EQ(this->server.RequestCount(), 0u);
}

struct Outcome {
  const char* name;
  std::string inner;  // content of the answer's root; "!" + text: the whole answer
  bool result;
  uint16_t type;
  const char* code;
  std::string text;  // for entry 4, the start of the text (the reader's reason follows)
};

std::string Error(const char* id, const char* message) {
  return std::string("<errorMessage><error><errorId>") + id + "</errorId><severity>Error</severity><message>" + message +
         "</message></error></errorMessage>";
}

TYPED_TEST(PostOrderCalls, OutcomeOfEveryKindOfAnswer) {
  using S = ServiceOf<TypeParam>;
  auto& c = this->client;
  const Outcome cases[] = {
      {"success", "<ack>Success</ack>", true, 0, "0", ""},
      {"success with errors", "<ack>Success</ack>" + Error("3", "ignored"), true, 0, "0", ""},
      {"warning", "<ack>Warning</ack>" + Error("17", "m"), true, 1, "17", "EBAY Warning : m"},
      {"warning without errors", "<ack>Warning</ack>", true, 1, "1", "EBAY Warning"},
      {"failure", "<ack>Failure</ack>" + Error("1005", "No case"), false, 2, "1005", "EBAY Error : No case"},
      {"partial failure", "<ack>PartialFailure</ack>" + Error("2", "some"), false, 2, "2", "EBAY Error : some"},
      {"lower-case success", "<ack>success</ack>" + Error("4", "case"), false, 2, "4", "EBAY Error : case"},
      {"failure with an empty error message", "<ack>Failure</ack><errorMessage/>", false, 2, "1", "EBAY Error"},
      {"error id with leading zeros", "<ack>Failure</ack>" + Error("0012", "z"), false, 2, "12", "EBAY Error : z"},
      {"error id with a sign", "<ack>Failure</ack>" + Error("+5", "s"), false, 2, "5", "EBAY Error : s"},
      {"error id that is no number", "<ack>Failure</ack>" + Error("x17", "x"), false, 2, "1", "EBAY Error"},
      {"error id beyond 64 bits", "<ack>Warning</ack>" + Error("99999999999999999999", "big"), true, 1, "1",
       "EBAY Warning"},
      {"error without a message", "<ack>Failure</ack><errorMessage><error><errorId>9</errorId></error></errorMessage>",
       false, 2, "1", "EBAY Error"},
      {"no ack", "<version>9.9.9</version>", false, 2, "2", "Call not supported by server : getVersion"},
      {"not well-formed", "!<getVersionResponse><ack>Success</ack>", false, 4, "2", "XML Parsing Error : "},
      {"unlisted value of a closed enumeration",
       "<ack>Failure</ack><errorMessage><error><errorId>1</errorId><severity>Fatal</severity><message>m</message>"
       "</error></errorMessage>",
       false, 4, "2", std::string("XML Parsing Error : Enum Value Undefined - ") + S::kPrefix + "ErrorSeverity : Fatal"},
  };
  for (const Outcome& k : cases) {
    SCOPED_TRACE(k.name);
    std::string answer = k.inner[0] == '!' ? k.inner.substr(1) : this->Answer(k.inner);
    this->server.SetReply(Reply::Text(200, answer, "text/xml"));
    EXPECT_EQ(c.Call(), k.result);
    TORVOError e = c.Error();
    EXPECT_EQ(e.EType, k.type);
    EXPECT_EQ(e.ECode, k.code);
    if (k.type == 4) {
      EXPECT_EQ(e.EStr.substr(0, k.text.size()), k.text) << e.EStr;
    } else {
      EXPECT_EQ(e.EStr, k.text);
    }
    EXPECT_FALSE(this->RequestCapture().empty());
    auto* response = static_cast<typename S::GetVersionResponse*>(c.ResponseObject());
    if (k.type == 4) {
      EXPECT_TRUE(response->IsNull());
      EXPECT_EQ(this->ResponseCapture(), "");
      EXPECT_EQ(c.HTTTPResponse(), "");
    } else {
      EXPECT_EQ(this->ResponseCapture(), answer);
      EXPECT_FALSE(response->IsNull());
    }
  }
  // What was read stays when the first error cannot be used, and when there is no ack.
  this->server.SetReply(Reply::Text(200, this->Answer("<ack>Failure</ack>" + Error("abc", "kept")), "text/xml"));
  EXPECT_FALSE(c.Call());
  auto* response = static_cast<typename S::GetVersionResponse*>(c.ResponseObject());
  EXPECT_EQ(response->errorMessage()->error()->Get(0)->message()->Value(), "kept");
  this->server.SetReply(Reply::Text(200, this->Answer("<version>9.9.9</version>"), "text/xml"));
  EXPECT_FALSE(c.Call());
  EXPECT_EQ(response->version()->Value(), "9.9.9");
}

TYPED_TEST(PostOrderCalls, FailuresBeforeAndOnTheWire) {
  auto& c = this->client;
  // A session value that would split a header line: entry 13, nothing sent.
  c.Session()->setGlobalID("EBAY-US\rX-Evil: 1");
  EXPECT_FALSE(c.Call());
  EXPECT_EQ(c.Error().EType, 4);
  EXPECT_EQ(c.Error().ECode, "1");
  EXPECT_EQ(c.Error().EStr.rfind("XML Parsing Error : Header line refused", 0), 0u) << c.Error().EStr;
  EXPECT_EQ(this->RequestCapture(), "");
  EXPECT_EQ(c.HTTTPRequest(), "");
  EXPECT_EQ(this->server.RequestCount(), 0u);
  c.Session()->setGlobalID("EBAY-US");
  // A status other than 200: the transport's entry 7; the request capture stays.
  this->server.SetReply(Reply::Text(500, "oops"));
  EXPECT_FALSE(c.Call());
  EXPECT_EQ(c.Error().EType, 3);
  EXPECT_EQ(c.Error().ECode, "500");
  EXPECT_EQ(c.Error().EStr, "HTTP Error : HTTP Response Code");
  EXPECT_FALSE(this->RequestCapture().empty());
  EXPECT_EQ(this->ResponseCapture(), "");
}

using testing::AbortingResponse;
using testing::AbortingValue;

TYPED_TEST(PostOrderCalls, AbortAtEachStep) {
  using S = ServiceOf<TypeParam>;
  auto& c = this->client;
  this->server.SetReply(Reply::Text(200, this->Answer("<ack>Success</ack>"), "text/xml"));

  // Before the request is built: nothing is touched and nothing is sent.
  c.CheckHTTPLayer();
  TStringList& headers = c.FHTTPLayer->getRequestHeaderList();
  headers.Clear();
  headers.Add("Left: by the engine");
  c.FHTTPLayer->getRequestStream().Assign("body");
  c.FXMLRequestStream->Assign("capture");
  c.FAbort = true;
  EXPECT_FALSE(c.MakeDaCall());
  EXPECT_EQ(headers.Count(), 1);
  EXPECT_EQ(headers.Strings(0), "Left: by the engine");
  EXPECT_EQ(c.FHTTPLayer->getRequestStream().ToString(), "body");
  EXPECT_EQ(this->RequestCapture(), "capture");
  // Before the answer is read: the response and the capture stay as they were.
  TMemoryStream answer;
  answer.Assign(this->Answer("<ack>Success</ack>"));
  c.FXMLResponseStream->Assign("earlier");
  EXPECT_FALSE(c.HTTPToResponse(answer, *c.FXMLResponseStream, c.ResponseObject()));
  EXPECT_EQ(this->ResponseCapture(), "earlier");
  c.FAbort = false;
  EXPECT_EQ(this->server.RequestCount(), 0u);

  // While the request is written: it is not sent.
  auto* value = AbortingValue<typename S::String, S::kTestIds + 1>::Create();
  value->SetValue("v");
  value->component = &c;
  auto* extension = As<TXWSDLArray>(SchemaPropByName(c.RequestObject(), "extension"))->New();
  As<TXWSDLClass>(extension)->SetProp(*[&] {
    const ClassInfo& info = extension->ClassType();
    for (uint16_t i = 0; i < info.propCount; ++i)
      if (std::string_view(info.props[i].name) == "value") return &info.props[i];
    return static_cast<const PropInfo*>(nullptr);
  }(), value);
  EXPECT_FALSE(c.Call());
  EXPECT_EQ(c.Error().EStr, "Operation Aborted");
  EXPECT_EQ(this->server.RequestCount(), 0u);
  As<TXWSDLArray>(SchemaPropByName(c.RequestObject(), "extension"))->Clear();
  delete value;

  // After the answer was copied, and after it was parsed.
  for (int at : {1, 2}) {
    SCOPED_TRACE(at);
    auto* response = AbortingResponse<typename S::GetVersionResponse, S::kTestIds>::Create(&c);
    response->component = &c;
    response->abortAt = at;
    c.SetResponse(response);
    EXPECT_FALSE(c.Call());
    EXPECT_EQ(c.Error().EType, 5);
    EXPECT_EQ(c.Error().EStr, "Operation Aborted");
    EXPECT_EQ(this->ResponseCapture(), this->Answer("<ack>Success</ack>"));
    c.SetResponse(nullptr);
    delete response;
  }
  EXPECT_EQ(this->server.RequestCount(), 2u);

  // While the transport waits for the answer.
  this->server.SetReply(Reply::Stalled(this->Answer("<ack>Success</ack>"), 10));
  c.getVersion().Request();
  std::thread aborter([&] {
    this->server.WaitForRequests(3);
    c.Abort();
  });
  EXPECT_FALSE(c.Call());
  aborter.join();
  EXPECT_EQ(c.Error().EStr, "Operation Aborted");
  this->server.ReleaseStalls();
}

// The binary content of an uploadDocuments request goes as the DATA part of a multipart body.
class UploadDocuments : public ::testing::Test {
 protected:
  void SetUp() override {
    client.Session()->setAppID("app");
    client.Session()->setGlobalID("EBAY-GB");
    client.Session()->setToken("tok");
    client.Session()->setRCMUrl(server.Url("/rcm"));
    client.HTTP()->SetRetries(1);
    server.SetReply(Reply::Text(
        200, Answer(ServiceOf<TeBayResolutionCaseMgt>::kNs, "uploadDocuments", "<ack>Success</ack>"), "text/xml"));
  }
  RawTestServer server;
  Probe<TeBayResolutionCaseMgt> client;
};

TEST_F(UploadDocuments, OneDocumentGoesAsTheDataPart) {
  const std::string content("%PDF\0\r\n\xff bytes", 14);
  TeBayRCM_UploadDocumentsRequest* req = client.uploadDocuments().Request();
  req->caseId()->id()->SetValue("5012");
  req->caseId()->type_()->set_EBP_INR();
  TeBayRCM_UploadDocumentInfoType* doc = req->document()->New();
  doc->name_()->SetValue("receipt.pdf");
  doc->content()->LoadFromString(content);
  req->document()->New()->name_()->SetValue("without content");
  ASSERT_TRUE(client.Call()) << client.Error().EStr;
  RecordedRequest r = server.LastRequest();
  std::string ct = r.Header("Content-Type");
  ASSERT_EQ(ct.rfind("multipart/form-data; boundary=", 0), 0u) << ct;
  std::string b = ct.substr(std::string("multipart/form-data; boundary=").size());
  EXPECT_EQ(b.size(), 32u);
  EXPECT_EQ(b.find_first_not_of("0123456789ABCDEF"), std::string::npos) << b;
  const std::string capture = client.FXMLRequestStream->ToString();
  EXPECT_NE(capture.find("<document><name>receipt.pdf</name><content/></document>"), std::string::npos) << capture;
  EXPECT_EQ(capture.find("JVBER"), std::string::npos);  // the content is not in the XML as base64
  const std::string want = "--" + b + "\r\n" +
                           "Content-Disposition: form-data; name=\"XML\"\r\n"
                           "Content-Type: text/plain; charset=US-ASCII\r\n"
                           "Content-Transfer-Encoding: 8bit\r\n"
                           "\r\n" +
                           capture + "\r\n\r\n--" + b + "\r\n" +
                           "Content-Disposition: form-data; name=\"DATA\"\r\n"
                           "Content-Type: application/octet-stream; charset=ISO-8859-1\r\n"
                           "Content-Transfer-Encoding: binary\r\n"
                           "\r\n" +
                           content + "\r\n\r\n--" + b + "--\r\n";
  EXPECT_EQ(r.body, want);
  std::vector<std::string> lines;
  for (const auto& [name, value] : r.headers)
    if (name.rfind("X-EBAY-SOA-", 0) == 0 || name == "Content-Type" || name == "Content-Length")
      lines.push_back(name + ": " + value);
  EXPECT_EQ(lines, (std::vector<std::string>{"X-EBAY-SOA-OPERATION-NAME: uploadDocuments",
                                             "X-EBAY-SOA-SERVICE-VERSION: 1.3.0", "X-EBAY-SOA-GLOBAL-ID: EBAY-GB",
                                             "X-EBAY-SOA-SECURITY-TOKEN: tok", "Content-Type: " + ct,
                                             "Content-Length: " + std::to_string(want.size())}));
  EXPECT_EQ(r.HeaderCount("Content-Length"), 1u);
  ASSERT_TRUE(client.Call());
  EXPECT_NE(server.LastRequest().Header("Content-Type"), ct);  // a new boundary per request
}

TEST_F(UploadDocuments, TwoContentsAreRefusedAndNothingIsSent) {
  TeBayRCM_UploadDocumentsRequest* req = client.uploadDocuments().Request();
  req->document()->New()->content()->LoadFromString("first");
  req->document()->New()->content()->LoadFromString("second");
  EXPECT_FALSE(client.Call());
  EXPECT_EQ(client.Error().EType, 4);
  EXPECT_EQ(client.Error().EStr, "XML Parsing Error : more than one binary content");
  EXPECT_EQ(client.FXMLRequestStream->Size(), 0);
  EXPECT_EQ(client.HTTTPRequest(), "");
  EXPECT_EQ(server.RequestCount(), 0u);
}

// Answers whose content decides: a per-bundle failure in a successful answer, and a tracking
// status outside the closed list.
TEST(PostOrderAnswers, BundleFailuresAndUnlistedTrackingStatus) {
  RawTestServer server;
  TeBayRelatedItemsMgt rim;
  rim.Session()->setAppID("app");
  rim.Session()->setRIMgtUrl(server.Url("/rim"));
  server.SetReply(Reply::Text(200,
                              Answer(ServiceOf<TeBayRelatedItemsMgt>::kNs, "createBundles",
                                     "<ack>Success</ack><bundleStatus><bundleName>b</bundleName><ack>Failure</ack>"
                                     "<errorMessage><error><errorId>7</errorId><message>bad</message></error>"
                                     "</errorMessage></bundleStatus>"),
                              "text/xml"));
  rim.createBundles().Request();
  EXPECT_TRUE(rim.Call());
  EXPECT_EQ(rim.Error().EType, 0);
  EXPECT_EQ(rim.createBundles().Response()->bundleStatus()->Get(0)->ack()->Value(), "Failure");

  TeBayReturnMgt rm;
  rm.Session()->setAppID("app");
  rm.Session()->setReturnMgtUrl(server.Url("/rm"));
  rm.provideTrackingInfo().Request()->trackingNumber()->SetValue("1Z");
  for (const char* status : {"DELIEVERED", "DELIVERED"}) {
    server.SetReply(Reply::Text(200,
                                Answer(ServiceOf<TeBayReturnMgt>::kNs, "provideTrackingInfo",
                                       std::string("<ack>Success</ack><deliveryStatus>") + status + "</deliveryStatus>"),
                                "text/xml"));
    bool delievered = std::string_view(status) == "DELIEVERED";
    EXPECT_EQ(rm.Call(), delievered) << status;
    EXPECT_EQ(rm.Error().EType, delievered ? 0 : 4) << status;
    if (!delievered) {
      EXPECT_NE(rm.Error().EStr.find("TeBayRM_TrackingStatusType : DELIVERED"), std::string::npos) << rm.Error().EStr;
    }
    EXPECT_EQ(rm.provideTrackingInfo().Response()->deliveryStatus()->IsNull(), !delievered) << status;
  }
}

}  // namespace
}  // namespace orvo::postorder_test
