#include "tenancy/vacancy.h"

#include <gtest/gtest.h>

namespace {

rent::Date d(const char* text) { return *rent::ParseDate(text); }

}  // namespace

TEST(VacantDays, CountsEachDayOfThePeriodOnce) {
  const struct {
    const char *first, *last;
    std::vector<std::pair<const char*, const char*>> spans;
    int vacant;
  } cases[] = {
      {"2025-04-01", "2026-03-31", {}, 365},
      {"2027-04-01", "2028-03-31", {}, 366},  // 29 February 2028
      // Let all year: begun before it, ending after it.
      {"2025-04-01", "2026-03-31", {{"2020-01-01", "2030-01-01"}}, 0},
      {"2027-04-01", "2028-03-31", {{"2020-01-01", "2030-01-01"}}, 0},
      // Begun half-way: the days before it.
      {"2025-04-01", "2026-03-31", {{"2025-10-01", "2026-03-31"}}, 183},
      // Ended on 1 June in a leap year: 62 days let of 366.
      {"2027-04-01", "2028-03-31", {{"2024-06-01", "2027-06-01"}}, 304},
      // A new tenancy begun before the last ended: the shared days let once.
      {"2025-04-01", "2026-03-31", {{"2025-04-01", "2025-10-31"}, {"2025-10-01", "2026-03-31"}}, 0},
      {"2025-04-01", "2026-03-31", {{"2025-04-01", "2025-04-30"}, {"2025-04-01", "2026-03-31"}}, 0},
      {"2025-04-01", "2026-03-31", {{"2025-06-01", "2025-06-30"}, {"2025-06-10", "2025-06-20"}}, 335},
      // A gap between two tenancies, given in either order.
      {"2025-04-01", "2026-03-31", {{"2025-11-01", "2026-03-31"}, {"2025-04-01", "2025-09-30"}}, 31},
      // Outside the period altogether.
      {"2025-04-01", "2026-03-31", {{"2026-04-01", "2027-01-01"}, {"2024-01-01", "2025-03-31"}}, 365},
  };
  for (const auto& c : cases) {
    std::vector<tenancy::LetSpan> spans;
    for (const auto& [from, to] : c.spans) spans.push_back({d(from), d(to)});
    EXPECT_EQ(tenancy::vacantDays(d(c.first), d(c.last), spans), c.vacant) << c.first << " " << c.spans.size();
  }
}
