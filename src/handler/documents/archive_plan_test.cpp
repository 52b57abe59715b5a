// The account archive's statements of the latest rows on SQLite: each reads the owner's entries of
// its index in the order it shows and sorts nothing, so it stops at its 2,000 rows however many the
// owner has, with the statistics of an empty database and with those of a long history.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "handler/documents/documents.h"
#include "handler/tenancies/tenancy_fixture_testing.h"
#include "ledger/money_fixture_testing.h"
#include "store/sqlite/query_plan_testing.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct ArchivePlan : tenancytest::Fixture, ::testing::Test {
  std::string plan(const std::string& sql) {
    std::string out;
    t->WithOwnerRead(owner, [&](store::Querier& q) { out += store::sqlitetest::QueryPlan(q, sql, {owner}); });
    return out;
  }
};

TEST_F(ArchivePlan, TheLatestRowsAreReadInTheirOrderFromAnIndex) {
  struct Case {
    std::string sql, read;
  };
  const Case cases[] = {
      {handler::accountArchiveLinesSQL(), "SEARCH t USING INDEX idx_transactions_date (owner_id=?)"},
      {handler::accountArchiveCommunicationsSQL(), "SEARCH c USING INDEX idx_crm_log_owner_created (owner_id=?)"},
  };
  for (const bool history : {false, true}) {
    SCOPED_TRACE(history ? "statistics of a long history" : "statistics of an empty database");
    if (history) {
      t->WithAdmin([&](store::Querier& q) { moneyfixture::linesInBulk(q, owner, "2020-01-01", 3000); });
      t->ExecNoRLS(
          "WITH RECURSIVE i(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM i WHERE n < 2999) "
          "INSERT INTO crm_log (id, owner_id, body, created_at) "
          "SELECT printf('f2000000-0000-4000-8000-%012d', n), $1, 'Called ' || n, "
          "datetime('2020-01-01', '+' || n || ' hours') FROM i",
          {owner});
      t->RefreshStatistics();
    }
    for (const auto& c : cases) {
      const std::string p = plan(c.sql);
      EXPECT_THAT(p, HasSubstr(c.read));
      EXPECT_THAT(p, Not(HasSubstr("TEMP B-TREE")));
    }
  }
}

}  // namespace
