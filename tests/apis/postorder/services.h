// The four services as test parameters: each component with its version, namespace and address,
// and a probe that reaches the component's call steps and captures.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "tests/apis/postorder/postorder_support.h"
#include "tests/support/call_doubles.h"

namespace orvo::postorder_test {

template <class C>
struct ServiceOf;

template <>
struct ServiceOf<TeBayReturnMgt> {
  static constexpr const char* kName = "ReturnMgt";
  static constexpr const char* kUrlName = "ReturnMgtUrl";  // the address property
  static constexpr uint16_t kTestIds = 19900;  // two ids for the test classes of calls_test.cpp
  static constexpr const char* kPrefix = "TeBayRM_";
  static constexpr const char* kVersion = "1.1.0";
  static constexpr std::string_view kNs = "http://www.ebay.com/marketplace/returns/v1/services";
  static constexpr void (TeBaySession::*kSetUrl)(std::string_view) = &TeBaySession::setReturnMgtUrl;
  using GetVersionResponse = TeBayRM_GetVersionResponse;
  using String = TeBayRM_string;
};
template <>
struct ServiceOf<TeBayResolutionCaseMgt> {
  static constexpr const char* kName = "ResolutionCaseMgt";
  static constexpr const char* kUrlName = "RCMUrl";  // the address property
  static constexpr uint16_t kTestIds = 19902;  // two ids for the test classes of calls_test.cpp
  static constexpr const char* kPrefix = "TeBayRCM_";
  static constexpr const char* kVersion = "1.3.0";
  static constexpr std::string_view kNs = "http://www.ebay.com/marketplace/resolution/v1/services";
  static constexpr void (TeBaySession::*kSetUrl)(std::string_view) = &TeBaySession::setRCMUrl;
  using GetVersionResponse = TeBayRCM_GetVersionResponse;
  using String = TeBayRCM_string;
};
template <>
struct ServiceOf<TeBayBusinessPoliciesMgt> {
  static constexpr const char* kName = "BusinessPoliciesMgt";
  static constexpr const char* kUrlName = "BPUrl";  // the address property
  static constexpr uint16_t kTestIds = 19904;  // two ids for the test classes of calls_test.cpp
  static constexpr const char* kPrefix = "TeBayBPM_";
  static constexpr const char* kVersion = "1.0.0";
  static constexpr std::string_view kNs = "http://www.ebay.com/marketplace/selling/v1/services";
  static constexpr void (TeBaySession::*kSetUrl)(std::string_view) = &TeBaySession::setBPUrl;
  using GetVersionResponse = TeBayBPM_GetVersionResponse;
  using String = TeBayBPM_string;
};
template <>
struct ServiceOf<TeBayRelatedItemsMgt> {
  static constexpr const char* kName = "RelatedItemsMgt";
  static constexpr const char* kUrlName = "RIMgtUrl";  // the address property
  static constexpr uint16_t kTestIds = 19906;  // two ids for the test classes of calls_test.cpp
  static constexpr const char* kPrefix = "TeBayRIM_";
  static constexpr const char* kVersion = "1.0.0";
  static constexpr std::string_view kNs = "http://www.ebay.com/marketplace/sellerinventory/v1/services";
  static constexpr void (TeBaySession::*kSetUrl)(std::string_view) = &TeBaySession::setRIMgtUrl;
  using GetVersionResponse = TeBayRIM_GetVersionResponse;
  using String = TeBayRIM_string;
};

using Components = ::testing::Types<TeBayReturnMgt, TeBayResolutionCaseMgt, TeBayBusinessPoliciesMgt, TeBayRelatedItemsMgt>;

struct ComponentNames {
  template <class C>
  static std::string GetName(int) {
    return ServiceOf<C>::kName;
  }
};

// The component with its call steps and captures in reach of a test.
template <class C>
using Probe = testing::CallProbe<C>;

using testing::Answer;

}  // namespace orvo::postorder_test
