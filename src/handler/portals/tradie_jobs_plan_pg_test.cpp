// The tradesperson's job list on PostgreSQL, as the application role with row-level security on:
// among 36 other accounts' address-book entries, open jobs and tenancies, the statement reads the
// entries that carry the profile's address, their jobs and each job's one tenancy, never the
// platform's (a lower(email) match read every entry, and the job's tenancy was chosen by a
// COALESCE that no index could search under the policies, so every tenancy was hashed).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>

#include "handler/portals/plan_reads_testing.h"
#include "handler/portals/tradie_jobs.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace tradiejobsplan {
namespace {

const std::string kProfile = "0000beef-0000-4000-8000-00000000beef";
const std::string kLandlord = "d0000000-0000-4000-8000-0000000000aa", kSecond = "d0000000-0000-4000-8000-0000000000bb";

using plantest::Reads;
using plantest::walk;

std::string id(const char* prefix, int n) {
  char tail[13];
  std::snprintf(tail, sizeof tail, "%012d", n);
  return std::string(prefix) + "-0000-4000-8000-" + tail;
}

class TradieJobsPlanPG : public plantest::PlanTest {
 protected:
  void SetUp() override {
    openDatabase("tradiejobsplan");
    // 36 other accounts: ten properties each, each with an ended and a current tenancy, five
    // address-book entries with addresses of their own and ten open jobs assigned to them.
    pgtest::AdminExec(url,
                      "INSERT INTO owners (id, email, full_name) SELECT ('d0000000-0000-4000-8000-' || "
                      "lpad(i::text, 12, '0'))::uuid, 'owner' || i || '@example.com', 'Owner ' || i FROM "
                      "generate_series(0, 35) i");
    pgtest::AdminExec(
        url,
        "INSERT INTO properties (id, owner_id, address_line1, city) SELECT ('e0000000-0000-4000-8000-' || "
        "lpad(t::text, 12, '0'))::uuid, ('d0000000-0000-4000-8000-' || lpad((t / 10)::text, 12, '0'))::uuid, "
        "t || ' Main St', 'Wellington' FROM generate_series(0, 359) t");
    pgtest::AdminExec(
        url,
        "INSERT INTO tenants (id, owner_id, full_name, email) SELECT ('f0000000-0000-4000-8000-' || "
        "lpad(t::text, 12, '0'))::uuid, ('d0000000-0000-4000-8000-' || lpad((t / 20)::text, 12, '0'))::uuid, "
        "'Tenant ' || t, 'tenant' || t || '@example.com' FROM generate_series(0, 719) t");
    pgtest::AdminExec(
        url,
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date, activated_at) "
        "SELECT ('f1000000-0000-4000-8000-' || lpad(t::text, 12, '0'))::uuid, ('d0000000-0000-4000-8000-' "
        "|| lpad((t / 20)::text, 12, '0'))::uuid, ('e0000000-0000-4000-8000-' || lpad((t / 2)::text, 12, "
        "'0'))::uuid, ('f0000000-0000-4000-8000-' || lpad(t::text, 12, '0'))::uuid, CASE WHEN t % 2 = 0 "
        "THEN date '2023-01-01' ELSE date '2024-01-01' END, CASE WHEN t % 2 = 0 THEN date '2023-12-31' END, "
        "now() FROM generate_series(0, 719) t");
    pgtest::AdminExec(url,
                      "INSERT INTO tradies (id, owner_id, contact_type, full_name, email) SELECT "
                      "('c0000000-0000-4000-8000-' || lpad(t::text, 12, '0'))::uuid, ('d0000000-0000-4000-8000-' || "
                      "lpad((t / 5)::text, 12, '0'))::uuid, 'Plumber', 'Trade ' || t, 'Trade' || t || '@Example.com' "
                      "FROM generate_series(0, 179) t");
    pgtest::AdminExec(
        url,
        "INSERT INTO maintenance_requests (id, owner_id, property_id, assigned_tradie_id, title, status) "
        "SELECT ('c1000000-0000-4000-8000-' || lpad(t::text, 12, '0'))::uuid, ('d0000000-0000-4000-8000-' "
        "|| lpad((t / 10)::text, 12, '0'))::uuid, ('e0000000-0000-4000-8000-' || lpad(t::text, 12, "
        "'0'))::uuid, ('c0000000-0000-4000-8000-' || lpad((t / 2)::text, 12, '0'))::uuid, 'Job ' || t, "
        "'assigned' FROM generate_series(0, 359) t");
    // The profile's two landlords: the first with a property let twice (the earlier tenant named
    // by one job, the current one found for a job naming no tenancy), a property let to nobody and
    // a completed job; the second with one open job. Both keep the address in their own letter case.
    pgtest::AdminExec(url, "INSERT INTO owners (id, email, full_name) VALUES ('" + kLandlord +
                               "', 'lana@example.com', "
                               "'Lana Lord'), ('" +
                               kSecond + "', 'bob@example.com', 'Bob Other')");
    pgtest::AdminExec(url, "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ('" +
                               id("e0000000", 900) + "', '" + kLandlord + "', '12 Main Road', 'Christchurch'), ('" +
                               id("e0000000", 901) + "', '" + kLandlord + "', '3 Empty Lane', 'Christchurch'), ('" +
                               id("e0000000", 902) + "', '" + kSecond + "', '8 Other Road', 'Nelson')");
    pgtest::AdminExec(url, "INSERT INTO tenants (id, owner_id, full_name, email) VALUES ('" + id("f0000000", 900) +
                               "', '" + kLandlord + "', 'Olive Earlier', 'olive@example.com'), ('" +
                               id("f0000000", 901) + "', '" + kLandlord + "', 'Tia Now', 'tia@example.com')");
    pgtest::AdminExec(
        url,
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date, activated_at) "
        "VALUES ('" +
            id("f1000000", 900) + "', '" + kLandlord + "', '" + id("e0000000", 900) + "', '" + id("f0000000", 900) +
            "', date '2023-01-01', date '2023-12-31', now()), ('" + id("f1000000", 901) + "', '" + kLandlord + "', '" +
            id("e0000000", 900) + "', '" + id("f0000000", 901) + "', date '2024-01-01', NULL, now())");
    pgtest::AdminExec(url, "INSERT INTO tradies (id, owner_id, contact_type, full_name, email) VALUES ('" +
                               id("c0000000", 900) + "', '" + kLandlord + "', 'Plumber', 'Fixer', 'FIX@x.nz'), ('" +
                               id("c0000000", 901) + "', '" + kSecond + "', 'Plumber', 'Fixer', 'fix@X.NZ')");
    pgtest::AdminExec(
        url,
        "INSERT INTO maintenance_requests (id, owner_id, property_id, tenancy_id, assigned_tradie_id, title, "
        "status, created_at) VALUES "
        "('" +
            id("c1000000", 900) + "', '" + kLandlord + "', '" + id("e0000000", 900) + "', '" + id("f1000000", 900) +
            "', '" + id("c0000000", 900) +
            "', 'Bond inspection fix', 'assigned', "
            "'2026-02-01 10:00:00+00'), "
            "('" +
            id("c1000000", 901) + "', '" + kLandlord + "', '" + id("e0000000", 900) + "', NULL, '" +
            id("c0000000", 900) +
            "', 'Leaking tap', 'in_progress', '2026-02-02 10:00:00+00'), "
            "('" +
            id("c1000000", 902) + "', '" + kLandlord + "', '" + id("e0000000", 901) + "', NULL, '" +
            id("c0000000", 900) +
            "', 'Empty house lock', 'reported', '2026-02-03 10:00:00+00'), "
            "('" +
            id("c1000000", 903) + "', '" + kLandlord + "', '" + id("e0000000", 900) + "', NULL, '" +
            id("c0000000", 900) +
            "', 'Done already', 'completed', '2026-02-04 10:00:00+00'), "
            "('" +
            id("c1000000", 904) + "', '" + kSecond + "', '" + id("e0000000", 902) + "', NULL, '" + id("c0000000", 901) +
            "', 'Broken gutter', 'assigned', '2026-02-05 10:00:00+00')");
    pgtest::AdminExec(url, "INSERT INTO tenant_profiles (id, email, full_name, email_verified_at) VALUES ('" +
                               kProfile + "', 'Fix@x.nz', 'Fix It', '2026-01-01 00:00:00')");
    pgtest::AdminExec(url, "ANALYZE");
  }

  // The statement's plan, run as the page runs it in an operator scope, with sequential scans
  // priced out: a table it still reads whole has no index the statement can use under the row
  // policies. Generic: a prepared plan for any arguments (the store's read connections keep those).
  Reads explain(bool generic) {
    Reads r;
    db->WithAdmin([&](store::Querier& q) {
      q.Exec("SET LOCAL enable_seqscan = off");
      if (generic) q.Exec("SET LOCAL plan_cache_mode = force_generic_plan");
      q.Exec("PREPARE tradie_jobs_probe(text, bigint, text) AS " + tradieJobsSQL());
      auto rows = q.Query("EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF, FORMAT JSON) EXECUTE tradie_jobs_probe('" +
                          kProfile + "', 100, '2026-03-01')");
      std::string plan;
      while (rows.Next()) rows.Scan(plan);
      q.Exec("DEALLOCATE tradie_jobs_probe");
      walk(nlohmann::json::parse(plan).at(0).at("Plan"), r);
    });
    return r;
  }
};

