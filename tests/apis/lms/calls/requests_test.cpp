// The requests of the three clients as they leave them for the transport and as they arrive:
// the header lines in order, the document with its root, namespace and credentials, and the
// call names taken from the request classes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <orvo/platform/http/settings.h>
#include "tests/apis/lms/lms_support.h"
#include "tests/support/raw_test_server.h"

namespace orvo::lms_test {
namespace {

using testing::RawTestServer;
using testing::RecordedRequest;
using testing::Reply;

// Compares requests as exact text, at two points: as BuildRequest leaves them in the client, and
// as a local server records them after Call. Each test points a Probe at a RawTestServer through
// Configure, sets or makes a request, then checks the header lines and the document against shared
// expected pieces. A reply has to be set before Call, and LastRequest is read after it. The SOA
// tests get their requests from the component's views, while the Merchant Data fixture hands in
// objects that the test owns. GoogleTest takes ownership of the environment registered here,
// before main starts the tests.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new UnitsEnvironment);

using Lines = std::vector<std::string>;

// The result is compared as a whole vector, so a missing, extra or reordered line fails. An empty
// argument still yields its line, ending in the colon and a space.
Lines Soa(std::string_view call, std::string_view version, std::string_view global, std::string_view token) {
  return {"X-EBAY-SOA-OPERATION-NAME: " + std::string(call), "X-EBAY-SOA-SERVICE-VERSION: " + std::string(version),
          "X-EBAY-SOA-GLOBAL-ID: " + std::string(global), "X-EBAY-SOA-SECURITY-TOKEN: " + std::string(token),
          "Content-Type: text/xml"};
}

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
// Has to carry the same token that Configure sets, since documents are compared character by
// character.
const std::string kCredentials = "<RequesterCredentials><eBayAuthToken>dummy-token</eBayAuthToken></RequesterCredentials>";

// A template because the components are distinct types that offer the same Session() and HTTP()
// accessors.
template <class C>
void Configure(C& c, const RawTestServer& server) {
  TeBaySession* s = c.Session();
  s->setAppID("app-id");
  s->setGlobalID("EBAY-US");
  s->setToken("dummy-token");
  s->setSiteID(0);
  // Each service gets its own path, so the recorded path shows which URL the client used.
  s->setBulkDataUrl(server.Url("/bd"));
  s->setFileTransferUrl(server.Url("/ft"));
  s->setMerchantDataUrl(server.Url("/md"));
  c.HTTP()->SetRetries(1);
}

// One Bulk Data probe runs through several calls and its session carries over, so the order of the
// blocks matters: once the OAuth token is set, the later documents have no credentials.
TEST(SoaRequests, HeaderLinesAndBodies) {
  RawTestServer server;
  Probe<TeBayBulkData> bd;
  Configure(bd, server);
  // Only createUploadJob is sent from this probe; the Bulk Data requests after it are just built,
  // so one reply is enough.
  server.SetReply(Reply::Text(200, Answer(kNsServices, "createUploadJob", "<ack>Success</ack>"), "text/xml"));
  TeBayBD_CreateUploadJobRequest* create = bd.createUploadJob().Request();
  create->uploadJobType()->SetValue("AddFixedPriceItem");
  create->UUID()->SetValue("u-1");
  create->fileType()->SetValue("XML");
  ASSERT_TRUE(bd.BuildRequest());
  EXPECT_EQ(bd.HeaderLines(), Soa("createUploadJob", "1.5.0", "EBAY-US", "dummy-token"));
  ASSERT_TRUE(bd.Call()) << bd.Error().EStr;
  RecordedRequest r = server.LastRequest();
  EXPECT_EQ(r.path, "/bd");
  // ServiceLines leaves out transport lines such as Host, which is why the list can equal the one
  // taken before sending.
  EXPECT_EQ(ServiceLines(r), Soa("createUploadJob", "1.5.0", "EBAY-US", "dummy-token"));
  EXPECT_EQ(r.headers.front().first, "Host");  // the transport's own lines come first
  // Shows that the capture is what went over the wire, so the later checks can rely on
  // RequestCapture without sending.
  EXPECT_EQ(r.body, bd.RequestCapture());
  EXPECT_EQ(r.body, kDeclaration + "<createUploadJobRequest xmlns=\"" + std::string(kNsServices) + "\">" +
                        kCredentials +
                        "<uploadJobType>AddFixedPriceItem</uploadJobType><UUID>u-1</UUID><fileType>XML</fileType>"
                        "</createUploadJobRequest>");
  EXPECT_EQ(bd.APIVersion(), "1.5.0");

  // Requests without fields of their own, and those that carry only the job.
  bd.getRecurringJobs().Request();
  // Switching to the getRecurringJobs view has replaced and freed the createUploadJob objects, so
  // the create pointer must not be used from here on.
  ASSERT_TRUE(bd.BuildRequest());
  EXPECT_EQ(bd.RequestCapture(),
            kDeclaration + "<getRecurringJobsRequest xmlns=\"" + std::string(kNsServices) + "\">" + kCredentials +
                "</getRecurringJobsRequest>");
  // An OAuth token suppresses the credentials element. This request has no other content, so its
  // root is then written as a self-closing element.
  bd.Session()->setOAuth("oauth");
  ASSERT_TRUE(bd.BuildRequest());
  EXPECT_EQ(bd.RequestCapture(), kDeclaration + "<getRecurringJobsRequest xmlns=\"" + std::string(kNsServices) + "\"/>");
  bd.startUploadJob().Request()->jobId()->SetValue("5001");
  ASSERT_TRUE(bd.BuildRequest());
  EXPECT_EQ(bd.RequestCapture(), kDeclaration + "<startUploadJobRequest xmlns=\"" + std::string(kNsServices) +
                                     "\"><jobId>5001</jobId></startUploadJobRequest>");
  // The new view brings a new request, so the job id has to be set again.
  bd.getJobStatus().Request()->jobId()->SetValue("5001");
  ASSERT_TRUE(bd.BuildRequest());
  EXPECT_EQ(bd.RequestCapture(), kDeclaration + "<getJobStatusRequest xmlns=\"" + std::string(kNsServices) +
                                     "\"><jobId>5001</jobId></getJobStatusRequest>");

  // The download: its lines with the File Transfer version, its document as a plain body.
  Probe<TeBayFileTransfer> ft;
  Configure(ft, server);
  ft.Session()->setGlobalID("");
  // No OAuth token is set on this probe, so it is the empty session token that keeps the
  // credentials out of the document below.
  ft.Session()->setToken("");
  TeBayFT_DownloadFileRequest* download = ft.downloadFile().Request();
  download->taskReferenceId()->SetValue("5001");
  download->fileReferenceId()->SetValue("5002");
  ASSERT_TRUE(ft.BuildRequest());
  EXPECT_EQ(ft.HeaderLines(), Soa("downloadFile", "1.1.0", "", ""));  // empty values still send their lines
  // Looks at the stream the HTTP layer is about to send; a multipart envelope around the document
  // would make the two differ.
  EXPECT_EQ(ft.FHTTPLayer->getRequestStream().ToString(), ft.RequestCapture());
  EXPECT_EQ(ft.RequestCapture(), kDeclaration + "<downloadFileRequest xmlns=\"" + std::string(kNsServices) +
                                     "\"><taskReferenceId>5001</taskReferenceId><fileReferenceId>5002</fileReferenceId>"
                                     "</downloadFileRequest>");
  // The HTTP status is 200, yet the Failure ack makes Call return false. The request was sent all
  // the same, so its lines can still be checked.
  server.SetReply(Reply::Text(200, Answer(kNsServices, "downloadFile", "<ack>Failure</ack>"), "text/xml"));
  EXPECT_FALSE(ft.Call());
  EXPECT_EQ(ServiceLines(server.LastRequest()), Soa("downloadFile", "1.1.0", "", ""));
  EXPECT_EQ(ft.APIVersion(), "1.1.0");
}

// Nothing is sent here; the server only supplies the URLs that Configure needs.
TEST(SoaRequests, CallNamesOfTheBulkDataViews) {
  Probe<TeBayBulkData> bd;
  RawTestServer server;
  Configure(bd, server);
  struct {
    // The lambdas capture nothing, so they convert to plain function pointers, and returning the
    // common base lets views of different request types share one table.
    TXWSDLClass* (*view)(TeBayBulkData&);
    const char* call;
  } views[] = {
      {[](TeBayBulkData& c) -> TXWSDLClass* { return c.abortJob().Request(); }, "abortJob"},
      {[](TeBayBulkData& c) -> TXWSDLClass* { return c.abortRecurringJobExecution().Request(); },
       "abortRecurringJobExecution"},
      {[](TeBayBulkData& c) -> TXWSDLClass* { return c.activateRecurringJob().Request(); }, "activateRecurringJob"},
      {[](TeBayBulkData& c) -> TXWSDLClass* { return c.createRecurringJob().Request(); }, "createRecurringJob"},
      {[](TeBayBulkData& c) -> TXWSDLClass* { return c.createUploadJob().Request(); }, "createUploadJob"},
      {[](TeBayBulkData& c) -> TXWSDLClass* { return c.deleteRecurringJob().Request(); }, "deleteRecurringJob"},
      {[](TeBayBulkData& c) -> TXWSDLClass* { return c.getJobs().Request(); }, "getJobs"},
      {[](TeBayBulkData& c) -> TXWSDLClass* { return c.getJobStatus().Request(); }, "getJobStatus"},
      {[](TeBayBulkData& c) -> TXWSDLClass* { return c.getRecurringJobExecutionHistory().Request(); },
       "getRecurringJobExecutionHistory"},
      {[](TeBayBulkData& c) -> TXWSDLClass* { return c.getRecurringJobExecutionStatus().Request(); },
       "getRecurringJobExecutionStatus"},
      {[](TeBayBulkData& c) -> TXWSDLClass* { return c.getRecurringJobs().Request(); }, "getRecurringJobs"},
      {[](TeBayBulkData& c) -> TXWSDLClass* { return c.startDownloadJob().Request(); }, "startDownloadJob"},
      {[](TeBayBulkData& c) -> TXWSDLClass* { return c.startUploadJob().Request(); }, "startUploadJob"},
      {[](TeBayBulkData& c) -> TXWSDLClass* { return c.suspendRecurringJob().Request(); }, "suspendRecurringJob"},
  };
  for (const auto& v : views) {
    SCOPED_TRACE(v.call);
    // The returned pointer can be dropped because the component keeps the new request as its
    // current one, which BuildRequest then uses.
    v.view(bd);
    ASSERT_TRUE(bd.BuildRequest());
    EXPECT_EQ(bd.RequestType(), v.call);
    EXPECT_EQ(bd.HeaderLines()[0], std::string("X-EBAY-SOA-OPERATION-NAME: ") + v.call);
    // Finding the text at position 0 makes this a prefix test: the root must directly follow the
    // declaration, and the rest of the document is not compared.
    EXPECT_EQ(bd.RequestCapture().find(kDeclaration + "<" + v.call + "Request xmlns=\"" + std::string(kNsServices) + "\""),
              0u)
        << bd.RequestCapture();
  }
}

class MerchantDataRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    Configure(md, server);
    // The canned answer is an EndItem response, so Sent suits only EndItem requests.
    server.SetReply(Reply::Text(200, Answer(kNsMerchantData, "EndItem", "<Ack>Success</Ack>"), "text/xml"));
  }
  // Headers and document of `request`, sent with a response of `response`'s class.
  template <class Req>
  std::pair<Lines, std::string> Sent(Req& request) {
    // Made here because this component has no response until one is set. The local object keeps
    // ownership; the client only points to it.
    auto response = TeBayMD_EndItemResponse::Make();
    md.SetRequest(&request);
    md.SetResponse(response.get());
    // EXPECT rather than ASSERT, because a fatal assertion returns void and this function returns
    // a value.
    EXPECT_TRUE(md.Call()) << md.Error().EStr;
    // Both pointers are cleared before the local response is destroyed, so the client is not left
    // pointing at a dead object.
    md.SetRequest(nullptr);
    md.SetResponse(nullptr);
    RecordedRequest r = server.LastRequest();
    EXPECT_EQ(r.body, md.RequestCapture());
    return {ServiceLines(r), r.body};
  }
  // Declared before the client, so it is constructed first and destroyed last, and the client
  // never outlives its server.
  RawTestServer server;
  Probe<TeBayMerchantData> md;
};

