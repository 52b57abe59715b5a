/*
 * Checks the ledger arithmetic on fixed dates, with today given like any other input. The first
 * tests fill in a Ledger, change a few fields and compare the rows and totals from run with
 * figures worked out by hand. The last two take buildRentPeriods as the reference: they add up its
 * counted rows and require settleRentPeriods, which sees only the sum of the payments, to reach
 * the same rent and shortfall. A change to how payments settle periods therefore has to be made in
 * both functions.
 */
#include "rent/ledger.h"

#include <gtest/gtest.h>

using namespace rent;

namespace {

// The text must be a valid date: the parsed result is dereferenced without a check.
Date D(const char* s) { return *ParseDate(s); }

// By default four weekly periods of 50000 are past (03-04, 03-11, 03-18, 03-25) and a fifth is due
// today, 04-01. Tests override fields before run; moving start or today changes these counts.
struct Ledger {
  const char* start = "2024-03-04";
  std::optional<Date> end, arrearsFrom;
  std::string freq = "weekly";
  std::vector<RentChange> sched{{D("2024-03-04"), 50000}};
  std::vector<Payment> pays;
  const char* today = "2024-04-01";
  RentLedger run() const { return buildRentPeriods(D(start), end, arrearsFrom, freq, sched, pays, D(today)); }
};

std::vector<Payment> firstExample() {
  return {{D("2024-03-04"), 50000, "rent 1"},
          {D("2024-03-12"), 50000, ""},
          {D("2024-03-18"), 30000, "part"},
          {D("2024-03-19"), 20000, "rest"}};
}

}  // namespace

TEST(BuildRentPeriods, WeeklyWithPartPaymentsAndArrears) {
  Ledger l;
  l.pays = firstExample();
  auto r = l.run();
  // 04-01 is 28 days after the start, so it begins period 4 counting from 0. The ledger stops only
  // at a period after today, which leaves today's as a fifth row.
  ASSERT_EQ(r.Periods.size(), 5u);
  struct Want {
    const char* due;
    bool paid;
    const char* paidDate;
    long late;
  } want[] = {{"2024-03-04", true, "2024-03-04", 0},
              {"2024-03-11", true, "2024-03-12", 1},
              {"2024-03-18", true, "2024-03-19", 1},
              {"2024-03-25", false, "", 7},
              {"2024-04-01", false, "", 0}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(r.Periods[i].DueDate, want[i].due);
    EXPECT_EQ(r.Periods[i].Paid, want[i].paid) << i;
    EXPECT_EQ(r.Periods[i].PaidDate, want[i].paidDate) << i;
    EXPECT_EQ(r.Periods[i].DaysLate, want[i].late) << i;
  }
  // Two payments settle this period; the first description that isn't empty is kept, while
  // PaidDate follows the last payment.
  EXPECT_EQ(r.Periods[2].Notes, "part");
  const auto& s = r.Stats;
  EXPECT_EQ(s.TotalArrearsCents, 50000);
  EXPECT_EQ(s.DaysInArrears, 7);
  // The period due today has a row but enters no total, hence 4 and not 5, and one unpaid period
  // rather than two.
  EXPECT_EQ(s.TotalPeriods, 4);
  EXPECT_EQ(s.PaidCount, 3);
  EXPECT_EQ(s.UnpaidCount, 1);
  EXPECT_EQ(s.OnTimeCount, 3);
  EXPECT_EQ(s.MaxDaysLate, 7);
  // 0 + 1 + 1 for the paid periods and 7 for the unpaid one.
  EXPECT_EQ(s.SumDaysLate, 9);

  // 30000 on 03-21 leaves the 03-18 period short until the 20000 of 03-22, so it is 4 days late.
  // That is over the 1 day allowed, and OnTimeCount falls from 3 to 2.
  l.pays[2].date = D("2024-03-21");
  l.pays[3].date = D("2024-03-22");
  r = l.run();
  EXPECT_EQ(r.Periods[2].PaidDate, "2024-03-22");
  EXPECT_EQ(r.Periods[2].DaysLate, 4);
  EXPECT_EQ(r.Stats.OnTimeCount, 2);
}

