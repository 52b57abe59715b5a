/*
 * Runs CalcArrears on fixed dates and amounts in cents and compares the results exactly. The table
 * leaves the schedule empty, so its rows charge the converted weekly rent for each period; the
 * later tests add a rent recorded per period and schedules whose rent changes or starts late.
 * Those tests alter an input and calculate again, so their later checks depend on the lines before
 * them.
 */
#include "arrears/arrears.h"

#include <gtest/gtest.h>

using namespace arrears;

namespace {
// Null becomes an absent date, which lets a table row leave one out. Where a test dereferences the
// result, the text must be a valid date.
std::optional<rent::Date> D(const char* s) { return s ? rent::ParseDate(s) : std::nullopt; }

// An empty expected result means all zeros, which is what CalcArrears returns when there is
// nothing to compute.
struct Case {
  const char* name;
  std::int64_t weekly;
  const char* freq;
  const char* start;
  const char* from;  // tracking start, or null
  std::int64_t paid;
  const char* today;
  ArrearsResult want;  // expected, arrears, days, due, paid
};
}  // namespace

TEST(CalcArrears, Table) {
  // In the monthly row, periods begin on 31 January, 28 February, 31 March and 30 April, at 216667
  // each. The payments cover two, so the debt runs from 31 March, 45 days before 15 May. In the
  // fortnightly row, only 12 and 26 February fall inside the tracking; the first is paid, and 26
  // February is 3 days before 1 March.
  const Case cases[] = {
      {"three weeks due, two paid",
       50000,
       "weekly",
       "2025-01-06",
       nullptr,
       100000,
       "2025-01-27",
       {150000, 50000, 7, 3, 2}},
      {"part payment truncates periods paid",
       50000,
       "weekly",
       "2025-01-06",
       nullptr,
       120000,
       "2025-01-27",
       {150000, 30000, 7, 3, 2}},
      {"overpaid: no arrears, periods paid capped",
       50000,
       "weekly",
       "2025-01-06",
       nullptr,
       200000,
       "2025-01-27",
       {150000, 0, 0, 3, 3}},
      {"monthly from the 31st",
       50000,
       "monthly",
       "2025-01-31",
       nullptr,
       433334,
       "2025-05-15",
       {866668, 433334, 45, 4, 2}},
      {"fortnightly with tracking start",
       40000,
       "fortnightly",
       "2025-01-01",
       "2025-02-01",
       80000,
       "2025-03-01",
       {160000, 80000, 3, 2, 1}},
      {"unknown frequency counts weekly",
       50000,
       "",
       "2025-01-06",
       nullptr,
       0,
       "2025-01-27",
       {150000, 150000, 21, 3, 0}},
      {"days are calendar days across daylight saving",
       50000,
       "weekly",
       "2025-09-20",
       nullptr,
       0,
       "2025-09-30",
       {100000, 100000, 10, 2, 0}},
      {"fourteen days, nothing paid",
       50000,
       "weekly",
       "2026-02-15",
       nullptr,
       0,
       "2026-03-01",
       {100000, 100000, 14, 2, 0}},
      {"start today", 50000, "weekly", "2025-01-27", nullptr, 0, "2025-01-27", {}},
      {"start in the future", 50000, "weekly", "2025-02-01", nullptr, 0, "2025-01-27", {}},
      {"tracking start after today", 50000, "weekly", "2025-01-06", "2025-02-01", 0, "2025-01-27", {}},
      {"no rent", 0, "weekly", "2025-01-06", nullptr, 0, "2025-01-27", {}},
      {"no start", 50000, "weekly", nullptr, nullptr, 0, "2025-01-27", {}},
      {"no as-of date", 50000, "weekly", "2025-01-06", nullptr, 0, nullptr, {}},
  };
  for (const auto& c : cases) {
    // RentCentsPerPeriod is left at 0, so the weekly figure is converted to the row's frequency.
    ArrearsInput in{c.weekly, c.freq, D(c.start), D(c.from), c.paid, D(c.today), {}};
    EXPECT_EQ(CalcArrears(in), c.want) << c.name;
  }
}

