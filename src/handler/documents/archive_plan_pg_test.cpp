// The account archive's statements of the latest rows on PostgreSQL, as the application role with
// row-level security on, under the plan a read keeps for any owner: beside an account of 3,000 bank
// lines and 3,000 communications, each reads the owner's entries of its index in the order it shows
// and stops at its 2,000 rows (no sort of all of them); an account with none reads nothing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "handler/documents/documents.h"
#include "handler/portals/plan_reads_testing.h"
#include "ledger/money_fixture_testing.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

const std::string kBusy = "d5000000-0000-4000-8000-000000000001", kNew = "d5000000-0000-4000-8000-000000000002";

void nodesOf(const nlohmann::json& node, std::vector<std::string>& out) {
  out.push_back(node.value("Node Type", std::string()) + " " + node.value("Index Name", std::string()) + " on " +
                node.value("Relation Name", std::string()));
  if (node.contains("Plans"))
    for (const auto& child : node["Plans"]) nodesOf(child, out);
}

class ArchivePlanPG : public plantest::PlanTest {
 protected:
  void SetUp() override {
    openDatabase("archiveplan");
    const std::string busy = "'" + kBusy + "'::uuid";
    const std::string rows = " FROM generate_series(0, 2999) i";
    pgtest::AdminExec(url, "INSERT INTO owners (id, email, full_name) VALUES (" + busy +
                               ", 'busy@example.com', 'Busy'), ('" + kNew + "', 'new@example.com', 'New')");
    db->WithAdmin([&](store::Querier& q) { moneyfixture::linesInBulk(q, kBusy, "2020-01-01", 3000); });
    pgtest::AdminExec(url, "INSERT INTO crm_log (id, owner_id, body, created_at) SELECT " +
                               plantest::seriesID("f2000000") + ", " + busy +
                               ", 'Called ' || i, TIMESTAMPTZ '2020-01-01 00:00:00+00' + i * INTERVAL '1 hour'" + rows);
    pgtest::AdminExec(url, "VACUUM ANALYZE");
  }

  // The plan the statement keeps for any owner (a generic plan), run for the owner.
  std::pair<plantest::Reads, std::vector<std::string>> planOf(const std::string& owner, const std::string& sql) {
    plantest::Reads reads;
    std::vector<std::string> nodes;
    db->WithOwnerRead(owner, [&](store::Querier& q) {
      q.Exec("SET LOCAL plan_cache_mode = force_generic_plan");
      q.Exec("PREPARE archive_plan(uuid) AS " + sql);
      auto rows =
          q.Query("EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF, FORMAT JSON) EXECUTE archive_plan('" + owner + "')");
      std::string plan;
      while (rows.Next()) rows.Scan(plan);
      q.Exec("DEALLOCATE archive_plan");
      const auto root = nlohmann::json::parse(plan).at(0).at("Plan");
      plantest::walk(root, reads);
      nodesOf(root, nodes);
    });
    return {reads, nodes};
  }
};

TEST_F(ArchivePlanPG, TheLatestRowsAreReadInTheirOrderFromAnIndexAndStopAtTheLimit) {
  struct Case {
    std::string sql, table, index;
  };
  const Case cases[] = {
      {accountArchiveLinesSQL(), "transactions", "idx_transactions_date"},
      {accountArchiveCommunicationsSQL(), "crm_log", "idx_crm_log_owner_created"},
  };
  for (const auto& c : cases) {
    for (const std::string& owner : {kBusy, kNew}) {
      SCOPED_TRACE(c.table + (owner == kNew ? ", owner with no rows" : ", owner with 3,000 rows"));
      const auto [reads, nodes] = planOf(owner, c.sql);
      bool indexed = false;
      for (const auto& node : nodes) {
        EXPECT_EQ(node.rfind("Sort", 0), std::string::npos) << node;
        if (node.ends_with(" on " + c.table)) {
          EXPECT_EQ(node, "Index Scan " + c.index + " on " + c.table);
          indexed = true;
        }
      }
      EXPECT_TRUE(indexed) << c.index;
      for (const auto& [table, n] : reads.rows) EXPECT_LE(n, owner == kNew ? 0 : 2000) << table;
    }
  }
}

}  // namespace
}  // namespace handler
