// Australian tax estimates: one tax year's depreciation of an asset (Division 40, diminishing
// value or prime cost), capital-works deductions (Division 43), and state land tax.
// Money in integer cents; the maths in double precision, rounded to cents with halves away
// from zero. Nonsensical input (negative amounts, zero life or rate) gives 0; nothing throws.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/clock.h"

namespace jurisdiction {

using TimePoint = runtime::TimePoint;

// The tax year arguments are the range of TaxYearBounds: taxYearStart is its Start and
// taxYearEnd its End (the first instant of the next year), so a full year counts 365 days.

// Diminishing value at 2 / effective life a year on the written-down value; never more than
// what is left of the cost.
int64_t Div40DVDeduction(int64_t costCents, int effectiveLife, TimePoint purchase, TimePoint taxYearStart,
                         TimePoint taxYearEnd);
// Prime cost at 1 / effective life a year on the cost, until the cost is written off.
int64_t Div40PCDeduction(int64_t costCents, int effectiveLife, TimePoint purchase, TimePoint taxYearStart,
                         TimePoint taxYearEnd);
// Capital works at ratePct of the construction cost a year, for 100 / ratePct whole years from
// construction; nothing for construction before 15 September 1987.
int64_t Div43Deduction(int64_t costCents, double ratePct, TimePoint constructed, TimePoint taxYearStart,
                       TimePoint taxYearEnd);

// The amounts (unrounded cents) claimed from purchase up to asOf; used by the deductions above.
double div40DVAccumulated(int64_t costCents, int effectiveLife, TimePoint purchase, TimePoint asOf);
double div40PCAccumulated(int64_t costCents, int effectiveLife, TimePoint purchase, TimePoint asOf);

struct LandTaxBracket {
  int64_t ThresholdCents;  // land value from which the bracket's rate applies
  double RatePct;          // percent of the land value above the threshold
};

// The brackets of a state, in ascending threshold order; empty for a state without land tax
// brackets (NT, NZ, any other code).
const std::vector<LandTaxBracket>& StateLandTaxBrackets(std::string_view state);
// An estimate of one year's land tax on a land value.
int64_t EstimateLandTax(std::string_view state, int64_t landValueCents);

}  // namespace jurisdiction
