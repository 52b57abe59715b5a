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
#include <utility>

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

// The one conversion of a rent between payment frequencies, through the yearly amount (52 weeks,
// 26 fortnights, 12 months a year): cents x periods a year of `from` / periods a year of `to`,
// rounded half away from zero. "weekly", "fortnightly" and "monthly" are compared exactly; any
// other text counts as weekly. The same frequency gives the amount back unchanged.
std::int64_t ConvertRentCents(std::int64_t cents, std::string_view from, std::string_view to);

// The first day of period n counted from the start: n calendar months ("monthly"), 14 x n days
// ("fortnightly") or 7 x n days (anything else). Each start is computed from `start` afresh, so
// periods of a tenancy that began on the 31st come back to the 31st whenever the month has one.
Date advancePeriods(Date start, long n, std::string_view frequency);

// One row of a property's rent schedule: from a date on, the rent as the landlord set it (the
// amount per period of its payment frequency) and its weekly equivalent. A row with no
// per-period amount (periodCents 0) is known by its weekly figure alone.
// The rent of a year from an amount per period: x 52, x 26 or x 12 (no rounding).
std::int64_t AnnualRentCents(std::int64_t cents, std::string_view frequency);

struct RentChange {
  RentChange() = default;
  RentChange(Date d, std::int64_t weekly, std::int64_t perPeriod = 0, std::string freq = {})
      : date(d), weeklyCents(weekly), periodCents(perPeriod), frequency(std::move(freq)) {}

  Date date{};
  std::int64_t weeklyCents = 0;
  std::int64_t periodCents = 0;  // per period of `frequency`; 0: not recorded
  std::string frequency;         // of periodCents; empty reads as "weekly"
};

// The rent of one period of `frequency` under a schedule row: the amount as set when the row's
// frequency is the same, else that amount converted (ConvertRentCents).
std::int64_t rentPerPeriod(const RentChange& row, std::string_view frequency);

// A year of rent under a schedule row: its amount as set times its periods a year ($2,500 a month
// is $30,000, not 52 rounded weeks). The one figure of a property's annual rent.
std::int64_t AnnualRentOf(const RentChange& row);

// Whole weeks of rent under a schedule row: that many 52nds of its year (AnnualRentOf), rounded down
// to the cent, so four weeks of $2,173.33 a month are $2,006.15. The one work-out of a cap of bond or
// pet bond in weeks of rent.
std::int64_t WeeksOfRentCents(const RentChange& row, int weeks);

// The schedule row in force on a date: the last row (in list order) dated on or before it; null
// when there is none.
const RentChange* changeOnDate(Date d, std::span<const RentChange> schedule);

// The weekly rent in force on a date: that of the last row (in list order) dated on or before it;
// 0 when there is none. Rows are expected in ascending date order.
std::int64_t rateOnDate(Date d, std::span<const RentChange> schedule);

// The rent of one period of `frequency` in force on a date (rentPerPeriod of the row rateOnDate
// would read); 0 when there is none.
std::int64_t periodRentOnDate(Date d, std::span<const RentChange> schedule, std::string_view frequency);

// The next rent a tenancy owes from `today` on: the first period of `frequency` counted from
// `start` (advancePeriods) that begins on or after today, due on its first day, and its rent
// (periodRentOnDate). For a tenancy that has not started, the first period: due on the start.
// Nothing when that day is past `end` or no rent is in force then.
struct RentDue {
  Date due{};
  std::int64_t cents = 0;
};
std::optional<RentDue> NextRentDue(Date start, std::optional<Date> end, std::string_view frequency,
                                   std::span<const RentChange> schedule, Date today);

}  // namespace rent
