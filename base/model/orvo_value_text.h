// The kinds of schema values and the texts each kind accepts, for readers of text that is not
// XML (name-value pairs, command lines) and writers of typed forms (JSON).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <orvo/base/model/xwsdl_values.h>

namespace orvo {

enum class TValueKind { kString, kBoolean, kInt, kLong, kFloat, kDouble, kDateTime, kEnum, kBinary };

// The kind of a value class (a class descending from TXWSDLType); kString for any other text.
TValueKind ValueKindOf(const ClassInfo& cls) noexcept;
// "boolean", "int", "long", "float", "double", "dateTime", "enumeration", "base64Binary", "string".
const char* ValueKindName(TValueKind kind) noexcept;

// The schema type a class stands for, in the words of the service's schema: a generated class's
// name after its prefix ("TeBayT_ItemType" gives "ItemType"), a list's "list of" its item type,
// a value class of the run-time its XML Schema name ("string", "int", "dateTime").
std::string SchemaTypeName(const ClassInfo& cls);

// The names of `candidates` nearest to `name`, for a message that suggests what was meant:
// of those a few letters away (letter case ignored) or that begin with it, the ones nearest, at
// most `max`, in the order of `candidates`; none when nothing is near.
std::vector<std::string_view> NearestNames(std::string_view name, const std::vector<std::string_view>& candidates,
                                           size_t max = 3);
// The suggestion part of a message: " (did you mean A, B or C?)", or empty.
std::string DidYouMean(std::string_view name, const std::vector<std::string_view>& candidates);

// Whether `text` (trimmed as values store it) is a valid text of `value`'s kind: booleans
// true, false, 1 or 0 (true and false in any letter case), decimal integers that fit the kind,
// numbers with "." (INF, -INF and NaN too), xs:dateTime texts, the values of a closed
// enumeration exactly, base64 for binary values; every text for strings and open enumerations.
// False with `why` set (for example "not an int: 12x", "not a value of StatusCodeType: Activ
// (one of Active, Ended)"; an enumeration of many values names the nearest few instead).
bool ValueTextFits(const TXWSDLType& value, std::string_view text, std::string* why = nullptr);

}  // namespace orvo
