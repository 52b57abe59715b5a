// The passes over what a write changed, on SQLite.
#include <gmock/gmock.h>

#include <cstdint>

#include "matching/narrow_pass_cases.h"
#include "store/sqlite/query_plan_testing.h"
#include "store/sqlite/sqlite_store.h"
#include "store/testing/testdb.h"

TEST(NarrowPass, RentChangesMatchAsTheWholePass) {
  storetest::TestDB t;
  const std::string a = t.AddOwner("a@example.com"), b = t.AddOwner("b@example.com");
  matchingtest::RunRentChangesMatchAsTheWholePass(t.db(), a, b);
}

TEST(NarrowPass, RentChangeCasesMatchAsTheWholePass) {
  storetest::TestDB t;
  const std::string a = t.AddOwner("a@example.com"), b = t.AddOwner("b@example.com");
  matchingtest::RunRentChangeCasesMatchAsTheWholePass(t.db(), a, b);
}

TEST(NarrowPass, NewLinesMatchAsTheWholePass) {
  storetest::TestDB t;
  const std::string a = t.AddOwner("a@example.com"), b = t.AddOwner("b@example.com");
  matchingtest::RunNewLinesMatchAsTheWholePass(t.db(), a, b);
}

TEST(NarrowPass, LetsMatchAsTheWholePass) {
  storetest::TestDB t;
  const std::string a = t.AddOwner("a@example.com"), b = t.AddOwner("b@example.com");
  matchingtest::RunLetsMatchAsTheWholePass(t.db(), a, b);
}

// A pass reads the unmatched credits of an amount by a search of the unmatched-credit index at it,
// and not a walk of every unmatched credit of the owner, also with the sampled statistics of a
// ledger of thousands of them.
TEST(NarrowPass, CreditsOfAnAmountAreReadByASearchAtIt) {
  storetest::TestDB t;
  const std::string owner = t.AddOwner("a@example.com");
  t.db().WithOwner(owner, [&](store::Querier& q) {
    for (int i = 0; i < 3000; ++i) moneyseed::line(q, owner, "2026-02-20", 40000 + (i % 30) * 100, "rent");
  });
  t->RefreshStatistics();
  std::string plan;
  t.db().WithOwnerRead(owner, [&](store::Querier& q) {
    plan +=
        store::sqlitetest::QueryPlan(q, matching::unmatchedCreditsOfAmountSQL(), {q.OwnerID(), std::int64_t{40000}});
  });
  EXPECT_THAT(plan, ::testing::HasSubstr("idx_transactions_unmatched_credits (owner_id=? AND amount_cents=?)"));
  EXPECT_THAT(plan, ::testing::Not(::testing::HasSubstr("TEMP B-TREE")));
}

// A probe of the other properties paid near an amount walks the rent rows of its weekly amounts
// by the owner's weekly-rent index, each checked by its own property's rows, so that it stops at
// its limit: not a list of every property ever paid the rent, read before the first is checked.
TEST(NarrowPass, OtherPropertiesPaidNearAreFoundByTheWeeklyRentIndex) {
  storetest::TestDB t;
  const std::string owner = t.AddOwner("a@example.com");
  matchingtest::Book book{t.db(), owner, {}};
  for (int i = 0; i < 300; ++i) {
    book.let("Tenant " + std::to_string(i), 40000 + (i % 30) * 500);
    if (i % 3 == 0) book.rent(book.properties.back().second, "2026-02-01", 40000 + (i % 29) * 500);
  }
  t->RefreshStatistics();
  std::string plan;
  t.db().WithOwnerRead(owner, [&](store::Querier& q) {
    std::vector<store::Arg> args{q.OwnerID()};
    jurisdiction::AppendTodayArgs(args, matchingtest::today());
    args.emplace_back(book.properties.front().second);
    for (std::int64_t week : {44999, 45000, 45001, 22500, 45000}) args.emplace_back(week);
    args.emplace_back(std::int64_t{2});
    auto rows = q.Query("EXPLAIN QUERY PLAN " + matching::otherPropertiesPaidNearSQL(), args);
    while (rows.Next()) {
      std::int64_t id = 0, parent = 0, unused = 0;
      std::string detail;
      rows.Scan(id, parent, unused, detail);
      plan += detail + "\n";
    }
  });
  EXPECT_THAT(plan, ::testing::HasSubstr(
                        "SEARCH r2 USING INDEX idx_rent_schedule_owner_weekly (owner_id=? AND weekly_rent_cents=?)"));
  EXPECT_THAT(plan, ::testing::Not(::testing::HasSubstr("LIST SUBQUERY")));
  EXPECT_THAT(plan, ::testing::Not(::testing::HasSubstr("TEMP B-TREE")));
  EXPECT_THAT(plan, ::testing::HasSubstr("SEARCH r3 USING COVERING INDEX"));
  EXPECT_THAT(plan, ::testing::HasSubstr("SEARCH t USING COVERING INDEX idx_tenancies_property_owner"));
  for (const char* walk : {"SCAN r2", "SCAN r3", "SCAN p", "SCAN t"})
    EXPECT_THAT(plan, ::testing::Not(::testing::HasSubstr(walk))) << walk;
}
