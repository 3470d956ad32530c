// Reads the input as an XML document into a Trading response (GetItemResponse, or GetOrdersResponse
// for inputs of odd length, so that mutations reach both) and writes the object again. The
// library's exceptions are the expected answer to damaged input; crashes, leaks, sanitizer reports,
// any other exception and a completed read whose written text does not read back are the failures.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "apis/trading/eBayTradingAPI.h"
#include "base/orvo_xml.h"

namespace {

using namespace orvo;

std::unique_ptr<TXWSDLClass> Target(bool orders) {
  if (orders) return std::unique_ptr<TXWSDLClass>(TeBayT_GetOrdersResponse::Create());
  return std::unique_ptr<TXWSDLClass>(TeBayT_GetItemResponse::Create());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  orvo::eBayTradingAPI_Initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bool orders = (size & 1) != 0;
  const std::string_view root = orders ? "GetOrdersResponse" : "GetItemResponse";
  std::unique_ptr<TXWSDLClass> obj = Target(orders);
  TMemoryStream in;
  in.Assign(std::string_view(reinterpret_cast<const char*>(data), size));
  bool read = true;
  try {
    TORVOXml().XMLStreamToXWSDLObject(obj.get(), in, nullptr);
  } catch (const Exception&) {
    read = false;  // the tree holds what was read before the failure; it is written all the same
  }
  TMemoryStream out;
  try {
    TORVOXml().XWSDLObjectToXMLStream(obj.get(), out, root, kNsEBLBase, "UTF-8", false);
  } catch (const Exception&) {
    if (read) __builtin_trap();  // what was read completely must be writable
    return 0;
  }
  if (!read) return 0;
  std::unique_ptr<TXWSDLClass> back = Target(orders);
  out.SetPosition(0);
  try {
    TORVOXml().XMLStreamToXWSDLObject(back.get(), out, nullptr);
  } catch (const Exception&) {
    __builtin_trap();  // the writer's own text must read back
  }
  return 0;
}
