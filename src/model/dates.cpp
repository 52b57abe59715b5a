// Calendar-date helpers shared by the model rules.
#include "model/dates.h"

namespace model {

// Reads strict date texts and does the calendar arithmetic of the model rules. ParseDate checks
// shape, digits, year range and calendar in that order, and returns nullopt at the first failure.
// The range checks work on whole days, and the birth date rule finds its lower limit through
// AddMonths.
std::optional<std::chrono::system_clock::time_point> ParseDate(std::string_view text) {
  using namespace std::chrono;
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto digits = [&](size_t from, size_t n, int& out) {
    out = 0;
    for (size_t i = from; i < from + n; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      out = out * 10 + (text[i] - '0');
    }
    return true;
  };
  int y, m, d;
  if (!digits(0, 4, y) || !digits(5, 2, m) || !digits(8, 2, d)) return std::nullopt;
  // The clock counts nanoseconds from 1970 in 64 bits: it holds only 1677-09-21 to 2262-04-11.
  if (y < kMinYear || y > kMaxYear) return std::nullopt;
  year_month_day ymd{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
  // The month and day are stored unchecked until here; ok() rejects month 13 and 29 February 2023.
  if (!ymd.ok()) return std::nullopt;
  return sys_days{ymd};
}

bool TypedDateInRange(std::chrono::sys_days d) {
  const int y = int(std::chrono::year_month_day{d}.year());
  return y >= kMinYear && y <= kMaxYear;
}

bool PlausibleBirthDate(std::chrono::sys_days born, std::chrono::sys_days today) {
  // Today itself fails, while the day exactly 130 years back passes: for 2025-03-15 that is
  // 1895-03-15.
  return born < today && born >= AddMonths(today, -12 * kBirthYearsBack);
}

std::chrono::sys_days AddMonths(std::chrono::sys_days d, int months) {
  using namespace std::chrono;
  const year_month_day ymd{d};
  // Adding to a year_month carries into the year in both directions and leaves the day to be
  // clamped afterwards.
  const year_month ym = year_month{ymd.year(), ymd.month()} + std::chrono::months{months};
  const day last = year_month_day_last{ym.year(), month_day_last{ym.month()}}.day();
  return sys_days{ym / (ymd.day() < last ? ymd.day() : last)};
}

}  // namespace model
