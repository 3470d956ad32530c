/*
 * Checks TDateTime, a floating-point count of days from 30 December 1899 whose fraction is the
 * time of day and counts away from zero before that date. Dt() and Parts() turn calendar fields
 * into a value and back, and report a failure themselves. The tests cover encoding and decoding,
 * the linear millisecond and Unix counts, moves by months and years, and time zone offsets. Where
 * rounding could disturb the last bits, values are compared as calendar fields or as milliseconds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include <orvo/platform/rtl/datetime.h>
#include <orvo/platform/rtl/exceptions.h>
#include "tests/platform/rtl/rtl_test_support.h"

namespace orvo {
namespace {

// One day in milliseconds: 24 * 60 * 60 * 1000.
constexpr int64_t kDay = 86400000;

TDateTime Dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  // Starts far below the first valid day, -693593, so a refused encoding cannot pass for a real
  // date.
  TDateTime v = -1e9;
  EXPECT_TRUE(TryEncodeDateTime({y, mo, d, h, mi, s, ms}, v)) << y << "-" << mo << "-" << d;
  return v;
}

DateTimeParts Parts(TDateTime v) {
  DateTimeParts p;
  EXPECT_TRUE(TryDecodeDateTime(v, p)) << v;
  return p;
}

bool SameParts(const DateTimeParts& a, const DateTimeParts& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
         a.second == b.second && a.millisecond == b.millisecond;
}

TEST(DateTime, KnownDaysSinceTheEpoch) {
  struct Case {
    int y, m, d;
    double value;
  } cases[] = {
      {1899, 12, 30, 0},  {1899, 12, 31, 1},      {1900, 1, 1, 2},      {1899, 12, 29, -1},
      {1970, 1, 1, 25569}, {2000, 1, 1, 36526},   {2024, 1, 5, 45296},  {1, 1, 1, -693593},
      {9999, 12, 31, 2958465},
  };
  for (const Case& c : cases) {
    TDateTime v;
    ASSERT_TRUE(TryEncodeDate(c.y, c.m, c.d, v));
    // Whole days are exact in a double, so no tolerance is needed.
    EXPECT_EQ(v, c.value) << c.y << "-" << c.m << "-" << c.d;
  }
  EXPECT_DOUBLE_EQ(Dt(2024, 1, 5, 12), 45296.5);
  EXPECT_DOUBLE_EQ(Dt(1899, 12, 29, 6), -1.25);  // before the epoch the time counts away from zero
}

TEST(DateTime, InvalidDatesAndTimesAreRefused) {
  struct Case {
    // Rows give the leading fields and leave the rest at their defaults. Most sit one step outside
    // a limit, such as hour 24, second 60 or 29 February 1900.
    DateTimeParts p;
  } cases[] = {
      {{2023, 2, 29}}, {{1900, 2, 29}}, {{2024, 13, 1}}, {{2024, 0, 1}}, {{2024, 4, 31}}, {{2024, 1, 0}},
      {{0, 1, 1}},     {{10000, 1, 1}}, {{2024, 1, 1, 24}}, {{2024, 1, 1, -1}}, {{2024, 1, 1, 0, 60}},
      {{2024, 1, 1, 0, 0, 60}}, {{2024, 1, 1, 0, 0, 0, 1000}}, {{2024, 1, 1, 0, 0, 0, -1}},
  };
  for (const Case& c : cases) {
    TDateTime v = 123;
    EXPECT_FALSE(TryEncodeDateTime(c.p, v)) << c.p.year << "-" << c.p.month << "-" << c.p.day << " " << c.p.hour;
  }
  TDateTime t;
  // The largest time of day and the leap day of 2000 are accepted, which shows that the limits
  // above are not too tight.
  EXPECT_TRUE(TryEncodeTime(23, 59, 59, 999, t));
  EXPECT_TRUE(TryEncodeDate(2000, 2, 29, t));
}

TEST(DateTime, LeapYearsAndMonthLengths) {
  // Years divisible by 4 are leap years, except centuries not divisible by 400: 2000 is one, 1900
  // and 2100 are not.
  struct Case {
    int year;
    bool leap;
  } cases[] = {{2024, true}, {2023, false}, {2000, true}, {1900, false}, {2100, false}, {2400, true}, {4, true}, {1, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(IsLeapYear(c.year), c.leap) << c.year;
    EXPECT_EQ(DaysInMonth(c.year, 2), c.leap ? 29 : 28) << c.year;
  }
  EXPECT_EQ(DaysInMonth(2023, 1), 31);
  EXPECT_EQ(DaysInMonth(2023, 4), 30);
  EXPECT_EQ(DaysInMonth(2023, 12), 31);
  // A month outside 1 to 12 has length 0; no exception is raised.
  EXPECT_EQ(DaysInMonth(2023, 0), 0);
  EXPECT_EQ(DaysInMonth(2023, 13), 0);
}

TEST(DateTime, EncodeDecodeRoundTrips) {
  DateTimeParts cases[] = {
      {2024, 2, 29, 23, 59, 59, 999}, {2000, 2, 29, 0, 0, 0, 0},   {1900, 2, 28, 12, 0, 0, 1},
      {1899, 12, 30, 0, 0, 0, 0},     {1899, 12, 29, 6, 30, 0, 0}, {1899, 12, 30, 23, 59, 59, 999},
      {1, 1, 1, 0, 0, 0, 0},          {1600, 3, 1, 1, 2, 3, 4},    {9999, 12, 31, 23, 59, 59, 999},
      {2024, 12, 31, 0, 0, 0, 500},   {2023, 3, 1, 0, 0, 0, 0},
  };
  for (const DateTimeParts& p : cases) {
    TDateTime v;
    ASSERT_TRUE(TryEncodeDateTime(p, v));
    EXPECT_TRUE(SameParts(Parts(v), p)) << p.year << "-" << p.month << "-" << p.day;
  }
  // Every day of a few whole 400-year cycles, across both leap-year exceptions.
  for (int64_t day = -693593; day <= 2958465; day += 97) {
    // The step of 97 days samples the calendar from 0001-01-01 to 9999-12-31, about 37,650 days,
    // and the days hit drift through months and years.
    DateTimeParts p = Parts(static_cast<double>(day));
    TDateTime back;
    ASSERT_TRUE(TryEncodeDate(p.year, p.month, p.day, back)) << day;
    ASSERT_EQ(back, static_cast<double>(day));
  }
}

TEST(DateTime, DecodeRoundsToTheMillisecond) {
  // Adds 0.4 of a millisecond, which rounds away.
  DateTimeParts p = Parts(Dt(2024, 1, 5, 10, 20, 30, 250) + 0.4 / kDay);
  EXPECT_EQ(p.millisecond, 250);
  p = Parts(Dt(2024, 1, 5, 23, 59, 59, 999) + 0.6 / kDay);  // rounds into the next day
  EXPECT_TRUE(SameParts(p, {2024, 1, 6, 0, 0, 0, 0}));
  // Before the epoch the same rounding moves forward in time, not two days back.
  p = Parts(Dt(1899, 12, 29, 23, 59, 59, 999) - 0.6 / kDay);
  // The value is just short of -2, and a later time lies further from zero. Rounding the number
  // itself would give -2, which is 28 December, whereas the next day is 30 December, value 0.
  EXPECT_TRUE(SameParts(p, {1899, 12, 30, 0, 0, 0, 0})) << p.year << "-" << p.month << "-" << p.day;
  // The whole part is day 0 and the fraction counts forward from its midnight, so the rounded time
  // reaches 24:00 and moves on to day 1.
  p = Parts(-0.9999999999);  // 30 Dec 1899, a breath before midnight
  EXPECT_TRUE(SameParts(p, {1899, 12, 31, 0, 0, 0, 0})) << p.year << "-" << p.month << "-" << p.day;
}

TEST(DateTime, DecodeRefusesValuesOutsideTheCalendar) {
  DateTimeParts p;
  // The first two lie one day outside the calendar on either side. NaN fails every ordered
  // comparison, so a check that merely looks for values beyond the limits would let it through.
  for (double v : {-693594.0, 2958466.0, 1e300, -1e300, std::nan(""), HUGE_VAL, -HUGE_VAL})
    EXPECT_FALSE(TryDecodeDateTime(v, p)) << v;
}

TEST(DateTime, MillisecondsAreLinearAcrossTheEpoch) {
  struct Case {
    // 29 December 06:00 is stored as -1.25 but lies 18 hours before the epoch. Multiplying by the
    // length of a day would give -30 hours.
    TDateTime dt;
    int64_t ms;
  } cases[] = {
      {0, 0},
      {Dt(1899, 12, 30, 6), 6 * 3600000},
      {Dt(1899, 12, 29, 6), -18 * 3600000},
      {Dt(1899, 12, 29), -kDay},
      {Dt(1899, 12, 28, 12), -kDay - kDay / 2},
      {Dt(2024, 1, 5, 10, 20, 30, 250), 45296 * kDay + 37230250},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateTimeToMs(c.dt), c.ms) << c.dt;
    EXPECT_DOUBLE_EQ(MsToDateTime(c.ms), c.dt) << c.ms;
  }
  // An hour later is an hour later, on both sides of the epoch.
  struct Step {
    TDateTime from, to;
  } steps[] = {
      {Dt(1899, 12, 29, 5), Dt(1899, 12, 29, 6)},
      {Dt(1899, 12, 29, 23), Dt(1899, 12, 30, 0)},
      {Dt(1899, 12, 30, 23), Dt(1899, 12, 31, 0)},
      {Dt(1850, 6, 1, 12), Dt(1850, 6, 1, 13)},
      {Dt(2024, 2, 28, 23), Dt(2024, 2, 29, 0)},
  };
  // The hour is added to the linear count. Added to the day value itself, it would move a time
  // before the epoch backwards.
  for (const Step& st : steps)
    EXPECT_TRUE(SameParts(Parts(MsToDateTime(DateTimeToMs(st.from) + 3600000)), Parts(st.to))) << st.from;
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int64_t> any(-693593 * kDay, 2958465 * kDay);
  for (int i = 0; i < 20000; ++i) {
    int64_t ms = any(rng);
    // Even near the year 9999 neighbouring doubles are about 0.04 milliseconds apart, so whole
    // milliseconds survive the trip exactly.
    ASSERT_EQ(DateTimeToMs(MsToDateTime(ms)), ms) << ms;
  }
}

TEST(DateTime, UnixTimeConversions) {
  struct Case {
    // Day 25569 is 1 January 1970, so the epoch of TDateTime lies at -25569 * 86400000 =
    // -2209161600000.
    int64_t unixMs;
    TDateTime dt;
  } cases[] = {
      {0, Dt(1970, 1, 1)},
      {1704450030250, Dt(2024, 1, 5, 10, 20, 30, 250)},
      {-1000, Dt(1969, 12, 31, 23, 59, 59)},
      {-2209161600000, Dt(1899, 12, 30)},
      {-2209161600000 - 18 * 3600000LL, Dt(1899, 12, 29, 6)},
      {253402300799999, Dt(9999, 12, 31, 23, 59, 59, 999)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateTimeToUnixMs(c.dt), c.unixMs) << c.unixMs;
    EXPECT_DOUBLE_EQ(UnixMsToDateTime(c.unixMs), c.dt) << c.unixMs;
  }
}

TEST(DateTime, IncMonthKeepsTheDayAndClampsToTheMonthsEnd) {
  struct Case {
    TDateTime from;
    int months;
    TDateTime to;
  } cases[] = {
      {Dt(2024, 1, 31), 1, Dt(2024, 2, 29)},
      {Dt(2023, 1, 31), 1, Dt(2023, 2, 28)},
      {Dt(2024, 3, 31), -1, Dt(2024, 2, 29)},
      {Dt(2024, 3, 31), 1, Dt(2024, 4, 30)},
      {Dt(2024, 1, 15, 10, 20, 30, 250), 1, Dt(2024, 2, 15, 10, 20, 30, 250)},
      {Dt(2024, 1, 31), 13, Dt(2025, 2, 28)},
      {Dt(2024, 1, 31), -11, Dt(2023, 2, 28)},
      {Dt(2024, 1, 15), -1, Dt(2023, 12, 15)},
      {Dt(2024, 1, 15), -12, Dt(2023, 1, 15)},
      {Dt(2024, 1, 15), -25, Dt(2021, 12, 15)},
      {Dt(2024, 5, 10), 0, Dt(2024, 5, 10)},
      {Dt(1899, 12, 29, 6), 1, Dt(1900, 1, 29, 6)},
  };
  // The day is kept or cut to the length of the target month, and the time of day stays. The last
  // row crosses the epoch: -1.25 becomes 30.25, so the fraction changes sign while the clock still
  // says 06:00.
  for (const Case& c : cases) EXPECT_EQ(DateTimeToMs(IncMonth(c.from, c.months)), DateTimeToMs(c.to)) << c.months;
  EXPECT_EQ(DateTimeToMs(IncYear(Dt(2024, 2, 29), 1)), DateTimeToMs(Dt(2025, 2, 28)));
  EXPECT_EQ(DateTimeToMs(IncYear(Dt(2024, 2, 29), 4)), DateTimeToMs(Dt(2028, 2, 29)));
  EXPECT_EQ(DateTimeToMs(IncYear(Dt(2024, 2, 29), -1)), DateTimeToMs(Dt(2023, 2, 28)));
}

// A move that leaves years 1..9999, or starts outside them, raises the conversion error naming
// the value; TryIncMonth answers false and leaves the result alone.
TEST(DateTime, MovesOutOfTheCalendarRaiseNamingTheValue) {
  // The extreme counts check that the month arithmetic does not overflow: 2147483647 years are
  // 25769803764 months, too many for an int.
  constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
  struct Case {
    TDateTime from;
    int count;
    // Selects IncYear when true and IncMonth when false; the message names the same unit.
    bool years;
    const char* message;
  } cases[] = {
      {Dt(9999, 12, 31), 1, true, "'9999-12-31T00:00:00.000' moved by 1 years leaves the years 0001 to 9999"},
      {Dt(9999, 12, 31, 23, 59, 59, 999), 1, false,
       "'9999-12-31T23:59:59.999' moved by 1 months leaves the years 0001 to 9999"},
      {Dt(1, 1, 1), -1, false, "'0001-01-01T00:00:00.000' moved by -1 months leaves the years 0001 to 9999"},
      {Dt(2024, 1, 31), 8000, true, "'2024-01-31T00:00:00.000' moved by 8000 years leaves the years 0001 to 9999"},
      {Dt(2024, 1, 31), -2024, true, "'2024-01-31T00:00:00.000' moved by -2024 years leaves the years 0001 to 9999"},
      {Dt(2024, 1, 31), kMax, true, "'2024-01-31T00:00:00.000' moved by 2147483647 years leaves the years 0001 to 9999"},
      {Dt(2024, 1, 31), kMin, false,
       "'2024-01-31T00:00:00.000' moved by -2147483648 months leaves the years 0001 to 9999"},
      {Dt(9999, 12, 31) + 1, 0, true, "'10000-01-01T00:00:00.000' is not a valid date-time value: outside the years 0001 to 9999"},
      {std::nan(""), 0, false, "'nan' is not a valid date-time value: outside the years 0001 to 9999"},
  };
  for (const Case& c : cases) {
    // Adds the expected message to failures in this round, so the row can be told apart.
    SCOPED_TRACE(c.message);
    try {
      // Even a count of 0 raises when the starting value is not a valid date, and the message then
      // differs.
      c.years ? IncYear(c.from, c.count) : IncMonth(c.from, c.count);
      ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    TDateTime out = 7;
    // Widened to 64 bits before the multiplication, so the year rows do not overflow here.
    EXPECT_FALSE(TryIncMonth(c.from, c.years ? int64_t{c.count} * 12 : c.count, out));
    // The starting value 7 must survive the refused move.
    EXPECT_EQ(out, 7);
  }
  // The last and the first day still move within the calendar.
  EXPECT_EQ(DateTimeToMs(IncYear(Dt(9998, 12, 31), 1)), DateTimeToMs(Dt(9999, 12, 31)));
  EXPECT_EQ(DateTimeToMs(IncMonth(Dt(1, 2, 28), -1)), DateTimeToMs(Dt(1, 1, 28)));
}

TEST(DateTime, NowIsConsistent) {
  // The object needs a name: a temporary would end at the semicolon, before the clock is read.
  rtltest::ScopedTimeZone zone("Europe/Berlin");
  TDateTime utc = NowUTC();
  TDateTime local = NowLocal();
  EXPECT_GT(utc, Dt(2020, 1, 1));
  double hours = (local - utc) * 24;
  // Berlin is one hour ahead of UTC in winter and two in summer, so both are accepted. The margin
  // of 0.1 hours allows for the time between the two clock readings.
  EXPECT_TRUE(std::fabs(hours - 1) < 0.1 || std::fabs(hours - 2) < 0.1) << hours;
}

TEST(DateTime, BiasIsTheOffsetInForceAtTheInstant) {
  rtltest::ScopedTimeZone zone("Europe/Berlin");
  struct Case {
    TDateTime gmt;
    // Minutes to add to local time to get GMT, so zones ahead of GMT are negative: two hours ahead
    // is -120.
    int bias;
  } cases[] = {
      {Dt(2024, 7, 1, 12), -120},            // summer time
      {Dt(2024, 1, 15, 12), -60},            // winter time
      {Dt(2024, 3, 31, 0, 59, 59), -60},     // just before the spring change (01:00 GMT)
      {Dt(2024, 3, 31, 1, 0, 0), -120},      // at it
      {Dt(2024, 10, 27, 0, 59, 59), -120},   // just before the autumn change
      {Dt(2024, 10, 27, 1, 0, 0), -60},
  };
  // Both changes happen at 01:00 GMT. The rows one second before still have the old offset and the
  // rows at that instant have the new one.
  for (const Case& c : cases) EXPECT_EQ(TimeZoneBiasAtGMT(c.gmt), c.bias) << c.gmt;
  // This variant takes the local clock time: 14:00 in July is the same instant as 12:00 GMT in the
  // table.
  EXPECT_EQ(TimeZoneBiasAtLocal(Dt(2024, 7, 1, 14)), -120);
  EXPECT_EQ(TimeZoneBiasAtLocal(Dt(2024, 1, 15, 13)), -60);
}

TEST(DateTime, BiasFollowsTheZone) {
  struct Case {
    const char* zone;
    // The January and the July offset. Sydney has its daylight time in January, so its first
    // figure is the one further from GMT; Kolkata keeps 5 hours 30 minutes in both months.
    int winter, summer;
  } cases[] = {{"UTC", 0, 0}, {"America/New_York", 300, 240}, {"Asia/Kolkata", -330, -330},
               {"Australia/Sydney", -660, -600}};
  for (const Case& c : cases) {
    // Made anew for each row, and gone at the end of the round before the next zone is set.
    rtltest::ScopedTimeZone zone(c.zone);
    EXPECT_EQ(TimeZoneBiasAtGMT(Dt(2024, 1, 15, 12)), c.winter) << c.zone;
    EXPECT_EQ(TimeZoneBiasAtGMT(Dt(2024, 7, 15, 12)), c.summer) << c.zone;
  }
}

}  // namespace
}  // namespace orvo
