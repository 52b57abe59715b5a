// The tribunal's case tenancy search on PostgreSQL, as the application role with row-level security
// on: beside an account of 2,000 properties, each with a current and an ended tenancy, each
// statement the search runs reads the rows of its span of addresses, or of the holders it is given,
// and no table whole, under the plan a read keeps for any owner and text.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "handler/portals/plan_reads_testing.h"
#include "handler/search.h"
#include "handler/tribunal/cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"
#include "tenancy/choices.h"

namespace handler {
namespace {

const std::string kBusy = "d5000000-0000-4000-8000-000000000001", kNew = "d5000000-0000-4000-8000-000000000002";

using plantest::Reads;

class CaseSearchPlanPG : public plantest::PlanTest {
 protected:
  void SetUp() override {
    openDatabase("casesearchplan");
    const std::string busy = "'" + kBusy + "'::uuid";
    const auto id = plantest::seriesID;
    const std::string rows = " FROM generate_series(0, 1999) i";
    pgtest::AdminExec(url, "INSERT INTO owners (id, email, full_name) VALUES (" + busy +
                               ", 'busy@example.com', 'Busy'), ('" + kNew + "', 'new@example.com', 'New')");
    pgtest::AdminExec(url, "INSERT INTO properties (id, owner_id, address_line1, suburb, city) SELECT " +
                               id("e1000000") + ", " + busy + ", i || ' Harbour Rd', 'Ahuriri', 'Napier'" + rows);
    pgtest::AdminExec(url, "INSERT INTO tenants (id, owner_id, full_name) SELECT " + id("e2000000") + ", " + busy +
                               ", 'Tenant ' || i" + rows);
    // Each property's current tenancy and its earlier one, of the same tenant, ended years ago.
    for (const char* prefix : {"e3000000", "e4000000"})
      pgtest::AdminExec(url,
                        std::string(
                            "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, activated_at, "
                            "end_date) SELECT ") +
                            id(prefix) + ", " + busy + ", " + id("e1000000") + ", " + id("e2000000") +
                            (std::string(prefix) == "e3000000" ? ", date '2025-01-01', now(), NULL"
                                                               : ", date '2021-01-01', now(), date '2022-12-31'") +
                            rows);
    pgtest::AdminExec(url,
                      "INSERT INTO tenancy_tenants (tenancy_id, tenant_id, owner_id) SELECT t.id, t.tenant_id, "
                      "t.owner_id FROM tenancies t ON CONFLICT DO NOTHING");
    pgtest::AdminExec(url, "VACUUM ANALYZE");
  }

  // The first and last of the busy owner's first n addresses after `after` (from the first with none).
  std::pair<std::string, std::string> addressesAhead(const std::optional<std::string>& after, std::int64_t n) {
    std::optional<std::string> first, last;
    long long read = 0;
    db->WithOwnerRead(kBusy, [&](store::Querier& q) {
      if (after) q.QueryRow(tenancy::addressesAheadSQL(true), {kBusy, *after, n}).Scan(first, last, read);
      else q.QueryRow(tenancy::addressesAheadSQL(false), {kBusy, n}).Scan(first, last, read);
    });
    EXPECT_EQ(read, n);
    return {first.value_or(""), last.value_or("")};
  }
};

// Read in address order (the form's list, and a name most tenants hold), each statement reads its
// span's tenancies (two a property: the current and the ended one) and their tenants, whatever the
// text: the first span and a later one.
TEST_F(CaseSearchPlanPG, EachSpanReadsItsOwnRows) {
  const auto [start, first] = addressesAhead(std::nullopt, 11);
  const std::string second = addressesAhead(first, 22).second;
  struct Case {
    std::string name, sql, types, args;
    double reads;  // rows it may read of each table for the account with rows
  };
  std::vector<Case> cases;
  for (const char* text : {"a", "Tenant 19", "zz"}) {
    const std::string pattern = ", '2025-09-01', '" + likeContains(text) + "'";
    cases.push_back({std::string("first span, ") + text, caseTenancySpanSQL(true, false),
                     "uuid, date, text, text, text", pattern + ", '" + start + "', '" + first + "'", 2 * 11});
    cases.push_back({std::string("later span, ") + text, caseTenancySpanSQL(true, true), "uuid, date, text, text, text",
                     pattern + ", '" + first + "', '" + second + "'", 2 * 22});
  }
  cases.push_back({"the form's list", caseTenancySpanSQL(false, false), "uuid, date, text, text",
                   ", '2025-09-01', '" + start + "', '" + first + "'", 2 * 11});
  for (const auto& c : cases) {
    for (const std::string& owner : {kNew, kBusy}) {
      SCOPED_TRACE(c.name + (owner == kNew ? ", owner with no rows" : ", owner with rows"));
      const Reads r = explain(owner, c.sql, c.types, c.args);
      for (const auto& scan : r.scans) EXPECT_EQ(scan.rfind("Seq Scan", 0), std::string::npos) << scan;
      for (const auto& [table, n] : r.rows) EXPECT_LE(n, owner == kNew ? 0 : c.reads) << table;
    }
  }
}

// By the search index: the tenancies of the properties that hold the text's piece, 64 at a time in
// address order, and of the tenants whose names hold it, never every property, tenancy or tenant
// of the account, nor a table whole.
TEST_F(CaseSearchPlanPG, ByPiecesEachStatementReadsItsHolders) {
  struct Case {
    std::string text;
    double most;  // rows it may read of each table for the account with rows
  };
  // "Ahuriri": the first 64 properties that hold its piece (every one does, by its suburb), their
  // two tenancies each; "Tenant 19": the 111 tenants whose name holds it, their two tenancies each;
  // "zz": nothing.
  for (const Case& c : {Case{"Ahuriri", 2 * 64}, Case{"Tenant 19", 2 * 111}, Case{"zz", 0}}) {
    for (const std::string& owner : {kNew, kBusy}) {
      SCOPED_TRACE(c.text + (owner == kNew ? ", owner with no rows" : ", owner with rows"));
      std::vector<std::string> properties, tenants;
      std::string upTo;
      db->WithOwnerRead(owner, [&](store::Querier& q) {
        const auto property = searchGram(q, owner, kPropertyGrams, c.text),
                   tenant = searchGram(q, owner, kTenantGrams, c.text);
        ASSERT_TRUE(property && tenant);
        for (const auto& h : searchGramHolders(q, owner, kPropertyGrams, property->gram, std::nullopt, 64)) {
          properties.push_back(h.id);
          upTo = h.sortKey;
        }
        tenants = tenantsNamed(q, owner, tenant->gram, c.text, kTenantHoldersSorted);
      });
      const auto list = [](const std::vector<std::string>& ids) {
        std::string out;
        for (const auto& id : ids) out += (out.empty() ? "" : ",") + id;
        return "'{" + out + "}'";
      };
      const Reads r = explain(owner, caseTenanciesOfSQL(), "uuid, date, uuid[], text, uuid[], text, text",
                              ", '2025-09-01', " + list(properties) + ", '" + likeContains(c.text) + "', " +
                                  list(tenants) + ", NULL, " + (upTo.empty() ? "NULL" : "'" + upTo + "'"));
      for (const auto& scan : r.scans) EXPECT_EQ(scan.rfind("Seq Scan", 0), std::string::npos) << scan;
      for (const auto& [table, n] : r.rows) EXPECT_LE(n, owner == kNew ? 0 : c.most) << table;
    }
  }
}

}  // namespace
}  // namespace handler
