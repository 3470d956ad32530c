// A whole Large Merchant Services job on the loopback stand-in of the two job services, through
// the default transport: a bulk request file built and saved, createUploadJob, uploadFile,
// startUploadJob, getJobStatus until the job is completed, downloadFile, and the response file
// loaded. Once with Call, once with Start and the components' events.
#include <gtest/gtest.h>

#include <string>

#include "tests/apis/lms/lms_support.h"
#include "tests/support/http_test_server.h"
#include "tests/support/lms_stand_in.h"

namespace orvo::lms_test {
namespace {

using testing::HttpTestServer;
using testing::LmsStandIn;

// Walks two service clients through one upload job against a single loopback server. Each step
// fills the request of one call, runs it, and hands ids from the answer to the next step: the job
// id and input file reference from the creation feed the upload, the start and the status query,
// and the finished job's profile names the file to download. The order is therefore fixed, and a
// failed step ends the test. The environment object registered here loads the units before the
// tests run and unloads them after.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new UnitsEnvironment);

constexpr int kEntries = 3;

// The bool decides two things at once: true starts the call and sends a zip archive, false uses
// Call and sends plain XML.
class LmsJob : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    lms.Install(server);
    for (TeBay* c : {static_cast<TeBay*>(&bd), static_cast<TeBay*>(&ft)}) {
      c->Session()->setAppID("app");
      c->Session()->setGlobalID("EBAY-US");
      c->Session()->setToken("dummy-token");
      c->Session()->setBulkDataUrl(server.Url("/BulkDataExchangeService"));
      c->Session()->setFileTransferUrl(server.Url("/FileTransferService"));
      c->HTTP()->SetRetries(1);
    }
  }
  template <class C>
  bool Run(C& c) {
    // For a started call, false covers a refused start, OnError, and 60 seconds without either
    // event.
    bool ok = GetParam() ? RunStarted(c) : c.Call();
    if (!ok) ADD_FAILURE() << c.Error().EStr << " / stand-in: " << ::testing::PrintToString(lms.Refusals());
    return ok;
  }

  // The request file: kEntries AddFixedPriceItem entries, saved as a plain file or as an archive.
  std::filesystem::path SaveRequestFile(bool zipped) {
    auto file = TeBayMD_BulkDataExchangeRequests::Make();
    file->Header()->SiteID()->SetValue(0);
    file->Header()->Version()->SetValue("1255");
    // Counting from 1 gives SKU-1 to SKU-3, so the check of the answers adds 1 to its zero-based
    // index.
    for (int i = 1; i <= kEntries; ++i) {
      TeBayMD_ItemType* item = file->AddFixedPriceItemRequest()->New()->Item();
      item->SKU()->SetValue("SKU-" + std::to_string(i));
      item->Title()->SetValue("Shoe " + std::to_string(i));
    }
    std::filesystem::path path = dir / (zipped ? "requests.zip" : "requests.xml");
    if (zipped)
      file->SaveToZipFile(path.string(), "BulkDataExchangeRequests", kNsMerchantData);
    else
      file->SaveToFile(path.string(), "BulkDataExchangeRequests", kNsMerchantData);
    return path;
  }

  HttpTestServer server;
  LmsStandIn lms;
  TeBayBulkData bd;
  TeBayFileTransfer ft;
  ScratchDir dir;
};

