// The kinds of schema values and the texts each kind accepts, for readers of text that is not
// XML (name-value pairs, command lines) and writers of typed forms (JSON).
#pragma once

#include <string>
#include <string_view>

#include <orvo/base/model/xwsdl_values.h>

namespace orvo {

enum class TValueKind { kString, kBoolean, kInt, kLong, kFloat, kDouble, kDateTime, kEnum, kBinary };

// The kind of a value class (a class descending from TXWSDLType); kString for any other text.
TValueKind ValueKindOf(const ClassInfo& cls) noexcept;
// "boolean", "int", "long", "float", "double", "dateTime", "enumeration", "base64Binary", "string".
const char* ValueKindName(TValueKind kind) noexcept;

// Whether `text` (trimmed as values store it) is a valid text of `value`'s kind: booleans
// true, false, 1 or 0 (true and false in any letter case), decimal integers that fit the kind,
// numbers with "." (INF, -INF and NaN too), xs:dateTime texts, the values of a closed
// enumeration exactly, base64 for binary values; every text for strings and open enumerations.
// False with `why` set (for example "not an int: 12x", "not one of Active, Ended").
bool ValueTextFits(const TXWSDLType& value, std::string_view text, std::string* why = nullptr);

}  // namespace orvo
