// Australian depreciation, capital works and land tax.
#include <gtest/gtest.h>

#include "jurisdiction/config.h"
#include "jurisdiction/tax.h"

namespace jurisdiction {
namespace {
using namespace std::chrono;

TimePoint day(year_month_day d) { return sys_days(d); }

// The 2024-25 year as the original tables count it: 1 July 2024 to the start of 30 June 2025.
const TimePoint kStart = day(2024y / July / 1);
const TimePoint kLastDay = day(2025y / June / 30);
const TimePoint kEnd = day(2025y / July / 1);

TEST(Depreciation, DiminishingValue) {
  EXPECT_DOUBLE_EQ(div40DVAccumulated(1000000, 10, day(2023y / July / 1), kStart), 200000);
  EXPECT_EQ(Div40DVDeduction(1000000, 10, day(2023y / July / 1), kStart, kLastDay), 159562);
  EXPECT_EQ(Div40DVDeduction(1000000, 10, day(2025y / January / 1), kStart, kLastDay), 98630);
  // Over the whole year, to the first instant of the next one: the full 20% of 800000.
  EXPECT_EQ(Div40DVDeduction(1000000, 10, day(2023y / July / 1), kStart, kEnd), 160000);
  EXPECT_EQ(Div40DVDeduction(1000000, 10, day(2025y / January / 1), kStart, kEnd), 99178);  // 181 days
  TaxYearRange y = GetByCode("QLD").TaxYearBounds(2025);
  EXPECT_EQ(Div40DVDeduction(1000000, 10, day(2023y / July / 1), y.Start, y.End), 160000);
}

TEST(Depreciation, DiminishingValueNeverExceedsWhatIsLeft) {
  // A one-year life has a 200% rate: the first year writes off the cost, no more.
  EXPECT_EQ(Div40DVDeduction(1000000, 1, day(2024y / July / 1), kStart, kEnd), 1000000);
  EXPECT_EQ(Div40DVDeduction(1000000, 1, day(2023y / July / 1), kStart, kEnd), 0);
  EXPECT_DOUBLE_EQ(div40DVAccumulated(1000000, 1, day(2020y / July / 1), kStart), 1000000);
  // Half a year at 200% is the whole cost too.
  EXPECT_EQ(Div40DVDeduction(1000000, 1, day(2025y / January / 1), kStart, kEnd), 991781);
  EXPECT_EQ(Div40DVDeduction(1000000, 1, day(2024y / August / 1), kStart, kEnd), 1000000);
}

TEST(Depreciation, PrimeCost) {
  EXPECT_EQ(Div40PCDeduction(1000000, 10, day(2023y / July / 1), kStart, kLastDay), 99726);
  EXPECT_EQ(Div40PCDeduction(1000000, 10, day(2023y / July / 1), kStart, kEnd), 100000);
  EXPECT_EQ(Div40PCDeduction(1000000, 2, day(2020y / July / 1), kStart, kLastDay), 0);
  // The last year claims only what remains: 365 + 182 days gone of a 2-year life.
  EXPECT_EQ(Div40PCDeduction(1000000, 2, day(2023y / January / 1), kStart, kEnd), 250685);
}

TEST(Depreciation, CapitalWorks) {
  EXPECT_EQ(Div43Deduction(30000000, 2.5, day(2000y / January / 1), kStart, kLastDay), 747945);
  EXPECT_EQ(Div43Deduction(30000000, 2.5, day(1987y / September / 14), kStart, kLastDay), 0);
  EXPECT_EQ(Div43Deduction(30000000, 2.5, day(1987y / September / 15), kStart, kLastDay), 747945);
  EXPECT_EQ(Div43Deduction(30000000, 2.5, day(2000y / January / 1), kStart, kEnd), 750000);
  // 2.5% runs for 40 years: from 15 Sep 1987 to 15 Sep 2027, so 2027-28 counts 76 days.
  EXPECT_EQ(Div43Deduction(30000000, 2.5, day(1987y / September / 15), day(2027y / July / 1), day(2028y / July / 1)),
            156164);
  EXPECT_EQ(Div43Deduction(30000000, 2.5, day(1987y / September / 15), day(2028y / July / 1), day(2029y / July / 1)),
            0);
}

TEST(Depreciation, NonsenseGivesZero) {
  const TimePoint bought = day(2023y / July / 1);
  for (int life : {0, -5}) {
    EXPECT_EQ(Div40DVDeduction(1000000, life, bought, kStart, kEnd), 0);
    EXPECT_EQ(Div40PCDeduction(1000000, life, bought, kStart, kEnd), 0);
  }
  EXPECT_EQ(Div40DVDeduction(-1000000, 10, bought, kStart, kEnd), 0);
  EXPECT_EQ(Div40PCDeduction(-1000000, 10, bought, kStart, kEnd), 0);
  EXPECT_EQ(Div43Deduction(-30000000, 2.5, bought, kStart, kEnd), 0);
  EXPECT_EQ(Div43Deduction(30000000, -2.5, bought, kStart, kEnd), 0);
  EXPECT_EQ(Div43Deduction(30000000, 0, bought, kStart, kEnd), 0);
  // Bought after the year ends.
  EXPECT_EQ(Div40DVDeduction(1000000, 10, day(2025y / August / 1), kStart, kEnd), 0);
  EXPECT_EQ(Div40PCDeduction(1000000, 10, day(2025y / August / 1), kStart, kEnd), 0);
  EXPECT_EQ(Div43Deduction(30000000, 2.5, day(2025y / August / 1), kStart, kEnd), 0);
}

TEST(LandTax, Estimates) {
  struct Row {
    const char* state;
    int64_t value;
    int64_t want;
  };
  const Row rows[] = {
      {"NSW", 200000000, 1480000},
      {"QLD", 1200000000, 19450000},
      {"QLD", 50000000, 0},
      {"VIC", 80000000, 160000},
      {"SA", 100000000, 215500},
      {"WA", 250000000, 1795000},
      {"ACT", 50000000, 560000},
      {"TAS", 8700001, 0},
      {"NT", 500000000, 0},
      {"NZ", 500000000, 0},
      {"XX", 500000000, 0},
      {"QLD", -100000000, 0},
      {"ACT", 0, 0},
  };
  for (const Row& r : rows) EXPECT_EQ(EstimateLandTax(r.state, r.value), r.want) << r.state << " " << r.value;
  EXPECT_TRUE(StateLandTaxBrackets("NT").empty());
  EXPECT_EQ(StateLandTaxBrackets("VIC").size(), 5u);
}

}  // namespace
}  // namespace jurisdiction
