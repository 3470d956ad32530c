// INI documents: any bytes are read with SetText, written out with GetText and read again; the
// second reading must give the same sections, keys and values as the first. Crashes, sanitizer
// reports and a reading that changes are the failures.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/inifile.h"

namespace {

struct Entry {
  std::string section, key, value;
  bool operator==(const Entry&) const = default;
};

std::vector<Entry> Contents(orvo::TMemIniFile& ini) {
  std::vector<Entry> out;
  for (const std::string& s : ini.ReadSections()) {
    out.push_back({s, "", ""});
    for (const std::string& k : ini.ReadSection(s)) out.push_back({s, k, ini.ReadString(s, k, "\x01")});
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orvo::TMemIniFile first;
  first.SetText(std::string_view(reinterpret_cast<const char*>(data), size));
  std::string text = first.GetText();
  orvo::TMemIniFile second;
  second.SetText(text);
  if (Contents(first) != Contents(second)) __builtin_trap();
  return 0;
}
