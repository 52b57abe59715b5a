/*
 * Works out a tenancy's arrears by calendar day, then stretches one day's result over the run of
 * days that share it. The rent lookup picks the schedule row in force, and that rent goes with the
 * dates, payments and schedule into CalcArrears. keptArrearsFigure repeats this day by day and
 * stops at the first day that differs. Nothing is stored between calls, and schedules must come
 * oldest first.
 */
#include "arrears/tenancy.h"

#include <algorithm>
#include <chrono>
#include <tuple>

#include "tenancy/current.h"

namespace arrears {

RentInForce currentTenancyRent(std::span<const rent::RentChange> schedule, std::string_view startDate,
                               rent::Date today) {
  RentInForce out;
  auto start = rent::ParseDate(startDate);
  if (!start) return out;
  const rent::Date on = std::max(*start, today);
  // The walk stops at the first row dated after the day, so a row out of order would hide those
  // behind it; of rows sharing a date, the last wins.
  for (size_t i = 0; i < schedule.size() && schedule[i].date <= on; ++i) {
    out.weeklyCents = schedule[i].weeklyCents;
    out.periodCents = schedule[i].periodCents;
    out.frequency = schedule[i].frequency.empty() ? "weekly" : schedule[i].frequency;
  }
  return out;
}

RentInForce currentTenancyRent(const TenancyArrearsBasis& b, rent::Date today) {
  RentInForce out;
  auto start = rent::ParseDate(b.startDate);
  if (!start) return out;
  const rent::Date on = std::max(*start, today);
  for (size_t i = 0; i < b.schedule.size() && b.schedule[i].date <= on; ++i) {
    out.weeklyCents = b.schedule[i].weeklyCents;
    out.periodCents = b.schedule[i].periodCents;
    // Read by the schedule's index, so frequencies needs an entry for each schedule row; unlike
    // the overload above, an empty one is not turned into "weekly".
    out.frequency = b.frequencies[i];
  }
  return out;
}

std::optional<ArrearsResult> tenancyArrearsAtRent(const TenancyArrearsBasis& b, std::int64_t weeklyCents,
                                                  std::int64_t centsPerPeriod, const std::string& frequency,
                                                  rent::Date today) {
  if (!tenancy::TenancyIsLive(b.activatedAt)) return std::nullopt;
  auto start = rent::ParseDate(b.startDate);
  if (!start) return std::nullopt;
  ArrearsInput in;
  in.WeeklyRentCents = weeklyCents;
  in.RentCentsPerPeriod = centsPerPeriod;
  in.PaymentFrequency = frequency;
  in.StartDate = start;
  if (b.arrearsFrom && !b.arrearsFrom->empty()) in.ArrearsFrom = rent::ParseDate(*b.arrearsFrom);
  in.TotalPaidCents = b.paidCents;
  in.Today = today;
  in.Schedule = b.schedule;
  return CalcArrears(in);
}

std::optional<ArrearsResult> currentTenancyArrears(const TenancyArrearsBasis& b, const std::string& todayText,
                                                   rent::Date today) {
  if (!tenancy::TenancyIsActive(b.endDate, todayText)) return std::nullopt;
  auto start = rent::ParseDate(b.startDate);
  if (!start) return std::nullopt;
  const RentInForce rent = currentTenancyRent(b, today);
  if (rent.weeklyCents <= 0) return std::nullopt;
  return tenancyArrearsAtRent(b, rent.weeklyCents, rent.periodCents, rent.frequency, today);
}

KeptArrearsFigure keptArrearsFigure(const TenancyArrearsBasis& b, rent::Date from) {
  // What the pages take of a tenancy on a day: whether it counts, its weekly rent then, what it
  // owes, and while it owes, the day its days in arrears then count from.
  const auto on = [&b](rent::Date day) {
    const std::string text = rent::FormatDate(day);
    std::tuple<bool, std::int64_t, std::int64_t, std::optional<rent::Date>> out{false, 0, 0, std::nullopt};
    const std::int64_t weekly = currentTenancyRent(b, day).weeklyCents;
    if (!tenancy::TenancyIsActive(b.endDate, text) || weekly <= 0) return out;
    std::get<0>(out) = true;
    std::get<1>(out) = weekly;
    // A draft gives nullopt here, so it still counts, with its rent, but owes 0.
    if (auto owed = currentTenancyArrears(b, text, day)) {
      std::get<2>(out) = owed->ArrearsCents;
      // Keeping the day instead of the count lets a run go on while the debt ages: 1 day in
      // arrears on 2025-01-21 and 7 on 2025-01-27 both give 2025-01-20.
      if (owed->ArrearsCents > 0) std::get<3>(out) = day - std::chrono::days(owed->DaysInArrears);
    }
    return out;
  };
  KeptArrearsFigure f;
  f.from = f.until = from;
  const auto first = on(from);
  std::tie(f.counts, f.weeklyCents, f.arrearsCents, f.overdueSince) = first;
  if (b.endDate)
    if (auto end = rent::ParseDate(*b.endDate); end && *end < from && !f.counts) {
      f.until = *rent::ParseDate("9999-12-31");
      return f;
    }
  // Day 0 is already in the run, so it spans at most 63 days, both ends included.
  for (int n = 1; n <= kKeptArrearsDays; ++n) {
    const rent::Date day = from + std::chrono::days(n);
    if (on(day) != first) break;
    f.until = day;
  }
  return f;
}

long keptDaysInArrears(const std::optional<rent::Date>& overdueSince, rent::Date day) {
  return overdueSince ? rent::WholeDays(*overdueSince, day) : 0;
}

}  // namespace arrears
