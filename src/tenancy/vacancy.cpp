/*
 * Sorts the spans by start day and sweeps them once, counting only let days after the last one
 * counted, then subtracts that total from the period's length.
 */
#include "tenancy/vacancy.h"

#include <algorithm>

namespace tenancy {

int vacantDays(rent::Date first, rent::Date last, std::vector<LetSpan> spans) {
  if (last < first) return 0;
  std::sort(spans.begin(), spans.end(), [](const LetSpan& a, const LetSpan& b) { return a.From < b.From; });
  long long let = 0;
  rent::Date next = first;  // the first day not yet counted as let
  for (const LetSpan& s : spans) {
    const rent::Date from = std::max(s.From, next), to = std::min(s.To, last);
    // Skips a span outside the period or wholly within days already counted, so next never moves
    // back.
    if (to < from) continue;
    let += (to - from).count() + 1;
    next = to + rent::Date::duration{1};
  }
  return static_cast<int>((last - first).count() + 1 - let);
}

}  // namespace tenancy
