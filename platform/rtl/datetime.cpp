/*
 * Converts between calendar dates, date-time values held as a double count of days from
 * 1899-12-30, and Unix milliseconds, and moves dates by months and years. Before day zero the time
 * fraction is subtracted from the day, so the raw double does not run evenly with time. Decoding
 * and the Unix conversions therefore go through a linear millisecond count made by DateTimeToMs,
 * which SplitMs cuts into days and time of day. DaysFromCivil and CivilFromDays link day numbers
 * to the calendar. The Try functions write their result only on success.
 */
#include <orvo/platform/rtl/datetime.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include <orvo/platform/rtl/exceptions.h>

namespace orvo {

namespace {

constexpr int64_t kMsPerDay = 86400000;
// Days from 0001-01-01 to 1899-12-30 in the proleptic Gregorian calendar (the day number of
// 1899-12-30 when 0001-01-01 is day 0).
constexpr int64_t kDaysTo1899 = 693593;
// Far outside years 1..9999, still far from overflowing milliseconds in 64 bits.
constexpr double kMaxDays = 1e8;
// Days from 1899-12-30 to 1970-01-01.
constexpr int64_t kUnixEpochDays = 25569;

int64_t DaysFromCivil(int y, int m, int d) noexcept {
  // Days since 0001-01-01 (day 0).
  int64_t yy = y - 1;
  static const int cum[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  // Each fourth year adds a day, except centuries not divisible by 400. For 1899-12-30 this is
  // 692770 + 474 - 18 + 4 + 334 + 29 = 693593, the value of kDaysTo1899.
  int64_t days = yy * 365 + yy / 4 - yy / 100 + yy / 400 + cum[m - 1] + (d - 1);
  // The table counts a common year, so the leap day is added only for dates after February.
  if (m > 2 && IsLeapYear(y)) ++days;
  return days;
}

void CivilFromDays(int64_t days, int& y, int& m, int& d) noexcept {
  // Inverse of DaysFromCivil, via the 400-year cycle.
  int64_t n = days;
  int64_t y400 = n / 146097;
  n %= 146097;
  int64_t y100 = n / 36524;
  // The last day of a 400-year cycle, n = 146096, divides to 4 because the fourth century is one
  // day longer. It still belongs to that century: 31 December of year 400, not a day of year 401.
  if (y100 == 4) y100 = 3;
  n -= y100 * 36524;
  int64_t y4 = n / 1461;
  n %= 1461;
  int64_t y1 = n / 365;
  // The same holds for the 366th day of a leap year, which closes a four-year group.
  if (y1 == 4) y1 = 3;
  n -= y1 * 365;
  y = static_cast<int>(y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1);
  m = 1;
  while (true) {
    int dim = DaysInMonth(y, m);
    if (n < dim) break;
    n -= dim;
    ++m;
  }
  d = static_cast<int>(n) + 1;
}

}  // namespace

bool IsLeapYear(int year) noexcept { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) noexcept {
  static const int dim[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Zero for a month out of range keeps the table access in bounds.
  if (month < 1 || month > 12) return 0;
  if (month == 2 && IsLeapYear(year)) return 29;
  return dim[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out) noexcept {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    return false;
  out = static_cast<double>(DaysFromCivil(year, month, day) - kDaysTo1899);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& out) noexcept {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
      millisecond > 999)
    return false;
  // The sum is at most 86399999 and fits an int; the division is done in double, so 06:00 gives
  // 0.25.
  out = static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + millisecond) / kMsPerDay;
  return true;
}

bool TryEncodeDateTime(const DateTimeParts& p, TDateTime& out) noexcept {
  TDateTime d, t;
  if (!TryEncodeDate(p.year, p.month, p.day, d) || !TryEncodeTime(p.hour, p.minute, p.second, p.millisecond, t))
    return false;
  // 1899-12-28 18:00 is day -2 with time 0.75 and must become -2.75; adding would give -1.25,
  // which reads as 29 December 06:00.
  out = d < 0 ? d - t : d + t;
  return true;
}

int64_t DateTimeToMs(TDateTime dt) noexcept {
  // The integral part is the day and the fraction's magnitude the time of day, on both sides
  // of zero (-1.25 is 29 Dec 1899 06:00); the result counts real time, so it is linear.
  if (std::isnan(dt)) return 0;
  // NaN has to be gone by now, since clamp would pass it on to the integer conversions. Infinities
  // end up at the limits.
  dt = std::clamp(dt, -kMaxDays, kMaxDays);
  double days = std::trunc(dt);
  // Rounding absorbs the binary error of the fraction. It may reach a full 86400000, which the sum
  // then carries into the next day. Values between -1 and 0 have day 0, so -0.25 means the same as
  // 0.25.
  int64_t timeMs = std::llround(std::fabs(dt - days) * kMsPerDay);
  return static_cast<int64_t>(days) * kMsPerDay + timeMs;
}

namespace {

// Whole days (rounded down) and the milliseconds into the last of them.
void SplitMs(int64_t ms, int64_t& days, int64_t& rem) noexcept {
  days = ms / kMsPerDay;
  rem = ms % kMsPerDay;
  // Division truncates toward zero, so a negative remainder borrows a day: -64800000 ms first
  // gives day 0, then day -1 with 21600000 ms, which is 06:00.
  if (rem < 0) {
    --days;
    rem += kMsPerDay;
  }
}

}  // namespace

TDateTime MsToDateTime(int64_t ms) noexcept {
  int64_t days, rem;
  SplitMs(ms, days, rem);
  // Before 1899-12-30 the day counts down and the time of day is taken away from it.
  double time = static_cast<double>(rem) / kMsPerDay;
  return days < 0 ? static_cast<double>(days) - time : static_cast<double>(days) + time;
}

bool TryDecodeDateTime(TDateTime dt, DateTimeParts& out) noexcept {
  if (!std::isfinite(dt) || std::fabs(dt) >= kMaxDays) return false;
  int64_t days, rem;
  SplitMs(DateTimeToMs(dt), days, rem);
  int64_t absolute = days + kDaysTo1899;
  // Tested after rounding to milliseconds, so a value that rounds up past the end of 9999 is
  // refused too. CivilFromDays needs a day number that is not negative.
  if (absolute < 0 || absolute > DaysFromCivil(9999, 12, 31)) return false;
  CivilFromDays(absolute, out.year, out.month, out.day);
  out.hour = static_cast<int>(rem / 3600000);
  out.minute = static_cast<int>(rem / 60000 % 60);
  out.second = static_cast<int>(rem / 1000 % 60);
  out.millisecond = static_cast<int>(rem % 1000);
  return true;
}

bool TryIncMonth(TDateTime dt, int64_t months, TDateTime& out) noexcept {
  DateTimeParts p;
  if (!TryDecodeDateTime(dt, p)) return false;
  // A larger move cannot stay within the calendar, and the limit keeps the sum below from
  // overflowing.
  if (months > 12 * 10000 || months < -12 * 10000) return false;
  const int64_t total = int64_t{p.year} * 12 + (p.month - 1) + months;
  if (total < 12 || total >= 10000 * 12) return false;  // outside years 1..9999
  p.year = static_cast<int>(total / 12);
  p.month = static_cast<int>(total % 12) + 1;
  // 2024-01-31 plus one month gives total 24289, which is month 2 of 2024, and the day drops from
  // 31 to 29. Moving back then gives 29 January, so the operation is not reversible.
  p.day = std::min(p.day, DaysInMonth(p.year, p.month));
  return TryEncodeDateTime(p, out);
}

namespace {

// Decodes the start value again to tell the two causes apart: either it was out of range itself,
// or the move took it out.
[[noreturn]] void RaiseMove(TDateTime dt, int64_t count, const char* unit) {
  DateTimeParts p;
  if (!TryDecodeDateTime(dt, p))
    throw EConvertError("'" + DateTimeText(dt) + "' is not a valid date-time value: outside the years 0001 to 9999");
  throw EConvertError("'" + DateTimeText(dt) + "' moved by " + std::to_string(count) + " " + unit +
                      " leaves the years 0001 to 9999");
}

}  // namespace

TDateTime IncMonth(TDateTime dt, int months) {
  TDateTime r;
  if (!TryIncMonth(dt, months, r)) RaiseMove(dt, months, "months");
  return r;
}

TDateTime IncYear(TDateTime dt, int years) {
  TDateTime r;
  // Widened before multiplying, so that a large year count cannot overflow int.
  if (!TryIncMonth(dt, int64_t{years} * 12, r)) RaiseMove(dt, years, "years");
  return r;
}

std::string DateTimeText(TDateTime dt) {
  char buf[48];
  if (std::isfinite(dt) && std::fabs(dt) < kMaxDays) {
    int64_t days, rem;
    SplitMs(DateTimeToMs(dt), days, rem);
    // Only the lower end is checked, because CivilFromDays needs it; years past 9999 are still
    // written as dates, with more digits. What cannot be shown as a date falls through to the
    // plain number.
    if (days + kDaysTo1899 >= 0) {
      int y, m, d;
      CivilFromDays(days + kDaysTo1899, y, m, d);
      std::snprintf(buf, sizeof buf, "%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3d", y, m, d, static_cast<int>(rem / 3600000),
                    static_cast<int>(rem / 60000 % 60), static_cast<int>(rem / 1000 % 60), static_cast<int>(rem % 1000));
      return buf;
    }
  }
  std::snprintf(buf, sizeof buf, "%.17g", dt);
  return buf;
}

TDateTime UnixMsToDateTime(int64_t unixMs) noexcept { return MsToDateTime(unixMs + kUnixEpochDays * kMsPerDay); }

int64_t DateTimeToUnixMs(TDateTime dt) noexcept { return DateTimeToMs(dt) - kUnixEpochDays * kMsPerDay; }

TDateTime NowUTC() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return UnixMsToDateTime(static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
}

TDateTime NowLocal() noexcept {
  TDateTime now = NowUTC();
  // The bias is what local time lacks to UTC, in minutes: two hours east of Greenwich it is -120,
  // and subtracting it moves the clock forward.
  return now - TimeZoneBiasAtGMT(now) / 1440.0;
}

int TimeZoneBiasAtGMT(TDateTime gmt) noexcept {
  time_t t = static_cast<time_t>(DateTimeToUnixMs(gmt) / 1000);
  tm local{};
  if (!localtime_r(&t, &local)) return 0;
  return static_cast<int>(-local.tm_gmtoff / 60);
}

int TimeZoneBiasAtLocal(TDateTime local) noexcept {
  DateTimeParts p;
  if (!TryDecodeDateTime(local, p)) return 0;
  tm t{};
  t.tm_year = p.year - 1900;
  t.tm_mon = p.month - 1;
  t.tm_mday = p.day;
  t.tm_hour = p.hour;
  t.tm_min = p.minute;
  t.tm_sec = p.second;
  t.tm_isdst = -1;  // let the zone rules decide for that local time
  if (mktime(&t) == static_cast<time_t>(-1)) return 0;
  // mktime has filled in tm_gmtoff, in seconds east of UTC, for the local time it resolved; the
  // sign is turned to match the bias.
  return static_cast<int>(-t.tm_gmtoff / 60);
}

}  // namespace orvo