TEST_F(MerchantDataRequests, SevenHeaderLinesAndTheDocument) {
  auto request = TeBayMD_EndItemRequestType::Make();
  request->ItemID()->SetValue("110012345678");
  request->EndingReason()->SetValue("NotAvailable");
  md.SetRequest(request.get());
  ASSERT_TRUE(md.BuildRequest());
  // The positions matter beyond this test: the next one reads the call name at index 2 and the
  // site at index 3.
  const Lines expected = {"X-EBAY-API-VERSION: 1255",       "X-EBAY-API-APP-ID: app-id",
                          "X-EBAY-API-CALL-NAME: EndItem",  "X-EBAY-API-SITE-ID: 0",
                          "X-EBAY-API-REQUEST-ENCODING: XML", "XML-ENGINE-VENDOR: " + http::UserAgent(),
                          "Content-Type: text/xml"};
  EXPECT_EQ(md.HeaderLines(), expected);  // no token line: credentials go in the body only
  md.SetRequest(nullptr);
  auto [lines, body] = Sent(*request);
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(server.LastRequest().path, "/md");
  const std::string document = kDeclaration + "<EndItemRequest xmlns=\"" + std::string(kNsMerchantData) + "\">" +
                               kCredentials +
                               "<ItemID>110012345678</ItemID><EndingReason>NotAvailable</EndingReason></EndItemRequest>";
  EXPECT_EQ(body, document);
  // The element class gives the same call and document.
  auto element = TeBayMD_EndItemRequest::Make();
  // Filled with the same values as the first request, so any difference in the output could only
  // come from the class.
  element->ItemID()->SetValue("110012345678");
  element->EndingReason()->SetValue("NotAvailable");
  auto [elementLines, elementBody] = Sent(*element);
  EXPECT_EQ(elementLines, expected);
  EXPECT_EQ(elementBody, document);
  EXPECT_EQ(md.APIVersion(), "1255");

  // With an OAuth token no credentials are added, but the request's own are written in their
  // place after EndUserIP.
  md.Session()->setOAuth("oauth");
  // The request still holds the item id and reason set earlier, so only the fields added here are
  // new in the document.
  request->EndUserIP()->SetValue("10.0.0.1");
  // A user name instead of a token tells the request's own credentials apart from those the
  // session would add.
  request->RequesterCredentials()->Username()->SetValue("seller");
  auto [oauthLines, oauthBody] = Sent(*request);
  EXPECT_EQ(oauthLines, expected);
  EXPECT_EQ(oauthBody, kDeclaration + "<EndItemRequest xmlns=\"" + std::string(kNsMerchantData) + "\">" +
                           "<EndUserIP>10.0.0.1</EndUserIP><RequesterCredentials><Username>seller</Username>"
                           "</RequesterCredentials><ItemID>110012345678</ItemID><EndingReason>NotAvailable"
                           "</EndingReason></EndItemRequest>");
  md.Session()->setOAuth(" ");  // blank: the session's token again, first
  auto [blankLines, blankBody] = Sent(*request);
  // A prefix test: the session's credentials must come first with EndUserIP right after them. What
  // follows, including the request's own credentials, is not compared.
  EXPECT_EQ(blankBody.find(kDeclaration + "<EndItemRequest xmlns=\"" + std::string(kNsMerchantData) + "\">" +
                           kCredentials + "<EndUserIP>"),
            0u)
      << blankBody;
}

