#include "rent/periods.h"

#include <gtest/gtest.h>

#include <vector>

using namespace rent;

namespace {
Date D(const char* s) { return *ParseDate(s); }
}  // namespace

TEST(Dates, ParseAndFormat) {
  EXPECT_EQ(FormatDate(D("2025-03-05")), "2025-03-05");
  for (const char* bad : {"", "2025-3-05", "2025-02-29", "2025-13-01", "2025-03-05T00", "abcd-ef-gh", "2025/03/05"})
    EXPECT_FALSE(ParseDate(bad)) << bad;
  EXPECT_TRUE(ParseDate("2024-02-29"));
}

TEST(Dates, MonthArithmeticTakesTheLastDayOfAShorterMonth) {
  struct Case {
    const char* from;
    int months;
    const char* want;
  } cases[] = {
      {"2025-01-31", 1, "2025-02-28"}, {"2024-01-31", 1, "2024-02-29"}, {"2025-01-31", 2, "2025-03-31"},
      {"2025-01-31", 3, "2025-04-30"}, {"2025-11-15", 3, "2026-02-15"}, {"2026-03-01", -2, "2026-01-01"},
      {"2026-08-31", 6, "2027-02-28"}, {"2026-05-31", -3, "2026-02-28"}, {"2025-12-31", 2, "2026-02-28"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDate(AddMonths(D(c.from), c.months)), c.want) << c.from;
  EXPECT_EQ(FormatDate(AddYears(D("2024-02-29"), 1)), "2025-02-28");
  EXPECT_EQ(FormatDate(AddYears(D("2024-02-29"), 4)), "2028-02-29");
}

TEST(Dates, WholeDaysAreCalendarDays) {
  // New Zealand clocks went forward on 28 September 2025; the span still has ten days.
  EXPECT_EQ(WholeDays(D("2025-09-20"), D("2025-09-30")), 10);
  EXPECT_EQ(WholeDays(D("2025-01-27"), D("2025-01-20")), -7);
}

TEST(Periods, AmountAndStarts) {
  EXPECT_EQ(periodAmtCents(35000, "monthly"), 151666);
  EXPECT_EQ(periodAmtCents(100, "monthly"), 433);
  EXPECT_EQ(periodAmtCents(40000, "fortnightly"), 80000);
  EXPECT_EQ(periodAmtCents(50000, "Monthly"), 50000);
  EXPECT_EQ(periodAmtCents(50000, ""), 50000);

  // Monthly due dates: one in every month, on the last day of a shorter month, back to the 31st
  // whenever the month has one (counted from the start, not from the previous due date).
  std::vector<std::string> got;
  for (long n = 0; n < 12; ++n) got.push_back(FormatDate(advancePeriods(D("2026-01-31"), n, "monthly")));
  EXPECT_EQ(got, (std::vector<std::string>{"2026-01-31", "2026-02-28", "2026-03-31", "2026-04-30", "2026-05-31",
                                           "2026-06-30", "2026-07-31", "2026-08-31", "2026-09-30", "2026-10-31",
                                           "2026-11-30", "2026-12-31"}));
  EXPECT_EQ(FormatDate(advancePeriods(D("2028-01-31"), 1, "monthly")), "2028-02-29");
  EXPECT_EQ(FormatDate(advancePeriods(D("2028-01-30"), 13, "monthly")), "2029-02-28");
  EXPECT_EQ(FormatDate(advancePeriods(D("2025-01-01"), 2, "fortnightly")), "2025-01-29");
  EXPECT_EQ(FormatDate(advancePeriods(D("2025-01-01"), 2, "weekly")), "2025-01-15");
}

TEST(Periods, RateOnDate) {
  std::vector<RentChange> sched = {{D("2025-01-01"), 50000}, {D("2025-07-01"), 55000}};
  EXPECT_EQ(rateOnDate(D("2024-12-31"), sched), 0);
  EXPECT_EQ(rateOnDate(D("2025-01-01"), sched), 50000);
  EXPECT_EQ(rateOnDate(D("2025-06-30"), sched), 50000);
  EXPECT_EQ(rateOnDate(D("2025-07-01"), sched), 55000);
  EXPECT_EQ(rateOnDate(D("2030-01-01"), {}), 0);
}
