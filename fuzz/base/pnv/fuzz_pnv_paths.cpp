// Reads the input as name-value pairs ("&"-separated, percent-encoded) into a request of one of
// the services, writes every value as a line and reads the lines back into a new object: the same
// lines. A refused pair (EPnvReadError) is the expected answer to a bad path or value; crashes,
// sanitizer reports, any other exception and lines that read back otherwise are the failures.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include <orvo/apis/finding/eBayFindingAPI.h>
#include <orvo/apis/merchantdata/eBayMerchantDataAPI.h>
#include <orvo/apis/trading/eBayTradingAPI.h>
#include <orvo/base/pnv/orvo_pnv_paths.h>

namespace {

using namespace orvo;

// Lists of objects and of values, amounts with attributes, closed enumerations, numbers.
const ClassInfo* const kTargets[] = {
    &TeBayF_FindItemsByKeywordsRequest::kClassInfo,
    &TeBayT_AddItemRequest::kClassInfo,
    &TeBayMD_ReviseInventoryStatusRequest::kClassInfo,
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
  const ClassInfo& cls = *kTargets[data[0] % 3];
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::unique_ptr<TXWSDLClass> obj(TXWSDLClass::CreateByClass(cls, nullptr));
  try {
    PNVToXWSDLObject(*obj, text);
  } catch (const EPnvReadError&) {
    // The pairs before the refused one stay stored: the lines below cover them too.
  }
  const std::string lines = XWSDLObjectToPNVLines(*obj);
  std::unique_ptr<TXWSDLClass> back(TXWSDLClass::CreateByClass(cls, nullptr));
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
    std::abort();  // a line written must read
  }
  if (XWSDLObjectToPNVLines(*back) != lines) std::abort();
  return 0;
}
