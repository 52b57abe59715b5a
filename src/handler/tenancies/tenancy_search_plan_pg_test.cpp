// The tenancy search on PostgreSQL, as the application role with row-level security on: beside an
// account of 2,000 properties, each with a current and an ended tenancy, each statement the search
// runs reads the index entries of its span of addresses and nothing else, under the plan a read
// keeps for any owner and text (one that joins and sorts every match reads every row of the three
// tables); and the search answers what a plain join sorted whole does.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "handler/portals/plan_reads_testing.h"
#include "handler/search.h"
#include "handler/tenancies/tenancy_choices.h"
#include "runtime/clock.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

const std::string kBusy = "d3000000-0000-4000-8000-000000000001", kNew = "d3000000-0000-4000-8000-000000000002";

using plantest::Reads;
using plantest::walk;

class TenancySearchPlanPG : public plantest::PlanTest {
 protected:
  void SetUp() override {
    openDatabase("tenancysearchplan");
    const std::string busy = "'" + kBusy + "'::uuid";
    const auto id = plantest::seriesID;
    const std::string rows = " FROM generate_series(0, 1999) i";
    pgtest::AdminExec(url, "INSERT INTO owners (id, email, full_name) VALUES (" + busy +
                               ", 'busy@example.com', 'Busy'), ('" + kNew + "', 'new@example.com', 'New')");
    pgtest::AdminExec(url, "INSERT INTO properties (id, owner_id, address_line1, city) SELECT " + id("e1000000") +
                               ", " + busy + ", i || ' Harbour Rd', 'Napier'" + rows);
    pgtest::AdminExec(url, "INSERT INTO tenants (id, owner_id, full_name) SELECT " + id("e2000000") + ", " + busy +
                               ", 'Tenant ' || i" + rows);
    // Each property's earlier tenancy, of the same tenant, ended.
    for (const char* prefix : {"e3000000", "e4000000"})
      pgtest::AdminExec(url,
                        std::string(
                            "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, activated_at, "
                            "end_date) SELECT ") +
                            id(prefix) + ", " + busy + ", " + id("e1000000") + ", " + id("e2000000") +
                            (std::string(prefix) == "e3000000" ? ", date '2025-01-01', now(), NULL"
                                                               : ", date '2023-01-01', now(), date '2024-12-31'") +
                            rows);
    pgtest::AdminExec(url, "VACUUM ANALYZE");
  }

  // The last of the busy owner's first n addresses after `after` (from the first with none).
  std::string addressAhead(const std::optional<std::string>& after, std::int64_t n) {
    std::optional<std::string> first, last;
    long long read = 0;
    db->WithOwnerRead(kBusy, [&](store::Querier& q) {
      if (after) q.QueryRow(tenancy::addressesAheadSQL(true), {kBusy, *after, n}).Scan(first, last, read);
      else q.QueryRow(tenancy::addressesAheadSQL(false), {kBusy, n}).Scan(first, last, read);
    });
    EXPECT_EQ(read, n);
    return last.value_or("");
  }
};

// Each statement the search runs reads its span's index entries (two tenancies a property, the
// current and the ended one) and no table whole, whatever the text: the first span, a later one,
// and the addresses that bound them.
TEST_F(TenancySearchPlanPG, EachStatementReadsItsSpansIndexEntries) {
  const std::string first = addressAhead(std::nullopt, 64), second = addressAhead(first, 128);
  std::string start;
  db->WithOwnerRead(kBusy, [&](store::Querier& q) {
    q.QueryRow("SELECT MIN(address_line1) FROM properties WHERE owner_id = $1::uuid", {kBusy}).Scan(start);
  });
  struct Case {
    std::string name, sql, types, args;
    double reads;  // rows it may read of each table for the account with rows
  };
  std::vector<Case> cases;
  for (const char* text : {"a", "Tenant 19", "zz"}) {
    const TenancyChoiceQuery query{.text = text, .scan = 40};
    const std::string pattern = ", '2026-06-01', '" + likeContains(text) + "'";
    cases.push_back(
        {std::string("first span, ") + text, tenancy::currentTenancyChoicesSQL(query, tenancy::TenancyChoiceSpan::From),
         "uuid, date, text, text, text, bigint", pattern + ", '" + start + "', '" + first + "', 40", 2 * 64});
    cases.push_back({std::string("second span, ") + text,
                     tenancy::currentTenancyChoicesSQL(query, tenancy::TenancyChoiceSpan::After),
                     "uuid, date, text, text, text, bigint", pattern + ", '" + first + "', '" + second + "', 40",
                     2 * 128});
  }
  cases.push_back({"first addresses", tenancy::addressesAheadSQL(false), "uuid, bigint", ", 64", 64});
  cases.push_back(
      {"later addresses", tenancy::addressesAheadSQL(true), "uuid, text, bigint", ", '" + first + "', 128", 128});
  for (const auto& c : cases) {
    for (const std::string& owner : {kNew, kBusy}) {
      SCOPED_TRACE(c.name + (owner == kNew ? ", owner with no rows" : ", owner with rows"));
      const Reads r = explain(owner, c.sql, c.types, c.args);
      for (const auto& scan : r.scans) EXPECT_EQ(scan.rfind("Seq Scan", 0), std::string::npos) << scan;
      for (const auto& [table, n] : r.rows) EXPECT_LE(n, owner == kNew ? 0 : c.reads) << table;
    }
  }
}

