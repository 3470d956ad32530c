/*
 * Converts between text and numbers by fixed rules, so that the process locale has no effect on
 * the result. The number parsers check the whole text and do not trim, so a stray character,
 * blanks included, makes them fail. Writing runs in two stages: a library call produces scientific
 * notation, which SplitScientific reduces to sign, digits and decimal exponent, and GeneralFormat
 * lays these out in fixed or exponent form. Infinities, NaN and zero are answered before that, so
 * the layout code gets only finite nonzero values.
 */
#include <orvo/platform/rtl/convert.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include <orvo/platform/rtl/exceptions.h>

namespace orvo {

std::string_view TrimView(std::string_view s) noexcept {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  // The result points into the caller's characters and must not outlive them. A text of blanks
  // only ends with b == e and gives an empty view.
  return s.substr(b, e - b);
}

std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

bool IsBlank(std::string_view s) noexcept { return TrimView(s).empty(); }

namespace {

template <class T>
bool ParseIntStrict(std::string_view s, T& out) noexcept {
  if (s.empty()) return false;
  const char* b = s.data();
  const char* e = b + s.size();
  bool neg = false;
  if (*b == '+' || *b == '-') {
    neg = *b == '-';
    ++b;
  }
  if (b == e) return false;
  // Parse as unsigned magnitude so that the minimum value is accepted.
  using U = std::make_unsigned_t<T>;
  U mag = 0;
  auto [p, ec] = std::from_chars(b, e, mag, 10);
  // from_chars reports overflow through ec and stops at the first non-digit, so p != e catches
  // "12a". It takes no sign for an unsigned type, which also rejects "+-5".
  if (ec != std::errc() || p != e) return false;
  if (neg) {
    // The negative side reaches one further than the positive: for 32 bits a magnitude of
    // 2147483648 is accepted here, and 0 - mag wraps to the bit pattern of the minimum value.
    if (mag > static_cast<U>(std::numeric_limits<T>::max()) + 1) return false;
    out = static_cast<T>(0 - mag);
  } else {
    if (mag > static_cast<U>(std::numeric_limits<T>::max())) return false;
    out = static_cast<T>(mag);
  }
  return true;
}

}  // namespace

// When these return false, `out` keeps the value it had.
bool TryStrToInt(std::string_view s, int32_t& out) noexcept { return ParseIntStrict(s, out); }
bool TryStrToInt64(std::string_view s, int64_t& out) noexcept { return ParseIntStrict(s, out); }

int32_t StrToInt(std::string_view s) {
  int32_t v;
  if (!ParseIntStrict(s, v)) throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
  return v;
}

int64_t StrToInt64(std::string_view s) {
  int64_t v;
  if (!ParseIntStrict(s, v)) throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
  return v;
}

double StrToFloat(std::string_view s) {
  if (s == "INF" || s == "+INF") return std::numeric_limits<double>::infinity();
  if (s == "-INF") return -std::numeric_limits<double>::infinity();
  if (s == "NaN") return std::numeric_limits<double>::quiet_NaN();
  double v = 0;
  const char* b = s.data();
  const char* e = b + s.size();
  // from_chars takes no "+" but does take "inf" and "nan(...)": let through to it only one
  // leading sign, digits, "." and an exponent.
  const char* mantissa = b != e && (*b == '+' || *b == '-') ? b + 1 : b;
  if (b != e && *b == '+') ++b;
  // A second sign is refused here because "+" has just been skipped: "+-5" would otherwise reach
  // from_chars as "-5" and be read.
  bool digitSeen = false, valid = mantissa != e && *mantissa != '+' && *mantissa != '-';
  for (const char* p = mantissa; p != e && valid; ++p) {
    if (*p >= '0' && *p <= '9')
      digitSeen = true;
    else if (*p != '.' && *p != 'e' && *p != 'E' && *p != '+' && *p != '-')
      valid = false;
  }
  // The character check above lets through texts such as "1.2.3" or "1e5e"; they fail here because
  // parsing stops before the end. A value out of range, such as "1E400", fails through ec.
  auto [p, ec] = std::from_chars(b, e, v, std::chars_format::general);
  if (!valid || !digitSeen || ec != std::errc() || p != e)
    throw EConvertError("'" + std::string(s) + "' is not a valid floating point value");
  return v;
}

namespace {

// Formats significant digits `digits` (no leading zeros) with decimal exponent `exp10`
// (value = 0.d1d2d3... * 10^(exp10+1), i.e. d1 is at 10^exp10) in the general format:
// fixed when -5 <= exp10 < 15, else exponent form.
std::string GeneralFormat(bool negative, std::string digits, int exp10) {
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out;
  if (negative) out += '-';
  if (digits == "0") return out + "0";
  if (exp10 >= -5 && exp10 < 15) {
    if (exp10 < 0) {
      out += "0.";
      // With digits "15" and exp10 -5, four zeros go in and the text is "0.000015".
      out.append(static_cast<size_t>(-exp10 - 1), '0');
      out += digits;
    } else {
      // d1 stands at 10^exp10, so exp10 + 1 digits belong before the point: "15" with exp10 3 is
      // filled up to "1500", "12345" with exp10 1 becomes "12.345".
      size_t intDigits = static_cast<size_t>(exp10) + 1;
      if (digits.size() <= intDigits) {
        out += digits;
        out.append(intDigits - digits.size(), '0');
      } else {
        out.append(digits, 0, intDigits);
        out += '.';
        out.append(digits, intDigits);
      }
    }
    return out;
  }
  out += digits[0];
  if (digits.size() > 1) {
    out += '.';
    out.append(digits, 1);
  }
  out += 'E';
  out += std::to_string(exp10);
  return out;
}

std::string NonFinite(double v) {
  // NaN has to be tested first: it compares false with 0 and would come out as "INF".
  if (std::isnan(v)) return "NaN";
  return v < 0 ? "-INF" : "INF";
}

// Splits "d.ddddde[+-]xx" into digits and exponent.
void SplitScientific(const char* text, bool& negative, std::string& digits, int& exp10) {
  const char* p = text;
  negative = *p == '-';
  if (negative) ++p;
  digits.clear();
  // Everything but digits is skipped, so whatever decimal separator snprintf takes from the locale
  // disappears here.
  for (; *p && *p != 'e' && *p != 'E'; ++p)
    if (*p >= '0' && *p <= '9') digits += *p;
  exp10 = (*p == 'e' || *p == 'E') ? std::atoi(p + 1) : 0;
}

}  // namespace

std::string FloatToStrInvariant(double v) {
  if (!std::isfinite(v)) return NonFinite(v);
  // Negative zero also compares equal to 0, so it is written without a sign.
  if (v == 0) return "0";
  char buf[64];
  // One digit before the point and 14 after it make 15 significant digits. The exponent is read
  // after rounding, so a carry is already in it: 999999999999999.9 becomes 1.00000000000000e+15
  // and is written as "1E15".
  std::snprintf(buf, sizeof buf, "%.14e", v);
  bool neg;
  std::string digits;
  int exp10;
  SplitScientific(buf, neg, digits, exp10);
  // Next to the largest double (1.7976931348623157E308), 15 digits round up past it and the
  // text would not read back: take the digits rounded toward zero there instead.
  if (exp10 == 308 && digits == "179769313486232") digits = "179769313486231";
  return GeneralFormat(neg, digits, exp10);
}

std::string FloatToStrShortest(float v) {
  if (!std::isfinite(v)) return NonFinite(v);
  if (v == 0) return "0";
  char buf[64];
  // The argument must stay a float: to_chars finds the shortest digits for the type it is given,
  // and 0.1f widened to double would need many more. One byte of the buffer is kept back for the
  // terminating zero.
  auto res = std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::scientific);
  *res.ptr = 0;
  bool neg;
  std::string digits;
  int exp10;
  SplitScientific(buf, neg, digits, exp10);
  return GeneralFormat(neg, digits, exp10);
}

std::string WithDecimalPoint(std::string text) {
  if (text == "INF" || text == "-INF" || text == "NaN") return text;
  if (text.find('.') != std::string::npos) return text;
  size_t e = text.find('E');
  if (e == std::string::npos) return text + ".0";
  text.insert(e, ".0");
  return text;
}

}  // namespace orvo
