// Tests of the damage-claim calculation and the tribunal labels.
#include "model/tribunal.h"

#include <gtest/gtest.h>

#include "model/dates.h"

namespace model {
namespace {

// Checks the claim arithmetic, the item type tables, the case labels and the date parser the claim
// relies on. The claim tests each start from a new carpet(), half damaged and about halfway
// through its ten-year life, and change only the fields under test. CalculateDamageClaim writes
// into the item it is given, so some tests also read the derived fields afterwards.
TribunalDamageItem carpet() {
  TribunalDamageItem it;
  it.ItemType = "carpet";
  it.UsefulLifeYears = *ItemUsefulLife("carpet");
  it.InstallDate = "2015-01-01";
  it.DamageDate = "2020-01-01";
  it.TotalQuantity = 4;
  it.DamagedQuantity = 2;
  it.ReplacementCostCents = 200000;
  return it;
}

// Affects a result only where the damage date does not parse; the other items carry a valid one.
const Instant kNow = *ParseDate("2024-06-30");

TEST(DamageClaim, DepreciatesOverTheUsefulLife) {
  auto it = carpet();
  // 2015-01-01 to 2020-01-01 is 1826 days, or 43824 hours; divided by 8766 that is 4.99932 years,
  // just under five because the year is taken as 365.25 days.
  EXPECT_EQ(CalculateDamageClaim(it, kNow), 50007);
  EXPECT_NEAR(it.AgeYears, 4.99932, 1e-5);
  EXPECT_NEAR(it.RemainingYears, 5.00068, 1e-5);
  EXPECT_NEAR(it.LifeFraction, 0.500068, 1e-6);
  EXPECT_DOUBLE_EQ(it.DamagedFraction, 0.5);
}

TEST(DamageClaim, Cases) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*change)(TribunalDamageItem&);
    std::int64_t want;
  };
  const Case cases[] = {
      {"damaged more than the total counts as the whole", [](auto& i) { i.DamagedQuantity = 9; }, 100014},
      {"older than its useful life", [](auto& i) { i.InstallDate = "2000-01-01"; }, 0},
      {"no install date: no depreciation", [](auto& i) { i.InstallDate.reset(); }, 100000},
      {"empty install date: no depreciation", [](auto& i) { i.InstallDate = ""; }, 100000},
      {"unparseable install date: no depreciation", [](auto& i) { i.InstallDate = "2015-02-30"; }, 100000},
      {"zero total quantity", [](auto& i) { i.TotalQuantity = 0; }, 0},
      {"zero useful life", [](auto& i) { i.UsefulLifeYears = 0; }, 0},
      {"zero replacement cost", [](auto& i) { i.ReplacementCostCents = 0; }, 0},
      {"unparseable damage date: today instead",
       [](auto& i) {
         // Up to kNow this is 1461 days, exactly four years of 365.25 days, so six tenths of the
         // 100000 cents remain.
         i.InstallDate = "2020-06-30";
         i.DamageDate = "soon";
       },
       60000},
      {"half a cent rounds away from zero",
       [](auto& i) {
         // Without depreciation, half of 3 cents is 1.5, which rounds to 2.
         i.InstallDate.reset();
         i.ReplacementCostCents = 3;
       },
       2},
  };
  for (const auto& c : cases) {
    // A new item for each case keeps one row's change out of the next.
    auto it = carpet();
    c.change(it);
    EXPECT_EQ(CalculateDamageClaim(it, kNow), c.want) << c.name;
  }
}

TEST(DamageClaim, ExpiredItemKeepsItsFractions) {
  auto it = carpet();
  // Twenty years before the damage date, against a life of ten, so RemainingYears comes out at
  // about -10.
  it.InstallDate = "2000-01-01";
  EXPECT_EQ(CalculateDamageClaim(it, kNow), 0);
  EXPECT_EQ(it.LifeFraction, 0);
  EXPECT_DOUBLE_EQ(it.DamagedFraction, 0.5);
  EXPECT_LT(it.RemainingYears, 0);

  // Without an install date the age fields keep what they held.
  auto fresh = carpet();
  fresh.InstallDate.reset();
  // An arbitrary marker: it survives because the age is written only once an install date has
  // parsed.
  fresh.AgeYears = 7;
  CalculateDamageClaim(fresh, kNow);
  EXPECT_EQ(fresh.AgeYears, 7);
  EXPECT_EQ(fresh.LifeFraction, 1);
}

TEST(Tribunal, ItemTypesAndLabels) {
  ASSERT_EQ(ItemTypes().size(), 12u);
  EXPECT_EQ(ItemTypes().front(), "carpet");
  EXPECT_EQ(ItemTypes().back(), "other");
  // Guards the separate list of names against drifting from the table: a name without a table row
  // would fail here.
  for (auto t : ItemTypes()) {
    EXPECT_TRUE(ItemUsefulLife(t).has_value()) << t;
    EXPECT_TRUE(ItemTypeLabel(t).has_value()) << t;
  }
  EXPECT_EQ(*ItemUsefulLife("door"), 20);
  EXPECT_EQ(*ItemTypeLabel("hot_water"), "Hot water cylinder");
  EXPECT_FALSE(ItemUsefulLife("roof").has_value());

  EXPECT_EQ(CaseStatusColor("hearing"), "bg-amber-100 text-amber-700");
  EXPECT_EQ(CaseStatusColor("closed"), "bg-gray-100 text-gray-500");
  EXPECT_EQ(CaseStatusColor("draft"), "bg-gray-100 text-gray-600");
  // An unknown status shares the draft colour, while an unknown case type below becomes "Other"
  // and an unknown status label comes back unchanged.
  EXPECT_EQ(CaseStatusColor("odd"), "bg-gray-100 text-gray-600");
  EXPECT_EQ(CaseTypeLabel("combined"), "Arrears + damage");
  EXPECT_EQ(CaseTypeLabel("odd"), "Other");
  EXPECT_EQ(CaseStatusLabel("decided"), "Decided");
  EXPECT_EQ(CaseStatusLabel("appealed"), "appealed");
}

// Dates must exist in the calendar, have two-digit months and carry nothing after the day.
TEST(Dates, ParseDate) {
  EXPECT_TRUE(ParseDate("2024-02-29"));
  EXPECT_FALSE(ParseDate("2023-02-29"));
  EXPECT_FALSE(ParseDate("2024-2-09"));
  EXPECT_FALSE(ParseDate("2024-02-09T00:00"));
  EXPECT_FALSE(ParseDate(""));
  EXPECT_EQ(*ParseDate("1970-01-02"), Instant(std::chrono::hours(24)));
}

}  // namespace
}  // namespace model
