// The dashboard's onboarding and suggestion checks on PostgreSQL, as the application role with
// row-level security on: beside another account with 2,000 rows in each table asked about, an owner
// with no rows has each check answered from an owner-first index, reading none of the other
// account's rows, and the other account's checks stop at its first row, under the plan kept for
// any owner as under one made for the owner at hand.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <array>
#include <string>

#include "handler/dashboard/dashboard.h"
#include "handler/portals/plan_reads_testing.h"
#include "ledger/money_fixture_testing.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

// Both ids are spliced into SQL text as literals as well as bound as parameters, so they have to
// stay well-formed uuids.
const std::string kBusy = "d1000000-0000-4000-8000-000000000001", kNew = "d1000000-0000-4000-8000-000000000002";

using plantest::Reads;
using plantest::walk;

// Explain runs the checks statement twice inside one owner read: once under EXPLAIN ANALYZE for
// the rows each scan touched, once plainly for the answers. The test then holds both against
// limits set for the owner.
class DashboardChecksPlanPG : public plantest::PlanTest {
 protected:
  // Rows go in parents first. The same prefix given to id yields the same key in parent and child,
  // so tenancy i points at property i and tenant i, and a changed prefix has to change in both
  // places.
  void SetUp() override {
    openDatabase("dashchecksplan");
    const std::string busy = "'" + kBusy + "'::uuid";
    const auto id = plantest::seriesID;
    // Each SELECT ends with this text and may use i, which runs from 0 to 1999 and gives 2,000
    // rows per table.
    const std::string rows = " FROM generate_series(0, 1999) i";
    pgtest::AdminExec(url, "INSERT INTO owners (id, email, full_name) VALUES (" + busy +
                               ", 'busy@example.com', 'Busy'), ('" + kNew + "', 'new@example.com', 'New')");
    pgtest::AdminExec(url, "INSERT INTO properties (id, owner_id, address_line1, city) SELECT " + id("e1000000") +
                               ", " + busy + ", i || ' Main St', 'Napier'" + rows);
    pgtest::AdminExec(url, "INSERT INTO tenants (id, owner_id, full_name) SELECT " + id("e2000000") + ", " + busy +
                               ", 'Tenant ' || i" + rows);
    pgtest::AdminExec(url, "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) SELECT " +
                               id("e3000000") + ", " + busy + ", " + id("e1000000") + ", " + id("e2000000") +
                               ", date '2025-01-01' + i" + rows);
    // The test expects a yes from all fifteen checks for the busy owner, so the values here and
    // below count as much as the number of rows: a filled items list, an active connection,
    // completed signings, enabled email.
    pgtest::AdminExec(url, "INSERT INTO inspection_templates (owner_id, property_id, items) SELECT " + busy + ", " +
                               id("e1000000") + ", '[{\"room\": \"Kitchen\"}]'" + rows);
    pgtest::AdminExec(url, "INSERT INTO bank_connections (owner_id, account_id, connection_status) SELECT " + busy +
                               ", 'acc-' || i, 'active'" + rows);
    db->WithAdmin([&](store::Querier& q) { moneyfixture::linesInBulk(q, kBusy, "2025-01-01", 2000); });
    pgtest::AdminExec(url, "INSERT INTO tradies (owner_id, contact_type, full_name) SELECT " + busy +
                               ", 'Plumber', 'Trade ' || i" + rows);
    pgtest::AdminExec(url,
                      "INSERT INTO expenses (owner_id, property_id, category, description, amount_cents, expense_date) "
                      "SELECT " +
                          busy + ", " + id("e1000000") + ", 'repairs', 'Fix', 100, date '2025-01-01' + i" + rows);
    // Even i gives a tenancy_agreement and odd i a signed_agreement, 1,000 of each. The ids are
    // set explicitly because the signing requests below refer to them.
    pgtest::AdminExec(
        url, "INSERT INTO documents (id, owner_id, tenancy_id, s3_key, filename, doc_type) SELECT " + id("e4000000") +
                 ", " + busy + ", " + id("e3000000") +
                 ", 'k' || i, 'a.pdf', CASE WHEN i % 2 = 0 THEN 'tenancy_agreement' ELSE 'signed_agreement' END" +
                 rows);
    pgtest::AdminExec(url, "INSERT INTO inspections (owner_id, property_id, inspection_date, inspection_type) SELECT " +
                               busy + ", " + id("e1000000") + ", date '2025-01-01' + i, 'routine'" + rows);
    pgtest::AdminExec(url, "INSERT INTO crm_log (owner_id, body) SELECT " + busy + ", 'Called'" + rows);
    pgtest::AdminExec(url, "INSERT INTO maintenance_requests (owner_id, property_id, title) SELECT " + busy + ", " +
                               id("e1000000") + ", 'Leak'" + rows);
    pgtest::AdminExec(url, "INSERT INTO custom_templates (owner_id, title, body) SELECT " + busy + ", 'T', 'B'" + rows);
    pgtest::AdminExec(url,
                      "INSERT INTO signing_requests (owner_id, document_id, document_hash, tenant_name, tenant_email, "
                      "token_hash, token_expires_at, status) SELECT " +
                          busy + ", " + id("e4000000") +
                          ", 'h', 'Tia', 'tia@example.com', 'tok' || i, now() + interval '1 day', 'completed'" + rows);
    pgtest::AdminExec(url, "INSERT INTO notification_preferences (owner_id, category, email_enabled) SELECT " + busy +
                               ", 'c' || i, true" + rows);
    // This must follow the last insert. ANALYZE gives the planner the real row counts and how they
    // are spread over owners, and VACUUM marks pages all-visible so that index-only scans can skip
    // the table itself.
    pgtest::AdminExec(url, "VACUUM ANALYZE");
  }

