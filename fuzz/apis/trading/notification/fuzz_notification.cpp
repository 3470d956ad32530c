// Reads the input as a platform notification into a Trading component, as UTF-8 text (even
// lengths) or as a stream in any encoding (odd lengths). The library's exceptions are the
// expected answer to damaged input; crashes, leaks, sanitizer reports, any other exception and
// a call name that does not match the response read are the failures.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <orvo/apis/trading/trading_client.h>

namespace {
orvo::TCustomeBayTrading* gTrading = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gTrading = new orvo::TCustomeBayTrading(nullptr);  // kept for the whole run
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvo;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string call;
  try {
    if (size & 1) {
      TMemoryStream in;
      in.Assign(text);
      call = gTrading->InitFromEbayNotificationXML(in);
    } else {
      call = gTrading->InitFromEbayNotificationXML(text);
    }
  } catch (const Exception&) {
    return 0;
  }
  if (call.empty()) return 0;
  const TXWSDLClass* response = gTrading->Response();
  if (!response || response->ClassName() != "TeBayT_" + call + "Response") __builtin_trap();
  return 0;
}
