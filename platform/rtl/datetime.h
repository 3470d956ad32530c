// Date-time values: days since 1899-12-30 with the time of day as the fraction.
#pragma once

#include <cstdint>
#include <string>

#include <orvo/platform/rtl/object.h>

namespace orvo {

struct DateTimeParts {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// False for a date or time outside the calendar (month 13, hour 24, second 60, ms 1000...).
bool TryEncodeDate(int year, int month, int day, TDateTime& out) noexcept;
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& out) noexcept;
bool TryEncodeDateTime(const DateTimeParts& p, TDateTime& out) noexcept;
// Splits a value into its parts, rounded to the millisecond. False outside years 1..9999.
bool TryDecodeDateTime(TDateTime dt, DateTimeParts& out) noexcept;
bool IsLeapYear(int year) noexcept;
int DaysInMonth(int year, int month) noexcept;

// Moves by whole months or years, keeping the day of the month and clamping it to the
// target month's last day. A value outside years 1..9999, or a move that leaves them, raises
// EConvertError naming the value; TryIncMonth answers false instead.
bool TryIncMonth(TDateTime dt, int64_t months, TDateTime& out) noexcept;
TDateTime IncMonth(TDateTime dt, int months);
TDateTime IncYear(TDateTime dt, int years);

// The value as "YYYY-MM-DDThh:mm:ss.zzz", also past year 9999 (as a number where no calendar
// date fits: before year 1, not finite or absurdly far), for messages.
std::string DateTimeText(TDateTime dt);

// Milliseconds since 1899-12-30 00:00 and back (the value's exact millisecond grid). The count
// is linear in time on both sides of the epoch, so it takes plain arithmetic.
int64_t DateTimeToMs(TDateTime dt) noexcept;
TDateTime MsToDateTime(int64_t ms) noexcept;

// Conversion between a Unix time and a date-time.
TDateTime UnixMsToDateTime(int64_t unixMs) noexcept;
int64_t DateTimeToUnixMs(TDateTime dt) noexcept;

TDateTime NowUTC() noexcept;
TDateTime NowLocal() noexcept;

// Minutes to add to a local time to get GMT at the given instant (GMT = local + bias), from
// the zone rules in force at that instant.
int TimeZoneBiasAtGMT(TDateTime gmt) noexcept;
int TimeZoneBiasAtLocal(TDateTime local) noexcept;

}  // namespace orvo
