// The File Transfer, Bulk Data Exchange and Merchant Data components: their call views (none for
// Merchant Data, whose view objects an application makes), who owns the request and response
// objects, the busy guard and the events.
#include <gtest/gtest.h>

#include <future>
#include <type_traits>

#include "tests/apis/lms/lms_support.h"
#include "tests/support/raw_test_server.h"

namespace orvo::lms_test {
namespace {

using testing::RawTestServer;
using testing::Reply;

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new UnitsEnvironment);

using testing::ExpectEachRefusedAsBusy;
using testing::WaitWhileBusy;
using testing::Watcher;

TEST(FileTransferComponent, ViewsMakeKeepAndLetGoTheObjects) {
  TeBayFileTransfer ft;
  static_assert(std::is_same_v<decltype(ft.uploadFile()), TeBayFT_uploadFile_function>);
  static_assert(std::is_same_v<decltype(ft.get_downloadFile_function()), TeBayFT_downloadFile_function>);
  EXPECT_EQ(ft.uploadFile().Function(), ft.downloadFile().Function());
  EXPECT_EQ(ft.uploadFile().Function()->Owner(), &ft);

  // The first read makes both objects, owned by the component; the next returns them filled.
  TeBayFT_UploadFileRequest* upload = ft.uploadFile().Request();
  EXPECT_EQ(upload->Owner(), &ft);
  EXPECT_EQ(ft.Response()->ClassName(), "TeBayFT_UploadFileResponse");
  EXPECT_EQ(ft.Response()->Owner(), &ft);
  upload->fileReferenceId()->SetValue("kept");
  EXPECT_EQ(ft.uploadFile().Request(), upload);
  EXPECT_EQ(ft.uploadFile().Request()->fileReferenceId()->Value(), "kept");

  // An application's request is kept by its call's view and let go, unfreed, by the other one.
  auto mine = TeBayFT_UploadFileRequest::Make();
  mine->taskReferenceId()->SetValue("mine");
  ft.SetRequest(mine.get());
  EXPECT_EQ(ft.uploadFile().Request(), mine.get());
  Watcher w;
  w.Watch(mine.get());
  TXWSDLClass* uploadResponse = ft.Response();
  w.Watch(uploadResponse);
  TeBayFT_DownloadFileRequest* download = ft.downloadFile().Request();
  EXPECT_EQ(download->Owner(), &ft);
  EXPECT_EQ(w.Freed(mine.get()), 0);
  EXPECT_EQ(w.Freed(uploadResponse), 1);
  EXPECT_EQ(mine->taskReferenceId()->Value(), "mine");  // still the application's, and usable
  EXPECT_EQ(ft.Response()->ClassName(), "TeBayFT_DownloadFileResponse");

  // The response of a view makes the request of its call too.
  TeBayFT_UploadFileResponse* response = ft.uploadFile().Response();
  EXPECT_EQ(ft.Request()->ClassName(), "TeBayFT_UploadFileRequest");
  EXPECT_EQ(ft.Response(), response);
}

TEST(FileTransferComponent, ViewsRefuseWhileAStartedCallRuns) {
  RawTestServer server;
  struct Gate {
    std::promise<void> promise;
    std::shared_future<void> opened = promise.get_future().share();
    bool open = false;
    void Open() {
      if (!open) promise.set_value();
      open = true;
    }
    ~Gate() { Open(); }
  } gate;
  server.SetHandler([opened = gate.opened](const testing::RecordedRequest&) {
    opened.wait();
    return Reply::Text(200, Answer(kNsServices, "uploadFile", "<ack>Success</ack>"), "text/xml");
  });
  TeBayFileTransfer ft;
  ft.Session()->setAppID("app");
  ft.Session()->setFileTransferUrl(server.Url("/ft"));
  ft.HTTP()->SetRetries(1);
  TeBayFT_UploadFileRequest* upload = ft.uploadFile().Request();
  upload->fileAttachment()->Data()->LoadFromString("content");
  ASSERT_TRUE(ft.Start());
  ASSERT_TRUE(server.WaitForRequests(1));
  ExpectEachRefusedAsBusy({[&] { ft.downloadFile().Request(); }, [&] { ft.uploadFile().Response(); },
                           [&] { ft.SetMaxUnpackedSize(1); }});
  gate.Open();
  WaitWhileBusy(ft);
  EXPECT_EQ(ft.Request(), upload);  // nothing was replaced
  EXPECT_EQ(ft.Response()->ClassName(), "TeBayFT_UploadFileResponse");
}

// Each view of the Bulk Data Exchange component: its type, the classes it makes, and the name
// of its call.
#define ORVO_BD_VIEW_CASE(Call, Req, Resp)                                                                   \
  {#Call, #Req, #Resp, [](TeBayBulkData& c, std::string& req, std::string& resp) {                            \
     static_assert(std::is_same_v<decltype(c.Call()), TeBayBD_##Call##_function>);                           \
     TXWSDLClass* r = c.Call().Request();                                                                     \
     req = r->ClassName();                                                                                    \
     resp = c.Call().Response()->ClassName();                                                                 \
     return c.Call().Function() == c.get_##Call##_function().Function() && r->Owner() == &c &&                \
            c.Response()->Owner() == &c && c.Request() == r;                                                  \
   }},

TEST(BulkDataComponent, FourteenViewsShareOneObjectAndSwitchBothObjects) {
  struct View {
    const char* call;
    const char* request;
    const char* response;
    bool (*run)(TeBayBulkData&, std::string&, std::string&);
  };
  const View views[] = {ORVO_EBAYBULKDATAAPI_CALLS(ORVO_BD_VIEW_CASE)};
  ASSERT_EQ(std::size(views), 14u);
  EXPECT_STREQ(views[0].call, "abortJob");
  EXPECT_STREQ(views[13].call, "suspendRecurringJob");
  TeBayBulkData bd;
  Watcher w;
  TXWSDLClass* previous[2] = {nullptr, nullptr};
  for (const View& v : views) {
    SCOPED_TRACE(v.call);
    std::string req, resp;
    w.Reset();
    EXPECT_TRUE(v.run(bd, req, resp));
    EXPECT_EQ(req, v.request);
    EXPECT_EQ(resp, v.response);
    EXPECT_EQ(TeBayXmlClient::CallNameOf(req, true), v.call);
    EXPECT_EQ(bd.abortJob().Function(), bd.suspendRecurringJob().Function());
    // The previous view's objects were freed once each when this view asked for other classes.
    for (TXWSDLClass* p : previous) {
      if (p) {
        EXPECT_EQ(w.Freed(p), 1);
      }
    }
    previous[0] = bd.Request();
    previous[1] = bd.Response();
    w.Watch(previous[0]);
    w.Watch(previous[1]);
  }
}

TEST(MerchantDataComponent, ApplicationViewObjectsMakeAndKeepTheObjects) {
  Watcher w;
  auto* md = new TeBayMerchantData;
  EXPECT_EQ(md->Request(), nullptr);
  EXPECT_EQ(md->Response(), nullptr);
  // The component's own view object is owned by it and freed once with it.
  TComponent* own = nullptr;
  for (int i = 0; i < md->ComponentCount(); ++i)
    if (md->Components(i)->Is<TeBayAbstractFunction>()) own = md->Components(i);
  ASSERT_NE(own, nullptr);
  w.Watch(own);

  auto& f = *new TeBayMD_Abstract_function(md);  // freed with the component
  const ClassInfo& req = TeBayMD_VerifyAddItemRequestType::kClassInfo;
  const ClassInfo& resp = TeBayMD_VerifyAddItemResponseType::kClassInfo;
  TXWSDLClass* r = f.getRequestAs(req, resp);
  EXPECT_EQ(r->ClassName(), "TeBayMD_VerifyAddItemRequestType");
  EXPECT_EQ(r->Owner(), md);
  EXPECT_EQ(md->Response()->ClassName(), "TeBayMD_VerifyAddItemResponseType");
  EXPECT_EQ(md->Response()->Owner(), md);
  TXWSDLClass* s = md->Response();
  EXPECT_EQ(f.getRequestAs(req, resp), r);
  EXPECT_EQ(f.getResponseAs(req, resp), s);

  // Another call's classes replace both; an element class of the asked class passes.
  w.Watch(r);
  w.Watch(s);
  w.Reset();
  TXWSDLClass* add = f.getResponseAs(TeBayMD_AddItemRequestType::kClassInfo, TeBayMD_AddItemResponseType::kClassInfo);
  EXPECT_EQ(w.Freed(r), 1);
  EXPECT_EQ(w.Freed(s), 1);
  EXPECT_EQ(md->Request()->ClassName(), "TeBayMD_AddItemRequestType");
  EXPECT_EQ(add->ClassName(), "TeBayMD_AddItemResponseType");
  auto element = TeBayMD_VerifyAddItemRequest::Make();
  md->SetRequest(element.get());
  EXPECT_EQ(f.getRequestAs(req, resp), element.get());

  // Setting a request frees nothing: the one it replaces is the component's still.
  TXWSDLClass* made = md->Response();
  w.Watch(made);
  w.Reset();
  md->SetResponse(nullptr);
  EXPECT_EQ(w.Freed(made), 0);
  EXPECT_EQ(made->Owner(), md);

  // A handler set through the component reads back through the client.
  int calls = 0;
  md->SetOnSuccess([&](TeBayMerchantData* sender) { calls += sender == md; });
  TCustomeBayMerchantData& client = *md;
  ASSERT_TRUE(static_cast<bool>(client.OnSuccess()));
  client.OnSuccess()(md);
  EXPECT_EQ(calls, 1);
  md->SetRequest(nullptr);

  w.Reset();
  delete md;
  EXPECT_EQ(w.Freed(own), 1);
}

TEST(MerchantDataComponent, TypedAccessorsRefuseWhileACallRuns) {
  RawTestServer server;
  server.SetReply(Reply::Stalled(Answer(kNsMerchantData, "AddItem", "<Ack>Success</Ack>"), 10));
  TeBayMerchantData md;
  md.Session()->setAppID("app");
  md.Session()->setMerchantDataUrl(server.Url("/md"));
  md.HTTP()->SetRetries(1);
  auto request = TeBayMD_AddItemRequest::Make();
  auto response = TeBayMD_AddItemResponse::Make();
  md.SetRequest(request.get());
  md.SetResponse(response.get());
  ASSERT_TRUE(md.Start());
  ASSERT_TRUE(server.WaitForRequests(1));
  TeBayMD_Abstract_function f(&md);
  ExpectEachRefusedAsBusy(
      {[&] { md.Request(); }, [&] { md.SetRequest(nullptr); }, [&] { md.Response(); },
       [&] { md.SetResponse(nullptr); }, [&] { md.OnSuccess(); }, [&] { md.SetOnError(nullptr); },
       [&] { f.getRequestAs(TeBayMD_EndItemRequest::kClassInfo, TeBayMD_EndItemResponse::kClassInfo); }});
  md.Abort();
  EXPECT_EQ(md.Request(), request.get());
  EXPECT_EQ(md.Response(), response.get());
  md.SetRequest(nullptr);
  md.SetResponse(nullptr);
  server.ReleaseStalls();
}

}  // namespace
}  // namespace orvo::lms_test
