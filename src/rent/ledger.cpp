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

namespace {

// The first period (n >= 0) that begins on or after `d`. Months: the months between the two dates,
// then a step either way, as a day the month lacks moves a period's start to the month's end.
long firstPeriodOnOrAfter(Date start, Date d, std::string_view frequency) {
  if (d <= start) return 0;
  if (frequency == "monthly") {
    using namespace std::chrono;
    const year_month_day a{start}, b{d};
    long n =
        (static_cast<int>(b.year()) - static_cast<int>(a.year())) * 12L +
        (static_cast<long>(static_cast<unsigned>(b.month())) - static_cast<long>(static_cast<unsigned>(a.month())));
    n = std::max(0L, n);
    while (n > 0 && advancePeriods(start, n - 1, frequency) >= d) --n;
    while (advancePeriods(start, n, frequency) < d) ++n;
    return n;
  }
  const long step = frequency == "fortnightly" ? 14 : 7;
  return (WholeDays(start, d) + step - 1) / step;
}

}  // namespace

RentSettlement settleRentPeriods(Date start, std::optional<Date> arrearsFrom, std::string_view frequency,
                                 std::span<const RentChange> schedule, std::int64_t creditCents, Date today,
                                 bool withShortPeriods) {
  RentSettlement out;
  // The periods counted: from the first on or after the tracking start to the last before today.
  const long first = arrearsFrom ? firstPeriodOnOrAfter(start, *arrearsFrom, frequency) : 0;
  const long end = firstPeriodOnOrAfter(start, today, frequency);
  if (first >= end) return out;
  // Without the short periods, and with a schedule in date order and no rent below 0: each row's
  // rent times the counted periods that begin while it is in force (from its date to the next
  // row's), and the payments leave short what the rent exceeds them by (they settle the periods
  // oldest first, a period going short only once every payment is used).
  bool bySegments = !withShortPeriods;
  for (size_t i = 0; bySegments && i < schedule.size(); ++i)
    bySegments = (i == 0 || schedule[i - 1].date <= schedule[i].date) && rentPerPeriod(schedule[i], frequency) >= 0;
  if (bySegments) {
    for (size_t i = 0; i < schedule.size(); ++i) {
      const long from = std::max(first, firstPeriodOnOrAfter(start, schedule[i].date, frequency));
      const long to =
          i + 1 < schedule.size() ? std::min(end, firstPeriodOnOrAfter(start, schedule[i + 1].date, frequency)) : end;
      if (to > from) out.ExpectedCents += rentPerPeriod(schedule[i], frequency) * (to - from);
    }
    out.ShortfallCents = std::max<std::int64_t>(0, out.ExpectedCents - std::max<std::int64_t>(0, creditCents));
    return out;
  }
  std::int64_t dueBefore = 0;  // the rent of the tracked periods before this one
  for (long n = first; n < end; ++n) {
    const Date cur = advancePeriods(start, n, frequency);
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

std::int64_t ExpectedRentCents(Date start, std::optional<Date> end, std::optional<Date> arrearsFrom,
                               std::string_view frequency, std::span<const RentChange> schedule, Date today) {
  // An end before today: its periods are those beginning on or before it.
  const Date until = end && *end < today ? *end + std::chrono::days{1} : today;
  return settleRentPeriods(start, arrearsFrom, frequency, schedule, 0, until, false).ExpectedCents;
}

std::string FrequencyOn(std::span<const RentChange> schedule, Date day) {
  std::string out = "weekly";
  for (const auto& c : schedule)
    if (c.date <= day && !c.frequency.empty()) out = c.frequency;
  return out;
}

Repricing RepricedPeriods(Date start, std::optional<Date> end, Date from, std::string_view oldFrequency,
                          std::span<const RentChange> oldSchedule, std::string_view newFrequency,
                          std::span<const RentChange> newSchedule, Date today) {
  Repricing out;
  // Each period of a frequency due from `from` and before today (and not after the end).
  auto each = [&](std::string_view frequency, auto&& fn) {
    for (long n = 0;; ++n) {
      const Date cur = advancePeriods(start, n, frequency);
      if (cur >= today || (end && cur > *end)) break;
      if (cur >= from) fn(cur);
    }
  };
  std::int64_t before = 0, after = 0;
  each(oldFrequency, [&](Date d) { before += periodRentOnDate(d, oldSchedule, oldFrequency); });
  each(newFrequency, [&](Date d) {
    const std::int64_t now = periodRentOnDate(d, newSchedule, newFrequency);
    after += now;
    if (newFrequency == oldFrequency && now == periodRentOnDate(d, oldSchedule, oldFrequency)) return;
    if (out.Periods++ == 0) out.First = d;
    out.Last = d;
  });
  out.DeltaCents = after - before;
  return out;
}

}  // namespace rent