TEST(BuildRentPeriods, PrepaidPartAndTracking) {
  Ledger prepaid;
  // 150000 covers three periods. The second and third take no new payment and keep 03-04 as their
  // paid date, which puts them 7 and 14 days early.
  prepaid.pays = {{D("2024-03-04"), 150000, ""}};
  auto r = prepaid.run();
  EXPECT_EQ(r.Periods[1].DaysLate, -7);
  EXPECT_EQ(r.Periods[2].DaysLate, -14);
  // The unpaid 03-25 period counts too: -7 - 14 + 7.
  EXPECT_EQ(r.Stats.SumDaysLate, -14);
  EXPECT_EQ(r.Stats.MaxDaysLate, 7);
  EXPECT_EQ(r.Stats.OnTimeCount, 3);
  EXPECT_EQ(r.Stats.TotalArrearsCents, 50000);  // 03-25 unpaid

  // Rent paid before the start counts.
  Ledger early;
  // With no tracking start no payment is skipped for its date, and 250000 covers all five periods,
  // today's included.
  early.pays = {{D("2024-03-01"), 250000, ""}};
  EXPECT_EQ(early.run().Stats.TotalArrearsCents, 0);

  Ledger part;
  part.pays = {{D("2024-03-04"), 50000, ""}, {D("2024-03-11"), 20000, ""}};
  r = part.run();
  EXPECT_EQ(r.Periods[1].PaidAmountCents, 20000);
  // The 20000 stays with the 03-11 period and leaves it 30000 short. The credit is then set to 0,
  // so 03-18 and 03-25 each owe their full 50000.
  EXPECT_EQ(r.Stats.TotalArrearsCents, 30000 + 50000 + 50000);
  EXPECT_EQ(r.Stats.DaysInArrears, 21);

  Ledger tracked;
  tracked.pays = firstExample();
  // Payments of 03-04 and 03-12 are dropped and don't carry into tracked periods. The 30000 and
  // 20000 that remain settle 03-18, leaving only 03-25 owing.
  tracked.arrearsFrom = D("2024-03-18");
  r = tracked.run();
  EXPECT_TRUE(r.Periods[0].PreTracking);
  EXPECT_FALSE(r.Periods[0].Paid);
  // A period before tracking still shows its days to today, 03-04 to 04-01, though it adds nothing
  // to the totals.
  EXPECT_EQ(r.Periods[0].DaysLate, 28);
  EXPECT_TRUE(r.Periods[2].Paid);
  EXPECT_EQ(r.Periods[2].PaidDate, "2024-03-19");
  EXPECT_EQ(r.Stats.TotalPeriods, 2);
  EXPECT_EQ(r.Stats.TotalArrearsCents, 50000);

  Ledger ended;
  ended.end = D("2024-03-18");
  r = ended.run();
  EXPECT_EQ(r.Periods.back().DueDate, "2024-03-18");
  // The end date limits which periods are listed, and one beginning on that day is included.
  // Lateness still runs to today: 03-18 to 04-01 is 14 days.
  EXPECT_EQ(r.Periods.back().DaysLate, 14);

  for (const char* start : {"2024-04-02"}) {
    Ledger later;
    later.start = start;
    EXPECT_TRUE(later.run().Periods.empty());
  }
  Ledger backwards;
  backwards.end = D("2024-03-01");
  EXPECT_TRUE(backwards.run().Periods.empty());
}

TEST(BuildRentPeriods, MonthlyCountsFromTheStartAndRisesApplyFromTheNextPeriod) {
  Ledger l;
  l.start = "2024-01-31";
  l.freq = "monthly";
  // The second number is the weekly rent, the third the amount per period of the named frequency:
  // 200000 * 12 / 52 is 46154 rounded.
  l.sched = {{D("2024-01-31"), 46154, 200000, "monthly"}, {D("2024-04-01"), 60000, 260000, "monthly"}};
  l.pays = {{D("2024-01-31"), 200000, ""}, {D("2024-02-29"), 200000, ""}, {D("2024-03-31"), 200000, ""}};
  l.today = "2024-06-01";
  auto r = l.run();
  std::vector<std::string> due;
  std::vector<std::int64_t> amounts;
  for (const auto& p : r.Periods) {
    due.push_back(p.DueDate);
    amounts.push_back(p.DueAmountCents);
  }
  // Each date is counted from the start, not from the period before, so March returns to the 31st
  // after February's 29th.
  EXPECT_EQ(due, (std::vector<std::string>{"2024-01-31", "2024-02-29", "2024-03-31", "2024-04-30", "2024-05-31"}));
  EXPECT_EQ(amounts, (std::vector<std::int64_t>{200000, 200000, 200000, 260000, 260000}));
  // The rise of 04-01 leaves the 03-31 period at the old rent. The three payments settle the
  // periods up to then, and 04-30 and 05-31 owe 260000 each.
  EXPECT_EQ(r.Stats.TotalArrearsCents, 520000);
  EXPECT_EQ(r.Stats.DaysInArrears, 32);

  Ledger fortnightly;
  fortnightly.freq = "fortnightly";
  // A row with a weekly rent alone is charged at twice that per fortnight: 2 * 40000.
  fortnightly.sched = {{D("2024-03-04"), 40000}};
  r = fortnightly.run();
  ASSERT_EQ(r.Periods.size(), 3u);
  EXPECT_EQ(r.Periods[1].DueDate, "2024-03-18");
  EXPECT_EQ(r.Periods[1].DueAmountCents, 80000);
}