TEST_F(TradieJobsPlanPG, ReadsOnlyTheProfilesEntriesJobsAndTheirTenancies) {
  for (bool generic : {false, true}) {
    SCOPED_TRACE(generic ? "generic plan" : "custom plan");
    const Reads r = explain(generic);
    for (const auto& scan : r.scans)
      for (const char* table : {"tradies", "maintenance_requests", "tenancies", "tenants", "properties"})
        EXPECT_NE(scan, std::string("Seq Scan on ") + table);
    // Two entries, their five jobs and the few tenancies of two of them (an index may hand a few
    // more to a filter); the platform's 180 entries, 360 jobs and 720 tenancies are never read.
    const std::map<std::string, double> most = {{"tradies", 4},
                                                {"maintenance_requests", 10},
                                                {"tenancies", 8},
                                                {"tenants", 4}};
    for (const auto& [table, n] : most) {
      ASSERT_TRUE(r.rows.count(table)) << table;
      EXPECT_LE(r.rows.at(table), n) << table;
    }
  }

  // And the page's own answer: the open jobs of both landlords, newest first, each with the tenant
  // to arrange access with (the job's own tenancy's, else the property's current one, else none).
  std::vector<std::string> got;
  db->WithAdmin([&](store::Querier& q) {
    auto rows = q.Query(tradieJobsSQL(), {kProfile, 100LL, std::string("2026-03-01")});
    while (rows.Next()) {
      std::string jid, title, desc, prio, status, addr, landlord, phone, email, tenant, tphone, temail, created;
      rows.Scan(jid, title, desc, prio, status, addr, landlord, phone, email, tenant, tphone, temail, created);
      got.push_back(title + " | " + addr + " | " + landlord + " | " + tenant + " | " + temail);
    }
  });
  EXPECT_EQ(got, (std::vector<std::string>{
                     "Broken gutter | 8 Other Road, Nelson | Bob Other |  | ",
                     "Empty house lock | 3 Empty Lane, Christchurch | Lana Lord |  | ",
                     "Leaking tap | 12 Main Road, Christchurch | Lana Lord | Tia Now | tia@example.com",
                     "Bond inspection fix | 12 Main Road, Christchurch | Lana Lord | Olive Earlier | olive@example.com",
                 }));
}

}  // namespace
}  // namespace tradiejobsplan
}  // namespace handler
