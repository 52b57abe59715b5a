// The days of a period a property stood vacant, from its tenancies' start and end dates.
#pragma once
#include <vector>

#include "rent/periods.h"

namespace tenancy {

// The days a tenancy runs, both counted: its start date to its end date (the period's last day
// when it has none).
struct LetSpan {
  rent::Date From, To;
};

// The days from first to last (both counted: the period's own length, 366 in a year with a 29
// February) that none of the spans covers. A day two tenancies cover (a new tenancy begun before
// the last one ended) is let once; spans reaching outside the period count only their days in it.
int vacantDays(rent::Date first, rent::Date last, std::vector<LetSpan> spans);

}  // namespace tenancy