TEST(BuildRentPeriods, NoRentAndCalendarDays) {
  Ledger none;
  none.sched.clear();
  none.pays = firstExample();
  auto r = none.run();
  // With no schedule the rent is 0, which needs no credit: the period counts as paid, but no
  // payment is taken and the paid date stays empty. It is in TotalPeriods, yet neither PaidCount
  // nor UnpaidCount takes a period with nothing due.
  EXPECT_TRUE(r.Periods[0].Paid);
  EXPECT_EQ(r.Periods[0].PaidDate, "");
  EXPECT_EQ(r.Stats.TotalPeriods, 4);
  EXPECT_EQ(r.Stats.PaidCount + r.Stats.UnpaidCount, 0);

  // Across New Zealand's daylight-saving start: calendar days.
  Ledger dst;
  dst.start = "2024-09-20";
  dst.sched = {{D("2024-09-20"), 50000}};
  dst.freq = "monthly";
  dst.today = "2024-10-01";
  // 09-20 to 10-01 spans a 23-hour day in New Zealand; elapsed hours cut to whole days would give
  // 10.
  EXPECT_EQ(dst.run().Stats.DaysInArrears, 11);
}

TEST(BuildRentPeriods, RentAsSetIsChargedExactly) {
  // $2,500 a month, paid on each due date for a year (from the 31st: the short months' last days),
  // and $1,234.57 a fortnight paid likewise: nothing is owed, each period charges the amount set.
  struct Case {
    const char* freq;
    std::int64_t weekly, perPeriod;
    const char* today;
  } cases[] = {{"monthly", 57692, 250000, "2027-01-31"}, {"fortnightly", 61729, 123457, "2027-01-30"}};
  for (const auto& c : cases) {
    Ledger l;
    l.start = "2026-01-31";
    l.freq = c.freq;
    l.today = c.today;
    // The per-period amount must win over the weekly one, which is rounded: 61729 * 2 is 123458, a
    // cent above the 123457 set.
    l.sched = {{D("2026-01-31"), c.weekly, c.perPeriod, c.freq}};
    for (long n = 0;; ++n) {
      const Date due = advancePeriods(D(l.start), n, c.freq);
      // Stops before a period due today, as the ledger's totals do, so the number of payments
      // equals TotalPeriods: 12 by month, 26 by fortnight.
      if (due >= D(c.today)) break;
      l.pays.push_back({due, c.perPeriod, "rent"});
    }
    auto r = l.run();
    EXPECT_EQ(r.Stats.TotalArrearsCents, 0) << c.freq;
    EXPECT_EQ(r.Stats.UnpaidCount, 0) << c.freq;
    EXPECT_EQ(r.Stats.TotalPeriods, static_cast<long>(l.pays.size())) << c.freq;
    for (const auto& p : r.Periods) EXPECT_EQ(p.DueAmountCents, c.perPeriod) << c.freq << " " << p.DueDate;
  }
}

