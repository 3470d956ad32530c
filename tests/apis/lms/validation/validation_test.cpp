// Requests written by the three clients against the services' published schemas of the shared
// corpus: File Transfer 1.1.0, Bulk Data Exchange 1.4.1 and Merchant Data 823. The session holds
// an OAuth token, so that the writer adds no credentials of its own (the schemas place
// RequesterCredentials elsewhere). The library speaks Bulk Data Exchange 1.5.0: what 1.4.1 lacks
// is left out (DateFilter, SoldReportFilter, OrderReportFilter, DownloadJobRecurringFilter,
// OrderReportRecurringFilter, JobProfile.startTime, StartDownloadJobRequest.sgfAppRecurringGUID).
// Merchant Data 823 requires a currency on every amount and places ItemType.PaymentDetails
// elsewhere; the requests here give currencies and no PaymentDetails.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/apis/lms/lms_support.h"
#include "tests/support/corpus.h"
#include "tests/support/corpus_round_trip.h"
#include "tests/support/lms_stand_in.h"
#include "tests/support/schema_validation.h"

namespace orvo::lms_test {
namespace {

using testing::XmlSchema;

// Fills typed requests, lets the client write them, and expects the schema validator to return an
// empty list of messages. Written runs only the request step of a component and returns the
// captured document, so no server takes part. Requests are filled by setters or, in the table
// tests, from XML fragments through Fill. The compiled schemas are shared through SchemaOf. The
// environment registered here keeps the three units loaded around all tests of the program.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new UnitsEnvironment);

std::filesystem::path Schemas() { return corpus::CorpusRoot() / "schemas"; }

// Each schema compiled once for the program.
const XmlSchema* SchemaOf(const char* file) {
  // The map owns the schemas until the program ends, so the plain pointers handed out stay valid.
  // Its keys are strings, so equal file names share a slot even when the pointers differ.
  static std::map<std::string, std::unique_ptr<XmlSchema>> loaded;
  // Indexing creates an empty slot. A failed load leaves it empty, so the failure is reported,
  // null is returned, and the next request for that file tries again. Callers must check for null.
  auto& slot = loaded[file];
  if (!slot) {
    std::string error;
    slot = XmlSchema::Load((Schemas() / file).string(), error);
    if (!slot) ADD_FAILURE() << file << ": " << error;
  }
  return slot.get();
}

class Validation : public ::testing::Test {
 protected:
  void SetUp() override {
    ORVO_SKIP_WITHOUT_CORPUS(Schemas());
  }
  // The request document the client writes for its current request.
  template <class C>
  static std::string Written(Probe<C>& c) {
    c.Session()->setAppID("app");
    c.Session()->setToken("dummy-token");
    c.Session()->setOAuth("dummy-oauth");
    // An EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns a string. After a failure the capture is still returned and validated.
    EXPECT_TRUE(c.BuildRequest()) << c.Error().EStr;
    return c.RequestCapture();
  }
  // Fills `request` from an XML fragment of its content.
  static void Fill(TXWSDLClass* request, std::string_view content) {
    TMemoryStream in;
    // The root name is arbitrary, since only the content under it matters to the load. An empty
    // fragment becomes "<r></r>", which is how getRecurringJobs is written without members.
    in.Assign("<r>" + std::string(content) + "</r>");
    request->LoadFromStream(in);
  }
};

TEST_F(Validation, FileTransferRequests) {
  const XmlSchema* schema = SchemaOf("FileTransferService-v1.1.0.wsdl");
  ASSERT_NE(schema, nullptr);
  Probe<TeBayFileTransfer> ft;
  TeBayFT_DownloadFileRequest* download = ft.downloadFile().Request();
  download->taskReferenceId()->SetValue("50010693675");
  download->fileReferenceId()->SetValue("50010788215");
  std::string xml = Written(ft);
  EXPECT_EQ(schema->Validate(xml), std::vector<std::string>{}) << xml;

  // The upload with its include replaced by what it stands for: the file's base64 text.
  const std::string payload = testing::ZipOneEntry("feed.xml", "<BulkDataExchangeRequests/>");
  TeBayFT_UploadFileRequest* upload = ft.uploadFile().Request();
  upload->taskReferenceId()->SetValue("50010693675");
  upload->fileReferenceId()->SetValue("50010788215");
  upload->fileFormat()->SetValue("zip");
  // Size counts the bytes of the archive itself, not of its base64 text.
  upload->fileAttachment()->Size()->SetValue(static_cast<int64_t>(payload.size()));
  upload->fileAttachment()->Data()->LoadFromString(payload);
  xml = Written(ft);
  // The search takes the first Data element and relies on the writer giving the tag no prefix and
  // no attributes.
  const size_t open = xml.find("<Data>"), close = xml.find("</Data>");
  ASSERT_NE(open, std::string::npos) << xml;
  ASSERT_NE(close, std::string::npos) << xml;
  TMemoryStream bytes;
  bytes.Assign(payload);
  // The 6 is the length of "<Data>": the first part ends just after the opening tag, and the last
  // begins with the closing tag. Whatever stood between them is replaced, so "<Data>X</Data>"
  // becomes the opening tag, the base64 text and the closing tag.
  const std::string resolved =
      xml.substr(0, open + 6) + ORVO_EncodeStreamToBase64UnicodeString(bytes) + xml.substr(close);
  EXPECT_EQ(schema->Validate(resolved), std::vector<std::string>{}) << resolved;
}

TEST_F(Validation, BulkDataExchangeRequests) {
  const XmlSchema* schema = SchemaOf("BulkDataExchangeService-v1.4.1.wsdl");
  ASSERT_NE(schema, nullptr);
  Probe<TeBayBulkData> bd;
  struct Case {
    const char* call;
    // A function instead of a stored pointer, because asking for Request also selects the call.
    // Evaluated while the table is built, every entry would have run already and the last one
    // would remain selected for all cases.
    std::function<TXWSDLClass*()> view;
    const char* content;
  } cases[] = {
      {"abortJob", [&] { return bd.abortJob().Request(); }, "<jobId>5001</jobId>"},
      {"abortRecurringJobExecution", [&] { return bd.abortRecurringJobExecution().Request(); },
       "<recurringJobId>6001</recurringJobId>"},
      {"activateRecurringJob", [&] { return bd.activateRecurringJob().Request(); },
       "<recurringJobId>6001</recurringJobId>"},
      {"createRecurringJob", [&] { return bd.createRecurringJob().Request(); },
       "<UUID>u-2</UUID><frequencyInMinutes>60</frequencyInMinutes><downloadJobType>ActiveInventoryReport"
       "</downloadJobType><dailyRecurrence><timeOfDay>10:00:00</timeOfDay></dailyRecurrence>"},
      {"createUploadJob", [&] { return bd.createUploadJob().Request(); },
       "<uploadJobType>AddFixedPriceItem</uploadJobType><UUID>u-1</UUID><fileType>XML</fileType>"},
      {"deleteRecurringJob", [&] { return bd.deleteRecurringJob().Request(); },
       "<recurringJobId>6001</recurringJobId>"},
      {"getJobs", [&] { return bd.getJobs().Request(); },
       "<creationTimeFrom>2024-05-01T00:00:00.000Z</creationTimeFrom><creationTimeTo>2024-05-02T00:00:00.000Z"
       "</creationTimeTo><jobType>AddFixedPriceItem</jobType><jobType>ReviseItem</jobType><jobStatus>Completed"
       "</jobStatus>"},
      {"getJobStatus", [&] { return bd.getJobStatus().Request(); }, "<jobId>5001</jobId>"},
      {"getRecurringJobExecutionHistory", [&] { return bd.getRecurringJobExecutionHistory().Request(); },
       "<startTime>2024-05-01T00:00:00.000Z</startTime><endTime>2024-05-02T00:00:00.000Z</endTime>"
       "<recurringJobId>6001</recurringJobId><jobStatus>Failed</jobStatus>"},
      {"getRecurringJobExecutionStatus", [&] { return bd.getRecurringJobExecutionStatus().Request(); },
       "<recurringJobId>6001</recurringJobId>"},
      {"getRecurringJobs", [&] { return bd.getRecurringJobs().Request(); }, ""},
      {"startDownloadJob", [&] { return bd.startDownloadJob().Request(); },
       "<downloadJobType>ActiveInventoryReport</downloadJobType><UUID>u-3</UUID><downloadRequestFilter>"
       "<activeInventoryReportFilter><includeListingType>FixedPrice</includeListingType><fixedPriceItemDetails>"
       "<includeVariations>true</includeVariations></fixedPriceItemDetails></activeInventoryReportFilter>"
       "</downloadRequestFilter>"},
      {"startUploadJob", [&] { return bd.startUploadJob().Request(); }, "<jobId>5001</jobId>"},
      {"suspendRecurringJob", [&] { return bd.suspendRecurringJob().Request(); },
       "<recurringJobId>6001</recurringJobId>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // The view must be fetched before Written runs, as it makes this case's call the current one.
    // The RequestType check below confirms that the selection took effect.
    Fill(c.view(), c.content);
    const std::string xml = Written(bd);
    EXPECT_EQ(bd.RequestType(), c.call);
    EXPECT_EQ(schema->Validate(xml), std::vector<std::string>{}) << xml;
  }
}

TEST_F(Validation, MerchantDataCalls) {
  const XmlSchema* schema = SchemaOf("merchantdataservice-v823.xsd");
  ASSERT_NE(schema, nullptr);
  // The fragments need not follow the schema's order, because the writer arranges the members.
  // EndFixedPriceItem and EndItem below give ItemID and EndingReason in opposite orders, and both
  // must validate.
  const std::string common = "<ErrorLanguage>en_US</ErrorLanguage><Version>823</Version>";
  const std::string item = "<Item><Title>Brass lamp</Title><SKU>L-1</SKU><StartPrice currencyID=\"USD\">5.0</StartPrice>"
                           "<Quantity>2</Quantity></Item>";
  const struct {
    const char* call;
    std::string content;
  } cases[] = {
      {"AddFixedPriceItem", item},
      {"AddItem", item},
      {"EndFixedPriceItem", "<EndingReason>NotAvailable</EndingReason><ItemID>110</ItemID>"},
      {"EndItem", "<ItemID>110</ItemID><EndingReason>Incorrect</EndingReason>"},
      {"RelistFixedPriceItem", "<Item><ItemID>110</ItemID></Item>"},
      {"RelistItem", "<Item><ItemID>110</ItemID></Item>"},
      {"ReviseFixedPriceItem", "<Item><ItemID>110</ItemID><Title>Lamp</Title></Item>"},
      {"ReviseInventoryStatus", "<InventoryStatus><SKU>L-1</SKU><Quantity>4</Quantity></InventoryStatus>"},
      {"ReviseItem", "<Item><ItemID>110</ItemID><Title>Lamp</Title></Item>"},
      {"VerifyAddFixedPriceItem", item},
      {"VerifyAddItem", item},
  };
  Probe<TeBayMerchantData> md;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    // The class is found by its composed name: "AddItem" gives TeBayMD_AddItemRequest. A new case
    // therefore needs the exact spelling of a registered class.
    const ClassInfo& cls = ClassRegistry::Get(std::string("TeBayMD_") + c.call + "Request");
    // The request belongs to this turn of the loop and is destroyed at its end, while the
    // component lives on through all cases.
    std::unique_ptr<TXWSDLClass> request(TXWSDLClass::CreateByClass(cls, nullptr));
    Fill(request.get(), common + c.content);
    // The cast is unchecked, so the table may list only calls whose request class derives from
    // TeBayMD_AbstractRequestType.
    md.SetRequest(static_cast<TeBayMD_AbstractRequestType*>(request.get()));
    const std::string xml = Written(md);
    // Detached before the request is destroyed, or the component would keep a pointer to a dead
    // object. RequestType is still expected to give the call's name afterwards.
    md.SetRequest(nullptr);
    EXPECT_EQ(md.RequestType(), c.call);
    EXPECT_EQ(schema->Validate(xml), std::vector<std::string>{}) << xml;
  }
}

}  // namespace
}  // namespace orvo::lms_test
