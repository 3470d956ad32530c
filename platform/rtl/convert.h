// Invariant text conversions: trimming, numbers in and out, whatever the process locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvo {

// Removes characters of code 32 and below from both ends.
std::string_view TrimView(std::string_view s) noexcept;
std::string Trim(std::string_view s);
// True when nothing remains after trimming.
bool IsBlank(std::string_view s) noexcept;

// Decimal integers with an optional sign; anything else raises EConvertError.
int32_t StrToInt(std::string_view s);
int64_t StrToInt64(std::string_view s);
bool TryStrToInt(std::string_view s, int32_t& out) noexcept;
bool TryStrToInt64(std::string_view s, int64_t& out) noexcept;

// A number with "." as decimal separator and an optional exponent; "INF", "-INF" and "NaN"
// are accepted as XML Schema writes them. Anything else raises EConvertError.
double StrToFloat(std::string_view s);

// General format with at most 15 significant digits, trailing zeros dropped, "." as
// separator; exponent form ("1.5E20", "1E-7") outside the fixed range.
std::string FloatToStrInvariant(double v);
// The shortest text that reads back to the same 32-bit value, in the same general format.
std::string FloatToStrShortest(float v);

// Appends ".0" to a general-format number that has no decimal separator, so that it reads
// back as a floating-point text ("5" -> "5.0", "1E20" -> "1.0E20"); "INF"/"NaN" stay.
std::string WithDecimalPoint(std::string text);

}  // namespace orvo
