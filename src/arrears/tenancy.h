// A tenancy's arrears figures from what they are worked out from: the rent in force for it, what
// it owes on a day, and the figure kept for it over a run of days. Pure arithmetic on calendar
// dates; no database and no clock.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "arrears/arrears.h"
#include "rent/periods.h"

namespace arrears {

// What the arrears of one tenancy are computed from: its dates, its matched-payment total (kept by
// triggers in tenancy_payment_totals, paid_cents) and its property's rent schedule, oldest first,
// with the payment frequency of each schedule row.
struct TenancyArrearsBasis {
  std::string startDate;
  std::optional<std::string> endDate, arrearsFrom;
  std::optional<std::string> activatedAt;  // unset: a draft, which owes nothing (tenancy::TenancyIsLive)
  std::int64_t paidCents = 0;
  std::vector<rent::RentChange> schedule;
  std::vector<std::string> frequencies;  // of each schedule row
};

// The rent in force for a tenancy on the later of today and its start (the rent the lists show):
// weekly figure and payment frequency of the latest schedule row on or before that day; 0 and
// "weekly" when none is.
struct RentInForce {
  std::int64_t weeklyCents = 0;
  std::int64_t periodCents = 0;
  std::string frequency = "weekly";
};
RentInForce currentTenancyRent(const TenancyArrearsBasis& b, rent::Date today);
// The same over a property's schedule (oldest first, each row's own frequency) for a tenancy that
// starts on startDate ("YYYY-MM-DD"), for a caller that keeps one schedule for the property's tenancies.
RentInForce currentTenancyRent(std::span<const rent::RentChange> schedule, std::string_view startDate,
                               rent::Date today);

// CalcArrears for one tenancy at the given rent; nullopt for a draft (it owes nothing until it is
// live) and when its start does not read as a date. Every arrears figure of a tenancy passes here.
std::optional<ArrearsResult> tenancyArrearsAtRent(const TenancyArrearsBasis& b, std::int64_t weeklyCents,
                                                  std::int64_t centsPerPeriod, const std::string& frequency,
                                                  rent::Date today);

// What a tenancy owes on today (todayText as a date), each period charged at the rent in force for
// it, the rent in force on the later of today and the start deciding whether it has rent. nullopt
// when the tenancy is a draft or not current on todayText, its start does not read as a date or it
// has no rent.
std::optional<ArrearsResult> currentTenancyArrears(const TenancyArrearsBasis& b, const std::string& todayText,
                                                   rent::Date today);

// A tenancy's arrears figure over a run of days (from and until, both included), as its kept
// arrears row holds it (kept_on, kept_until, kept_counts, kept_weekly_cents, kept_arrears_cents,
// kept_overdue_since): whether on each day of the run it is current with rent above 0 in force (a
// row of the arrears page), that rent a week (currentTenancyRent), what it owes then
// (currentTenancyArrears; both 0 when it does not count) and, while it owes, the day its days in
// arrears are counted from (the same on every day of the run; keptDaysInArrears). The home page,
// the tasks hub, the arrears page and the console's home take the sum and count of those that owe
// from the figures that hold on every place's today, and work out in full the tenancies that may
// owe without one; the console's overview and the arrears-notice picker show a row's days in
// arrears from its figure.
struct KeptArrearsFigure {
  rent::Date from{}, until{};
  bool counts = false;
  std::int64_t weeklyCents = 0, arrearsCents = 0;
  std::optional<rent::Date> overdueSince;  // none when it owes nothing
  bool operator==(const KeptArrearsFigure&) const = default;
};
// The longest run of days a figure is kept for, after its first.
inline constexpr int kKeptArrearsDays = 62;
// The figure from the day `from` on: the longest run from it (at most kKeptArrearsDays days more)
// over which currentTenancyRent and currentTenancyArrears give the same; for a tenancy that ended
// before `from`, a run to 9999-12-31 (it is current on no later day).
KeptArrearsFigure keptArrearsFigure(const TenancyArrearsBasis& b, rent::Date from);

// The days in arrears (currentTenancyArrears' DaysInArrears) on a day of a kept figure's run, from
// the figure's overdueSince; 0 without one.
long keptDaysInArrears(const std::optional<rent::Date>& overdueSince, rent::Date day);

}  // namespace arrears
