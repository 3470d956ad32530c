// Base64 both ways. The input is decoded as text (refusal is the expected answer to damaged
// text; what decodes encodes and decodes back to the same bytes), and encoded as bytes
// (decode(encode(x)) == x). Crashes, sanitizer reports and a broken round trip are the failures.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include <orvo/platform/rtl/base64.h>
#include <orvo/platform/rtl/exceptions.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvo;
  const std::vector<uint8_t> bytes(data, data + size);
  if (Base64Decode(Base64EncodeLines(data, size)) != bytes) __builtin_trap();
  std::vector<uint8_t> decoded;
  try {
    decoded = Base64Decode(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const EConvertError&) {
    return 0;
  }
  if (Base64Decode(Base64EncodeLines(decoded.data(), decoded.size())) != decoded) __builtin_trap();
  return 0;
}
