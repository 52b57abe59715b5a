// Rent period arithmetic on calendar dates.
#include "rent/periods.h"

#include <fmt/format.h>

#include <algorithm>

#include "model/dates.h"

namespace rent {

using namespace std::chrono;

std::optional<Date> ParseDate(std::string_view text) {
  // The length test comes first so that positions 4 and 7, and those the digit reader goes
  // through, exist.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto digits = [&](size_t from, size_t n, int& out) {
    out = 0;
    for (size_t i = from; i < from + n; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      out = out * 10 + (text[i] - '0');
    }
    return true;
  };
  int y = 0, m = 0, d = 0;
  if (!digits(0, 4, y) || !digits(5, 2, m) || !digits(8, 2, d)) return std::nullopt;
  year_month_day ymd{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
  // Without this check a day the month lacks would roll over in the conversion: 2025-02-29 would
  // come out as 1 March.
  if (!ymd.ok()) return std::nullopt;
  return Date{ymd};
}

std::string FormatDate(Date d) {
  year_month_day ymd{d};
  return fmt::format("{:04d}-{:02d}-{:02d}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                     static_cast<unsigned>(ymd.day()));
}

// The system's one month-adding rule is model::AddMonths: a day the target month lacks becomes that
// month's last day (31 January + 1 month is 28 or 29 February), never a day of the next month.
Date AddMonths(Date d, int months) { return model::AddMonths(d, months); }

Date AddYears(Date d, int years) { return AddMonths(d, 12 * years); }

long WholeDays(Date from, Date to) { return static_cast<long>((to - from).count()); }

namespace {

int periodsAYear(std::string_view frequency) {
  if (frequency == "monthly") return 12;
  if (frequency == "fortnightly") return 26;
  return 52;
}

}  // namespace

std::int64_t AnnualRentCents(std::int64_t cents, std::string_view frequency) { return cents * periodsAYear(frequency); }

std::int64_t ConvertRentCents(std::int64_t cents, std::string_view from, std::string_view to) {
  const std::int64_t num = cents * periodsAYear(from), den = periodsAYear(to);
  std::int64_t q = num / den, r = num % den;
  // Division truncates toward zero and leaves the remainder with the sign of num, so the extra
  // cent goes the same way. 123,457 a fortnight to weekly: 3,209,882 / 52 is 61,728, remainder 26,
  // and 2 x 26 >= 52 makes it 61,729.
  if (2 * (r < 0 ? -r : r) >= den) q += num < 0 ? -1 : 1;
  return q;
}

Date advancePeriods(Date start, long n, std::string_view frequency) {
  if (frequency == "monthly") return AddMonths(start, static_cast<int>(n));
  if (frequency == "fortnightly") return start + days{14 * n};
  return start + days{7 * n};
}

std::int64_t rentPerPeriod(const RentChange& row, std::string_view frequency) {
  if (row.periodCents <= 0) return ConvertRentCents(row.weeklyCents, "weekly", frequency);
  return ConvertRentCents(row.periodCents, row.frequency, frequency);
}

std::int64_t AnnualRentOf(const RentChange& row) {
  // In the row's own frequency the conversion in rentPerPeriod leaves no remainder, so no rounding
  // is multiplied up: 123,457 a fortnight gives 3,209,882, where 52 of its rounded weeks (61,729)
  // would give 3,209,908.
  const std::string_view freq = row.periodCents > 0 ? std::string_view(row.frequency) : std::string_view("weekly");
  return AnnualRentCents(rentPerPeriod(row, freq), freq);
}

// Multiplying before dividing loses less: for a year of 2,607,996, four weeks are 200,615, but 4 x
// (2,607,996 / 52) would be 200,612.
std::int64_t WeeksOfRentCents(const RentChange& row, int weeks) { return weeks * AnnualRentOf(row) / 52; }

// The result points into the caller's rows, so it lasts only as long as they do. Of two rows with
// the same date, the later in the list wins.
const RentChange* changeOnDate(Date d, std::span<const RentChange> schedule) {
  const RentChange* in = nullptr;
  for (const auto& row : schedule)
    if (row.date <= d) in = &row;
  return in;
}

std::int64_t rateOnDate(Date d, std::span<const RentChange> schedule) {
  const RentChange* row = changeOnDate(d, schedule);
  return row ? row->weeklyCents : 0;
}

std::int64_t periodRentOnDate(Date d, std::span<const RentChange> schedule, std::string_view frequency) {
  const RentChange* row = changeOnDate(d, schedule);
  return row ? rentPerPeriod(*row, frequency) : 0;
}

std::optional<RentDue> NextRentDue(Date start, std::optional<Date> end, std::string_view frequency,
                                   std::span<const RentChange> schedule, Date today) {
  long n = 0;
  if (today > start) {
    // A first guess from the days gone by (a month is at least 28 days), then forward to the day.
    const long step = frequency == "monthly" ? 31 : frequency == "fortnightly" ? 14 : 7;
    // The loop only moves forward, so the guess must not overshoot; dividing by the longest month,
    // 31 days, keeps it low. Weekly from 2027-02-01 with today 2027-02-27: 26 / 7 - 1 = 2, then n
    // rises to 4, 1 March.
    n = std::max(0L, WholeDays(start, today) / step - 1);
    while (advancePeriods(start, n, frequency) < today) ++n;
  }
  const Date due = advancePeriods(start, n, frequency);
  if (end && due > *end) return std::nullopt;
  // Priced on the due date, not today, so a change of rent that starts between the two already
  // counts.
  const std::int64_t cents = periodRentOnDate(due, schedule, frequency);
  if (cents <= 0) return std::nullopt;
  return RentDue{due, cents};
}

}  // namespace rent
