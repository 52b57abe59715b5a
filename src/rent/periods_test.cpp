#include "rent/periods.h"

#include <gtest/gtest.h>

#include <vector>

using namespace rent;

namespace {
Date PeriodsD(const char* s) { return *ParseDate(s); }
}  // namespace

TEST(Dates, ParseAndFormat) {
  EXPECT_EQ(FormatDate(PeriodsD("2025-03-05")), "2025-03-05");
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
      {"2025-01-31", 1, "2025-02-28"}, {"2024-01-31", 1, "2024-02-29"},  {"2025-01-31", 2, "2025-03-31"},
      {"2025-01-31", 3, "2025-04-30"}, {"2025-11-15", 3, "2026-02-15"},  {"2026-03-01", -2, "2026-01-01"},
      {"2026-08-31", 6, "2027-02-28"}, {"2026-05-31", -3, "2026-02-28"}, {"2025-12-31", 2, "2026-02-28"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDate(AddMonths(PeriodsD(c.from), c.months)), c.want) << c.from;
  EXPECT_EQ(FormatDate(AddYears(PeriodsD("2024-02-29"), 1)), "2025-02-28");
  EXPECT_EQ(FormatDate(AddYears(PeriodsD("2024-02-29"), 4)), "2028-02-29");
}

TEST(Dates, WholeDaysAreCalendarDays) {
  // New Zealand clocks went forward on 28 September 2025; the span still has ten days.
  EXPECT_EQ(WholeDays(PeriodsD("2025-09-20"), PeriodsD("2025-09-30")), 10);
  EXPECT_EQ(WholeDays(PeriodsD("2025-01-27"), PeriodsD("2025-01-20")), -7);
}

TEST(Periods, ConvertRentRoundsHalfAwayFromZero) {
  struct Case {
    std::int64_t cents;
    const char* from;
    const char* to;
    std::int64_t want;
  } cases[] = {
      {35000, "weekly", "monthly", 151667},  // 151,666.67: rounded, never truncated
      {100, "weekly", "monthly", 433},       // 433.33
      {40000, "weekly", "fortnightly", 80000},
      {250000, "monthly", "weekly", 57692},      // 57,692.31
      {123457, "fortnightly", "weekly", 61729},  // 61,728.5: the half goes away from zero
      {-123457, "fortnightly", "weekly", -61729},
      {250000, "monthly", "fortnightly", 115385},  // 115,384.62
      {250000, "monthly", "monthly", 250000},
      {123457, "fortnightly", "fortnightly", 123457},
      {50000, "Monthly", "weekly", 50000},  // frequencies compare exactly; others count as weekly
      {50000, "", "weekly", 50000},
  };
  for (const auto& c : cases) EXPECT_EQ(ConvertRentCents(c.cents, c.from, c.to), c.want) << c.cents << " " << c.from;
  // A weekly figure converted and back is the figure again.
  for (std::int64_t w : {1, 100, 57692, 57693, 61729, 99999999})
    for (const char* f : {"monthly", "fortnightly"})
      EXPECT_EQ(ConvertRentCents(ConvertRentCents(w, "weekly", f), f, "weekly"), w) << w << f;
  EXPECT_EQ(AnnualRentCents(250000, "monthly"), 3000000);
  EXPECT_EQ(AnnualRentCents(123457, "fortnightly"), 3209882);
  // A year under a schedule row: its amount as set times its periods; a row known by its weekly
  // figure alone is 52 weeks of it.
  EXPECT_EQ(AnnualRentOf({PeriodsD("2026-01-31"), 57692, 250000, "monthly"}), 3000000);
  EXPECT_EQ(AnnualRentOf({PeriodsD("2026-01-31"), 61729, 123457, "fortnightly"}), 3209882);
  EXPECT_EQ(AnnualRentOf({PeriodsD("2026-01-31"), 50000}), 2600000);
  EXPECT_EQ(AnnualRentOf({PeriodsD("2026-01-31"), 50000, 0, "monthly"}), 2600000);
}

TEST(Periods, RentPerPeriodOfARow) {
  // As set when the frequency is the row's own; converted otherwise; the weekly figure converted
  // when no amount per period was recorded.
  const RentChange monthly{PeriodsD("2026-01-31"), 57692, 250000, "monthly"};
  EXPECT_EQ(rentPerPeriod(monthly, "monthly"), 250000);
  EXPECT_EQ(rentPerPeriod(monthly, "weekly"), 57692);
  const RentChange weeklyOnly{PeriodsD("2026-01-31"), 50000};
  EXPECT_EQ(rentPerPeriod(weeklyOnly, "monthly"), 216667);
  EXPECT_EQ(rentPerPeriod(weeklyOnly, "fortnightly"), 100000);
  std::vector<RentChange> sched{weeklyOnly, {PeriodsD("2026-03-01"), 61729, 123457, "fortnightly"}};
  EXPECT_EQ(periodRentOnDate(PeriodsD("2026-01-30"), sched, "fortnightly"), 0);
  EXPECT_EQ(periodRentOnDate(PeriodsD("2026-02-28"), sched, "fortnightly"), 100000);
  EXPECT_EQ(periodRentOnDate(PeriodsD("2026-03-01"), sched, "fortnightly"), 123457);
}

