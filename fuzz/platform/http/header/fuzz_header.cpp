// Reads the input as a server's header block, as the engine does when the block ends: its lines,
// the status line and the fields. A status is 0 or three digits; a field's name holds no colon and
// starts a line of the block; a line the request check accepts splits back into itself.
// Crashes, sanitizer reports and a broken property are the failures.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <orvo/platform/http/header_line.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvo::http;
  const std::string_view block(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> lines = SplitHeaderText(block);
  if (lines.empty()) return 0;
  const StatusLine status = ParseStatusLine(lines[0]);
  if (status.status != 0 && (status.status < 100 || status.status > 999)) __builtin_trap();
  for (std::string_view line : lines) {
    if (!CheckHeaderLine(line).empty()) continue;
    const HeaderField f = SplitHeaderLine(line);
    if (f.name + ": " + f.value != line) __builtin_trap();
  }
  lines.erase(lines.begin());
  const HeaderFields fields = ParseHeaderFields(lines);
  if (fields.size() > lines.size()) __builtin_trap();
  for (const HeaderField& f : fields) {
    if (f.name.find(':') != std::string::npos) __builtin_trap();
    bool starts_a_line = false;
    for (std::string_view line : lines) starts_a_line = starts_a_line || line.starts_with(f.name + ":");
    if (!starts_a_line) __builtin_trap();
  }
  return 0;
}