  // The checks' plan, and their answers as one 1-or-0 character each, in the owner's read scope
  // as the dashboard runs them.
  Reads explain(const std::string& owner, bool generic, std::string& answers) {
    Reads r;
    db->WithOwnerRead(owner, [&](store::Querier& q) {
      // A generic plan is made without looking at the owner's id, a custom one with it, so the
      // busy owner's share of the rows can sway only the second. SET LOCAL ends with the
      // transaction and leaves later reads alone.
      q.Exec(std::string("SET LOCAL plan_cache_mode = ") + (generic ? "force_generic_plan" : "force_custom_plan"));
      // The plan_cache_mode setting acts on prepared statements, so the checks are prepared here
      // under a name instead of being explained directly.
      q.Exec("PREPARE checks_probe(uuid) AS " + dashboardChecksSQL());
      // ANALYZE really executes the statement, so the plan carries the rows read and not just
      // estimates.
      auto rows =
          q.Query("EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF, FORMAT JSON) EXECUTE checks_probe('" + owner + "')");
      std::string plan;
      while (rows.Next()) rows.Scan(plan);
      int tmpl = 0, tenant = 0, tenancy = 0, bank = 0;
      std::array<bool, 11> s{};
      // EXPLAIN returns the plan in place of the result, so the answers need this second run. Scan
      // follows the column order of the statement: four integers, then eleven booleans.
      q.QueryRow(dashboardChecksSQL(), {owner})
          .Scan(tmpl, tenant, tenancy, bank, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9], s[10]);
      answers = std::to_string(tmpl) + std::to_string(tenant) + std::to_string(tenancy) + std::to_string(bank);
      for (bool b : s) answers += b ? '1' : '0';
      // A prepared statement outlives its transaction. The test calls explain four times, and a
      // later call on the same connection would fail on a name already in use.
      q.Exec("DEALLOCATE checks_probe");
      walk(nlohmann::json::parse(plan).at(0).at("Plan"), r);
    });
    return r;
  }
};

TEST_F(DashboardChecksPlanPG, EachCheckReadsTheOwnersFirstIndexRow) {
  struct Case {
    const std::string& owner;
    double mostPerTable;  // rows a check may read of one table
    bool has;             // every check's answer
  };
  // Zero rows for the new owner means that not even the other account's rows are looked at and
  // discarded. Two rows for the busy owner, out of 2,000, means a check has to stop early instead
  // of counting.
  for (const Case& c : {Case{kNew, 0, false}, Case{kBusy, 2, true}}) {
    for (bool generic : {true, false}) {
      SCOPED_TRACE((c.owner == kNew ? "owner with no rows, " : "owner with rows, ") +
                   std::string(generic ? "generic plan" : "custom plan"));
      std::string answers;
      const Reads r = explain(c.owner, generic, answers);
      // With position 0, rfind only tests whether the text begins with "Seq Scan", so npos means
      // another kind of scan.
      for (const auto& scan : r.scans) EXPECT_EQ(scan.rfind("Seq Scan", 0), std::string::npos) << scan;
      for (const auto& [table, n] : r.rows) EXPECT_LE(n, c.mostPerTable) << table;
      // Fifteen characters are the four onboarding answers followed by the eleven suggestion
      // answers.
      EXPECT_EQ(answers, std::string(15, c.has ? '1' : '0'));
    }
  }
}

}  // namespace
}  // namespace handler
