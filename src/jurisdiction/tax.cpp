// Australian depreciation, capital-works deductions and land tax estimates.
#include "jurisdiction/tax.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace jurisdiction {
namespace chr = std::chrono;

namespace {

// Elapsed time between two instants in days (a real number; hours / 24).
double daysBetween(TimePoint a, TimePoint b) { return chr::duration<double, chr::days::period>(b - a).count(); }

double cappedDays(TimePoint a, TimePoint b) { return std::min(daysBetween(a, b), 365.0); }

// The same month, day and time of day one calendar year on (29 February becomes 1 March).
TimePoint addYear(TimePoint t) {
  auto day = chr::floor<chr::days>(t);
  chr::year_month_day d(day);
  chr::year_month_day next = d + chr::years(1);
  // An invalid date (29 February in a common year) counts on from the 1st of its month.
  chr::sys_days nextDay = next.ok()
                              ? chr::sys_days(next)
                              : chr::sys_days(next.year() / next.month() / 1) + chr::days(unsigned(next.day()) - 1);
  return nextDay + (t - day);
}

// Rounds to whole cents, halves away from zero; values beyond the 64-bit range are clamped.
int64_t roundCents(double v) {
  if (!std::isfinite(v)) return 0;
  constexpr double kMax = 9.2e18;
  if (v >= kMax) return int64_t(kMax);
  if (v <= -kMax) return -int64_t(kMax);
  return std::llround(v);
}

TimePoint holdingStart(TimePoint acquired, TimePoint taxYearStart) {
  return acquired < taxYearStart ? taxYearStart : acquired;
}

// Capital works can be claimed only for construction from this day on.
const TimePoint kDiv43From = chr::sys_days(chr::year(1987) / 9 / 15);

}  // namespace

double div40DVAccumulated(int64_t costCents, int effectiveLife, TimePoint purchase, TimePoint asOf) {
  if (asOf <= purchase || costCents <= 0 || effectiveLife <= 0) return 0;
  double rate = 2.0 / effectiveLife;
  double wdv = double(costCents);
  double total = 0;
  for (TimePoint start = purchase; start < asOf; start = addYear(start)) {
    TimePoint end = std::min(addYear(start), asOf);
    // A life under two years gives a rate above 100%: never write off more than is left.
    double amount = std::min(cappedDays(start, end) / 365.0 * wdv * rate, wdv);
    wdv -= amount;
    total += amount;
    if (wdv <= 0.01) break;
  }
  return total;
}

int64_t Div40DVDeduction(int64_t costCents, int effectiveLife, TimePoint purchase, TimePoint taxYearStart,
                         TimePoint taxYearEnd) {
  if (effectiveLife <= 0 || costCents <= 0) return 0;
  double rate = 2.0 / effectiveLife;
  double wdv = double(costCents) - div40DVAccumulated(costCents, effectiveLife, purchase, taxYearStart);
  if (wdv <= 0) return 0;
  double days = daysBetween(holdingStart(purchase, taxYearStart), taxYearEnd);
  if (days <= 0) return 0;
  days = std::min(days, 365.0);
  return roundCents(std::min(wdv * (days / 365.0) * rate, wdv));
}

double div40PCAccumulated(int64_t costCents, int effectiveLife, TimePoint purchase, TimePoint asOf) {
  if (asOf <= purchase || costCents <= 0 || effectiveLife <= 0) return 0;
  double rate = 1.0 / effectiveLife;
  double cost = double(costCents);
  double total = 0;
  for (TimePoint start = purchase; start < asOf; start = addYear(start)) {
    TimePoint end = std::min(addYear(start), asOf);
    total += cappedDays(start, end) / 365.0 * cost * rate;
    if (total >= cost) return cost;
  }
  return total;
}

int64_t Div40PCDeduction(int64_t costCents, int effectiveLife, TimePoint purchase, TimePoint taxYearStart,
                         TimePoint taxYearEnd) {
  if (effectiveLife <= 0 || costCents <= 0) return 0;
  double rate = 1.0 / effectiveLife;
  double cost = double(costCents);
  double accumulated = div40PCAccumulated(costCents, effectiveLife, purchase, taxYearStart);
  double yearsHeld = chr::duration<double, chr::hours::period>(taxYearEnd - purchase).count() / 8760.0;
  if (yearsHeld > effectiveLife && accumulated >= cost) return 0;
  double days = daysBetween(holdingStart(purchase, taxYearStart), taxYearEnd);
  if (days <= 0) return 0;
  days = std::min(days, 365.0);
  double deduction = std::min(days / 365.0 * cost * rate, cost - accumulated);
  return roundCents(std::max(deduction, 0.0));
}

int64_t Div43Deduction(int64_t costCents, double ratePct, TimePoint constructed, TimePoint taxYearStart,
                       TimePoint taxYearEnd) {
  if (!(ratePct > 0) || !std::isfinite(ratePct) || costCents <= 0) return 0;
  if (constructed < kDiv43From) return 0;
  // Claimable for 100 / rate whole years (2.5% -> 40 years). A rate so small that the period
  // runs past any tax year has no end worth computing.
  double years = std::trunc(100.0 / ratePct);
  TimePoint holdingEnd = taxYearEnd;
  if (years < 1000) {
    TimePoint endOfClaim = constructed;
    for (int i = 0; i < int(years); ++i) endOfClaim = addYear(endOfClaim);
    if (taxYearStart > endOfClaim) return 0;
    if (taxYearEnd > endOfClaim) holdingEnd = endOfClaim;
  }
  double days = daysBetween(holdingStart(constructed, taxYearStart), holdingEnd);
  if (days <= 0) return 0;
  days = std::min(days, 365.0);
  return roundCents(days / 365.0 * double(costCents) * (ratePct / 100.0));
}

const std::vector<LandTaxBracket>& StateLandTaxBrackets(std::string_view state) {
  static const std::vector<LandTaxBracket> kNone;
  static const struct {
    std::string_view state;
    std::vector<LandTaxBracket> brackets;
  } kTable[] = {
      {"QLD", {{60000000, 1.0}, {100000000, 1.65}, {300000000, 1.25}, {500000000, 1.75}, {1000000000, 2.25}}},
      {"NSW", {{107500000, 1.6}, {660800000, 2.0}}},
      {"VIC", {{30000000, 0.2}, {60000000, 0.5}, {100000000, 0.8}, {180000000, 1.55}, {300000000, 2.55}}},
      {"SA", {{56900000, 0.5}, {107100000, 1.0}, {200000000, 2.4}}},
      {"WA", {{30000000, 0.25}, {100000000, 0.9}, {220000000, 1.8}}},
      {"TAS", {{8700000, 0.55}, {35000000, 0.65}, {75000000, 1.5}}},
      {"ACT", {{0, 1.12}}},
  };
  for (const auto& row : kTable) {
    if (row.state == state) return row.brackets;
  }
  return kNone;
}

int64_t EstimateLandTax(std::string_view state, int64_t landValueCents) {
  const auto& brackets = StateLandTaxBrackets(state);
  if (brackets.empty() || landValueCents <= 0) return 0;
  double value = double(landValueCents);
  double tax = 0;
  for (size_t i = 0; i < brackets.size(); ++i) {
    double threshold = double(brackets[i].ThresholdCents);
    double above = value - threshold;
    if (above <= 0) break;
    double slice = i + 1 < brackets.size() ? double(brackets[i + 1].ThresholdCents) - threshold : above;
    tax += std::min(above, slice) * brackets[i].RatePct / 100.0;
  }
  return roundCents(tax);
}

}  // namespace jurisdiction
