// Invariant text conversions: trimming, numbers in and out, whatever the process locale; the
// equality of short texts such as names.
#pragma once

#include <cstdint>
#include <cstring>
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

namespace convert_detail {
// Equal first and last words of two ranges of `n` bytes, each at least one word long.
template <class Word>
inline bool SameEnds(const char* a, const char* b, std::size_t n) noexcept {
  Word a0, a1, b0, b1;
  std::memcpy(&a0, a, sizeof(Word));
  std::memcpy(&b0, b, sizeof(Word));
  std::memcpy(&a1, a + n - sizeof(Word), sizeof(Word));
  std::memcpy(&b1, b + n - sizeof(Word), sizeof(Word));
  return a0 == b0 && a1 == b1;
}
}  // namespace convert_detail

// Whether `n` bytes at `a` and at `b` are equal. Names are short: up to 32 bytes they are
// compared by two overlapping words, with loads that never reach past either range.
inline bool SameBytes(const char* a, const char* b, std::size_t n) noexcept {
  using convert_detail::SameEnds;
  if (n > 32) return std::memcmp(a, b, n) == 0;
  if (n > 16) return SameEnds<unsigned __int128>(a, b, n);
  if (n >= 8) return SameEnds<uint64_t>(a, b, n);
  if (n >= 4) return SameEnds<uint32_t>(a, b, n);
  return n == 0 || (a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1]);
}

}  // namespace orvo
