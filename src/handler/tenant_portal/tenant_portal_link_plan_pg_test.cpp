// The tenant portal's tenancy statements on PostgreSQL, as the application role with row-level
// security on: run on a platform of 360 tenants and current tenancies of 36 other accounts, each
// reads only the profile's own tenant records and tenancies, never the platform's (a tenant scan
// inside a loop over the platform's current tenancies once took three seconds a page).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>

#include "handler/portals/plan_reads_testing.h"
#include "handler/tenant_portal/link.h"
#include "handler/tenant_portal/tenancy.h"
#include "runtime/clock.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

const std::string kProfile = "0000beef-0000-4000-8000-00000000beef";

using plantest::Reads;
using plantest::walk;

class TenantLinkPlanPG : public plantest::PlanTest {
 protected:
  void SetUp() override {
    openDatabase("tenantlinkplan");
    // 36 other accounts, ten properties each with one current tenancy of its own tenant; then the
    // profile's landlord with two tenancies, one tenant linked by the profile's id and one by its
    // verified address in another case.
    pgtest::AdminExec(
        url,
        "INSERT INTO owners (id, email, full_name) SELECT ('d0000000-0000-4000-8000-' || lpad(i::text, 12, "
        "'0'))::uuid, 'owner' || i || '@example.com', 'Owner ' || i FROM generate_series(0, 36) i");
    pgtest::AdminExec(
        url,
        "INSERT INTO properties (id, owner_id, address_line1, city) SELECT ('e0000000-0000-4000-8000-' || "
        "lpad(t::text, 12, '0'))::uuid, ('d0000000-0000-4000-8000-' || lpad((t / 10)::text, 12, '0'))::uuid, "
        "t || ' Main St', 'Wellington' FROM generate_series(0, 361) t");
    pgtest::AdminExec(url,
                      "INSERT INTO tenants (id, owner_id, full_name, email, tenant_profile_id) SELECT "
                      "('f0000000-0000-4000-8000-' || lpad(t::text, 12, '0'))::uuid, ('d0000000-0000-4000-8000-' || "
                      "lpad((t / 10)::text, 12, '0'))::uuid, 'Tenant ' || t, CASE WHEN t = 361 THEN 'Tia@Example.com' "
                      "ELSE 'tenant' || t || '@example.com' END, CASE WHEN t = 360 THEN '" +
                          kProfile +
                          "'::uuid END "
                          "FROM generate_series(0, 361) t");
    pgtest::AdminExec(
        url,
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, activated_at) SELECT "
        "('f1000000-0000-4000-8000-' || lpad(t::text, 12, '0'))::uuid, ('d0000000-0000-4000-8000-' || "
        "lpad((t / 10)::text, 12, '0'))::uuid, ('e0000000-0000-4000-8000-' || lpad(t::text, 12, '0'))::uuid, "
        "('f0000000-0000-4000-8000-' || lpad(t::text, 12, '0'))::uuid, date '2024-01-01', now() "
        "FROM generate_series(0, 361) t");
    pgtest::AdminExec(url, "INSERT INTO tenant_profiles (id, email, full_name, email_verified_at) VALUES ('" +
                               kProfile + "', 'tia@example.com', 'Tia', '2026-01-01 00:00:00')");
    pgtest::AdminExec(url, "ANALYZE");
  }

  // The statement's plan as the page runs it (a generic plan, the store's connection setting), run
  // in a read-only operator scope with sequential scans priced out: a table it still scans whole
  // has no index the statement can use under the row policies.
  Reads explain(const std::string& sql) {
    Reads r;
    db->WithAdminRead([&](store::Querier& q) {
      q.Exec("SET LOCAL enable_seqscan = off");
      q.Exec("PREPARE tenant_link_probe(text, text) AS " + sql);
      auto rows = q.Query("EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF, FORMAT JSON) EXECUTE tenant_link_probe('" +
                          kProfile + "', '2026-03-01')");
      std::string plan;
      while (rows.Next()) rows.Scan(plan);
      q.Exec("DEALLOCATE tenant_link_probe");
      walk(nlohmann::json::parse(plan).at(0).at("Plan"), r);
    });
    return r;
  }
};

TEST_F(TenantLinkPlanPG, ReadsOnlyTheProfilesOwnRows) {
  const std::vector<std::pair<std::string, std::string>> statements = {
      {"rent status", tenantRentStatusSQL()},
      {"active tenancies", tenantActiveTenanciesSQL()},
      {"a tenancy of the profile's",
       "SELECT ten.owner_id::text FROM tenancies ten WHERE ten.start_date < $2::date AND " + TenantLinkSQL("ten", 1)},
  };
  for (const auto& [name, sql] : statements) {
    SCOPED_TRACE(name);
    const Reads r = explain(sql);
    for (const auto& scan : r.scans) EXPECT_NE(scan, "Seq Scan on tenants");
    // Two tenant records, their two links and tenancies, read once (an index may hand a few more
    // to a filter); the platform's 360 of each are never read.
    for (const char* table : {"tenants", "tenancy_tenants", "tenancies"}) {
      ASSERT_TRUE(r.rows.count(table)) << table;
      EXPECT_LE(r.rows.at(table), 8) << table;
    }
  }
  // And the page's own answer: both tenancies.
  std::vector<std::string> ids;
  db->WithAdminRead([&](store::Querier& q) {
    auto rows = q.Query(tenantActiveTenanciesSQL(), {kProfile, std::string("2026-03-01")});
    while (rows.Next()) {
      std::string id, prop, owner, email, addr;
      std::optional<std::string> end;
      std::string country, state;
      rows.Scan(id, prop, owner, email, addr, end, country, state);
      ids.push_back(id);
    }
  });
  EXPECT_EQ(ids,
            (std::vector<std::string>{"f1000000-0000-4000-8000-000000000360", "f1000000-0000-4000-8000-000000000361"}));
}

}  // namespace
}  // namespace handler
