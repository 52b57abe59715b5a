// The passes over what a write changed, on SQLite.
#include <gmock/gmock.h>

#include <cstdint>

#include "matching/narrow_pass_cases.h"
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
    auto rows =
        q.Query("EXPLAIN QUERY PLAN " + matching::unmatchedCreditsOfAmountSQL(), {q.OwnerID(), std::int64_t{40000}});
    while (rows.Next()) {
      std::int64_t id = 0, parent = 0, unused = 0;
      std::string detail;
      rows.Scan(id, parent, unused, detail);
      plan += detail + "\n";
    }
  });
  EXPECT_THAT(plan, ::testing::HasSubstr("idx_transactions_unmatched_credits (owner_id=? AND amount_cents=?)"));
  EXPECT_THAT(plan, ::testing::Not(::testing::HasSubstr("TEMP B-TREE")));
}
