// Request and response header fields, and the check every request header line passes before
// anything is sent: a line is "Name: value" split at the first ": ", the name an HTTP token,
// and neither part holds CR, LF or NUL (which would inject headers or split the request).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::http {

struct HeaderField {
  std::string name;
  std::string value;
};
using HeaderFields = std::vector<HeaderField>;

// An empty result means acceptable; otherwise the reason the line is refused.
std::string CheckHeaderLine(std::string_view line);
std::string CheckHeader(std::string_view name, std::string_view value);

bool IsToken(std::string_view text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// Splits at the first ": " (the whole line is the name when there is none).
HeaderField SplitHeaderLine(std::string_view line);

// The lines of a header text separated by CR LF (or a lone LF); empty lines are skipped.
std::vector<std::string_view> SplitHeaderText(std::string_view text);

// The index-th field (0-based) with this name, compared without regard to case; null if none.
const HeaderField* FindHeader(const HeaderFields& fields, std::string_view name, size_t index = 0);

}  // namespace orvo::http
