// XML name checks (XML 1.0, fifth edition).
#pragma once

#include <cstdint>
#include <string_view>

namespace orvo::xml::detail {

// A name without colon (an NCName).
bool IsNcName(std::string_view name) noexcept;

// Code points that may start a name, and those that may follow in one.
bool IsNameStartChar(int32_t c) noexcept;
bool IsNameChar(int32_t c) noexcept;

}  // namespace orvo::xml::detail
