// The scheduled arrears keeping's look for the owners with a kept figure lacking, on PostgreSQL:
// beside an owner of 2,000 tenancies (every other one ended) whose every figure is kept for the
// days asked, it reads at most a few index entries of each owner, under the plan kept for any
// arguments as under one made for those at hand; and each kind of lacking figure puts its owner on
// the list.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "arrears/kept_rows.h"
#include "handler/portals/plan_reads_testing.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace arrears {
namespace {

const std::string kBusy = "d2000000-0000-4000-8000-000000000001", kNew = "d2000000-0000-4000-8000-000000000002";

using handler::plantest::Reads;
using handler::plantest::walk;

class KeptRowsPlanPG : public handler::plantest::PlanTest {
 protected:
  void SetUp() override {
    openDatabase("keptrowsplan");
    const std::string busy = "'" + kBusy + "'::uuid";
    const auto id = handler::plantest::seriesID;
    const std::string rows = " FROM generate_series(0, 1999) i";
    pgtest::AdminExec(url, "INSERT INTO owners (id, email, full_name) VALUES (" + busy +
                               ", 'busy@example.com', 'Busy'), ('" + kNew + "', 'new@example.com', 'New')");
    pgtest::AdminExec(url, "INSERT INTO properties (id, owner_id, address_line1, city) SELECT " + id("e1000000") +
                               ", " + busy + ", i || ' Main St', 'Napier'" + rows);
    pgtest::AdminExec(url, "INSERT INTO tenants (id, owner_id, full_name) SELECT " + id("e2000000") + ", " + busy +
                               ", 'Tenant ' || i" + rows);
    pgtest::AdminExec(
        url,
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, activated_at, end_date) "
        "SELECT " +
            id("e3000000") + ", " + busy + ", " + id("e1000000") + ", " + id("e2000000") +
            ", date '2025-01-01' + i, now(), CASE WHEN i % 2 = 0 THEN date '2026-01-01' END" + rows);
    pgtest::AdminExec(url, "VACUUM ANALYZE");
  }
};

// The look runs every 15 seconds: with every one of the 2,000 figures kept for the days asked it
// reads a few index entries of each owner, under either plan; each kind of lacking figure puts its
// owner on the list.
TEST_F(KeptRowsPlanPG, ArrearsKeepingFindsOwnersLackingFiguresFromAFewIndexEntries) {
  const auto setKept = [&](const std::string& set) {
    pgtest::AdminExec(url, "UPDATE tenancy_arrears_watch SET " + set + " WHERE owner_id = '" + kBusy + "'::uuid");
  };
  const auto owners = [&] {
    std::vector<std::string> out;
    db->WithAdminRead([&](store::Querier& q) {
      auto rows = q.Query(ownersLackingKeptFiguresSQL(), {"2026-06-02", "2026-06-01"});
      std::string id;
      while (rows.Next()) {
        rows.Scan(id);
        out.push_back(id);
      }
    });
    return out;
  };
  setKept("kept_on = '2026-05-01', kept_until = '2026-12-31'");
  pgtest::AdminExec(url, "VACUUM ANALYZE tenancy_arrears_watch");
  for (bool generic : {true, false}) {
    SCOPED_TRACE(generic ? "generic plan" : "custom plan");
    Reads r;
    db->WithAdminRead([&](store::Querier& q) {
      q.Exec(std::string("SET LOCAL plan_cache_mode = ") + (generic ? "force_generic_plan" : "force_custom_plan"));
      q.Exec("PREPARE lacking_owners(date, date) AS " + ownersLackingKeptFiguresSQL());
      auto rows = q.Query(
          "EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF, FORMAT JSON) EXECUTE lacking_owners('2026-06-02', '2026-06-01')");
      std::string plan;
      while (rows.Next()) rows.Scan(plan);
      q.Exec("DEALLOCATE lacking_owners");
      walk(nlohmann::json::parse(plan).at(0).at("Plan"), r);
    });
    EXPECT_LE(r.rows["tenancy_arrears_watch"], 6);
  }
  EXPECT_TRUE(owners().empty());
  const std::string one = "tenancy_id = 'e3000000-0000-4000-8000-000000000007'::uuid";
  for (const char* lacking : {"kept_on = NULL, kept_until = NULL", "kept_until = '2026-06-01'",
                              "kept_on = '2026-06-02', kept_until = '2026-06-30'"}) {
    SCOPED_TRACE(lacking);
    setKept("kept_on = '2026-05-01', kept_until = '2026-12-31'");
    pgtest::AdminExec(url, std::string("UPDATE tenancy_arrears_watch SET ") + lacking + " WHERE " + one);
    EXPECT_EQ(owners(), std::vector<std::string>{kBusy});
  }
}

}  // namespace
}  // namespace arrears