TEST_P(LmsJob, UploadRunAndDownloadTheResponses) {
  const std::filesystem::path requests = SaveRequestFile(/*zipped=*/GetParam());

  // Asking for a call's Request makes it the current one, which is how Run knows what to send.
  TeBayBD_CreateUploadJobRequest* create = bd.createUploadJob().Request();
  create->uploadJobType()->SetValue("AddFixedPriceItem");
  create->UUID()->SetValue("2f6a8c1e-0d3b-4e52-9a51-7c4f3e2b1a90");
  create->fileType()->SetValue("XML");
  ASSERT_TRUE(Run(bd));
  const std::string jobId = bd.createUploadJob().Response()->jobId()->Value();
  const std::string inputRef = bd.createUploadJob().Response()->fileReferenceId()->Value();

  TeBayFT_UploadFileRequest* upload = ft.uploadFile().Request();
  upload->taskReferenceId()->SetValue(jobId);
  upload->fileReferenceId()->SetValue(inputRef);
  // Only the file name is given. The client fills in fileFormat itself, and the check below
  // expects "gzip" for the plain file and the zip archive alike.
  upload->fileAttachment()->Data()->SetFileName(requests.string());
  ASSERT_TRUE(Run(ft));
  EXPECT_EQ(ft.uploadFile().Response()->ack()->Value(), "Success");
  EXPECT_EQ(upload->fileFormat()->Value(), "gzip");

  bd.startUploadJob().Request()->jobId()->SetValue(jobId);
  ASSERT_TRUE(Run(bd));

  bd.getJobStatus().Request()->jobId()->SetValue(jobId);
  std::string status;
  // The empty status guarantees a first query. The same request is sent again on each turn, at
  // most five times, so a job that never completes fails the assertion below instead of hanging.
  for (int i = 0; i < 5 && status != "Completed"; ++i) {
    ASSERT_TRUE(Run(bd));
    ASSERT_EQ(bd.getJobStatus().Response()->jobProfile()->Count(), 1);
    status = bd.getJobStatus().Response()->jobProfile()->Get(0)->jobStatus()->Value();
  }
  ASSERT_EQ(status, "Completed");
  // The profile carries two references: inputFileReferenceId is the uploaded file, fileReferenceId
  // the responses to fetch.
  TeBayBD_JobProfile* profile = bd.getJobStatus().Response()->jobProfile()->Get(0);
  EXPECT_EQ(profile->inputFileReferenceId()->Value(), inputRef);
  EXPECT_EQ(profile->percentComplete()->Value(), 100.0);

  TeBayFT_DownloadFileRequest* download = ft.downloadFile().Request();
  download->taskReferenceId()->SetValue(jobId);
  download->fileReferenceId()->SetValue(profile->fileReferenceId()->Value());
  ASSERT_TRUE(Run(ft));
  TeBayFT_base64Binary* data = ft.downloadFile().Response()->fileAttachment()->Data();
  EXPECT_EQ(data->FileName(), jobId + "_responses.xml");
  // The stream goes to LoadFromStream below as it stands, so it has to be at its start.
  EXPECT_EQ(data->Value().Position(), 0);

  auto responses = TeBayMD_BulkDataExchangeResponses::Make();
  responses->LoadFromStream(data->Value());
  ASSERT_EQ(responses->AddFixedPriceItemResponse()->Count(), kEntries);
  for (int i = 0; i < kEntries; ++i) {
    TeBayMD_AddFixedPriceItemResponseType* r = responses->AddFixedPriceItemResponse()->Get(i);
    EXPECT_EQ(r->Ack()->Value(), "Success");
    EXPECT_EQ(r->SKU()->Value(), "SKU-" + std::to_string(i + 1));
  }
  // What the stand-in received is the file the application saved.
  std::vector<LmsStandIn::Job> jobs = lms.Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  std::string saved = ReadFile(requests);
  // In the started run the saved bytes are an archive, so its first entry is unpacked before the
  // comparison.
  EXPECT_EQ(jobs[0].uploadedFile, GetParam() ? testing::UnzipFirstEntry(saved) : saved);
  if (GetParam()) {
    EXPECT_EQ(jobs[0].uploadedArchive, saved);  // an archive goes as it is
  }
  EXPECT_EQ(saved.find("dummy-token"), std::string::npos);   // files never carry the session's token
  EXPECT_TRUE(lms.Refusals().empty()) << ::testing::PrintToString(lms.Refusals());
}

INSTANTIATE_TEST_SUITE_P(CallAndStart, LmsJob, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Started" : "Called"; });

}  // namespace
}  // namespace orvo::lms_test
