// The accounting pages' reads of the account's own properties on PostgreSQL, as the application
// role with row-level security on: for an owner of 2,000 properties (a few managed for a
// landlord), a page of them by address is that page's index entries, not every own property read
// and sorted, the own-property count of an owner that manages none is its kept row, the labels of
// the tenancies a year's rent credits are matched to read the tenancies that had not ended before
// the year (a manager's, each of its own tenants once); under the plan kept for any owner as under
// one made for the owner at hand. The profit and loss cards' hand-entered lines of a page of
// properties are those properties' lines, however many the owner has entered on another. (The
// year's rent credits are the money module's payments of a period: money/payments_plan_pg_test.cpp.)
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "handler/money/accounting.h"
#include "handler/portals/plan_reads_testing.h"
#include "money/expenses.h"
#include "money/two_accounts_plan_testing.h"

namespace handler {
namespace {

using moneyplan::kManager;
using moneyplan::kOwn;
using moneyplan::uuidOf;

using plantest::Reads;
using plantest::walk;

class AccountingPlanPG : public plantest::PlanTest {
 protected:
  void SetUp() override {
    openDatabase("accountingplan");
    moneyplan::writeAccountsAndProperties(url);
  }

  // The plan's scans as explain reads them, and the most runs of one scan of each table.
  Reads explain(const std::string& owner, const std::string& sql, const std::string& types, const std::string& args,
                bool generic, std::map<std::string, double>& loops) {
    const Reads r = explain(owner, sql, types, args, generic);
    loops = lastLoops;
    return r;
  }

  Reads explain(const std::string& owner, const std::string& sql, const std::string& types, const std::string& args,
                bool generic) {
    Reads r;
    db->WithOwnerRead(owner, [&](store::Querier& q) {
      q.Exec(std::string("SET LOCAL plan_cache_mode = ") + (generic ? "force_generic_plan" : "force_custom_plan"));
      q.Exec("PREPARE accounting_read(" + types + ") AS " + sql);
      auto rows = q.Query("EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF, FORMAT JSON) EXECUTE accounting_read('" + owner +
                          "'" + args + ")");
      std::string plan;
      while (rows.Next()) rows.Scan(plan);
      q.Exec("DEALLOCATE accounting_read");
      const auto root = nlohmann::json::parse(plan).at(0).at("Plan");
      walk(root, r);
      lastLoops.clear();
      maxLoops(root);
    });
    return r;
  }

  void writeInterleavedTenancies(const std::string& startDate) { moneyplan::writeInterleavedTenancies(url, startDate); }

 private:
  std::map<std::string, double> lastLoops;

