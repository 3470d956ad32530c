/*
 * Checks how single values turn wire text into typed data and back: strings, booleans, numbers,
 * date-times, durations and enumerations. Most tests set a value one way and read it the other,
 * often running a table of cases in one loop. Date-times are built with Dt and compared in whole
 * milliseconds. Where input is refused, several tests check both the message raised and that the
 * value still holds what it held before. Later tests also watch which texts take memory from the
 * tree, and read properties by name.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <vector>
#include <string>

#include <orvo/platform/rtl/datetime.h>
#include "tests/base/model/model_env.h"

namespace orvo {
namespace {

using namespace fixture;

// Null and empty are different states: a new or cleared value is null and raises when read, while
// setting "" makes it present with no characters.
TEST(Values, TextIsTrimmedAndEmptyTextIsPresent) {
  auto s = TFix_string::Make();
  EXPECT_TRUE(s->IsNull());
  EXPECT_THROW(s->GetW3CValue(), Exception);
  try {
    s->GetValue();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "TFix_string is Null");
  }
  s->SetW3CValue(" \tabc \r\n");
  EXPECT_EQ(s->GetW3CValue(), "abc");
  s->SetW3CValue("");
  EXPECT_FALSE(s->IsNull());
  EXPECT_EQ(s->Value(), "");
  // Clear must drop the XML mark along with the text, or the next text set would inherit it.
  s->SetValueIsXML(true);
  s->Clear();
  EXPECT_TRUE(s->IsNull());
  EXPECT_FALSE(s->ValueIsXML());
}

// Only "true", in any mix of case, and "1" read as true in these cases. Other text, such as "yes"
// or the empty string, reads as false and raises nothing. Writing gives the lower-case words,
// never the digits.
TEST(Values, BooleanText) {
  auto b = TFix_boolean::Make();
  struct {
    const char* text;
    bool value;
  } cases[] = {{"true", true}, {"TRUE", true}, {"True", true}, {"1", true},
               {"false", false}, {"0", false}, {"yes", false}, {"", false}};
  for (auto& c : cases) {
    b->SetW3CValue(c.text);
    EXPECT_EQ(b->Value(), c.value) << c.text;
  }
  b->SetValue(true);
  EXPECT_EQ(b->GetW3CValue(), "true");
  b->SetValue(false);
  EXPECT_EQ(b->GetW3CValue(), "false");
}

// The text keeps at least one digit after the point, so 2 is written "2.0". The table also fixes
// where the exponent form starts: 0.00001 and 123456789012345 stay in plain digits, while 1.5e-7
// and 1e20 become "1.5E-7" and "1.0E20".
TEST(Values, NumbersWriteTheirWireText) {
  auto d = TFix_double::Make();
  auto f = TFix_float::Make();
  struct {
    double v;
    const char* text;
  } doubles[] = {{2, "2.0"}, {2.5, "2.5"}, {19.99, "19.99"}, {0, "0.0"}, {-3, "-3.0"}, {1e20, "1.0E20"},
                 {1.5e-7, "1.5E-7"}, {0.00001, "0.00001"}, {123456789012345.0, "123456789012345.0"}};
  for (auto& c : doubles) {
    d->SetValue(c.v);
    EXPECT_EQ(d->GetW3CValue(), c.text);
    EXPECT_EQ(d->Value(), c.v);
  }
  struct {
    float v;
    const char* text;
  } floats[] = {{2.0f, "2.0"}, {19.99f, "19.99"}, {0.1f, "0.1"}, {1e20f, "1.0E20"}, {-7.25f, "-7.25"}};
  for (auto& c : floats) {
    f->SetValue(c.v);
    EXPECT_EQ(f->GetW3CValue(), c.text);
    EXPECT_EQ(f->Value(), c.v);
  }
  auto i = TFix_int::Make();
  // Written as a subtraction because 2147483648 does not fit an int: the minus sign is applied
  // after the literal, so -2147483648 would be an expression of a wider type.
  i->SetValue(-2147483647 - 1);
  EXPECT_EQ(i->GetW3CValue(), "-2147483648");
  auto l = TFix_long::Make();
  // This is 2^53 + 1, the first whole number a double cannot hold. A value that passed through a
  // double on its way would come back as 9007199254740992.
  l->SetValue(9007199254740993LL);
  EXPECT_EQ(l->Value(), 9007199254740993LL);
}

// Doubles may differ by one part in 10^14 after the trip through text, but floats must come back
// exactly equal.
TEST(Values, EveryFloatTextReadsBack) {
  auto d = TFix_double::Make();
  auto f = TFix_float::Make();
  // A fixed seed makes a run repeatable with the same C library, so a failing value can be met
  // again.
  std::srand(7);
  for (int k = 0; k < 5000; ++k) {
    // The mantissa lies between -10 and 10. The exponent below runs from -200 to 199 for doubles
    // and from -100 to 99 for floats; 10 * 2^99 is about 6.3e30, well inside a float's range.
    double mant = (std::rand() / double(RAND_MAX) - 0.5) * 20;
    double v = std::ldexp(mant, std::rand() % 400 - 200);
    d->SetValue(v);
    EXPECT_NEAR(d->Value(), v, std::fabs(v) * 1e-14) << d->GetW3CValue();
    float fv = static_cast<float>(std::ldexp(mant, std::rand() % 200 - 100));
    f->SetValue(fv);
    EXPECT_EQ(f->Value(), fv) << f->GetW3CValue();
  }
}

// The default stands in for a null value only. Text that is present but is no number raises, so
// bad data is not hidden behind the default 7.
TEST(Values, TryGetValue) {
  auto i = TFix_int::Make();
  int32_t v = 0;
  EXPECT_FALSE(i->TryGetValue(v, 7));
  EXPECT_EQ(v, 7);
  EXPECT_EQ(i->TryGetValue(9), 9);
  i->SetW3CValue("x");
  EXPECT_THROW(i->TryGetValue(v, 7), EConvertError);
  i->SetW3CValue("42");
  EXPECT_TRUE(i->TryGetValue(v, 7));
  EXPECT_EQ(v, 42);
}

// Builds the date-time that a test expects. It uses EXPECT because ASSERT returns without a value
// and so compiles only in void functions; a bad date therefore marks the test as failed but does
// not stop it.
TDateTime Dt(int y, int mo, int d, int h, int mi, int s, int ms) {
  TDateTime v;
  EXPECT_TRUE(TryEncodeDateTime({y, mo, d, h, mi, s, ms}, v));
  return v;
}

// Text that is no valid date-time is accepted by SetW3CValue and then reads as 0, which is what a
// `want` of 0 stands for. An offset is taken off to reach GMT: 12:20:30+02:00 is 10:20:30, and
// 00:20:30-10:30 is 10:50:30. Text without a zone reads as GMT, and digits past the third decimal
// are dropped, so .123456 gives 123 ms.
TEST(Values, DateTimeReadsEveryValidForm) {
  auto t = TFix_dateTime::Make();
  struct {
    const char* text;
    TDateTime want;
  } cases[] = {
      {"2024-01-05T10:20:30.250Z", Dt(2024, 1, 5, 10, 20, 30, 250)},
      {"2024-01-05T10:20:30Z", Dt(2024, 1, 5, 10, 20, 30, 0)},
      {"2024-01-05T10:20:30", Dt(2024, 1, 5, 10, 20, 30, 0)},
      {"2024-01-05T10:20:30.5Z", Dt(2024, 1, 5, 10, 20, 30, 500)},
      {"2024-01-05T10:20:30.123456Z", Dt(2024, 1, 5, 10, 20, 30, 123)},
      {"2024-01-05T12:20:30.000+02:00", Dt(2024, 1, 5, 10, 20, 30, 0)},
      {"2024-01-05T00:20:30-10:30", Dt(2024, 1, 5, 10, 50, 30, 0)},
      {"2024-01-05T00:20:30-14:00", Dt(2024, 1, 5, 14, 20, 30, 0)},
      {"2024-01-05T14:20:30+14:00", Dt(2024, 1, 5, 0, 20, 30, 0)},
      {"2024-01-05T00:20:30-14:20", 0},  // offsets run from -14:00 to +14:00
      {"2024-01-05T00:20:30+14:01", 0},
      {"2024-01-05T00:20:30+15:00", 0},
      {"9999-12-31T23:00:00-14:00", 0},  // past the last year a date-time holds
      {"0001-01-01T00:00:00+00:01", 0},
      {"2024-13-05T10:20:30.000Z", 0},
      {"2024-01-05T24:20:30.000Z", 0},
      {"2024-01-05T10:20:60.000Z", 0},
      {"2023-02-29T10:20:30Z", 0},
      {"2024-01-05X10:20:30.000Z", 0},
      {"yesterday", 0},
      {"2024-01-05T10:20:30.Z", 0},
  };
  for (auto& c : cases) {
    t->SetW3CValue(c.text);
    // Comparing in milliseconds keeps tiny rounding differences in the day fraction from failing a
    // case.
    EXPECT_EQ(DateTimeToMs(t->AsGMTDateTime()), DateTimeToMs(c.want)) << c.text;
  }
  t->SetGMTValue(Dt(2024, 1, 5, 10, 20, 30, 0));
  EXPECT_EQ(t->GetW3CValue(), "2024-01-05T10:20:30.000Z");
}

TEST(Values, LocalViewUsesTheOffsetInForceAtThatInstant) {
  const char* old = std::getenv("TZ");
  // The old zone is copied because the setenv call below may invalidate the pointer from getenv.
  // Afterwards `old` serves only to tell whether the variable was set at all.
  std::string saved = old ? old : "";
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  auto t = TFix_dateTime::Make();
  t->SetW3CValue("2024-07-01T12:00:00.000Z");  // summer: UTC+2
  EXPECT_EQ(DateTimeToMs(t->AsLocalDateTime()), DateTimeToMs(Dt(2024, 7, 1, 14, 0, 0, 0)));
  t->SetW3CValue("2024-01-01T12:00:00.000Z");  // winter: UTC+1
  EXPECT_EQ(DateTimeToMs(t->AsLocalDateTime()), DateTimeToMs(Dt(2024, 1, 1, 13, 0, 0, 0)));
  // The way back uses the summer offset too: 14:00 in Berlin on 1 July less two hours is 12:00
  // GMT.
  t->SetLocalValue(Dt(2024, 7, 1, 14, 0, 0, 0));
  EXPECT_EQ(t->GetW3CValue(), "2024-07-01T12:00:00.000Z");
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  // The C library has to read TZ again, or later tests in this process could still run with Berlin
  // time.
  tzset();
}

// The parts are listed as sign, years, months, days, hours, minutes, seconds and milliseconds.
// Building always writes the seconds, hence "PT0S" for nothing and "-P1DT0S" for minus one day.
// Reading is looser: it takes lower case and lets parts be left out.
TEST(Values, DurationTextBothWays) {
  using P = TDurationParts;
  struct {
    P parts;
    const char* text;
  } build[] = {{P{}, "PT0S"},
               {P{0, 1, 2, 3, 4, 5, 6, 7}, "P1Y2M3DT4H5M6.007S"},
               {P{1, 0, 0, 1, 0, 0, 0, 0}, "-P1DT0S"}};
  for (auto& c : build) EXPECT_EQ(TXWSDLDuration::BuildDurationString(c.parts), c.text);
  struct {
    const char* text;
    P parts;
  } parse[] = {{"p1y2m3dt4h5m6.5s", P{0, 1, 2, 3, 4, 5, 6, 500}},
               {"PT1.001S", P{0, 0, 0, 0, 0, 0, 1, 1}},
               {"PT4.17S", P{0, 0, 0, 0, 0, 0, 4, 170}},
               {"PT0.9999S", P{0, 0, 0, 0, 0, 0, 0, 999}},  // below a millisecond is dropped
               {"PT.5S", P{0, 0, 0, 0, 0, 0, 0, 500}},
               {"PT7.S", P{0, 0, 0, 0, 0, 0, 7, 0}},
               {"P1Y", P{0, 1, 0, 0, 0, 0, 0, 0}},
               {"-P2DT3M", P{1, 0, 0, 2, 0, 3, 0, 0}}};
  // The fraction counts by decimal place, not as a plain number: ".5" is 500 ms, ".17" is 170 ms
  // and ".001" is 1 ms.
  for (auto& c : parse) EXPECT_EQ(TXWSDLDuration::CrackDurationParts(c.text), c.parts) << c.text;
  try {
    TXWSDLDuration::CrackDurationParts("1Y");
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Unknown W3C Duration Format");
  }
  // The form is right but the number is too large for a part. 65535 days are accepted in a later
  // test; 70000 raise a conversion error rather than wrap round.
  EXPECT_THROW(TXWSDLDuration::CrackDurationParts("P70000D"), EConvertError);
  auto d = TFix_duration::Make();
  d->Encode(0, 0, 1, 0, 0, 0, 0, 0);  // a fresh (null) value can be encoded
  EXPECT_EQ(d->GetW3CValue(), "P1MT0S");
  EXPECT_THROW(TFix_duration::Make()->Decode(), Exception);
}

// Every second and millisecond survives Encode then Decode, and its text reads back to itself.
TEST(Values, DurationMillisecondsSurviveBothRoundTrips) {
  auto d = TFix_duration::Make();
  auto back = TFix_duration::Make();
  for (uint16_t s = 0; s < 60; ++s) {
    for (uint16_t ms = 0; ms < 1000; ++ms) {
      d->Encode(0, 0, 0, 0, 0, 0, s, ms);
      TDurationParts p = d->Decode();
      // ASSERT stops at the first bad pair; with 60,000 pairs, EXPECT could flood the log.
      ASSERT_EQ(p.Second, s) << d->GetW3CValue();
      ASSERT_EQ(p.MilliSecond, ms) << d->GetW3CValue();
      back->SetW3CValue(d->GetW3CValue());
      // Decoding and encoding again rebuilds the text from its parts, so the comparison below
      // covers the parser and not just a copied string.
      back->Encode(back->Decode());
      ASSERT_EQ(back->GetW3CValue(), d->GetW3CValue());
    }
  }
}

// A month step lands on the last day of a shorter month: 31 January plus P1M is 29 February in
// 2024 and 28 February in 2023. In the negative case, 1 March 2024 less a day is 29 February, and
// less an hour is 23:00 on the 28th.
TEST(Values, DurationArithmeticNeverOvershoots) {
  auto d = TFix_duration::Make();
  d->SetW3CValue("P1M");
  EXPECT_EQ(DateTimeToMs(d->AddToDateTime(Dt(2024, 1, 31, 0, 0, 0, 0))), DateTimeToMs(Dt(2024, 2, 29, 0, 0, 0, 0)));
  EXPECT_EQ(DateTimeToMs(d->AddToDateTime(Dt(2023, 1, 31, 0, 0, 0, 0))), DateTimeToMs(Dt(2023, 2, 28, 0, 0, 0, 0)));
  d->SetW3CValue("-P1DT1H");
  EXPECT_EQ(DateTimeToMs(d->AddToDateTime(Dt(2024, 3, 1, 0, 0, 0, 0))), DateTimeToMs(Dt(2024, 2, 28, 23, 0, 0, 0)));
  struct {
    TDateTime from, to;
    const char* text;
  } diffs[] = {
      {Dt(2020, 1, 1, 0, 0, 0, 0), Dt(2020, 12, 31, 6, 0, 0, 0), "P11M30DT6H0S"},
      {Dt(2020, 1, 1, 0, 0, 0, 0), Dt(2021, 1, 1, 0, 0, 0, 0), "P1YT0S"},
      {Dt(2024, 1, 31, 0, 0, 0, 0), Dt(2024, 3, 1, 0, 0, 1, 500), "P1M1DT1.500S"},
      {Dt(2024, 5, 2, 0, 0, 0, 0), Dt(2024, 5, 1, 23, 0, 0, 0), "-PT1H0S"},
  };
  // A span takes the largest whole steps first. From 31 January 2024 one month reaches 29
  // February, one day reaches 1 March, and 1.5 seconds remain: "P1M1DT1.500S". An end before the
  // start gives a negative span, and adding the span to its start must give the end again.
  for (auto& c : diffs) {
    d->FromDateTimeDiff(c.from, c.to);
    EXPECT_EQ(d->GetW3CValue(), c.text);
    EXPECT_EQ(DateTimeToMs(d->AddToDateTime(c.from)), DateTimeToMs(c.to)) << c.text;
  }
}

// Near the calendar's end a year or month step would leave it: the span counts only the steps
// that fit, and moving past the end raises.
TEST(Values, DurationsAtTheEndOfTheCalendar) {
  auto d = TFix_duration::Make();
  // Six months lead to 1 December and 30 days to the 31st, leaving 12 hours. Trying a seventh
  // month would mean 1 January 10000, which must end the count and not raise.
  d->FromDateTimeDiff(Dt(9999, 6, 1, 0, 0, 0, 0), Dt(9999, 12, 31, 12, 0, 0, 0));
  EXPECT_EQ(d->GetW3CValue(), "P6M30DT12H0S");
  // Backwards: 9998 years lead to 31 December of year 1, 11 months to 31 January, and 30 days to
  // the 1st.
  d->FromDateTimeDiff(Dt(9999, 12, 31, 0, 0, 0, 0), Dt(1, 1, 1, 0, 0, 0, 0));
  EXPECT_EQ(d->GetW3CValue(), "-P9998Y11M30DT0S");
  d->SetW3CValue("P1Y");
  EXPECT_THROW(d->AddToDateTime(Dt(9999, 3, 1, 0, 0, 0, 0)), EConvertError);
}

// Moving a date-time past either end of the calendar raises, naming the date-time and the
// duration, whichever step leaves it: the years, the months, or the days and time added last.
TEST(Values, DurationsMovingADateTimeOutOfTheCalendarRaise) {
  const TDateTime last = Dt(9999, 12, 31, 23, 59, 59, 999);
  // The two cases with P11M17DT1S and P11M16DT1S sit on either side of the limit. From 14 January,
  // 23:59:59, eleven months reach 14 December. Seventeen days more reach the 31st, where one
  // second crosses into year 10000; sixteen reach the 30th, where the same second gives midnight
  // of the 31st.
  struct Case {
    const char* duration;
    TDateTime from;
    const char* message;  // null: it moves to `to`
    TDateTime to = 0;
  } cases[] = {
      {"P1D", last, "'9999-12-31T23:59:59.999' moved by P1D leaves the years 0001 to 9999"},
      {"PT1S", last, "'9999-12-31T23:59:59.999' moved by PT1S leaves the years 0001 to 9999"},
      {"PT0.001S", last, "'9999-12-31T23:59:59.999' moved by PT0.001S leaves the years 0001 to 9999"},
      {"P65535D", Dt(9900, 1, 1, 0, 0, 0, 0), "'9900-01-01T00:00:00.000' moved by P65535D leaves the years 0001 to 9999"},
      {"-P1D", Dt(1, 1, 1, 0, 0, 0, 0), "'0001-01-01T00:00:00.000' moved by -P1D leaves the years 0001 to 9999"},
      {"-PT0.001S", Dt(1, 1, 1, 0, 0, 0, 0), "'0001-01-01T00:00:00.000' moved by -PT0.001S leaves the years 0001 to 9999"},
      {"P1Y", Dt(9999, 3, 1, 0, 0, 0, 0), "'9999-03-01T00:00:00.000' moved by P1Y leaves the years 0001 to 9999"},
      {"P1M", Dt(9999, 12, 15, 0, 0, 0, 0), "'9999-12-15T00:00:00.000' moved by P1M leaves the years 0001 to 9999"},
      {"P11M17DT1S", Dt(9999, 1, 14, 23, 59, 59, 0),
       "'9999-01-14T23:59:59.000' moved by P11M17DT1S leaves the years 0001 to 9999"},
      {"PT0S", std::nan(""), "'nan' is not a valid date-time value: outside the years 0001 to 9999"},
      {"P1D", last + 1, "'10000-01-01T23:59:59.999' is not a valid date-time value: outside the years 0001 to 9999"},
      // The last millisecond of each end is still inside.
      {"PT0.001S", Dt(9999, 12, 31, 23, 59, 59, 998), nullptr, last},
      {"P11M16DT1S", Dt(9999, 1, 14, 23, 59, 59, 0), nullptr, Dt(9999, 12, 31, 0, 0, 0, 0)},
      {"-PT1S", Dt(1, 1, 1, 0, 0, 1, 0), nullptr, Dt(1, 1, 1, 0, 0, 0, 0)},
  };
  auto d = TFix_duration::Make();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.duration) + " from " + DateTimeText(c.from));
    d->SetW3CValue(c.duration);
    if (!c.message) {
      EXPECT_EQ(DateTimeToMs(d->AddToDateTime(c.from)), DateTimeToMs(c.to));
      continue;
    }
    // Two messages are possible. A start that is itself outside the calendar is refused as a
    // value, even for a move of PT0S; a valid start that is carried out is reported with its
    // duration.
    try {
      d->AddToDateTime(c.from);
      ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// The span to or from a date-time outside the calendar (far outside, infinite or NaN) is refused
// at once, naming that end, and the value keeps what it held.
TEST(Values, DurationSpansWithAnEndOutsideTheCalendarRaise) {
  const TDateTime inside = Dt(2024, 5, 1, 0, 0, 0, 0);
  const double inf = std::numeric_limits<double>::infinity();
  // `named` is the text expected in the message. A day past the end is still shown as a date in
  // year 10000, while a day before year 1 is shown as its plain day number, -693594.
  struct Case {
    TDateTime outside;
    const char* named;
  } cases[] = {
      {1e12, "1000000000000"},
      {-1e12, "-1000000000000"},
      {Dt(9999, 12, 31, 23, 59, 59, 999) + 1, "10000-01-01T23:59:59.999"},
      {Dt(1, 1, 1, 0, 0, 0, 0) - 1, "-693594"},
      {inf, "inf"},
      {-inf, "-inf"},
      {std::nan(""), "nan"},
      {1e300, "1.0000000000000001e+300"},
  };
  auto d = TFix_duration::Make();
  for (const Case& c : cases) {
    for (bool outsideFirst : {false, true}) {
      SCOPED_TRACE(std::string(c.named) + (outsideFirst ? " as the start" : " as the end"));
      // A known value is set first, so that the check after the exception can tell a span left
      // alone from one partly overwritten.
      d->SetW3CValue("P1D");
      try {
        outsideFirst ? d->FromDateTimeDiff(c.outside, inside) : d->FromDateTimeDiff(inside, c.outside);
        ADD_FAILURE() << "no exception";
      } catch (const EConvertError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "'" + std::string(c.named) + "' is not a valid date-time value: outside the years 0001 to 9999");
      }
      EXPECT_EQ(d->GetW3CValue(), "P1D");
    }
  }
  // Both ends at the very ends of the calendar are a span like any other.
  d->FromDateTimeDiff(Dt(1, 1, 1, 0, 0, 0, 0), Dt(9999, 12, 31, 23, 59, 59, 999));
  // From 1 January of year 1, 9998 years reach 9999, 11 months reach December and 30 days reach
  // the 31st. What is left is the time of day, down to the last millisecond.
  EXPECT_EQ(d->GetW3CValue(), "P9998Y11M30DT23H59M59.999S");
}

// A date-time past the years a value holds is refused by the setters, naming the value, and
// the value keeps what it held.
TEST(Values, DateTimeSettersRefuseValuesOutsideTheCalendar) {
  const TDateTime last = Dt(9999, 12, 31, 23, 59, 59, 999);
  struct Case {
    TDateTime v;
    bool local;
    const char* message;
  } cases[] = {
      {last + 1, false, "'10000-01-01T23:59:59.999' is not a valid date-time value: outside the years 0001 to 9999"},
      {Dt(1, 1, 1, 0, 0, 0, 0) - 1, false, "'-693594' is not a valid date-time value: outside the years 0001 to 9999"},
      {std::nan(""), false, "'nan' is not a valid date-time value: outside the years 0001 to 9999"},
      {last + 1, true, "'10000-01-01T23:59:59.999' is not a valid date-time value: outside the years 0001 to 9999 in GMT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    auto t = TFix_dateTime::Make();
    t->SetW3CValue("2024-01-05T10:20:30.000Z");
    try {
      // The local case fails whatever the zone of the machine: even at UTC+14, 23:59:59.999 on 1
      // January 10000 is still 09:59:59.999 of that day in GMT.
      c.local ? t->SetLocalValue(c.v) : t->SetGMTValue(c.v);
      ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(t->GetW3CValue(), "2024-01-05T10:20:30.000Z");
  }
  auto t = TFix_dateTime::Make();
  t->SetGMTValue(last);
  EXPECT_EQ(t->GetW3CValue(), "9999-12-31T23:59:59.999Z");
}

// A closed enumeration compares exactly, so a different case or a leading space is refused, and
// the message repeats the text untrimmed. The value keeps its former entry, or stays null if it
// had none. An open one trims the text and keeps it even when it matches no entry.
TEST(Values, ClosedEnumerationsRefuseUnlistedTextOpenOnesTakeAnything) {
  auto cond = TFix_ConditionCodeType::Make();
  cond->set_Used();
  EXPECT_TRUE(cond->is_Used());
  EXPECT_FALSE(cond->is_New());
  for (const char* bad : {"used", " Used", "Other"}) {
    try {
      cond->SetW3CValue(bad);
      ADD_FAILURE() << bad;
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), std::string(" Enum Value Undefined - TFix_ConditionCodeType : ") + bad);
    }
    EXPECT_EQ(cond->GetW3CValue(), "Used");
  }
  auto fresh = TFix_ConditionCodeType::Make();
  EXPECT_THROW(fresh->is_New(), Exception);
  EXPECT_THROW(fresh->SetW3CValue("x"), Exception);
  EXPECT_TRUE(fresh->IsNull());
  auto cur = TFix_CurrencyCodeType::Make();
  cur->SetW3CValue(" XYZ ");
  EXPECT_EQ(cur->GetW3CValue(), "XYZ");
  EXPECT_FALSE(cur->is_USD() || cur->is_EUR() || cur->is_GBP());
}

// Every way a value holds its text (in the value itself up to 7 bytes, in a block of the tree,
// a counted block while a document is read, beyond the largest counted block): the text reads
// back through every change, including a value set from a part of its own text.
TEST(Values, TextsOfEveryLengthSurviveEveryChange) {
  // The lengths include 7 and 8, on either side of the limit for text held in the value itself,
  // and go on to sizes that need blocks.
  const size_t lengths[] = {0, 1, 6, 7, 8, 9, 15, 16, 17, 200, 16382, 16383, 20000};
  for (bool inRead : {false, true}) {
    for (size_t n : lengths) {
      SCOPED_TRACE(std::to_string(n) + (inRead ? " bytes, within a read" : " bytes"));
      auto s = TFix_string::Make();
      // Declared after `s`, the read scope is destroyed before the value it was opened on.
      std::optional<TXWSDLReadTexts> read;
      if (inRead) read.emplace(*s);
      std::string text(n, ' ');
      // Since 7 and 26 share no factor, 26 different letters follow one another before the pattern
      // repeats: a, h, o, v, c and so on. Text copied from a slightly wrong place therefore shows
      // as a mismatch.
      for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>('a' + i * 7 % 26);
      s->SetW3CValue(text);
      EXPECT_FALSE(s->IsNull());
      EXPECT_EQ(s->RawText(), text);
      // From its own text: a tail, then a head.
      s->SetW3CValue(s->RawText().substr(n / 3));
      EXPECT_EQ(s->GetW3CValue(), text.substr(n / 3));
      // With 9 bytes, the tail taken above starts at byte 3 and has 6 bytes; its first 2 are kept
      // here, which are bytes 3 and 4 of the original.
      s->SetW3CValue(s->RawText().substr(0, n / 4));
      EXPECT_EQ(s->GetW3CValue(), text.substr(n / 3, n / 4));
      // Growing out of what it holds and back.
      s->SetW3CValue(text + "0123456789");
      EXPECT_EQ(s->RawText(), text + "0123456789");
      s->SetW3CValue("xyz");
      EXPECT_EQ(s->RawText(), "xyz");
      s->SetW3CValue(text);
      EXPECT_EQ(s->RawText(), text);
      s->Clear();
      EXPECT_TRUE(s->IsNull());
      EXPECT_EQ(s->RawText(), "");
      s->SetW3CValue(text + "!");
      EXPECT_EQ(s->GetW3CValue(), text + "!");
    }
  }
}

// Texts of up to 7 bytes and texts that are entries of an enumeration's table take no memory of
// the tree beyond their value objects; other texts do.
TEST(Values, ShortTextsAndTableEntriesTakeNoMemoryOfTheTree) {
  static const char* const kLongEntries[] = {"CustomCode", "PartiallyRefunded"};
  enum Of { kString, kClosed, kOpen };
  // `grows` says whether setting the texts must enlarge the tree's memory. The last case has the
  // length of an entry and differs from it only in its final letter, so a match on length or on
  // the beginning would be caught.
  struct Case {
    const char* name;
    Of of;
    const char* text;
    bool grows;
  } cases[] = {
      {"strings of 7 bytes", kString, "Active1", false},
      {"closed entries of 11 bytes", kClosed, "Refurbished", false},
      {"open entries of 17 bytes", kOpen, "PartiallyRefunded", false},
      {"strings of 8 bytes", kString, "Active12", true},
      {"open texts of 17 bytes that are no entry", kOpen, "PartiallyRefundes", true},
  };
  for (const Case& c : cases) {
    for (bool inRead : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (inRead ? ", within a read" : ""));
      auto strings = TFix_string_Array::Make();
      auto items = TFix_ItemType_Array::Make();
      std::vector<TXWSDLType*> values;
      // One text might fit in memory that the tree has already reserved. Four thousand texts of 8
      // bytes are at least 32,000 bytes, so that their cost shows.
      for (int i = 0; i < 4000; ++i) {
        if (c.of == kString) {
          values.push_back(strings->New());
          continue;
        }
        TFix_ItemType* item = items->New();
        if (c.of == kClosed) {
          values.push_back(item->Condition());
        } else {
          TFix_CurrencyCodeType* currency = item->Price()->currencyID();
          currency->SetEnumArray(kLongEntries, 2, true);
          values.push_back(currency);
        }
      }
      const TXWSDLClass& tree = c.of == kString ? static_cast<TXWSDLClass&>(*strings) : *items;
      // Measured once the value objects exist, so that only the texts set afterwards can change
      // the figure.
      const size_t before = tree.TreeRegion().ReservedBytes();
      {
        // The inner block ends the read before the texts are checked, so they must outlast it.
        std::optional<TXWSDLReadTexts> read;
        if (inRead) read.emplace(tree);
        for (TXWSDLType* v : values) v->SetW3CValue(c.text);
      }
      for (const TXWSDLType* v : values) ASSERT_EQ(v->GetW3CValue(), c.text);
      if (c.grows)
        EXPECT_GT(tree.TreeRegion().ReservedBytes(), before);
      else
        EXPECT_EQ(tree.TreeRegion().ReservedBytes(), before);
    }
  }
}

// An enumeration's text that is an entry of its table reads and compares as the entry; a text
// that differs from every entry by its spaces is trimmed as any other (an open enumeration) or
// refused (a closed one).
TEST(Values, EnumerationTextsThatAreEntries) {
  auto cond = TFix_ConditionCodeType::Make();
  cond->SetW3CValue("Refurbished");
  EXPECT_TRUE(cond->is_Refurbished());
  EXPECT_EQ(cond->GetW3CValue(), "Refurbished");
  EXPECT_THROW(cond->SetW3CValue(" Refurbished"), Exception);
  EXPECT_EQ(cond->RawText(), "Refurbished");
  cond->set_New();
  EXPECT_TRUE(cond->is_New());
  // Setting a value from its own current text must leave the entry recognised.
  cond->SetW3CValue(cond->RawText());
  EXPECT_TRUE(cond->is_New());

  static const char* const kEntries[] = {"CustomCode", "PartiallyRefunded"};
  auto open = TFix_CurrencyCodeType::Make();
  open->SetEnumArray(kEntries, 2, true);
  EXPECT_EQ(open->EnumCount(), 2);
  EXPECT_STREQ(open->EnumValue(1), "PartiallyRefunded");
  open->SetW3CValue(" PartiallyRefunded\n");
  EXPECT_EQ(open->RawText(), "PartiallyRefunded");
  open->SetW3CValue("PartiallyRefunded");
  EXPECT_EQ(open->RawText(), "PartiallyRefunded");
  // Set from a part of its own text: no longer the entry.
  open->SetW3CValue(open->RawText().substr(9));
  EXPECT_EQ(open->GetW3CValue(), "Refunded");
  // Text that merely begins with an entry must be kept whole and not be taken for that entry.
  open->SetW3CValue("PartiallyRefunded and more");
  EXPECT_EQ(open->GetW3CValue(), "PartiallyRefunded and more");
  open->SetW3CValue("CustomCode");
  open->Clear();
  EXPECT_TRUE(open->IsNull());
  EXPECT_EQ(open->RawText(), "");
}

// Property names are matched without regard to case, a null value gives a null variant, and an
// unknown name raises. std::get also checks the type held, since it throws if the variant holds
// another one.
TEST(Values, ScalarPropertiesReadAsVariants) {
  auto i = TFix_int::Make();
  EXPECT_TRUE(VarIsNull(XWSDLAsVariant(*i, "Value")));
  i->SetValue(12);
  EXPECT_EQ(std::get<int32_t>(XWSDLAsVariant(*i, "value")), 12);
  EXPECT_EQ(std::get<std::string>(XWSDLAsVariant(*i, "W3CStringValue")), "12");
  EXPECT_THROW(XWSDLAsVariant(*i, "Nope"), EArgumentError);
  auto t = TFix_dateTime::Make();
  t->SetW3CValue("2024-01-05T10:20:30.250Z");
  EXPECT_EQ(DateTimeToMs(std::get<VarDateTime>(XWSDLAsVariant(*t, "AsGMTDateTime")).value),
            DateTimeToMs(Dt(2024, 1, 5, 10, 20, 30, 250)));
}

}  // namespace
}  // namespace orvo
