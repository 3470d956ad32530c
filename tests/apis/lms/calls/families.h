// The three clients as test parameters: Bulk Data Exchange and the File Transfer upload (the SOA
// family: `ack`, `errorMessage.error[0]` with a numeric `errorId`) and Merchant Data (`Ack`,
// `Errors[0]` with its `ErrorCode` token), each with one call to run and the answer shapes.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "tests/apis/lms/lms_support.h"
#include "tests/support/lms_stand_in.h"

namespace orvo::lms_test {

// Gives typed tests a set of compile-time parameters: each struct pairs a component with types,
// constants and static helpers under shared names, so one test body can run against the three
// clients. A test prepares a component's request, has a reply built from the text helpers, and
// reads the parsed error back through FirstMessage. The File Transfer struct borrows the header
// setters and reply text of the Bulk Data one, while Merchant Data writes its own. The structs
// hold no state; what changes lives in the component passed in.
struct BulkDataFamily {
  using Component = TeBayBulkData;
  static constexpr const char* kName = "BulkData";
  static constexpr const char* kCall = "getJobStatus";
  static constexpr std::string_view kNs = kNsServices;
  static constexpr const char* kUrlName = "BulkDataUrl";
  // A member pointer, applied as (session->*kSetUrl)(url), lets a shared test body redirect the
  // client without knowing which setter it needs.
  static constexpr void (TeBaySession::*kSetUrl)(std::string_view) = &TeBaySession::setBulkDataUrl;
  static constexpr uint16_t kTestIds = 19910;  // ids of the test classes of calls_test.cpp
  static constexpr bool kNumericCode = true;
  // The session values that go into header lines.
  static constexpr std::array<void (TeBaySession::*)(std::string_view), 2> kHeaderValues = {
      &TeBaySession::setGlobalID, &TeBaySession::setToken};
  using Response = TeBayBD_GetJobStatusResponse;
  using OtherResponse = TeBayBD_StartUploadJobResponse;  // of another call
  using ForeignRequest = TeBayFT_DownloadFileRequest;    // of another service
  using ForeignResponse = TeBayMD_AddItemResponse;
  using Closed = TeBayBD_OrderStatusTypes;
  using String = TeBayBD_string;

  // Reading Request() through the view already makes the request and response pair in the
  // component, so jobId is all that is filled here.
  static void Prepare(Component& c) { c.getJobStatus().Request()->jobId()->SetValue("5000000001"); }
  // The request's own text value that the abort and writer tests use.
  static String* Text(Component& c) { return c.getJobStatus().Request()->jobId(); }
  static std::string Ack(std::string_view ack) { return "<ack>" + std::string(ack) + "</ack>"; }
  static std::string Version() { return "<version>1.5.0</version>"; }
  // An empty argument drops its element instead of writing an empty one: Error("11", "") yields
  // errorId 11 and the severity, with no message element. Values are inserted unescaped, so they
  // must already be valid XML text.
  static std::string Error(std::string_view code, std::string_view message) {
    return "<errorMessage><error>" + (code.empty() ? "" : "<errorId>" + std::string(code) + "</errorId>") +
           "<severity>Error</severity>" + (message.empty() ? "" : "<message>" + std::string(message) + "</message>") +
           "</error></errorMessage>";
  }
  // The cast is unchecked and Get(0) takes the first entry, so pass a response of this service
  // that holds at least one error.
  static std::string FirstMessage(TXWSDLClass* r) {
    return static_cast<TeBayBD_BaseServiceResponse*>(r)->errorMessage()->error()->Get(0)->message()->Value();
  }
};

struct FileTransferFamily {
  using Component = TeBayFileTransfer;
  static constexpr const char* kName = "FileTransfer";
  static constexpr const char* kCall = "uploadFile";
  static constexpr std::string_view kNs = kNsServices;
  static constexpr const char* kUrlName = "FileTransferUrl";
  static constexpr void (TeBaySession::*kSetUrl)(std::string_view) = &TeBaySession::setFileTransferUrl;
  static constexpr uint16_t kTestIds = 19913;
  static constexpr bool kNumericCode = true;
  static constexpr auto kHeaderValues = BulkDataFamily::kHeaderValues;
  using Response = TeBayFT_UploadFileResponse;
  using OtherResponse = TeBayFT_BaseServiceResponse;
  using ForeignRequest = TeBayBD_GetJobStatusRequest;
  using ForeignResponse = TeBayBD_GetJobStatusResponse;
  using Closed = TeBayBD_OrderStatusTypes;  // the unit has no closed enumeration of its own
  using String = TeBayFT_string;