// A text with no "-" is read from the search index: the tenancies of the properties that hold its
// piece, 64 at a time in address order, and of the tenants that hold theirs, never every property
// or tenant of the account, nor a table whole: each statement the search runs reads the holders
// it is given.
TEST_F(TenancySearchPlanPG, ByPiecesEachStatementReadsItsHolders) {
  struct Case {
    std::string text;
    double most;  // rows it may read of each table for the account with rows
  };
  // "Harbour": the first 64 properties that hold its piece (every one does), their two tenancies
  // each; "Tenant 19": the 111 tenants whose name holds " 19", their two tenancies each; "zz":
  // nothing.
  for (const Case& c : {Case{"Harbour", 2 * 64}, Case{"Tenant 19", 2 * 111}, Case{"zz", 0}}) {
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
        for (const auto& h : searchGramHolders(q, owner, kTenantGrams, tenant->gram, std::nullopt, 1001))
          tenants.push_back(h.id);
      });
      const auto list = [](const std::vector<std::string>& ids) {
        std::string out;
        for (const auto& id : ids) out += (out.empty() ? "" : ",") + id;
        return "'{" + out + "}'";
      };
      const TenancyChoiceQuery query{.text = c.text, .scan = 40};
      const Reads r = explain(owner, tenancy::currentTenancyChoicesOfSQL(query),
                              "uuid, date, text, uuid[], uuid[], text, text, bigint",
                              ", '2026-06-01', '" + likeContains(c.text) + "', " + list(properties) + ", " +
                                  list(tenants) + ", NULL, " + (upTo.empty() ? "NULL" : "'" + upTo + "'") + ", 40");
      for (const auto& scan : r.scans) EXPECT_EQ(scan.rfind("Seq Scan", 0), std::string::npos) << scan;
      for (const auto& [table, n] : r.rows) EXPECT_LE(n, owner == kNew ? 0 : c.most) << table;
    }
  }
}

// And the search's answers: those of a plain join of the current tenancies sorted whole, the first
// 40, for a text every label holds, one some hold past the first spans, and one none does.
TEST_F(TenancySearchPlanPG, AnswersAsAPlainJoinSorted) {
  const std::string plain =
      "SELECT t.id::text FROM tenancies t JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
      "JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id WHERE t.owner_id = $1::uuid AND "
      "t.end_date IS NULL AND (p.address_line1 || ' - ' || tn.full_name) ILIKE $2 ESCAPE '!' "
      "ORDER BY p.address_line1, tn.full_name, t.id LIMIT 40";
  const runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2026} / 6 / 1}};
  for (const char* text : {"a", "Harbour", "Tenant 19", "Tenant 1999", "9 H", "zz"}) {
    SCOPED_TRACE(text);
    db->WithOwnerRead(kBusy, [&](store::Querier& q) {
      std::vector<std::string> want, got;
      auto ref = q.Query(plain, {kBusy, likeContains(text)});
      while (ref.Next()) ref.Scan(want.emplace_back());
      for (const auto& c : currentTenancyChoices(q, clock, {.text = text, .scan = 40}).rows)
        got.push_back(store::NormalizeID(c.ID));
      for (auto& id : want) id = store::NormalizeID(id);
      EXPECT_EQ(got, want);
      const std::string t = text;
      EXPECT_EQ(got.size(), t == "zz" ? 0u : t == "Tenant 1999" ? 1u : 40u);
    });
  }
}

}  // namespace
}  // namespace handler
