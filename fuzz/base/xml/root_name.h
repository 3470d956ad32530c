// The local name of the root element of an XML text, as the fuzz targets pick what to read it as.
#pragma once

#include <cstddef>
#include <string_view>

namespace orvo::fuzz {

// The local name of the first element of an XML text, or nothing.
inline std::string_view RootName(std::string_view text) {
  size_t i = 0;
  while ((i = text.find('<', i)) != std::string_view::npos && i + 1 < text.size()) {
    const char c = text[i + 1];
    if (c == '?' || c == '!' || c == '/') {
      ++i;
      continue;
    }
    const size_t end = text.find_first_of(" \t\r\n/>", i + 1);
    std::string_view name = text.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1);
    if (const size_t colon = name.find(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
    return name;
  }
  return {};
}

}  // namespace orvo::fuzz
