// Shared by the tests of the File Transfer, Bulk Data Exchange and Merchant Data clients: their
// units loaded for the whole test program, the components with their call steps in reach, and
// small helpers for answers, header lines, files and started calls.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include <orvo/apis/bulkdata/bulkdata_component.h>
#include <orvo/apis/filetransfer/filetransfer_component.h>
#include <orvo/apis/merchantdata/merchantdata_component.h>
#include <orvo/platform/msg/pump.h>
#include "tests/support/call_doubles.h"
#include "tests/support/files.h"
#include "tests/support/test_server.h"

namespace orvo::lms_test {

inline constexpr std::string_view kNsServices = "http://www.ebay.com/marketplace/services";
inline constexpr std::string_view kNsMerchantData = "urn:ebay:apis:eBLBaseComponents";

// Loads the three units (and the base run-time) around the test program.
class UnitsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    FileTransferUnits_Initialize();
    BulkDataUnits_Initialize();
    MerchantDataUnits_Initialize();
  }
  void TearDown() override {
    MerchantDataUnits_Finalize();
    BulkDataUnits_Finalize();
    FileTransferUnits_Finalize();
  }
};

// The component with its call steps and captures in reach of a test.
template <class C>
class Probe : public testing::CallProbe<C> {
 public:
  using testing::CallProbe<C>::CallProbe;
  using C::SetRequestObject;
  using C::SetResponseObject;

  std::string RequestCapture() const { return this->FXMLRequestStream->ToString(); }
  std::string ResponseCapture() const { return this->FXMLResponseStream->ToString(); }
  // The header list the request step leaves for the transport, one string a line.
  std::vector<std::string> HeaderLines() {
    std::vector<std::string> lines;
    TStringList& h = this->FHTTPLayer->getRequestHeaderList();
    for (int i = 0; i < h.Count(); ++i) lines.push_back(h.Strings(i));
    return lines;
  }
  // Runs the request step alone on the current request.
  bool BuildRequest() {
    this->CheckHTTPLayer();
    return this->RequestToHTTP(this->RequestObject(), *this->FXMLRequestStream,
                               this->FHTTPLayer->getRequestHeaderList(), this->FHTTPLayer->getRequestStream());
  }
};

using testing::Answer;

// The lines of a request that the services define, in the order they arrived.
inline std::vector<std::string> ServiceLines(const testing::RecordedRequest& r) {
  std::vector<std::string> lines;
  for (const auto& [name, value] : r.headers)
    if (name.rfind("X-EBAY-", 0) == 0 || name == "XML-ENGINE-VENDOR" || name == "Content-Type")
      lines.push_back(name + ": " + value);
  return lines;
}

using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

// Runs a started call to its end, delivering the end-of-call message in this thread; true when
// OnSuccess fired. The handlers are the component's own (typed) events.
template <class C>
bool RunStarted(C& c) {
  int outcome = 0;  // 1 success, 2 error
  c.SetOnSuccess([&](C*) { outcome = 1; });
  c.SetOnError([&](C*) { outcome = 2; });
  if (!c.Start()) return false;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (outcome == 0 && std::chrono::steady_clock::now() < until) msg::WaitAndProcessMessages(20);
  c.SetOnSuccess(nullptr);
  c.SetOnError(nullptr);
  return outcome == 1;
}

}  // namespace orvo::lms_test
