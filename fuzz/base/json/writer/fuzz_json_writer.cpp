// Reads the input as an XML document into an answer or request of one of the services, writes
// it as JSON, converts that back to XML through the answer converter and reads it into a new
// object of the class: both objects must write the same JSON. The reader's exceptions are the
// expected answer to damaged input; crashes, sanitizer reports, JSON that is not valid and a
// second object of other values are the failures.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

#include <orvo/apis/finding/eBayFindingAPI.h>
#include <orvo/apis/merchantdata/eBayMerchantDataAPI.h>
#include <orvo/apis/productmeta/eBayProductMetaAPI.h>
#include <orvo/apis/shopping/eBayShoppingAPI.h>
#include <orvo/apis/trading/eBayTradingAPI.h>
#include <orvo/base/json/orvo_json.h>
#include <orvo/base/json/orvo_json_writer.h>
#include <orvo/base/xml/orvo_xml.h>

#include "fuzz/base/xml/root_name.h"

namespace {

using namespace orvo;
using orvo::fuzz::RootName;

struct Target {
  const ClassInfo* cls;
  std::string_view root;
};

// Answers with amounts, lists of values and typed values of every kind; a request; a tree of
// values nested in itself; the bulk files.
const Target kTargets[] = {
    {&TeBayT_GetItemResponse::kClassInfo, "GetItemResponse"},
    {&TeBayT_GetOrdersResponse::kClassInfo, "GetOrdersResponse"},
    {&TeBayT_AddItemRequest::kClassInfo, "AddItemRequest"},
    {&TeBayS_GetMultipleItemsResponse::kClassInfo, "GetMultipleItemsResponse"},
    {&TeBayF_FindItemsByKeywordsResponse::kClassInfo, "findItemsByKeywordsResponse"},
    {&TeBayPM_getCompatibilitySearchValuesResponse::kClassInfo, "getCompatibilitySearchValuesResponse"},
    {&TeBayMD_BulkDataExchangeRequests::kClassInfo, "BulkDataExchangeRequests"},
    {&TeBayMD_BulkDataExchangeResponses::kClassInfo, "BulkDataExchangeResponses"},
};
constexpr size_t kTargetCount = sizeof(kTargets) / sizeof(kTargets[0]);

// The class named by the root element when it is one of the targets (every seed reaches its
// own), else one picked by the input's size.
const ClassInfo& Pick(std::string_view input) {
  const std::string_view root = RootName(input);
  for (const Target& t : kTargets)
    if (SameTextAscii(t.root, root)) return *t.cls;
  return *kTargets[input.size() % kTargetCount].cls;
}

std::unique_ptr<TXWSDLClass> ReadInto(const ClassInfo& cls, std::string_view xml, bool valueElement) {
  std::unique_ptr<TXWSDLClass> obj(TXWSDLClass::CreateByClass(cls, nullptr));
  TMemoryStream ms;
  ms.Write(xml.data(), static_cast<int64_t>(xml.size()));
  ms.SetPosition(0);
  TORVOXml reader;
  reader.SetValueElementIsValue(valueElement);
  reader.XMLStreamToXWSDLObject(obj.get(), ms, nullptr);
  return obj;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  orvo::eBayTradingAPI_Initialize();
  orvo::eBayShoppingAPI_Initialize();
  orvo::eBayFindingAPI_Initialize();
  orvo::eBayProductMetaAPI_Initialize();
  orvo::eBayMerchantDataAPI_Initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view xml(reinterpret_cast<const char*>(data), size);
  const ClassInfo& cls = Pick(xml);
  std::unique_ptr<TXWSDLClass> first;
  try {
    first = ReadInto(cls, xml, false);
  } catch (const orvo::Exception&) {
    return 0;
  }
  const std::string json = XWSDLObjectToJson(*first);
  if (!nlohmann::json::accept(json)) std::abort();
  TMemoryStream js;
  js.Write(json.data(), static_cast<int64_t>(json.size()));
  js.SetPosition(0);
  const std::string converted = JsonStreamToUTF8XMLString(js, "root");
  std::unique_ptr<TXWSDLClass> second;
  try {
    second = ReadInto(cls, converted, true);
  } catch (const orvo::Exception&) {
    std::abort();  // what the writer wrote must read
  }
  if (XWSDLObjectToJson(*second) != json) std::abort();
  return 0;
}