TEST(CalcArrears, TwelveMonthsAtTheRentAsSet) {
  // Weekly $500 converted: $2,166.67 a month, rounded (not truncated to $2,166.66).
  ArrearsInput in{50000, "monthly", D("2025-01-01"), {}, 0, D("2025-12-02"), {}};
  // Rounding happens per period, before the sum: 50000 x 52 / 12 is 216666.67, charged as 216667
  // twelve times.
  EXPECT_EQ(CalcArrears(in).ExpectedCents, 12 * 216667);
  // $2,500 a month as set (weekly equivalent $576.92), paid on each of twelve due dates: nothing owed.
  ArrearsInput set{57692,
                   "monthly",
                   D("2026-01-31"),
                   {},
                   12 * 250000,
                   D("2027-01-30"),
                   {{*D("2026-01-31"), 57692, 250000, "monthly"}}};
  // The weekly figure converted would give 249999 a month, 12 cents short over the year; the
  // schedule row's own monthly amount gives the exact total.
  ArrearsResult r = CalcArrears(set);
  EXPECT_EQ(r.ExpectedCents, 3000000);
  EXPECT_EQ(r.ArrearsCents, 0);
  EXPECT_EQ(r.PeriodsDue, 12);
  EXPECT_EQ(r.PeriodsPaid, 12);
  // With no schedule, the periods are charged RentCentsPerPeriod, which takes precedence over the
  // conversion.
  set.Schedule.clear();
  set.RentCentsPerPeriod = 250000;
  EXPECT_EQ(CalcArrears(set).ArrearsCents, 0);
}

TEST(CalcArrears, EachPeriodAtTheRentInForce) {
  // A year at $500 a week, then $550: paid in full at each rate owes nothing, although the current
  // rent over every past week would claim 52 x $50 more.
  std::vector<rent::RentChange> sched = {{*D("2025-01-06"), 50000}, {*D("2026-01-05"), 55000}};
  // 52 weeks begin from 6 January to 29 December 2025, and four more on 5, 12, 19 and 26 January
  // 2026. The one beginning on 2 February is not yet due.
  ArrearsInput in{55000, "weekly", D("2025-01-06"), {}, 52 * 50000 + 4 * 55000, D("2026-02-02"), sched};
  ArrearsResult r = CalcArrears(in);
  EXPECT_EQ(r.ExpectedCents, 52 * 50000 + 4 * 55000);
  EXPECT_EQ(r.ArrearsCents, 0);
  EXPECT_EQ(r.PeriodsDue, 56);
  EXPECT_EQ(r.PeriodsPaid, 56);

  // One week short: the oldest unpaid week is the last one, begun 7 days ago.
  in.TotalPaidCents -= 55000;
  r = CalcArrears(in);
  EXPECT_EQ(r.ArrearsCents, 55000);
  EXPECT_EQ(r.DaysInArrears, 7);
  EXPECT_EQ(r.PeriodsPaid, 55);

  // Periods before the first schedule row cost nothing.
  std::vector<rent::RentChange> late = {{*D("2025-01-20"), 50000}};
  ArrearsInput early{50000, "weekly", D("2025-01-06"), {}, 0, D("2025-01-27"), late};
  r = CalcArrears(early);
  // The weeks of 6 and 13 January cost 0, so they count as due and also as paid with no payment
  // made. The week of 20 January is the first unpaid one, 7 days before the as-of date.
  EXPECT_EQ(r.ExpectedCents, 50000);
  EXPECT_EQ(r.PeriodsDue, 3);
  EXPECT_EQ(r.PeriodsPaid, 2);
  EXPECT_EQ(r.DaysInArrears, 7);
}
