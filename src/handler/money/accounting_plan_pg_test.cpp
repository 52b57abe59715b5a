// The accounting pages' reads of the account's own properties on PostgreSQL, as the application
// role with row-level security on: for an owner of 2,000 properties (a few managed for a
// landlord), a page of them by address is that page's index entries, not every own property read
// and sorted, the own-property count of an owner that manages none is its kept row, and the labels
// of the tenancies a year's rent credits are matched to read each tenant once; under the plan kept
// for any owner as under one made for the owner at hand.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "handler/money/accounting.h"
#include "handler/portals/plan_reads_test.h"

namespace handler {
namespace {

const std::string kOwn = "d3000000-0000-4000-8000-000000000001", kManager = "d3000000-0000-4000-8000-000000000002";

using plantest::Reads;
using plantest::walk;

class AccountingPlanPG : public plantest::PlanTest {
 protected:
  void SetUp() override {
    openDatabase("accountingplan");
    const auto id = plantest::seriesID;
    pgtest::AdminExec(url, "INSERT INTO owners (id, email, full_name) VALUES ('" + kOwn +
                               "', 'own@example.com', 'Own'), ('" + kManager + "', 'pm@example.com', 'Manager')");
    pgtest::AdminExec(url,
                      "INSERT INTO landlord_contacts (id, owner_id, name) VALUES "
                      "('d3100000-0000-4000-8000-000000000001', '" +
                          kManager + "', 'Landlord')");
    // The addresses in the reverse of the ids' order, so that a page read in id order is not the
    // page by address.
    const std::string rows = " FROM generate_series(0, 1999) i";
    pgtest::AdminExec(url, "INSERT INTO properties (id, owner_id, address_line1, city, annual_rates_cents) SELECT " +
                               id("e4000000") + ", '" + kOwn +
                               "', lpad((2000 - i)::text, 4, '0') || ' Main St', "
                               "'Napier', 250000" +
                               rows);
    // The manager's: one in ten its own, the others managed for the landlord.
    pgtest::AdminExec(
        url,
        "INSERT INTO properties (id, owner_id, address_line1, city, annual_rates_cents, landlord_contact_id) "
        "SELECT " +
            id("e5000000") + ", '" + kManager +
            "', lpad((2000 - i)::text, 4, '0') || ' High St', "
            "'Napier', 250000, CASE WHEN i % 10 = 0 THEN NULL ELSE 'd3100000-0000-4000-8000-000000000001'::uuid END" +
            rows);
    pgtest::AdminExec(url, "VACUUM ANALYZE");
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

TEST_F(AccountingPlanPG, TenancyLabelsReadEachTenantOnce) {
  // The owner: two tenancies of each property, each with its tenant. The manager: one tenancy of
  // each property, its own ones (one in ten) among them. Their rows are interleaved in the tables'
  // pages, as two accounts' rows are written day by day, so that reading one account's tenants by
  // its index visits most pages.
  const std::string manager = "i % 3 = 2", nth = "((i / 3) * 2 + i % 3) % 2000";
  const auto row = [](const std::string& prefix, const std::string& n) {
    return "('" + prefix + "-0000-4000-8000-' || lpad((" + n + ")::text, 12, '0'))::uuid";
  };
  pgtest::AdminExec(url, "INSERT INTO tenants (id, owner_id, full_name) SELECT " + row("e6000000", "i") +
                             ", CASE WHEN " + manager + " THEN '" + kManager + "' ELSE '" + kOwn +
                             "' END::uuid, 'Tenant ' || i FROM generate_series(0, 5999) i");
  pgtest::AdminExec(url, "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) SELECT " +
                             row("e7000000", "i") + ", CASE WHEN " + manager + " THEN '" + kManager + "' ELSE '" +
                             kOwn + "' END::uuid, CASE WHEN " + manager + " THEN " + row("e5000000", "i / 3") +
                             " ELSE " + row("e4000000", nth) + " END, " + row("e6000000", "i") +
                             ", DATE '2020-01-01' + i FROM generate_series(0, 5999) i");
  pgtest::AdminExec(url, "VACUUM ANALYZE");

  struct Case {
    std::string owner;
    bool managed;
    std::size_t tenancies;  // the labels it reads: every own property's tenancies
    double tenantReads;     // the rows of tenants it may read: the table once, or its own tenants
  };
  for (const Case& c : {Case{kOwn, false, 4000, 6000}, Case{kManager, true, 200, 2000}}) {
    for (bool generic : {true, false}) {
      SCOPED_TRACE((c.owner == kOwn ? "owner, " : "manager, ") + std::string(generic ? "generic plan" : "custom plan"));
      std::map<std::string, double> loops;
      const Reads r = explain(c.owner, tenancyLabelsSQL(c.managed), "uuid", "", generic, loops);
      EXPECT_LE(r.rows.at("tenants"), c.tenantReads);
      if (!c.managed) {
        // The owner's tenants in one pass, not one look-up per tenancy.
        EXPECT_EQ(loops.at("tenants"), 1) << "the tenants' scan runs once";
        EXPECT_EQ(loops.at("tenancies"), 1);
      } else {
        EXPECT_LE(r.rows.at("properties"), 202) << "its own properties and a probe";
      }
    }
    db->WithOwnerRead(c.owner, [&](store::Querier& q) {
      auto rows = q.Query(tenancyLabelsSQL(c.managed), {c.owner});
      std::string tenancy, line1, city, tenant;
      std::set<std::string> seen;
      while (rows.Next()) {
        rows.Scan(tenancy, line1, city, tenant);
        EXPECT_EQ(city, "Napier");
        EXPECT_EQ(tenant.rfind("Tenant ", 0), 0u) << tenancy;
        if (c.managed) {
          EXPECT_NE(line1.find(" High St"), std::string::npos);
        }
        seen.insert(tenancy);
      }
      EXPECT_EQ(seen.size(), c.tenancies);
    });
  }
}

}  // namespace
}  // namespace handler
