// Reads the input as a request document, XML or JSON (the first byte chooses the form and the
// request), with the checks of pairs. A refusal (EPnvReadError, ERequestDocumentError) is the
// expected answer to a bad document; crashes, sanitizer reports and any other exception are the
// failures, and so is a document read whose values do not read back as pairs: every value a
// document stores must be one a pair could store.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include <orvo/apis/finding/eBayFindingAPI.h>
#include <orvo/apis/merchantdata/eBayMerchantDataAPI.h>
#include <orvo/apis/trading/eBayTradingAPI.h>
#include <orvo/base/pnv/orvo_pnv_documents.h>
#include <orvo/base/pnv/orvo_pnv_paths.h>

namespace {

using namespace orvo;

// Lists of objects and of values, amounts with attributes, closed enumerations, numbers, dates.
struct Target {
  const ClassInfo* cls;
  const char* root;
};
const Target kTargets[] = {
    {&TeBayF_FindItemsByKeywordsRequest::kClassInfo, "findItemsByKeywordsRequest"},
    {&TeBayT_AddItemRequest::kClassInfo, "AddItemRequest"},
    {&TeBayMD_ReviseInventoryStatusRequest::kClassInfo, "ReviseInventoryStatusRequest"},
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  orvo::eBayFindingAPI_Initialize();
  orvo::eBayTradingAPI_Initialize();
  orvo::eBayMerchantDataAPI_Initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const Target& t = kTargets[(data[0] >> 1) % 3];
  const bool json = (data[0] & 1) != 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::unique_ptr<TXWSDLClass> obj(TXWSDLClass::CreateByClass(*t.cls, nullptr));
  try {
    if (json) JsonRequestToXWSDLObject(*obj, text, t.root);
    else XMLRequestToXWSDLObject(*obj, text, t.root);
  } catch (const EPnvReadError&) {
    return 0;
  } catch (const ERequestDocumentError&) {
    return 0;
  }
  const std::string lines = XWSDLObjectToPNVLines(*obj);
  std::unique_ptr<TXWSDLClass> back(TXWSDLClass::CreateByClass(*t.cls, nullptr));
  std::string_view rest = lines;
  try {
    while (!rest.empty()) {
      std::string_view line = rest.substr(0, rest.find('\n'));
      rest.remove_prefix(line.size() + 1);
      size_t eq = line.find('=');
      if (eq == std::string_view::npos) std::abort();
      PNVPairToXWSDLObject(*back, line.substr(0, eq), PNVLineValue(line.substr(eq + 1)));
    }
  } catch (const EPnvReadError&) {
    std::abort();  // a value a document stored must read as a pair
  }
  if (XWSDLObjectToPNVLines(*back) != lines) std::abort();
  return 0;
}
