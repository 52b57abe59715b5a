// The scheduled arrears keeping's look for the owners with a kept figure lacking, on PostgreSQL:
// beside an owner of 2,000 tenancies (every other one ended) whose every figure is kept for the
// days asked, it reads at most a few index entries of each owner, under the plan kept for any
// arguments as under one made for those at hand; and each kind of lacking figure puts its owner on
// the list.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "arrears/busy_owner_plan_testing.h"
#include "arrears/kept_rows.h"
#include "handler/portals/plan_reads_testing.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace arrears {
namespace {

using arrearsplan::kBusy;
using handler::plantest::Reads;
using handler::plantest::walk;

class KeptRowsPlanPG : public handler::plantest::PlanTest {
 protected:
  void SetUp() override {
    openDatabase("keptrowsplan");
    arrearsplan::writeBusyOwner(url);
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
