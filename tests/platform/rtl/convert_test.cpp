/*
 * Checks the conversions between text and numbers: trimming, integers of 32 and 64 bits, and
 * floating point in a fixed notation that does not follow the process locale. Tables pin down
 * exact texts, values and error messages. CheckDoubleText and CheckSingleText then test reading
 * back over extreme and random values. Doubles are written with 15 digits and may change slightly
 * on the way, so their text must be stable, whereas singles must return bit for bit.
 */
#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include <orvo/platform/rtl/convert.h>
#include <orvo/platform/rtl/exceptions.h>

namespace orvo {
namespace {

using Lim32 = std::numeric_limits<int32_t>;
using Lim64 = std::numeric_limits<int64_t>;
using LimD = std::numeric_limits<double>;
using LimF = std::numeric_limits<float>;

TEST(Trim, RemovesCharactersUpToCode32FromBothEnds) {
  struct Case {
    // std::string with an explicit length keeps the NUL characters of the fifth row. Literals such
    // as "\x7F" "a" are split because the hex escape would otherwise take in the letter a.
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"abc", "abc"},
      {"  abc  ", "abc"},
      {"\t\r\n abc\x01\x1F ", "abc"},
      {std::string("\0a b\0", 5), "a b"},
      {"   ", ""},
      {"\x7F" "a\x7F", "\x7F" "a\x7F"},      // DEL is above 32
      {"\xC2\xA0" "a", "\xC2\xA0" "a"},      // so are the bytes of UTF-8 text
      {"a  b", "a  b"},
  };
  // The three functions must agree: a text is blank exactly when trimming leaves nothing of it.
  for (const Case& c : cases) {
    EXPECT_EQ(Trim(c.in), c.out) << testing::PrintToString(c.in);
    EXPECT_EQ(TrimView(c.in), c.out);
    EXPECT_EQ(IsBlank(c.in), c.out.empty());
  }
}

TEST(Integers, DecimalTextWithinTheLimits) {
  struct Case {
    const char* text;
    int64_t value;
    // Tells whether the 32-bit functions accept the text too. 2147483648 is one above their
    // largest value, so the 64-bit functions read it and StrToInt raises.
    bool fits32;
  } cases[] = {
      {"0", 0, true},
      {"-0", 0, true},
      {"+17", 17, true},
      {"-17", -17, true},
      {"007", 7, true},
      {"2147483647", Lim32::max(), true},
      {"-2147483648", Lim32::min(), true},
      {"2147483648", 2147483648LL, false},
      {"-2147483649", -2147483649LL, false},
      {"9223372036854775807", Lim64::max(), false},
      {"-9223372036854775808", Lim64::min(), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StrToInt64(c.text), c.value) << c.text;
    int64_t v64 = 1;
    EXPECT_TRUE(TryStrToInt64(c.text, v64));
    int32_t v32 = 1;
    EXPECT_EQ(TryStrToInt(c.text, v32), c.fits32) << c.text;
    if (c.fits32) {
      EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
    } else {
      EXPECT_THROW(StrToInt(c.text), EConvertError) << c.text;
    }
  }
}

TEST(Integers, JunkRaisesAConversionError) {
  // Blanks around a number are refused, not trimmed. 9223372036854775808 and -9223372036854775809
  // lie one step outside the 64-bit range and must raise instead of wrapping round.
  for (const char* text : {"", " ", "+", "-", "--1", "+-1", "1 ", " 1", "1.0", "1e3", "0x1F", "12a", "a12",
                           "9223372036854775808", "-9223372036854775809", "99999999999999999999", "\xD9\xA1"}) {
    EXPECT_THROW(StrToInt64(text), EConvertError) << text;
    EXPECT_THROW(StrToInt(text), EConvertError) << text;
    int64_t v = 5;
    EXPECT_FALSE(TryStrToInt64(text, v)) << text;
  }
  try {
    StrToInt("x1");
    ADD_FAILURE() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'x1' is not a valid integer value");
  }
}

TEST(Floats, InvariantTextIsRead) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"0", 0},          {"2", 2},           {"-2.5", -2.5},     {"+2.5", 2.5},      {"19.99", 19.99},
      {".5", 0.5},       {"5.", 5},          {"1E20", 1e20},     {"1.0E20", 1e20},   {"1e-7", 1e-7},
      {"-1.5E+3", -1500}, {"123456789012345678", 123456789012345678.0},
      {"1.79769313486231E308", 1.79769313486231e308}, {"4.94065645841247E-324", LimD::denorm_min()},
  };
  // Compared exactly, without a tolerance, so reading has to give the nearest double, down to the
  // smallest denormal value.
  for (const Case& c : cases) EXPECT_EQ(StrToFloat(c.text), c.value) << c.text;
  EXPECT_EQ(StrToFloat("INF"), LimD::infinity());
  EXPECT_EQ(StrToFloat("+INF"), LimD::infinity());
  EXPECT_EQ(StrToFloat("-INF"), -LimD::infinity());
  // NaN is unequal to itself, so it cannot stand in the table.
  EXPECT_TRUE(std::isnan(StrToFloat("NaN")));
}

