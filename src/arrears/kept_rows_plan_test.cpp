// The reads of the kept arrears rows that lack a figure, by their plan on SQLite: beside an owner of
// 3,000 open tenancies whose every figure is kept until the same day (as the figures job leaves
// them), with the statistics of that file, each part of the read is a range of an
// (owner_id, kept_...) index, never every row of the owner.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "arrears/kept_rows.h"
#include "store/sqlite/query_plan_testing.h"
#include "store/testing/testdb.h"

namespace arrears {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(KeptRowsPlan, RowsLackingAFigureAreReadByRangeOfAKeptIndexOnceEveryFigureIsKept) {
  storetest::TestDB t;
  const std::string busy = t.AddOwner("busy@example.com");
  const std::string fresh = t.AddOwner("new@example.com");
  // The busy owner's rows all kept from and until the same days; the new owner's few, none kept yet.
  t->ExecNoRLS(
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 3000) "
      "INSERT INTO tenancy_arrears_watch (tenancy_id, owner_id, property_id, start_date, latest_rent_date, "
      "rent_positive, latest_weekly_cents, settled_until, kept_on, kept_until, kept_counts, kept_weekly_cents) "
      "SELECT 't' || x, $1, 'p' || x, '2025-01-01', '2026-01-05', 1, 50000, '2026-01-11', '2026-01-05', '2026-01-11', "
      "1, 50000 FROM c",
      {busy});
  t->ExecNoRLS(
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 5) "
      "INSERT INTO tenancy_arrears_watch (tenancy_id, owner_id, property_id, start_date) "
      "SELECT 'n' || x, $1, 'q' || x, '2026-01-01' FROM c",
      {fresh});
  t->RefreshStatistics();

  // The latest and the earliest today.
  const std::string latest = "2026-01-06", earliest = "2026-01-05";
  for (const auto& [what, sql] :
       {std::pair<std::string, std::string>{"the open rows", openLackingKeptFigure("SELECT w.tenancy_id", 2, 3)},
        {"every row", keptFigureLacking("w.tenancy_id", "w.owner_id = $1::uuid", 2, 3)}}) {
    SCOPED_TRACE(what);
    std::string plan;
    t->WithOwnerRead(busy, [&](store::Querier& q) {
      plan += store::sqlitetest::QueryPlan(q, sql, {q.OwnerID(), latest, earliest});
    });
    EXPECT_THAT(plan, HasSubstr("idx_tenancy_arrears_watch_owner_kept_until (owner_id=? AND kept_until=?)")) << plan;
    EXPECT_THAT(plan, Not(HasSubstr("(owner_id=?)\n"))) << plan;
    EXPECT_THAT(plan, Not(HasSubstr("SCAN w"))) << plan;
    // The rows lacking a figure are each owner's own: none of the busy owner's, all of the new one's.
    for (const auto& [who, want] : {std::pair{busy, 0}, std::pair{fresh, 5}}) {
      std::int64_t n = 0;
      t->WithOwnerRead(who, [&](store::Querier& q) {
        auto rows = q.Query(sql, {q.OwnerID(), latest, earliest});
        while (rows.Next()) ++n;
      });
      EXPECT_EQ(n, want) << who;
    }
  }
}

}  // namespace
}  // namespace arrears
