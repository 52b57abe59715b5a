// The arrears calculation.
#include "arrears/arrears.h"

namespace arrears {

ArrearsResult CalcArrears(const ArrearsInput& in) {
  ArrearsResult r;
  if (in.WeeklyRentCents <= 0 || !in.StartDate || !in.Today || *in.StartDate >= *in.Today) return {};
  const std::int64_t currentAmount = in.RentCentsPerPeriod > 0
                                         ? in.RentCentsPerPeriod
                                         : rent::ConvertRentCents(in.WeeklyRentCents, "weekly", in.PaymentFrequency);
  if (currentAmount <= 0) return {};
  const rent::Date start = *in.StartDate, today = *in.Today;
  const rent::Date tracking = in.ArrearsFrom.value_or(start);
  // periodRentOnDate of each period start, the rent of a schedule row worked out once for the run
  // of periods it is in force for.
  const rent::RentChange* inForce = nullptr;
  std::int64_t inForceAmount = 0;
  auto amountOf = [&](rent::Date periodStart) {
    if (in.Schedule.empty()) return currentAmount;
    const rent::RentChange* row = rent::changeOnDate(periodStart, in.Schedule);
    if (!row) return std::int64_t{0};
    if (row != inForce) {
      inForce = row;
      inForceAmount = rent::rentPerPeriod(*row, in.PaymentFrequency);
    }
    return inForceAmount;
  };

  // Due periods, and on the way the first one the payments do not cover in full.
  std::int64_t covered = 0;  // rent of the counted periods settled so far, oldest first
  std::optional<rent::Date> firstUnpaid;
  for (long n = 0;; ++n) {
    rent::Date ps = rent::advancePeriods(start, n, in.PaymentFrequency);
    if (ps >= today) break;
    if (ps < tracking) continue;
    std::int64_t amount = amountOf(ps);
    ++r.PeriodsDue;
    r.ExpectedCents += amount;
    if (!firstUnpaid && covered + amount <= in.TotalPaidCents) {
      covered += amount;
      ++r.PeriodsPaid;
    } else if (!firstUnpaid) {
      firstUnpaid = ps;
    }
  }
  if (r.PeriodsDue == 0) return {};
  std::int64_t balance = r.ExpectedCents - in.TotalPaidCents;
  r.ArrearsCents = balance > 0 ? balance : 0;
  if (balance > 0 && firstUnpaid) {
    long d = rent::WholeDays(*firstUnpaid, today);
    r.DaysInArrears = d > 0 ? d : 0;
  }
  return r;
}

}  // namespace arrears
