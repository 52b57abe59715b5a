// Rent periods: calendar dates, the rent of one period, where period n begins, the rent in force on
// a date and whole days between dates. The arrears calculation and the rent ledger both count
// periods with these, so their figures agree.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace rent {

// A calendar date (a local date of some zone; no time of day).
using Date = std::chrono::sys_days;

// "YYYY-MM-DD" with a real month and day; nothing for any other text.
std::optional<Date> ParseDate(std::string_view text);
std::string FormatDate(Date d);

// Calendar arithmetic that keeps the day of the month; a day the target month lacks becomes that
// month's last day (31 January + 1 month is 28 February, or 29 in a leap year; 29 February + 1 year
// is 28 February).
Date AddMonths(Date d, int months);
Date AddYears(Date d, int years);

// Whole days from one date to another (negative when `to` is earlier): calendar days, so a span
// across a daylight-saving change counts every day.
long WholeDays(Date from, Date to);

// The rent of one period from the weekly rent: "monthly" weekly x 52 / 12 (multiplied first, the
// division truncated), "fortnightly" weekly x 2, any other text (compared exactly) the weekly rent.
std::int64_t periodAmtCents(std::int64_t weeklyCents, std::string_view frequency);

// The first day of period n counted from the start: n calendar months ("monthly"), 14 x n days
// ("fortnightly") or 7 x n days (anything else). Each start is computed from `start` afresh, so
// periods of a tenancy that began on the 31st come back to the 31st whenever the month has one.
Date advancePeriods(Date start, long n, std::string_view frequency);

// One row of a property's rent schedule: the weekly rent from a date on.
struct RentChange {
  Date date{};
  std::int64_t weeklyCents = 0;
};

// The weekly rent in force on a date: that of the last row (in list order) dated on or before it;
// 0 when there is none. Rows are expected in ascending date order.
std::int64_t rateOnDate(Date d, std::span<const RentChange> schedule);

}  // namespace rent
