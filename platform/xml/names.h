// XML name checks (XML 1.0, fifth edition).
#pragma once

#include <string_view>

namespace orvo::xml::detail {

// A name without colon (an NCName).
bool IsNcName(std::string_view name) noexcept;

}  // namespace orvo::xml::detail