TEST(SettleRentPeriods, AgreesWithTheLedgerFromThePaymentsSumAlone) {
  // Each case's periods due before today, settled from the sum of the payments the ledger would
  // use, come to the ledger's own: the rent expected, what is short, and each short period's due
  // date, rent, part paid and days late (a payment before the start, one after today, a tracking
  // start, a rent change and a free week among them).
  struct Case {
    const char* name;
    const char* start;
    const char* arrearsFrom;  // "" for none
    const char* freq;
    std::vector<RentChange> sched;
    std::vector<Payment> pays;
    const char* today;
  };
  // In the tracking case the payment of 03-05 is left out; the 60000 of 03-19 pays 03-18 and
  // leaves 10000 towards 03-25, so the shortfalls are 40000, 50000 and 50000.
  const std::vector<Case> cases = {
      {"part paid", "2024-03-04", "", "weekly", {{D("2024-03-04"), 50000}}, firstExample(), "2024-04-01"},
      {"short then short again",
       "2024-03-04",
       "",
       "weekly",
       {{D("2024-03-04"), 50000}},
       {{D("2024-03-04"), 50000, ""}, {D("2024-03-11"), 50000, ""}, {D("2024-03-18"), 30000, ""}},
       "2024-04-15"},
      {"nothing paid", "2024-03-04", "", "weekly", {{D("2024-03-04"), 50000}}, {}, "2024-03-26"},
      {"one late payment covers all",
       "2024-03-04",
       "",
       "weekly",
       {{D("2024-03-04"), 50000}},
       {{D("2024-03-25"), 150000, ""}},
       "2024-03-26"},
      {"paid before the start and after today",
       "2024-03-04",
       "",
       "weekly",
       {{D("2024-03-04"), 50000}},
       {{D("2024-02-20"), 70000, ""}, {D("2024-05-01"), 40000, ""}},
       "2024-03-26"},
      {"tracking from later on",
       "2024-03-04",
       "2024-03-18",
       "weekly",
       {{D("2024-03-04"), 50000}},
       {{D("2024-03-05"), 50000, ""}, {D("2024-03-19"), 60000, ""}},
       "2024-04-09"},
      {"rent change and a free week",
       "2024-01-10",
       "",
       "fortnightly",
       {{D("2024-01-10"), 40000}, {D("2024-02-07"), 0}, {D("2024-02-21"), 45000}},
       {{D("2024-01-10"), 80000, ""}, {D("2024-03-01"), 85000, ""}},
       "2024-04-20"},
      {"monthly from the 31st",
       "2024-01-31",
       "",
       "monthly",
       {{D("2024-01-31"), 100}},
       {{D("2024-02-01"), 433, ""}, {D("2024-03-01"), 500, ""}},
       "2024-06-15"},
      {"starts today",
       "2024-03-04",
       "",
       "weekly",
       {{D("2024-03-04"), 50000}},
       {{D("2024-03-04"), 50000, ""}},
       "2024-03-04"},
      {"starts after today", "2024-05-04", "", "weekly", {{D("2024-03-04"), 50000}}, {}, "2024-03-04"},
  };
  for (const auto& c : cases) {
    const std::optional<Date> from = *c.arrearsFrom ? std::optional<Date>(D(c.arrearsFrom)) : std::nullopt;
    const Date today = D(c.today);
    const RentLedger ledger = buildRentPeriods(D(c.start), std::nullopt, from, c.freq, c.sched, c.pays, today);
    std::int64_t expected = 0, shortfall = 0, credit = 0;
    std::vector<RentShortPeriod> shortPeriods;
    for (const auto& p : ledger.Periods) {
      const Date due = D(p.DueDate.c_str());
      // settleRentPeriods leaves out periods before tracking and those due today or later, so
      // their rows are skipped here.
      if (p.PreTracking || due >= today) continue;
      expected += p.DueAmountCents;
      // A paid row carries its full rent as the amount paid, so only short periods pass; a free
      // period never does.
      if (p.PaidAmountCents < p.DueAmountCents) {
        shortfall += p.DueAmountCents - p.PaidAmountCents;
        shortPeriods.push_back({due, p.DueAmountCents, p.PaidAmountCents, p.DaysLate});
      }
    }
    // Payments dated after today are summed too, because the ledger uses them: 70000 and 40000 pay
    // two periods of 50000 and leave 10000 for the third.
    for (const auto& p : c.pays)
      if (!from || p.date >= *from) credit += p.amountCents;
    const RentSettlement s = settleRentPeriods(D(c.start), from, c.freq, c.sched, credit, today, true);
    EXPECT_EQ(s.ExpectedCents, expected) << c.name;
    EXPECT_EQ(s.ShortfallCents, shortfall) << c.name;
    // Must stop the test on a mismatch, as the loop below indexes both lists.
    ASSERT_EQ(s.Short.size(), shortPeriods.size()) << c.name;
    for (size_t i = 0; i < shortPeriods.size(); ++i) {
      EXPECT_EQ(s.Short[i].due, shortPeriods[i].due) << c.name << " " << i;
      EXPECT_EQ(s.Short[i].dueCents, shortPeriods[i].dueCents) << c.name << " " << i;
      EXPECT_EQ(s.Short[i].paidCents, shortPeriods[i].paidCents) << c.name << " " << i;
      EXPECT_EQ(s.Short[i].daysLate, shortPeriods[i].daysLate) << c.name << " " << i;
    }
    // Without short periods, and with these schedules in date order, the sums come from counting
    // periods per schedule row; the call above walked them one by one.
    const RentSettlement sums = settleRentPeriods(D(c.start), from, c.freq, c.sched, credit, today, false);
    EXPECT_TRUE(sums.Short.empty()) << c.name;
    EXPECT_EQ(sums.ExpectedCents, expected) << c.name;
    EXPECT_EQ(sums.ShortfallCents, shortfall) << c.name;
  }
}