  void maxLoops(const nlohmann::json& node) {
    if (node.contains("Relation Name")) {
      double& l = lastLoops[node["Relation Name"].get<std::string>()];
      l = std::max(l, node.value("Actual Loops", 0.0));
    }
    if (node.contains("Plans"))
      for (const auto& child : node["Plans"]) maxLoops(child);
  }
};

TEST_F(AccountingPlanPG, APageOfOwnPropertiesReadsThatPage) {
  for (bool rates : {false, true}) {
    for (const std::string& owner : {kOwn, kManager}) {
      for (bool generic : {true, false}) {
        SCOPED_TRACE(std::string(rates ? "with rates, " : "without rates, ") +
                     (owner == kOwn ? "owner, " : "manager, ") + (generic ? "generic plan" : "custom plan"));
        const Reads r = explain(owner, ownPropertiesPageSQL(rates), "uuid, bigint, bigint", ", 50, 100", generic);
        EXPECT_LE(r.rows.at("properties"), 150) << "the page's entries and those before it";
        for (const auto& scan : r.scans) EXPECT_EQ(scan.rfind("Seq Scan", 0), std::string::npos) << scan;
      }
    }
  }
  // And the page is the one by address.
  db->WithOwnerRead(kOwn, [&](store::Querier& q) {
    for (bool rates : {false, true}) {
      auto rows = q.Query(ownPropertiesPageSQL(rates), {kOwn, std::int64_t{2}, std::int64_t{100}});
      std::string id, line1, city;
      std::vector<std::string> got;
      while (rows.Next()) {
        if (rates) {
          std::int64_t cents = 0;
          rows.Scan(id, line1, city, cents);
          EXPECT_EQ(cents, 250000);
        } else {
          rows.Scan(id, line1, city);
        }
        got.push_back(line1);
      }
      EXPECT_EQ(got, (std::vector<std::string>{"0101 Main St", "0102 Main St"})) << rates;
    }
  });
}

TEST_F(AccountingPlanPG, OwnPropertyCount) {
  const std::string sql = "SELECT " + ownPropertyCountSQL();
  struct Case {
    std::string owner;
    std::int64_t count;
    double propertyReads;  // the rows it may read of properties: its own ones and a probe
  };
  for (const Case& c : {Case{kOwn, 2000, 1}, Case{kManager, 200, 202}}) {
    for (bool generic : {true, false}) {
      SCOPED_TRACE((c.owner == kOwn ? "owner, " : "manager, ") + std::string(generic ? "generic plan" : "custom plan"));
      const Reads r = explain(c.owner, sql, "uuid", "", generic);
      EXPECT_LE(r.rows.at("properties"), c.propertyReads);
    }
    db->WithOwnerRead(c.owner, [&](store::Querier& q) {
      std::int64_t n = -1;
      q.QueryRow(sql, {c.owner}).Scan(n);
      EXPECT_EQ(n, c.count);
    });
  }
}

TEST_F(AccountingPlanPG, TenancyLabelsReadTheYearsTenanciesAndEachTenantOnce) {
  // The owner: two tenancies of each property, each with its tenant. The manager: one tenancy of
  // each property, its own ones (one in ten) among them. Their rows are interleaved in the tables'
  // pages, as two accounts' rows are written day by day, so that reading one account's tenants by
  // its index visits most pages.
  writeInterleavedTenancies("DATE '2020-01-01' + i");

  // Three in four of the owner's tenancies ended before the 2024 tax year, one in eight during it.
  pgtest::AdminExec(url,
                    "UPDATE tenancies SET end_date = CASE WHEN substr(id::text, 25)::int % 8 = 1 THEN "
                    "DATE '2024-06-30' ELSE DATE '2023-12-31' END WHERE owner_id = '" +
                        kOwn + "' AND substr(id::text, 25)::int % 4 <> 0");
  pgtest::AdminExec(url, "VACUUM ANALYZE");
  std::int64_t year = 0;
  db->WithOwnerRead(kOwn, [&](store::Querier& q) {
    q.QueryRow(
         "SELECT count(*) FROM tenancies WHERE owner_id = $1::uuid AND (end_date IS NULL OR end_date >= DATE "
         "'2024-04-01')",
         {kOwn})
        .Scan(year);
  });
  ASSERT_GT(year, 1000);
  ASSERT_LT(year, 2000);

  // The owner's labels of the year: each of its two parts reads the tables once at most (a scan, or
  // the year's tenancies by their end date and a probe of each one's tenant and property), never a
  // scan for each row.
  for (bool generic : {true, false}) {
    SCOPED_TRACE(generic ? "owner, generic plan" : "owner, custom plan");
    std::map<std::string, double> loops;
    const Reads r = explain(kOwn, yearTenancyLabelsSQL(), "uuid, date", ", '2024-04-01'", generic, loops);
    EXPECT_EQ(loops.at("tenancies"), 1) << ::testing::PrintToString(r.scans);
    EXPECT_LE(r.rows.at("tenancies"), 2 * 6000);
    EXPECT_LE(r.rows.at("tenants"), 2 * 6000);
    EXPECT_LE(r.rows.at("properties"), 2 * 4000);
  }
  db->WithOwnerRead(kOwn, [&](store::Querier& q) {
    std::set<std::string> tenancies;
    std::string id, line1, city, tenant;
    for (auto rows = q.Query(yearTenancyLabelsSQL(), {kOwn, std::string("2024-04-01")}); rows.Next();) {
      rows.Scan(id, line1, city, tenant);
      EXPECT_EQ(city, "Napier");
      EXPECT_NE(line1.find(" Main St"), std::string::npos);
      EXPECT_EQ(tenant.rfind("Tenant ", 0), 0u) << id;
      tenancies.insert(id);
    }
    EXPECT_EQ(std::int64_t(tenancies.size()), year);
    // A tenancy ended before the year by its id; the manager's is not the owner's.
    auto one = q.Query(tenancyLabelSQL(), {kOwn, std::string("e7000000-0000-4000-8000-000000000003")});
    ASSERT_TRUE(one.Next());
    one.Scan(id, line1, city, tenant);
    EXPECT_EQ(tenant, "Tenant 3");
    EXPECT_FALSE(q.Query(tenancyLabelSQL(), {kOwn, std::string("e7000000-0000-4000-8000-000000000005")}).Next());
  });

  // The manager's, of its own properties alone.
  for (bool generic : {true, false}) {
    SCOPED_TRACE(generic ? "manager, generic plan" : "manager, custom plan");
    std::map<std::string, double> loops;
    const Reads r = explain(kManager, ownTenancyLabelsSQL(), "uuid", "", generic, loops);
    EXPECT_LE(r.rows.at("tenants"), 2000) << "the table once, or its own tenants";
    EXPECT_LE(r.rows.at("properties"), 202) << "its own properties and a probe";
  }
  db->WithOwnerRead(kManager, [&](store::Querier& q) {
    auto rows = q.Query(ownTenancyLabelsSQL(), {kManager});
    std::string tenancy, line1, city, tenant;
    std::set<std::string> seen;
    while (rows.Next()) {
      rows.Scan(tenancy, line1, city, tenant);
      EXPECT_EQ(city, "Napier");
      EXPECT_EQ(tenant.rfind("Tenant ", 0), 0u) << tenancy;
      EXPECT_NE(line1.find(" High St"), std::string::npos);
      seen.insert(tenancy);
    }
    EXPECT_EQ(seen.size(), 200u);
  });
}

// The owner's year of hand-entered lines: one on each property, and 2,000 more on the last by
// address (off the first page), as a day of entering them through the form on one property leaves
// them. The cards of the first page of properties read those 25 properties' lines, not the owner's
// year of lines for each property.
TEST_F(AccountingPlanPG, ProfitAndLossCardsReadThePagesPropertiesLines) {
  pgtest::AdminExec(url,
                    "INSERT INTO expenses (id, owner_id, property_id, category, description, amount_cents, "
                    "expense_date) SELECT " +
                        uuidOf("e8000000", "i") + ", '" + kOwn + "', " +
                        uuidOf("e4000000", "CASE WHEN i < 2000 THEN i ELSE 0 END") +
                        ", 'repairs', 'Gutter', 1250, DATE '2025-05-01' + i % 300 FROM generate_series(0, 3999) i");
  pgtest::AdminExec(url, "VACUUM ANALYZE");
  // The first page by address: 0001 Main St ... 0025 Main St, properties 1999 down to 1975.
  std::string ids;
  for (int i = 1975; i < 2000; ++i) ids += fmt::format("{}e4000000-0000-4000-8000-{:012d}", ids.empty() ? "" : ",", i);
  for (bool generic : {true, false}) {
    SCOPED_TRACE(generic ? "generic plan" : "custom plan");
    const Reads r = explain(kOwn, money::enteredExpensesOfSQL("2025-04-01", "2026-04-01"), "uuid, uuid[]",
                            ", '{" + ids + "}'", generic);
    EXPECT_LE(r.rows.at("expenses"), 25) << "the page's properties' lines" << ::testing::PrintToString(r.scans);
  }
}

}  // namespace
}  // namespace handler
