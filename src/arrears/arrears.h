// The arrears calculation: from a tenancy's rent, payment frequency, start, tracking start and the
// payments that count, the amount owed, the days the oldest unpaid period has been owed and the
// periods due and paid. Pure arithmetic on calendar dates; no database and no clock.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rent/periods.h"

namespace arrears {

struct ArrearsInput {
  // The rent in force now, per week whatever the frequency; nothing is computed when it is not above 0.
  std::int64_t WeeklyRentCents = 0;
  // "weekly", "fortnightly" or "monthly", compared exactly; any other text counts as weekly.
  std::string PaymentFrequency;
  // The tenancy's first day; absent when missing or unreadable.
  std::optional<rent::Date> StartDate;
  // The first day from which rent is tracked; absent means the start date.
  std::optional<rent::Date> ArrearsFrom;
  // Payments that count for the tenancy (callers sum those dated on or after the tracking start).
  std::int64_t TotalPaidCents = 0;
  // The as-of date, today in the caller's zone: a period is due once its first day is before it.
  std::optional<rent::Date> Today;
  // The property's rent schedule, oldest first. Each period is charged the rent in force on its
  // first day per period (rent::periodRentOnDate; 0 before the first row); when empty, the current
  // rent applies to every period.
  std::vector<rent::RentChange> Schedule;
  // The current rent per period of PaymentFrequency as it was set; 0 when not recorded (the weekly
  // figure converted stands in).
  std::int64_t RentCentsPerPeriod = 0;
};

struct ArrearsResult {
  std::int64_t ExpectedCents = 0;  // rent due over the counted periods
  std::int64_t ArrearsCents = 0;   // owed, never negative
  long DaysInArrears = 0;          // calendar days since the oldest counted period not fully paid began
  long PeriodsDue = 0;             // counted periods
  long PeriodsPaid = 0;            // counted periods the payments cover in full, oldest first

  bool operator==(const ArrearsResult&) const = default;
};

// Periods start at StartDate and follow rent::advancePeriods; a period counts when it begins
// before Today and not before the tracking start. Payments settle the oldest counted periods
// first. All zero when there is nothing to compute: no rent, no start or as-of date, a start not
// before the as-of date, or no period counted.
ArrearsResult CalcArrears(const ArrearsInput& in);

}  // namespace arrears
