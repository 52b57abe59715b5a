// The probes the forms and pages make of an owner's records on PostgreSQL (whether the ledger has a
// row, the current tenants and tenancies counted up to a bound, the places the owner has properties
// in), as the application role with row-level security on: beside another account with 2,000 rows
// in each table, an owner with no rows reads none of them, and the other account reads no more than
// the bound, under the plan kept for any owner as under one made for the owner at hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arrears/busy_owner_plan_testing.h"
#include "handler/banking/bank_pages.h"
#include "handler/portals/plan_reads_testing.h"
#include "handler/tenancies/tenancies.h"
#include "handler/tenancies/tenancy_choices.h"
#include "jurisdiction/todays.h"
#include "ledger/money_fixture_testing.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

using arrearsplan::kBusy;
using arrearsplan::kNew;

using plantest::Reads;

class OwnerProbesPlanPG : public plantest::PlanTest {
 protected:
  void SetUp() override {
    openDatabase("ownerprobesplan");
    arrearsplan::writeBusyOwner(url);
    db->WithAdmin([&](store::Querier& q) { moneyfixture::linesInBulk(q, kBusy, "2025-01-01", 2000); });
    pgtest::AdminExec(url, "VACUUM ANALYZE");
  }
};

std::string placesSQL() {
  std::string sql = "SELECT ";
  for (std::size_t i = 0; i < 9; ++i) sql += (i ? ", " : "") + jurisdiction::OwnerHasPlaceSQL(i);
  return sql;
}

TEST_F(OwnerProbesPlanPG, EachProbeReadsOnlyTheOwnersIndexEntries) {
  struct Probe {
    const char* name;
    std::string sql, types, args;
    double busyReads;  // rows the probe may read of a table for the account with rows
  };
  const std::vector<Probe> probes = {
      {"a ledger row", hasTransactionsSQL(), "uuid", "", 1},
      {"current tenants up to 11", tenancy::currentTenantsUpToSQL(), "uuid, bigint", ", 11", 11},
      {"current tenancies up to 11", tenancy::moreCurrentTenanciesSQL(false), "uuid, date, bigint",
       ", '2026-06-01', 11", 11},
      {"current live tenancies up to 11", tenancy::moreCurrentTenanciesSQL(true), "uuid, date, bigint",
       ", '2026-06-01', 11", 11},
      {"the places of the properties", placesSQL(), "uuid", "", 1},
  };
  for (const auto& p : probes) {
    for (const std::string& owner : {kNew, kBusy}) {
      for (bool generic : {true, false}) {
        SCOPED_TRACE(std::string(p.name) + (owner == kNew ? ", owner with no rows, " : ", owner with rows, ") +
                     (generic ? "generic plan" : "custom plan"));
        const Reads r = explain(owner, p.sql, p.types, p.args, generic);
        for (const auto& scan : r.scans) EXPECT_EQ(scan.rfind("Seq Scan", 0), std::string::npos) << scan;
        for (const auto& [table, n] : r.rows) EXPECT_LE(n, owner == kNew ? 0 : p.busyReads) << table;
      }
    }
  }
}

// And their answers, for both owners.
TEST_F(OwnerProbesPlanPG, AnswersForEachOwner) {
  for (const std::string& owner : {kNew, kBusy}) {
    SCOPED_TRACE(owner == kNew ? "owner with no rows" : "owner with rows");
    const bool busy = owner == kBusy;
    db->WithOwnerRead(owner, [&](store::Querier& q) {
      bool ledger = !busy;
      q.QueryRow(hasTransactionsSQL(), {owner}).Scan(ledger);
      EXPECT_EQ(ledger, busy);
      long long tenants = -1;
      q.QueryRow(tenancy::currentTenantsUpToSQL(), {owner, 11}).Scan(tenants);
      EXPECT_EQ(tenants, busy ? 11 : 0);
      for (bool live : {false, true}) {
        EXPECT_EQ(moreCurrentTenanciesThan(q, "2026-06-01", 10, live), busy) << live;
        // 1,000 open ones; before the others ended, 2,000.
        EXPECT_EQ(moreCurrentTenanciesThan(q, "2026-06-01", 999, live), busy) << live;
        EXPECT_FALSE(moreCurrentTenanciesThan(q, "2026-06-01", 1000, live)) << live;
        EXPECT_EQ(moreCurrentTenanciesThan(q, "2025-12-31", 1999, live), busy) << live;
      }
      bool a, b, c, d, e, f, g, h, i;
      q.QueryRow(placesSQL(), {owner}).Scan(a, b, c, d, e, f, g, h, i);
      EXPECT_EQ((std::vector<bool>{a, b, c, d, e, f, g, h, i}),
                (std::vector<bool>{busy, false, false, false, false, false, false, false, false}));
    });
  }
}

}  // namespace
}  // namespace handler