TEST(Periods, Starts) {
  // Monthly due dates: one in every month, on the last day of a shorter month, back to the 31st
  // whenever the month has one (counted from the start, not from the previous due date).
  std::vector<std::string> got;
  for (long n = 0; n < 12; ++n) got.push_back(FormatDate(advancePeriods(PeriodsD("2026-01-31"), n, "monthly")));
  EXPECT_EQ(got, (std::vector<std::string>{"2026-01-31", "2026-02-28", "2026-03-31", "2026-04-30", "2026-05-31",
                                           "2026-06-30", "2026-07-31", "2026-08-31", "2026-09-30", "2026-10-31",
                                           "2026-11-30", "2026-12-31"}));
  EXPECT_EQ(FormatDate(advancePeriods(PeriodsD("2028-01-31"), 1, "monthly")), "2028-02-29");
  EXPECT_EQ(FormatDate(advancePeriods(PeriodsD("2028-01-30"), 13, "monthly")), "2029-02-28");
  EXPECT_EQ(FormatDate(advancePeriods(PeriodsD("2025-01-01"), 2, "fortnightly")), "2025-01-29");
  EXPECT_EQ(FormatDate(advancePeriods(PeriodsD("2025-01-01"), 2, "weekly")), "2025-01-15");
}

TEST(Periods, RateOnDate) {
  std::vector<RentChange> sched = {{PeriodsD("2025-01-01"), 50000}, {PeriodsD("2025-07-01"), 55000}};
  EXPECT_EQ(rateOnDate(PeriodsD("2024-12-31"), sched), 0);
  EXPECT_EQ(rateOnDate(PeriodsD("2025-01-01"), sched), 50000);
  EXPECT_EQ(rateOnDate(PeriodsD("2025-06-30"), sched), 50000);
  EXPECT_EQ(rateOnDate(PeriodsD("2025-07-01"), sched), 55000);
  EXPECT_EQ(rateOnDate(PeriodsD("2030-01-01"), {}), 0);
}

TEST(Periods, NextRentDueIsTheFirstPeriodFromToday) {
  const std::vector<RentChange> schedule{{PeriodsD("2027-02-01"), 50000, 50000, "weekly"},
                                         {PeriodsD("2027-03-01"), 55000, 55000, "weekly"}};
  struct Case {
    const char* start;
    const char* today;
    const char* frequency;
    const char* due;  // empty: nothing due
    std::int64_t cents;
  } cases[] = {
      // Not started: the first period, on the start, at the rent in force then.
      {"2027-02-01", "2027-01-01", "weekly", "2027-02-01", 50000},
      {"2027-02-01", "2027-02-01", "weekly", "2027-02-01", 50000},
      // Started: the next period's first day, today included.
      {"2027-02-01", "2027-02-02", "weekly", "2027-02-08", 50000},
      {"2027-02-01", "2027-02-08", "fortnightly", "2027-02-15", 100000},
      {"2027-02-01", "2027-02-27", "weekly", "2027-03-01", 55000},
      {"2027-01-31", "2027-02-01", "monthly", "2027-02-28", 216667},  // months from the 31st
      {"2027-02-28", "2027-04-01", "monthly", "2027-04-28", 238333},
      // No rent in force on the first day.
      {"2027-01-15", "2027-01-01", "weekly", "", 0},
  };
  for (const auto& c : cases) {
    auto got = NextRentDue(PeriodsD(c.start), std::nullopt, c.frequency, schedule, PeriodsD(c.today));
    if (!*c.due || c.cents == 0) {
      EXPECT_FALSE(got) << c.start << " " << c.today;
      continue;
    }
    ASSERT_TRUE(got) << c.start << " " << c.today;
    EXPECT_EQ(FormatDate(got->due), c.due) << c.start << " " << c.today;
    EXPECT_EQ(got->cents, c.cents) << c.start << " " << c.today;
  }
  // Past the end: nothing more is due.
  EXPECT_FALSE(NextRentDue(PeriodsD("2027-02-01"), PeriodsD("2027-02-10"), "weekly", schedule, PeriodsD("2027-02-11")));
}
