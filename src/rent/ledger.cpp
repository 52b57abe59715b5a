// The rent ledger engine.
#include "rent/ledger.h"

#include <algorithm>

namespace rent {

RentLedger buildRentPeriods(Date start, std::optional<Date> end, std::optional<Date> arrearsFrom,
                            std::string_view frequency, std::span<const RentChange> schedule,
                            std::span<const Payment> payments, Date today) {
  RentLedger out;
  auto& s = out.Stats;
  const Date until = end && *end < today ? *end : today;
  size_t pi = 0;
  if (arrearsFrom)
    while (pi < payments.size() && payments[pi].date < *arrearsFrom) ++pi;
  std::int64_t credit = 0;
  std::optional<Date> lastPay;
  bool firstUnpaidSet = false;

  for (long n = 0;; ++n) {
    const Date cur = advancePeriods(start, n, frequency);
    if (cur > until) break;
    const std::int64_t due = periodRentOnDate(cur, schedule, frequency);
    const bool pre = arrearsFrom && cur < *arrearsFrom;
    const bool past = cur < today;
    RentPeriodRow row;
    row.DueDate = FormatDate(cur);
    row.DueAmountCents = due;
    row.PreTracking = pre;
    if (!pre) {
      while (credit < due && pi < payments.size()) {
        const Payment& p = payments[pi++];
        credit += p.amountCents;
        lastPay = p.date;
        if (row.Notes.empty()) row.Notes = p.desc;
      }
      if (past) ++s.TotalPeriods;
    }
    if (credit < due) {
      row.PaidAmountCents = pre ? 0 : credit;
      if (past) row.DaysLate = WholeDays(cur, today);
      if (!pre && past && due - credit > 0) {
        s.TotalArrearsCents += due - credit;
        if (!firstUnpaidSet) {
          s.DaysInArrears = WholeDays(cur, today);
          firstUnpaidSet = true;
        }
        ++s.UnpaidCount;
        s.MaxDaysLate = std::max<std::int64_t>(s.MaxDaysLate, row.DaysLate);
        s.SumDaysLate += row.DaysLate;
      }
      if (!pre) credit = 0;
    } else {
      row.Paid = true;
      row.PaidAmountCents = due;
      if (lastPay) {
        row.PaidDate = FormatDate(*lastPay);
        row.DaysLate = WholeDays(cur, *lastPay);
      }
      if (!pre && past && due > 0) {
        ++s.PaidCount;
        s.SumDaysLate += row.DaysLate;
        s.MaxDaysLate = std::max<std::int64_t>(s.MaxDaysLate, row.DaysLate);
        if (row.DaysLate <= 1) ++s.OnTimeCount;
      }
      credit -= due;
    }
    out.Periods.push_back(std::move(row));
  }
  return out;
}

RentSettlement settleRentPeriods(Date start, std::optional<Date> arrearsFrom, std::string_view frequency,
                                 std::span<const RentChange> schedule, std::int64_t creditCents, Date today,
                                 bool withShortPeriods) {
  RentSettlement out;
  std::int64_t dueBefore = 0;  // the rent of the tracked periods before this one
  for (long n = 0;; ++n) {
    const Date cur = advancePeriods(start, n, frequency);
    if (cur >= today) break;  // the period due today is not yet expected
    if (arrearsFrom && cur < *arrearsFrom) continue;
    const std::int64_t due = periodRentOnDate(cur, schedule, frequency);
    const std::int64_t left = std::max<std::int64_t>(0, creditCents - dueBefore);
    out.ExpectedCents += due;
    dueBefore += due;
    if (left >= due) continue;
    out.ShortfallCents += due - left;
    if (withShortPeriods) out.Short.push_back({cur, due, left, WholeDays(cur, today)});
  }
  return out;
}

}  // namespace rent
