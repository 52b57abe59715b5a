// The applicant page's agreement dates on PostgreSQL, as the application role with row-level
// security on: beside an owner with 2,000 tenants, tenancies and drawn agreements (each with a
// signing request), the statement reads the applicant's own tenant, tenancy and agreement and not
// the owner's portfolio (reading every agreement of the owner made the page slower as the
// portfolio grew), under the plan kept for any owner as under one made for the owner at hand; and
// another owner's agreement for the same applicant is not counted.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "handler/applicants/detail.h"
#include "handler/portals/plan_reads_testing.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

const std::string kOwner = "d3000000-0000-4000-8000-000000000001", kOther = "d3000000-0000-4000-8000-000000000002",
                  kProfile = "d3000000-0000-4000-8000-0000000000ff";

using plantest::Reads;
using plantest::walk;

class AgreementDatesPlanPG : public plantest::PlanTest {
 protected:
  void SetUp() override {
    openDatabase("agreementdatesplan");
    const auto id = plantest::seriesID;
    const std::string owner = "'" + kOwner + "'::uuid", rows = " FROM generate_series(0, 1999) i";
    pgtest::AdminExec(url, "INSERT INTO owners (id, email, full_name) VALUES (" + owner +
                               ", 'busy@example.com', 'Busy'), ('" + kOther + "', 'other@example.com', 'Other')");
    pgtest::AdminExec(url, "INSERT INTO tenant_profiles (id, email, full_name) VALUES ('" + kProfile +
                               "', 'ana@example.com', 'Ana')");
    // Tenant 7 is the applicant, by the profile's address in another case; the other owner's tenant
    // 2000 too.
    pgtest::AdminExec(url, "INSERT INTO properties (id, owner_id, address_line1, city) SELECT " + id("e1000000") +
                               ", " + owner + ", i || ' Main St', 'Napier'" + rows);
    pgtest::AdminExec(url, "INSERT INTO tenants (id, owner_id, full_name, email) SELECT " + id("e2000000") + ", " +
                               owner +
                               ", 'Tenant ' || i, CASE WHEN i = 7 THEN 'Ana@Example.com' ELSE 'tenant' || i || "
                               "'@example.com' END" +
                               rows);
    pgtest::AdminExec(url, "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) SELECT " +
                               id("e3000000") + ", " + owner + ", " + id("e1000000") + ", " + id("e2000000") +
                               ", date '2025-01-01'" + rows);
    pgtest::AdminExec(url,
                      "INSERT INTO documents (id, owner_id, property_id, tenancy_id, s3_key, filename, doc_type, "
                      "created_at) SELECT " +
                          id("e4000000") + ", " + owner + ", " + id("e1000000") + ", " + id("e3000000") +
                          ", 'k' || i, 'agreement.pdf', 'tenancy_agreement', "
                          "timestamptz '2025-01-01 00:00:00+00' + i * interval '1 hour'" +
                          rows);
    pgtest::AdminExec(url,
                      "INSERT INTO signing_requests (owner_id, document_id, document_hash, tenant_name, tenant_email, "
                      "status, token_hash, token_expires_at, completed_at) SELECT " +
                          owner + ", " + id("e4000000") +
                          ", 'h', 'Tenant', 't@example.com', 'completed', 't' || i, now(), "
                          "timestamptz '2025-02-01 00:00:00+00' + i * interval '1 hour'" +
                          rows);
    const std::string other = "'" + kOther + "'::uuid";
    pgtest::AdminExec(url,
                      "INSERT INTO properties (id, owner_id, address_line1, city) VALUES "
                      "('e1000000-0000-4000-8000-000000002000', " +
                          other + ", '1 Other St', 'Napier')");
    pgtest::AdminExec(url,
                      "INSERT INTO tenants (id, owner_id, full_name, email) VALUES "
                      "('e2000000-0000-4000-8000-000000002000', " +
                          other + ", 'Ana', 'ana@example.com')");
    pgtest::AdminExec(url,
                      "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) VALUES "
                      "('e3000000-0000-4000-8000-000000002000', " +
                          other +
                          ", 'e1000000-0000-4000-8000-000000002000', "
                          "'e2000000-0000-4000-8000-000000002000', date '2024-01-01')");
    pgtest::AdminExec(url,
                      "INSERT INTO documents (id, owner_id, tenancy_id, s3_key, filename, doc_type, created_at) VALUES "
                      "('e4000000-0000-4000-8000-000000002000', " +
                          other +
                          ", 'e3000000-0000-4000-8000-000000002000', "
                          "'k', 'agreement.pdf', 'tenancy_agreement', '2024-01-01 00:00:00+00')");
    pgtest::AdminExec(url, "VACUUM ANALYZE");
  }

  // The statement's plan in the owner's read scope, as the page runs it.
  Reads explain(const std::string& owner, bool generic) {
    Reads r;
    db->WithOwnerRead(owner, [&](store::Querier& q) {
      q.Exec(std::string("SET LOCAL plan_cache_mode = ") + (generic ? "force_generic_plan" : "force_custom_plan"));
      q.Exec("PREPARE agreement_dates(uuid, uuid) AS " + applicants::AgreementDatesSQL());
      auto rows = q.Query("EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF, FORMAT JSON) EXECUTE agreement_dates('" + owner +
                          "', '" + kProfile + "')");
      std::string plan;
      while (rows.Next()) rows.Scan(plan);
      q.Exec("DEALLOCATE agreement_dates");
      walk(nlohmann::json::parse(plan).at(0).at("Plan"), r);
    });
    return r;
  }

  std::pair<std::string, std::string> dates(const std::string& owner) {
    std::optional<std::string> sent, done;
    db->WithOwnerRead(owner, [&](store::Querier& q) {
      q.QueryRow(
           "SELECT to_char(d.s AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24'), to_char(d.c AT TIME ZONE 'UTC', "
           "'YYYY-MM-DD HH24') FROM (" +
               applicants::AgreementDatesSQL() + ") d(s, c)",
           {owner, kProfile})
          .Scan(sent, done);
    });
    return {sent.value_or(""), done.value_or("")};
  }
};

TEST_F(AgreementDatesPlanPG, ReadsTheApplicantsRowsNotThePortfolio) {
  for (bool generic : {true, false}) {
    SCOPED_TRACE(generic ? "generic plan" : "custom plan");
    const Reads r = explain(kOwner, generic);
    // One tenant, its tenancy, its agreement and that agreement's request (an index may hand a few
    // more to a filter); the owner's 2,000 of each are never read.
    for (const std::string table : {"tenants", "tenancies", "documents", "signing_requests"}) {
      for (const auto& scan : r.scans) EXPECT_NE(scan, "Seq Scan on " + table);
      ASSERT_TRUE(r.rows.count(table)) << table;
      EXPECT_LE(r.rows.at(table), 4) << table;
    }
  }
  // Tenant 7's agreement, drawn at hour 7 and signed at hour 7 of February; the other owner's
  // agreement for the same applicant is its own.
  EXPECT_EQ(dates(kOwner), (std::pair<std::string, std::string>{"2025-01-01 07", "2025-02-01 07"}));
  EXPECT_EQ(dates(kOther), (std::pair<std::string, std::string>{"2024-01-01 00", ""}));
}

}  // namespace
}  // namespace handler
