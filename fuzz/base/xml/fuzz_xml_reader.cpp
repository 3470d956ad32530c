// Reads the input as an XML document into an answer of one of the services and writes the
// object again. The input picks the answer class by its root element's name when that names one
// of the targets below (so every seed reaches the class of its service), else by its size. The
// library's exceptions are the expected answer to damaged input. A completed read is written,
// read back and written again, twice: the second and third texts must be the same (the first
// may differ: a value present but empty is written as an empty element, which reads as no
// value). Before the first write the tree is read through const access, every accessor of every
// object it holds, which must take no memory and change nothing. Crashes, leaks, sanitizer
// reports, any other exception, a written text that does not read back, a const read that takes
// memory or answers a stand-in that is not null, and a second write that differs from the third
// are the failures.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <orvo/apis/bestmatch/eBayBestMatchAPI.h>
#include <orvo/apis/feedback/eBayFeedbackAPI.h>
#include <orvo/apis/finding/eBayFindingAPI.h>
#include <orvo/apis/merchandising/eBayMerchandisingAPI.h>
#include <orvo/apis/product/eBayProductAPI.h>
#include <orvo/apis/productmeta/eBayProductMetaAPI.h>
#include <orvo/apis/shopping/eBayShoppingAPI.h>
#include <orvo/apis/trading/eBayTradingAPI.h>
#include <orvo/base/xml/orvo_xml.h>

#include "fuzz/base/xml/root_name.h"

namespace {

using namespace orvo;
using orvo::fuzz::RootName;

struct Target {
  const ClassInfo* cls;
  std::string_view root;
  std::string_view nameSpace;
};

// Trading's largest answers, Shopping's item answer, answers with attributes and closed
// enumerations (Best Match, Product, Product Metadata), the SOA answer shapes and a recursive
// tree of values (Product Metadata).
const Target kTargets[] = {
    {&TeBayT_GetItemResponse::kClassInfo, "GetItemResponse", kNsEBLBase},
    {&TeBayT_GetOrdersResponse::kClassInfo, "GetOrdersResponse", kNsEBLBase},
    {&TeBayS_GetMultipleItemsResponse::kClassInfo, "GetMultipleItemsResponse", kNsEBLBase},
    {&TeBayF_FindItemsByKeywordsResponse::kClassInfo, "findItemsByKeywordsResponse", kNsSearch},
    {&TeBayBM_FindBestMatchItemDetailsByKeywordsResponse::kClassInfo, "findBestMatchItemDetailsByKeywordsResponse",
     kNsSearch},
    {&TeBayM_getMostWatchedItemsResponse::kClassInfo, "getMostWatchedItemsResponse", kNsServices},
    {&TeBayP_GetProductDetailsResponse::kClassInfo, "getProductDetailsResponse", kNsCatalog},
    {&TeBayPM_GetProductSearchDataVersionResponse::kClassInfo, "getProductSearchDataVersionResponse", kNsCatalog},
    {&TeBayPM_getCompatibilitySearchValuesResponse::kClassInfo, "getCompatibilitySearchValuesResponse", kNsCatalog},
    {&TeBayFE_GetDSRSummaryResponse::kClassInfo, "getDSRSummaryResponse", kNsServices},
};
constexpr size_t kTargetCount = sizeof(kTargets) / sizeof(kTargets[0]);

const Target& Pick(std::string_view input) {
  const std::string_view root = RootName(input);
  for (const Target& t : kTargets)
    if (SameTextAscii(t.root, root)) return t;
  return kTargets[input.size() % kTargetCount];
}

std::unique_ptr<TXWSDLClass> Make(const Target& target) {
  return std::unique_ptr<TXWSDLClass>(TXWSDLClass::CreateByClass(*target.cls, nullptr));
}

std::string Write(TXWSDLClass* obj, const Target& target) {
  TMemoryStream out;
  TORVOXml().XWSDLObjectToXMLStream(obj, out, target.root, target.nameSpace, "UTF-8", false);
  return std::string(out.View());
}

// The writer's own text read into a fresh object and written again; a text of the writer's that
// does not read back, or a tree read from it that does not write, is a finding.
std::string ReadAndWrite(const std::string& text, const Target& target) {
  std::unique_ptr<TXWSDLClass> back = Make(target);
  TMemoryStream in;
  in.Assign(text);
  try {
    TORVOXml().XMLStreamToXWSDLObject(back.get(), in, nullptr);
    return Write(back.get(), target);
  } catch (const Exception&) {
    __builtin_trap();
  }
}

// Asks every const accessor of every object the tree holds and reads every value.
void ReadEverything(const TXWSDLClass& obj) {
  if (auto* list = DynCast<TXWSDLArray>(&obj))
    for (int32_t k = 0; k < list->Count(); ++k) ReadEverything(*list->Get(k));
  if (auto* v = DynCast<TXWSDLType>(&obj); v && !v->IsNull()) (void)v->GetW3CValue();
  for (const PropInfo* p : CollectObjectProps(obj.ClassType())) {
    if (!p->type->Has(kClassSchema)) continue;
    const TXWSDLClass* child = obj.GetProp(*p);
    if (!child) continue;
    if (!child->IsAbsent())
      ReadEverything(*child);
    else if (!child->IsNull())
      __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  orvo::eBayTradingAPI_Initialize();
  orvo::eBayShoppingAPI_Initialize();
  orvo::eBayFindingAPI_Initialize();
  orvo::eBayBestMatchAPI_Initialize();
  orvo::eBayMerchandisingAPI_Initialize();
  orvo::eBayProductAPI_Initialize();
  orvo::eBayProductMetaAPI_Initialize();
  orvo::eBayFeedbackAPI_Initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const Target& target = Pick(input);
  std::unique_ptr<TXWSDLClass> obj = Make(target);
  TMemoryStream in;
  in.Assign(input);
  bool read = true;
  try {
    TORVOXml().XMLStreamToXWSDLObject(obj.get(), in, nullptr);
  } catch (const Exception&) {
    read = false;  // the tree holds what was read before the failure; it is written all the same
  }
  const size_t reserved = obj->TreeRegion().ReservedBytes();
  try {
    ReadEverything(std::as_const(*obj));
  } catch (const Exception&) {
    // a value's own text form may refuse what was stored; the memory is checked all the same
  }
  if (obj->TreeRegion().ReservedBytes() != reserved) __builtin_trap();
  std::string first;
  try {
    first = Write(obj.get(), target);
  } catch (const Exception&) {
    if (read) __builtin_trap();  // what was read completely must be writable
    return 0;
  }
  if (!read) return 0;
  // Each text read back must write again; from the second write on the text stays the same.
  const std::string second = ReadAndWrite(first, target);
  const std::string third = ReadAndWrite(second, target);
  if (second != third) __builtin_trap();
  return 0;
}
