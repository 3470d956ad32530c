// INI documents: any bytes are read with SetText, written out with GetText and read again; the
// second reading must give the same sections, keys and values as the first. Then every value is
// written back under its key, as the session editor does: it must read back unchanged, and the
// document written then must still read as before. A refused name or value (EArgumentError) is
// an expected answer; crashes, sanitizer reports, other exceptions and a reading that changes
// are the failures.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <orvo/platform/rtl/exceptions.h>
#include <orvo/platform/rtl/inifile.h>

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
  const std::vector<Entry> read = Contents(first);
  if (read != Contents(second)) __builtin_trap();

  size_t writes = 0;
  for (const Entry& e : read) {
    if (e.key.empty() || ++writes > 64) continue;
    const std::string value = second.ReadString(e.section, e.key, "");
    try {
      second.WriteString(e.section, e.key, value);
    } catch (const orvo::EArgumentError&) {
      continue;
    }
    if (second.ReadString(e.section, e.key, "\x01") != value) __builtin_trap();
  }
  orvo::TMemIniFile written;
  written.SetText(second.GetText());
  if (Contents(written) != Contents(second) || Contents(written) != read) __builtin_trap();
  return 0;
}