TEST(Floats, JunkRaisesAConversionError) {
  // The special names are matched by case: INF and NaN are read, inf and nan are not. A sign is
  // allowed before INF but not before NaN, and 1e400 is refused instead of becoming infinity.
  for (const char* text : {"", " ", "+", "-", ".", "e5", "1e", "1e+", "1.2.3", "1,5", " 1", "1 ", "--1", "+-1",
                           "-+1", "0x10", "inf", "-inf", "Infinity", "nan", "NAN", "nan(1)", "-nan(7)", "+NaN",
                           "1e400", "1d5", "\xD9\xA1"}) {
    EXPECT_THROW(StrToFloat(text), EConvertError) << text;
  }
  try {
    StrToFloat("1,5");
    ADD_FAILURE() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'1,5' is not a valid floating point value");
  }
}

TEST(Floats, GeneralFormatWithFifteenDigits) {
  // Rounding to 15 significant digits turns 0.1 + 0.2 into 0.3. Plain notation reaches from
  // 0.00001 up to 999999999999999; 1E-6 and 1E15 are the first values on either side with an
  // exponent. Negative zero loses its sign.
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {2, "2"},
      {-3, "-3"},
      {2.5, "2.5"},
      {19.99, "19.99"},
      {-19.99, "-19.99"},
      {0.1 + 0.2, "0.3"},
      {1e20, "1E20"},
      {-1e20, "-1E20"},
      {1.5e20, "1.5E20"},
      {1e-7, "1E-7"},
      {-2.5e-7, "-2.5E-7"},
      {0.00001, "0.00001"},
      {0.000001, "1E-6"},
      {123456789012345.0, "123456789012345"},
      {999999999999999.0, "999999999999999"},
      {1e15, "1E15"},
      {123456789012345678.0, "1.23456789012346E17"},
      {-123456789012345678.0, "-1.23456789012346E17"},
      {1.0 / 3, "0.333333333333333"},
      {LimD::infinity(), "INF"},
      {-LimD::infinity(), "-INF"},
      {LimD::quiet_NaN(), "NaN"},
  };
  for (const Case& c : cases) EXPECT_EQ(FloatToStrInvariant(c.value), c.text) << c.text;
}

TEST(Floats, SinglesAreWrittenShortest) {
  // A single gets the fewest digits that lead back to it. Widened to double, 19.99f is slightly
  // below 19.99 and would show the difference at 15 digits.
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {0.0f, "0"},      {2.0f, "2"},       {19.99f, "19.99"},   {-19.99f, "-19.99"},  {0.1f, "0.1"},
      {2.5f, "2.5"},    {1e20f, "1E20"},   {1e-7f, "1E-7"},     {16777216.0f, "16777216"},
      {3.4028235e38f, "3.4028235E38"},     {LimF::infinity(), "INF"}, {-LimF::infinity(), "-INF"},
  };
  for (const Case& c : cases) EXPECT_EQ(FloatToStrShortest(c.value), c.text) << c.text;
  EXPECT_EQ(FloatToStrShortest(LimF::quiet_NaN()), "NaN");
}

TEST(Floats, WithDecimalPointMarksIntegralTexts) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"5", "5.0"},       {"0", "0.0"},          {"-3", "-3.0"},      {"19.99", "19.99"}, {"1E20", "1.0E20"},
      {"-1E-7", "-1.0E-7"}, {"1.5E20", "1.5E20"}, {"INF", "INF"},      {"-INF", "-INF"},   {"NaN", "NaN"},
  };
  for (const Case& c : cases) {
    // The ".0" goes before the exponent, as in "1E20" to "1.0E20". Texts that have a point, and
    // the special names, stay as they are.
    EXPECT_EQ(WithDecimalPoint(c.in), c.out) << c.in;
    // The next check compares values, which would fail for NaN even when both texts are read
    // correctly.
    if (std::string(c.in) != "NaN") {
      EXPECT_EQ(StrToFloat(WithDecimalPoint(c.in)), StrToFloat(c.in)) << c.in;
    }
  }
}

