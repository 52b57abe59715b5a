// The rent-increase rules of a jurisdiction.
#include "tenancy/rent_increase.h"

#include <algorithm>

namespace tenancy {

rent::Date RentIncreaseNoticeEnd(const jurisdiction::Config& rules, rent::Date received) {
  // A notice period in months takes precedence over one in days. RentIncreaseServeBy and
  // RentIncreaseNoticeText make the same choice, so the three must change together.
  if (rules.RentIncreaseNoticeMonths > 0) return rent::AddMonths(received, rules.RentIncreaseNoticeMonths);
  return received + std::chrono::days{rules.RentIncreaseNoticeDays};
}

rent::Date RentIncreaseServeBy(const jurisdiction::Config& rules, rent::Date effective) {
  // The latest receipt whose notice ends on or before `effective` (months end on a clamped day, so
  // step from a first guess rather than subtract).
  rent::Date r = rules.RentIncreaseNoticeMonths > 0 ? rent::AddMonths(effective, -rules.RentIncreaseNoticeMonths)
                                                    : effective - std::chrono::days{rules.RentIncreaseNoticeDays};
  while (RentIncreaseNoticeEnd(rules, r) > effective) r -= std::chrono::days{1};
  while (RentIncreaseNoticeEnd(rules, r + std::chrono::days{1}) <= effective) r += std::chrono::days{1};
  // With one month's notice and an effective date of 30 April, the first guess is 30 March, but
  // notice received on 31 March also ends on 30 April, so the second loop moves on to 31 March.
  // With notice in days the guess is exact and neither loop moves it.
  return r;
}

rent::Date RentIncreaseAllowedFrom(const jurisdiction::Config& rules, rent::Date lastChange) {
  return rent::AddMonths(lastChange, rules.RentIncreaseFreqMonths);
}

rent::Date EarliestRentIncrease(const jurisdiction::Config& rules, rent::Date received,
                                std::optional<rent::Date> lastChange) {
  rent::Date earliest = RentIncreaseNoticeEnd(rules, received);
  // Notice received on 1 March 2026 with 60 days ends on 30 April, but a last change on 1 June
  // 2025 with a 12-month interval holds the increase back to 1 June 2026.
  if (lastChange) earliest = std::max(earliest, RentIncreaseAllowedFrom(rules, *lastChange));
  return earliest;
}

rent::Date DayAfterTermEnd(rent::Date termEnd) { return termEnd + std::chrono::days{1}; }

rent::Date RentChangeAtTermEnd(const jurisdiction::Config& rules, rent::Date termEnd, rent::Date received) {
  // The interval since the last change is not considered here; RentIncreaseAtTermEnd adds it.
  return std::max(DayAfterTermEnd(termEnd), RentIncreaseNoticeEnd(rules, received));
}

rent::Date RentIncreaseAtTermEnd(const jurisdiction::Config& rules, rent::Date termEnd, rent::Date received,
                                 std::optional<rent::Date> lastChange) {
  return std::max(DayAfterTermEnd(termEnd), EarliestRentIncrease(rules, received, lastChange));
}

std::optional<rent::Date> RiseTooEarly(const jurisdiction::Config& rules, rent::Date effective, rent::Date today,
                                       std::optional<rent::Date> lastChange) {
  // A date from today on is tested as if notice were received today. A past date is held only to
  // the interval, and without a last change it is compared with itself and so passes.
  const rent::Date earliest = effective >= today
                                  ? EarliestRentIncrease(rules, today, lastChange)
                                  : (lastChange ? RentIncreaseAllowedFrom(rules, *lastChange) : effective);
  if (effective < earliest) return earliest;
  return std::nullopt;
}

std::string RentIncreaseNoticeText(const jurisdiction::Config& rules) {
  if (rules.RentIncreaseNoticeMonths > 0)
    return std::to_string(rules.RentIncreaseNoticeMonths) +
           (rules.RentIncreaseNoticeMonths == 1 ? " month" : " months");
  return std::to_string(rules.RentIncreaseNoticeDays) + " days";
}

std::string RentIncreaseIntervalText(const jurisdiction::Config& rules) {
  // RentReviewBody includes this text, so rewording it also affects which stored bodies LawBody
  // recognises.
  return "once every " + std::to_string(rules.RentIncreaseFreqMonths) + " months";
}

}  // namespace tenancy