  static void Prepare(Component& c) {
    TeBayFT_UploadFileRequest* r = c.uploadFile().Request();
    // The two ids differ, so a mix-up of the task and file references would show in the document.
    r->taskReferenceId()->SetValue("5000000001");
    r->fileReferenceId()->SetValue("5000000002");
    r->fileFormat()->SetValue("zip");
    r->fileAttachment()->Data()->LoadFromString(testing::ZipOneEntry("f.xml", "<f/>"));
  }
  static String* Text(Component& c) { return c.uploadFile().Request()->taskReferenceId(); }
  static std::string Ack(std::string_view ack) { return BulkDataFamily::Ack(ack); }
  static std::string Version() { return "<version>1.1.0</version>"; }
  static std::string Error(std::string_view code, std::string_view message) {
    return BulkDataFamily::Error(code, message);
  }
  // The accessor chain matches the Bulk Data one, but the base class is a different one, so the
  // cast cannot be shared.
  static std::string FirstMessage(TXWSDLClass* r) {
    return static_cast<TeBayFT_BaseServiceResponse*>(r)->errorMessage()->error()->Get(0)->message()->Value();
  }
};

struct MerchantDataFamily {
  using Component = TeBayMerchantData;
  static constexpr const char* kName = "MerchantData";
  static constexpr const char* kCall = "AddItem";
  static constexpr std::string_view kNs = kNsMerchantData;
  static constexpr const char* kUrlName = "MerchantDataUrl";
  static constexpr void (TeBaySession::*kSetUrl)(std::string_view) = &TeBaySession::setMerchantDataUrl;
  static constexpr uint16_t kTestIds = 19916;
  static constexpr bool kNumericCode = false;
  // One entry here against two in the other families, so loop over the array rather than index it.
  // The token is absent because this client sends it in the body.
  static constexpr std::array<void (TeBaySession::*)(std::string_view), 1> kHeaderValues = {&TeBaySession::setAppID};
  using Response = TeBayMD_AddItemResponse;
  using OtherResponse = TeBayMD_VerifyAddItemResponse;
  using ForeignRequest = TeBayBD_GetJobStatusRequest;
  using ForeignResponse = TeBayBD_GetJobStatusResponse;
  using Closed = TeBayMD_WarningLevelCodeType;
  using String = TeBayMD_string;

  // No call views: an application's view object makes the component's objects the call's.
  static void Prepare(Component& c) {
    // The view is a local that ends with this function; the request it makes is owned by the
    // component and stays current after that.
    TeBayMD_Abstract_function f(&c);
    auto* r = static_cast<TeBayMD_AddItemRequest*>(
        f.getRequestAs(TeBayMD_AddItemRequest::kClassInfo, TeBayMD_AddItemResponse::kClassInfo));
    r->Item()->Title()->SetValue("a shoe");
  }
  // Reads whatever request is current and makes none, unlike the view-based versions above. On a
  // fresh component Request() is null, so Prepare must run first.
  static String* Text(Component& c) { return static_cast<TeBayMD_AddItemRequest*>(c.Request())->ErrorLanguage(); }
  static std::string Ack(std::string_view ack) { return "<Ack>" + std::string(ack) + "</Ack>"; }
  static std::string Version() { return "<Version>1255</Version>"; }
  // The message comes before the code here, the reverse of the SOA shape; empty arguments again
  // leave their elements out.
  static std::string Error(std::string_view code, std::string_view message) {
    return "<Errors>" + (message.empty() ? "" : "<ShortMessage>" + std::string(message) + "</ShortMessage>") +
           (code.empty() ? "" : "<ErrorCode>" + std::string(code) + "</ErrorCode>") +
           "<SeverityCode>Error</SeverityCode></Errors>";
  }
  static std::string FirstMessage(TXWSDLClass* r) {
    return static_cast<TeBayMD_AbstractResponseType*>(r)->Errors()->Get(0)->ShortMessage()->Value();
  }
};

using Families = ::testing::Types<BulkDataFamily, FileTransferFamily, MerchantDataFamily>;

// Passed as the name generator of a typed suite, it makes GoogleTest label instances with kName,
// such as BulkData, instead of an index.
struct FamilyNames {
  template <class F>
  static std::string GetName(int) {
    return F::kName;
  }
};

}  // namespace orvo::lms_test