// Every double text reads back to a value that writes the same text again, close to the original.
void CheckDoubleText(double d) {
  std::string t = FloatToStrInvariant(d);
  double back = 0;
  // ASSERT leaves just this helper, not the test that called it; the random test therefore looks
  // at HasFailure() itself.
  ASSERT_NO_THROW(back = StrToFloat(t)) << t << " from " << std::hexfloat << d;
  EXPECT_EQ(FloatToStrInvariant(back), t) << std::hexfloat << d;
  // Fifteen digits are off by at most 5e-15 of the value, within this limit. For the smallest
  // denormals the product underflows to zero, so those must come back exactly.
  EXPECT_LE(std::fabs(back - d), std::fabs(d) * 1e-14) << t;
  EXPECT_EQ(StrToFloat(WithDecimalPoint(t)), back) << t;
}

// Every single text reads back to the same 32-bit value.
void CheckSingleText(float f) {
  std::string t = FloatToStrShortest(f);
  double back = 0;
  ASSERT_NO_THROW(back = StrToFloat(t)) << t;
  // Comparing the bits demands the identical single, not one that is merely close.
  EXPECT_EQ(std::bit_cast<uint32_t>(static_cast<float>(back)), std::bit_cast<uint32_t>(f))
      << t << " from " << std::hexfloat << f;
  EXPECT_EQ(StrToFloat(WithDecimalPoint(t)), back) << t;
  EXPECT_LE(t.size(), 16u) << t;  // "-0.0000123456789" is the longest
}

TEST(Floats, ExtremeValuesReadBack) {
  // Ordinary rounding would turn the largest double into 1.79769313486232E308, which is out of
  // range. 9.999999999999999e14 rounds up to 1E15 and so changes its notation.
  for (double d : {LimD::max(), -LimD::max(), LimD::min(), LimD::denorm_min(), -LimD::denorm_min(),
                   LimD::epsilon(), 1.7976931348623155e308, 9.999999999999999e14, 9.9999999999999995e-6})
    CheckDoubleText(d);
  for (float f : {LimF::max(), -LimF::max(), LimF::min(), LimF::denorm_min(), LimF::epsilon(), 19.99f})
    CheckSingleText(f);
}

TEST(Floats, RandomValuesReadBack) {
  std::mt19937_64 rng(20240105);
  for (int i = 0; i < 100000; ++i) {
    // Random bits spread the values over all exponents; infinities and NaN turn up as well and are
    // skipped.
    double d = std::bit_cast<double>(rng());
    if (std::isfinite(d)) CheckDoubleText(d);
    float f = std::bit_cast<float>(static_cast<uint32_t>(rng()));
    if (std::isfinite(f)) CheckSingleText(f);
    // Stops at the first bad value instead of reporting thousands.
    if (::testing::Test::HasFailure()) break;
  }
  // Values of everyday magnitudes, with few and with many digits.
  std::uniform_real_distribution<double> money(-1e6, 1e6);
  for (int i = 0; i < 20000; ++i) {
    double d = money(rng);
    CheckDoubleText(d);
    // Cutting to two decimals gives values with few digits, next to the long ones above.
    CheckDoubleText(std::round(d * 100) / 100);
    CheckSingleText(static_cast<float>(d));
    if (::testing::Test::HasFailure()) break;
  }
}

TEST(Floats, TextIgnoresTheProcessLocale) {
  const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"};
  const char* set = nullptr;
  // Copied, because later setlocale calls may overwrite the returned text.
  std::string old = std::setlocale(LC_ALL, nullptr);
  // setlocale returns null and changes nothing when a name is not installed; the first one that
  // works stays in force.
  for (const char* n : names)
    if ((set = std::setlocale(LC_ALL, n))) break;
  if (!set) GTEST_SKIP() << "no locale with a decimal comma is installed";
  EXPECT_EQ(FloatToStrInvariant(2.5), "2.5");
  EXPECT_EQ(FloatToStrShortest(19.99f), "19.99");
  EXPECT_EQ(StrToFloat("2.5"), 2.5);
  EXPECT_THROW(StrToFloat("2,5"), EConvertError);
  // The locale belongs to the whole process, so it is put back for the tests that follow. The text
  // comparisons above use EXPECT, so a mismatch there does not skip this line.
  std::setlocale(LC_ALL, old.c_str());
}

}  // namespace
}  // namespace orvo
