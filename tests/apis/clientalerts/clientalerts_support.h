// Shared by the Client Alerts tests: the unit loaded for the whole program, the component with
// its steps and captures in reach, small request classes the schema has none of, and the
// answers of the shared corpus.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <orvo/apis/clientalerts/clientalerts_component.h>
#include "tests/support/corpus_round_trip.h"

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace orvo::clientalerts_test {

class UnitsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ClientAlertUnits_Initialize(); }
  void TearDown() override { ClientAlertUnits_Finalize(); }
};

// The component with its call steps and captures in reach of a test.
class Probe : public TeBayClientAlert {
 public:
  using TeBayClientAlert::TeBayClientAlert;
  ~Probe() override { BeforeDestruction(); }
  using TeBayClientAlert::AbstractRequestTypeToHTTPRequest;
  using TeBayClientAlert::CheckHTTPLayer;
  using TeBayClientAlert::FAbort;
  using TeBayClientAlert::FeBayFunction;
  using TeBayClientAlert::FHTTPLayer;
  using TeBayClientAlert::FXMLRequestStream;
  using TeBayClientAlert::FXMLResponseStream;
  using TeBayClientAlert::HTTPResponseToAbstractResponseType;
  using TeBayClientAlert::RequestObject;
  using TeBayClientAlert::ResponseObject;
};

// Ids of the test classes below, in a block no unit uses.
inline constexpr uint16_t kTestIds = 19980;

// A request of the service's family with a complex property outside a list, which the
// name-value writer cannot write.
class TCATest_NestedRequest : public TeBayCA_GetUserAlertsRequestType {
  ORVO_SCHEMA_CLASS(TCATest_NestedRequest, TeBayCA_GetUserAlertsRequestType)
  const TeBayCA_ChannelDescriptorType* Descriptor() const {
    return static_cast<const TeBayCA_ChannelDescriptorType*>(ChildOrAbsent(&s_[0], kProps[0]));
  }
  TeBayCA_ChannelDescriptorType* Descriptor() {
    return static_cast<TeBayCA_ChannelDescriptorType*>(ChildOnDemand(&s_[0], kProps[0]));
  }
  static const PropInfo kProps[1];

 private:
  TObject* s_[1] = {};
};
inline constinit const PropInfo TCATest_NestedRequest::kProps[1] = {
    {"Descriptor", &TeBayCA_ChannelDescriptorType::kClassInfo, offsetof(TCATest_NestedRequest, s_)}};
inline constinit const ClassInfo TCATest_NestedRequest::kClassInfo{
    .name = "TCATest_NestedRequest",
    .parent = &TeBayCA_GetUserAlertsRequestType::kClassInfo,
    .create = &TCATest_NestedRequest::CreateInstance,
    .flags = kFlagsComplex,
    .rttiId = kTestIds,
    .props = TCATest_NestedRequest::kProps,
    .propCount = 1};

// A request holding an amount as a property and a list of amounts (a simple type with an
// attribute, both ways).
class TCATest_AmountsRequest : public TeBayCA_AbstractRequestType {
  ORVO_SCHEMA_CLASS(TCATest_AmountsRequest, TeBayCA_AbstractRequestType)
  const TeBayCA_AmountType* Amount() const {
    return static_cast<const TeBayCA_AmountType*>(ChildOrAbsent(&s_[0], kProps[0]));
  }
  TeBayCA_AmountType* Amount() { return static_cast<TeBayCA_AmountType*>(ChildOnDemand(&s_[0], kProps[0])); }
  const TeBayCA_AmountType_Array* Amounts() const {
    return static_cast<const TeBayCA_AmountType_Array*>(ChildOrAbsent(&s_[1], kProps[1]));
  }
  TeBayCA_AmountType_Array* Amounts() {
    return static_cast<TeBayCA_AmountType_Array*>(ChildOnDemand(&s_[1], kProps[1]));
  }
  static const PropInfo kProps[2];

 private:
  TObject* s_[2] = {};
};
inline constinit const PropInfo TCATest_AmountsRequest::kProps[2] = {
    {"Amount", &TeBayCA_AmountType::kClassInfo, offsetof(TCATest_AmountsRequest, s_)},
    {"Amounts", &TeBayCA_AmountType_Array::kClassInfo, offsetof(TCATest_AmountsRequest, s_) + sizeof(void*)}};
inline constinit const ClassInfo TCATest_AmountsRequest::kClassInfo{.name = "TCATest_AmountsRequest",
                                                                    .parent = &TeBayCA_AbstractRequestType::kClassInfo,
                                                                    .create = &TCATest_AmountsRequest::CreateInstance,
                                                                    .flags = kFlagsComplex,
                                                                    .rttiId = kTestIds + 1,
                                                                    .props = TCATest_AmountsRequest::kProps,
                                                                    .propCount = 2};

// A text that sets an abort flag when the name-value writer reads it.
class TCATest_AbortingString : public TeBayCA_string {
  ORVO_SCHEMA_CLASS(TCATest_AbortingString, TeBayCA_string)
  std::string GetW3CValue() const override {
    if (component) component->Abort();
    if (flag) flag->store(true);
    return TeBayCA_string::GetW3CValue();
  }
  TeBay* component = nullptr;
  std::atomic<bool>* flag = nullptr;
};
inline constinit const ClassInfo TCATest_AbortingString::kClassInfo{.name = "TCATest_AbortingString",
                                                                    .parent = &TeBayCA_string::kClassInfo,
                                                                    .create = &TCATest_AbortingString::CreateInstance,
                                                                    .flags = kFlagsValue,
                                                                    .rttiId = kTestIds + 2};

// A GetUserAlerts response whose Clear, at its n-th run, aborts the component's call: the answer
// step clears the response before it converts the answer, and the reader clears it again.
class TCATest_AbortingResponseType : public TeBayCA_GetUserAlertsResponseType {
  ORVO_SCHEMA_CLASS(TCATest_AbortingResponseType, TeBayCA_GetUserAlertsResponseType)
  void Clear() override {
    TeBayCA_GetUserAlertsResponseType::Clear();
    if (++clears == abortAt && component) component->Abort();
  }
  TeBay* component = nullptr;
  int abortAt = 0;
  int clears = 0;
};
inline constinit const ClassInfo TCATest_AbortingResponseType::kClassInfo{
    .name = "TCATest_AbortingResponseType",  // its answers convert under the root AbortingResponse
    .parent = &TeBayCA_GetUserAlertsResponseType::kClassInfo,
    .create = &TCATest_AbortingResponseType::CreateInstance,
    .flags = kFlagsComplex,
    .rttiId = kTestIds + 3};

// A document of the shared corpus's clientalerts folder, or nothing when the corpus is absent.
inline std::optional<std::string> CorpusAnswer(const std::string& file) {
  std::ifstream f(corpus::CorpusRoot() / "clientalerts" / file, std::ios::binary);
  if (!f) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The files of the corpus's clientalerts folder, sorted by name (none when it is absent).
inline std::vector<std::string> CorpusFiles() {
  std::vector<std::string> files;
  const std::filesystem::path dir = corpus::CorpusRoot() / "clientalerts";
  if (!std::filesystem::is_directory(dir)) return files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file() && e.path().extension() == ".json") files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace orvo::clientalerts_test
