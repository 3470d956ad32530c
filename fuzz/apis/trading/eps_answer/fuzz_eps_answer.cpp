// Reads the input as a picture-service answer. Every outcome is a value: success with the
// address stored and the error record clear, or failure with the picture-service entry. Crashes,
// leaks, sanitizer reports, an exception and any other outcome are the failures.
#include <cstddef>
#include <cstdint>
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
  auto response = TeBayT_EPSResponseType::Make();
  TMemoryStream answer;
  answer.Assign(std::string_view(reinterpret_cast<const char*>(data), size));
  const bool ok = gTrading->HTTPResponseToEPS(response.get(), answer);
  const TORVOError err = gTrading->Error();
  if (ok) {
    if (err.EType != etNone || response->Picture()->URL()->IsNull()) __builtin_trap();
    if (response->Picture()->URL()->GetW3CValue().find("\r\n") != std::string::npos) __builtin_trap();
  } else if (err.EType != etOtherError || err.ECode != "5" || err.EStr.rfind("EPS Error", 0) != 0) {
    __builtin_trap();
  }
  return 0;
}
