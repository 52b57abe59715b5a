#include "arrears/tenancy.h"

#include <gtest/gtest.h>

using namespace arrears;

namespace {

rent::Date Day(const char* s) { return *rent::ParseDate(s); }

// A weekly tenancy from 2025-01-06 at $500 a week, live, with the schedule given (oldest first).
TenancyArrearsBasis weekly(std::int64_t paidCents,
                           std::vector<rent::RentChange> schedule = {{Day("2025-01-06"), 50000}}) {
  TenancyArrearsBasis b;
  b.startDate = "2025-01-06";
  b.activatedAt = "2025-01-01 09:00:00+00";
  b.paidCents = paidCents;
  b.schedule = std::move(schedule);
  for (const auto& row : b.schedule) b.frequencies.push_back(row.frequency.empty() ? "weekly" : row.frequency);
  return b;
}

}  // namespace

TEST(KeptArrearsFigure, RunsUntilTheFigureChanges) {
  struct Case {
    const char* name;
    TenancyArrearsBasis basis;
    const char* from;
    KeptArrearsFigure want;
  };
  TenancyArrearsBasis ended = weekly(0);
  ended.endDate = "2025-01-10";
  TenancyArrearsBasis ending = weekly(10'000'000);
  ending.endDate = "2025-02-10";
  TenancyArrearsBasis draft = weekly(0);
  draft.activatedAt.reset();
  const Case cases[] = {
      // Two weeks due and paid on the 20th; the third week falls due the next day.
      {"paid up to today, owing tomorrow",
       weekly(100000),
       "2025-01-20",
       {Day("2025-01-20"), Day("2025-01-20"), true, 50000, 0}},
      // Owing the week from the 13th, counted from its first day.
      {"owing, more tomorrow",
       weekly(50000),
       "2025-01-20",
       {Day("2025-01-20"), Day("2025-01-20"), true, 50000, 50000, Day("2025-01-13")}},
      // The week from the 20th is due from the 21st, the next from the 28th: owing the first in
      // part, counted from the 20th, up to the 27th.
      {"owing part of a week",
       weekly(120000),
       "2025-01-21",
       {Day("2025-01-21"), Day("2025-01-27"), true, 50000, 30000, Day("2025-01-20")}},
      {"paid far ahead: the longest run",
       weekly(10'000'000),
       "2025-01-20",
       {Day("2025-01-20"), Day("2025-01-20") + std::chrono::days(kKeptArrearsDays), true, 50000, 0}},
      {"a rent change ends the run the day before",
       weekly(10'000'000, {{Day("2025-01-06"), 50000}, {Day("2025-02-01"), 60000}}),
       "2025-01-20",
       {Day("2025-01-20"), Day("2025-01-31"), true, 50000, 0}},
      {"an end date ends the run on it", ending, "2025-01-20", {Day("2025-01-20"), Day("2025-02-10"), true, 50000, 0}},
      {"ended before: not current on any later day",
       ended,
       "2025-01-20",
       {Day("2025-01-20"), Day("9999-12-31"), false, 0, 0}},
      {"a draft counts and owes nothing",
       draft,
       "2025-01-20",
       {Day("2025-01-20"), Day("2025-01-20") + std::chrono::days(kKeptArrearsDays), true, 50000, 0}},
      {"no rent in force: does not count",
       weekly(0, {}),
       "2025-01-20",
       {Day("2025-01-20"), Day("2025-01-20") + std::chrono::days(kKeptArrearsDays), false, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(keptArrearsFigure(c.basis, Day(c.from)), c.want) << c.name;
}

TEST(KeptArrearsFigure, AgreesWithTheDailyFiguresOverItsRun) {
  // Each day of a figure's run gives what the pages work out on that day, its days in arrears
  // among them: a weekly tenancy paid five weeks with a rent rise, and one moved to a monthly rent
  // of a different amount a week, paid in part.
  TenancyArrearsBasis monthly =
      weekly(321000, {{Day("2025-01-06"), 50000}, {Day("2025-02-20"), 46154, 200000, "monthly"}});
  const TenancyArrearsBasis bases[] = {weekly(250000, {{Day("2025-01-06"), 50000}, {Day("2025-03-03"), 55000}}),
                                       monthly};
  for (const TenancyArrearsBasis& b : bases)
    for (rent::Date day = Day("2025-01-06"); day <= Day("2025-04-30"); day += std::chrono::days(1)) {
      const KeptArrearsFigure f = keptArrearsFigure(b, day);
      ASSERT_GE(f.until, f.from);
      for (rent::Date on = f.from; on <= f.until; on += std::chrono::days(1)) {
        const std::string text = rent::FormatDate(on);
        const auto owed = currentTenancyArrears(b, text, on);
        EXPECT_EQ(f.weeklyCents, currentTenancyRent(b, on).weeklyCents) << text;
        EXPECT_EQ(f.arrearsCents, owed ? owed->ArrearsCents : 0) << text;
        EXPECT_EQ(keptDaysInArrears(f.overdueSince, on), owed ? owed->DaysInArrears : 0) << text;
        EXPECT_EQ(f.overdueSince.has_value(), f.arrearsCents > 0) << text;
      }
      const rent::Date next = f.until + std::chrono::days(1);
      if (f.until < f.from + std::chrono::days(kKeptArrearsDays)) {
        const auto owed = currentTenancyArrears(b, rent::FormatDate(next), next);
        EXPECT_TRUE(currentTenancyRent(b, next).weeklyCents != f.weeklyCents ||
                    (owed ? owed->ArrearsCents : 0) != f.arrearsCents ||
                    (owed ? owed->DaysInArrears : 0) != keptDaysInArrears(f.overdueSince, next))
            << "the run from " << rent::FormatDate(day) << " stops short";
      }
    }
}