// The call name is the class name without its prefix and without the Request or RequestType
// ending, so TeBayMD_VerifyAddItemRequestType gives VerifyAddItem. The Bulk Data names, by
// contrast, start in lower case.
TEST_F(MerchantDataRequests, CallNamesKeepTheirFirstLetter) {
  struct {
    const ClassInfo* cls;
    const char* call;
  } cases[] = {
      {&TeBayMD_VerifyAddItemRequest::kClassInfo, "VerifyAddItem"},
      {&TeBayMD_VerifyAddItemRequestType::kClassInfo, "VerifyAddItem"},
      {&TeBayMD_ReviseInventoryStatusRequest::kClassInfo, "ReviseInventoryStatus"},
      {&TeBayMD_AbstractRequestType::kClassInfo, "Abstract"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.call);
    // Created from its class description with no owner, so the unique_ptr alone frees it.
    std::unique_ptr<TXWSDLClass> request(TXWSDLClass::CreateByClass(*k.cls, nullptr));
    md.SetRequest(static_cast<TeBayMD_AbstractRequestType*>(request.get()));
    ASSERT_TRUE(md.BuildRequest());
    EXPECT_EQ(md.RequestType(), k.call);
    EXPECT_EQ(md.HeaderLines()[2], std::string("X-EBAY-API-CALL-NAME: ") + k.call);
    // Unlike the Bulk Data check, this prefix includes the closing bracket, so the root may carry
    // no attribute besides the namespace.
    EXPECT_EQ(md.RequestCapture().find(kDeclaration + "<" + k.call + "Request xmlns=\"" +
                                       std::string(kNsMerchantData) + "\">"),
              0u)
        << md.RequestCapture();
    // Detaches the request before the unique_ptr frees it at the end of the pass.
    md.SetRequest(nullptr);
  }
  // Another site and an application id with blanks go as they are.
  md.Session()->setSiteID(77);
  md.Session()->setAppID(" app ");
  // Left without fields, since only a header line is checked.
  auto request = TeBayMD_AddItemRequest::Make();
  md.SetRequest(request.get());
  ASSERT_TRUE(md.BuildRequest());
  EXPECT_EQ(md.HeaderLines()[3], "X-EBAY-API-SITE-ID: 77");
  md.SetRequest(nullptr);
}

}  // namespace
}  // namespace orvo::lms_test
