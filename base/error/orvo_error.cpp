#include <orvo/base/error/orvo_error.h>

#include <array>
#include <atomic>
#include <mutex>

#include <orvo/platform/rtl/convert.h>
#include <orvo/platform/rtl/exceptions.h>

namespace orvo {

namespace {

struct Entry {
  uint16_t type;
  const char* code;
  const char* defaultText;  // resource text; entry 0 has none
};

constexpr std::array<Entry, 14> kTable{{
    {0, "0", ""},
    {5, "1", "Operation Aborted"},
    {6, "1", "eBay.Response is NIL"},
    {6, "2", "eBay.SRequest is NIL"},
    {4, "2", "XML Parsing Error"},
    {2, "1", "EBAY Error"},
    {3, "2", "HTTP Layer Error"},
    {3, "1", "HTTP Error"},
    {1, "1", "EBAY Warning"},
    {6, "3", "EBAY Session is NOT valid"},
    {6, "5", "EPS Error"},
    {6, "6", "File not found"},
    {2, "2", "Call not supported by server"},
    {4, "1", "XML Parsing Error"},
}};

// The loaded message texts. They are filled before any component exists and only read
// afterwards; the texts fall back to the built-in ones if a program uses the table without
// loading the unit.
std::array<std::string, 14>& Texts() {
  static std::array<std::string, 14> texts = [] {
    std::array<std::string, 14> t;
    for (size_t i = 0; i < kTable.size(); ++i) t[i] = kTable[i].defaultText;
    return t;
  }();
  return texts;
}

}  // namespace

void LoadErrorTexts() {
  auto& t = Texts();
  for (size_t i = 0; i < kTable.size(); ++i) t[i] = kTable[i].defaultText;
}

void ReleaseErrorTexts() {
  // The texts are constants of the library; releasing keeps them readable for late callers.
}

const std::string& InvalidHTTPLayerClassText() {
  static const std::string text = "Invalid HTTPLayer Class...";
  return text;
}

bool setORVOError(TORVOError& err, int index, std::string_view detail, std::string_view code) {
  if (index < 0 || index >= static_cast<int>(kTable.size()))
    throw EArgumentError("Error entry " + std::to_string(index) + " is not in the error table");
  const Entry& e = kTable[static_cast<size_t>(index)];
  err.EType = e.type;
  err.ECode = code.empty() ? std::string(e.code) : std::string(code);
  err.EStr = Texts()[static_cast<size_t>(index)];
  if (!IsBlank(detail)) {
    err.EStr += " : ";
    err.EStr += detail;
  }
  return index == 0;
}

}  // namespace orvo