TEST(SettleRentPeriods, SumsWithoutThePeriodsAgreeWithTheLedgerOverYears) {
  // The sums alone (no short periods asked for) against the ledger's periods, over starts at the end
  // of a month and on the 29th of February, tracking starts before, inside and after the periods,
  // schedules with rows before the start, two rows on one date, a free spell, a row after today, rows out of date
  // order, credits from none to more than is due, and todays years on.
  const std::vector<std::vector<RentChange>> schedules = {
      {{D("2019-06-03"), 45000}},
      {{D("2021-01-31"), 40000, 170000, "monthly"},
       {D("2022-02-28"), 42000},
       {D("2022-02-28"), 43000, 90000, "fortnightly"},
       {D("2023-05-01"), 0},
       {D("2023-08-15"), 47000},
       {D("2027-01-01"), 99000}},
      {{D("2022-03-01"), 50000}, {D("2022-03-02"), 51000}, {D("2022-03-09"), 52000}},
      {{D("2023-01-01"), 50000}, {D("2021-01-01"), 40000}},  // out of date order: the last row on or before a day
      {},
  };
  // A frequency that is neither monthly nor fortnightly is stepped by 7 days in settleRentPeriods;
  // "yearly" holds the ledger to the same. Some starts fall after today and some tracking starts
  // after every today, where both sides must give 0.
  for (const char* start : {"2020-02-29", "2021-01-31", "2022-03-04", "2023-12-30"})
    for (const char* freq : {"weekly", "fortnightly", "monthly", "yearly"})
      for (const char* arrearsFrom : {"", "2019-01-01", "2022-03-05", "2024-02-29", "2030-01-01"})
        for (const auto& sched : schedules)
          for (const char* today : {"2020-02-29", "2022-03-04", "2024-03-01", "2026-12-29"})
            for (const std::int64_t credit : {0LL, 90000LL, 5000000LL, 100000000LL}) {
              const std::optional<Date> from = *arrearsFrom ? std::optional<Date>(D(arrearsFrom)) : std::nullopt;
              // One payment of the whole credit, on the day tracking starts: the ledger uses it all.
              const Date paidOn = from && *from > D(start) ? *from : D(start);
              const std::vector<Payment> pays =
                  credit ? std::vector<Payment>{{paidOn, credit, ""}} : std::vector<Payment>{};
              const RentLedger ledger = buildRentPeriods(D(start), std::nullopt, from, freq, sched, pays, D(today));
              std::int64_t expected = 0, shortfall = 0;
              for (const auto& p : ledger.Periods) {
                if (p.PreTracking || D(p.DueDate.c_str()) >= D(today)) continue;
                expected += p.DueAmountCents;
                shortfall += std::max<std::int64_t>(0, p.DueAmountCents - p.PaidAmountCents);
              }
              // Example: weekly from 2022-03-04, untracked, today 2024-03-01, the three-row
              // schedule. The row of 03-01 covers no period, that of 03-02 covers one at 51000 and
              // that of 03-09 the other 103 at 52000, 5407000 in all; a credit of 5000000 leaves
              // 407000 short.
              const RentSettlement s = settleRentPeriods(D(start), from, freq, sched, credit, D(today), false);
              const std::string name = std::string(start) + " " + freq + " from '" + arrearsFrom + "' " + today + " " +
                                       std::to_string(sched.size()) + " rows, credit " + std::to_string(credit);
              // Stops at the first combination that differs, and the name gives its inputs; there
              // are 6400 combinations.
              ASSERT_EQ(s.ExpectedCents, expected) << name;
              ASSERT_EQ(s.ShortfallCents, shortfall) << name;
            }
}
