// Sets the input (after its first byte, a digit picking the class) as the text of a schema value:
// string, Boolean, int, long, float, double, date-time, duration, or a closed or open
// enumeration. A text the typed getter reads is set again through the typed setter; that text
// must read back and set to itself ("set, get, set" is stable). Conversion errors are the
// expected answer to texts that are not values; crashes, sanitizer reports, another exception
// and an unstable text are the failures.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <orvo/apis/trading/eBayTradingAPI.h>

namespace {

using namespace orvo;

// Typed classes: read the typed value, set it, and check that its text is a fixed point.
template <class T>
void Typed(std::string_view text) {
  auto a = T::Make();
  a->SetW3CValue(text);
  decltype(a->GetValue()) v;
  try {
    v = a->GetValue();
  } catch (const EConvertError&) {
    return;
  }
  a->SetValue(v);
  const std::string first = a->GetW3CValue();
  auto b = T::Make();
  b->SetW3CValue(first);
  b->SetValue(b->GetValue());  // must read: the setter's own text
  if (b->GetW3CValue() != first) __builtin_trap();
}

void DateTime(std::string_view text) {
  auto a = TeBayT_dateTime::Make();
  a->SetW3CValue(text);
  a->SetGMTValue(a->GetGMTValue());
  const std::string first = a->GetW3CValue();
  auto b = TeBayT_dateTime::Make();
  b->SetW3CValue(first);
  b->SetGMTValue(b->GetGMTValue());
  if (b->GetW3CValue() != first) __builtin_trap();
}

void Duration(std::string_view text) {
  auto a = TeBayT_duration::Make();
  a->SetW3CValue(text);
  TDurationParts parts;
  try {
    parts = a->Decode();
  } catch (const Exception&) {
    return;  // not a duration, or a part beyond 16 bits
  }
  a->Encode(parts);
  const std::string first = a->GetW3CValue();
  auto b = TeBayT_duration::Make();
  b->SetW3CValue(first);
  if (!(b->Decode() == parts)) __builtin_trap();
  b->Encode(b->Decode());
  if (b->GetW3CValue() != first) __builtin_trap();
}

template <class T>
void Enumeration(std::string_view text) {
  auto a = T::Make();
  try {
    a->SetW3CValue(text);
  } catch (const Exception&) {
    return;  // outside a closed table
  }
  const std::string first = a->GetW3CValue();
  auto b = T::Make();
  b->SetW3CValue(first);  // a stored value is always accepted again
  if (b->GetW3CValue() != first) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  eBayTradingAPI_Initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (static_cast<uint8_t>(data[0] - '0') % 10) {  // seeds start with the digit
    case 0: Typed<TeBayT_string>(text); break;
    case 1: Typed<TeBayT_boolean>(text); break;
    case 2: Typed<TeBayT_int>(text); break;
    case 3: Typed<TeBayT_long>(text); break;
    case 4: Typed<TeBayT_float>(text); break;
    case 5: Typed<TeBayT_double>(text); break;
    case 6: DateTime(text); break;
    case 7: Duration(text); break;
    case 8: Enumeration<TeBayT_DetailLevelCodeType>(text); break;
    case 9: Enumeration<TeBayT_AckCodeType>(text); break;
  }
  return 0;
}
