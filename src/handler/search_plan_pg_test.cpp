// The search boxes of one table on PostgreSQL, as the application role with row-level security on
// (the viewing form's, over the manager's reach, in the admin scope as it runs):
// beside an account of 2,000 rows of each, each search reads the owner's entries of its index in
// the order it shows and stops at its limit, under the plan a read keeps for any owner and text
// (no sort of every match, no row of the table beside its index): a text every row holds reads the
// answer's entries, one none holds the owner's entries and no more, an account with none nothing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "handler/pm/contacts.h"
#include "handler/pm/viewings.h"
#include "handler/portals/plan_reads_testing.h"
#include "handler/properties/properties.h"
#include "handler/search.h"
#include "handler/tenants/tenants.h"
#include "handler/tradies/tradies.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

const std::string kBusy = "d4000000-0000-4000-8000-000000000001", kNew = "d4000000-0000-4000-8000-000000000002";

// What a plan read: the rows of each table and its nodes, each "<kind> <index> on <table>" ("Index
// Only Scan idx_x on tenants", "Sort  on ").
struct Plan {
  plantest::Reads reads;
  std::vector<std::string> nodes;
};

void nodesOf(const nlohmann::json& node, std::vector<std::string>& out) {
  out.push_back(node.value("Node Type", std::string()) + " " + node.value("Index Name", std::string()) + " on " +
                node.value("Relation Name", std::string()));
  if (node.contains("Plans"))
    for (const auto& child : node["Plans"]) nodesOf(child, out);
}

class SearchPlanPG : public plantest::PlanTest {
 protected:
  void SetUp() override {
    openDatabase("searchplan");
    const std::string busy = "'" + kBusy + "'::uuid";
    const auto id = plantest::seriesID;
    const std::string rows = " FROM generate_series(0, 1999) i";
    pgtest::AdminExec(url, "INSERT INTO owners (id, email, full_name) VALUES (" + busy +
                               ", 'busy@example.com', 'Busy'), ('" + kNew + "', 'new@example.com', 'New')");
    pgtest::AdminExec(url, "INSERT INTO properties (id, owner_id, address_line1, city, is_pm_managed) SELECT " +
                               id("e1000000") + ", " + busy + ", i || ' Harbour Rd', 'Napier', true" + rows);
    pgtest::AdminExec(url, "INSERT INTO tenants (id, owner_id, full_name, email) SELECT " + id("e2000000") + ", " +
                               busy + ", 'Tenant ' || i, 'tenant' || i || '@example.com'" + rows);
    pgtest::AdminExec(url, "INSERT INTO tradies (id, owner_id, full_name, company_name, contact_type) SELECT " +
                               id("e3000000") + ", " + busy + ", 'Tradie ' || i, 'Fixit ' || i, 'plumber'" + rows);
    pgtest::AdminExec(url, "INSERT INTO landlord_contacts (id, owner_id, name, company_name, email) SELECT " +
                               id("e4000000") + ", " + busy +
                               ", 'Landlord ' || i, 'Holdings ' || i, 'landlord' || i || '@example.com'" + rows);
    pgtest::AdminExec(url, "VACUUM ANALYZE");
  }

  // The statement's plan for any arguments, as a read runs it (plan_cache_mode, sessionSetup in
  // pg_store.cpp): its parameters' types and the arguments it is explained with; in the admin scope
  // with admin.
  Plan planOf(const std::string& owner, const std::string& sql, const std::string& types, const std::string& args,
              bool admin) {
    Plan p;
    const auto run = [&](store::Querier& q) {
      q.Exec("SET LOCAL plan_cache_mode = force_generic_plan");
      q.Exec("PREPARE search_plan(" + types + ") AS " + sql);
      auto rows = q.Query("EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF, FORMAT JSON) EXECUTE search_plan(" + args + ")");
      std::string plan;
      while (rows.Next()) rows.Scan(plan);
      q.Exec("DEALLOCATE search_plan");
      const auto root = nlohmann::json::parse(plan).at(0).at("Plan");
      plantest::walk(root, p.reads);
      nodesOf(root, p.nodes);
    };
    if (admin) db->WithAdmin(run);
    else db->WithOwnerRead(owner, run);
    return p;
  }

  // The plan of a search that reads the search index: the owner, the LIKE pattern, the limit and a
  // fourth argument of its type (the piece, or the ids holding it).
  Plan explainPiece(const std::string& owner, const std::string& sql, const std::string& pattern,
                    const std::string& fourth, const std::string& type = "text", bool admin = false) {
    return planOf(owner, sql, "uuid, text, bigint, " + type, "'" + owner + "', '" + pattern + "', 10, '" + fourth + "'",
                  admin);
  }

  // The plan of a search for the owner, a LIKE pattern and the limit.
  Plan explain(const std::string& owner, const std::string& sql, const std::string& pattern, bool admin) {
    return planOf(owner, sql, "uuid, text, bigint", "'" + owner + "', '" + pattern + "', 10", admin);
  }
};

TEST_F(SearchPlanPG, EachSearchReadsItsIndexInTheOrderShownAndStopsAtTheLimit) {
  struct Case {
    std::string name, sql, table, index, every;  // every: a text every row's label holds
    bool merged = false;  // two halves read so, their rows (at most both limits') merged and sorted
  };
  const std::vector<Case> cases = {
      {"tenants", tenantSearchSQL(), "tenants", "idx_tenants_owner_name_search", "Tenant"},
      {"tradies", tradieSearchSQL(), "tradies", "idx_tradies_owner_name", "plumber"},
      {"contacts", contactSearchSQL(), "landlord_contacts", "idx_landlord_contacts_owner_name_search", "Holdings"},
      {"properties", propertySearchSQL(), "properties", "idx_properties_owner_address", "Harbour"},
      {"viewings", viewingPropertySearchSQL(), "properties", "idx_properties_owner_live_city", "Harbour", true},
  };
  for (const auto& c : cases) {
    for (const std::string& text : {c.every, std::string("zz")}) {
      for (const std::string& owner : {kNew, kBusy}) {
        SCOPED_TRACE(c.name + ", " + text + (owner == kNew ? ", owner with no rows" : ", owner with rows"));
        const Plan p = explain(owner, c.sql, likeContains(text), c.merged);
        bool indexed = false;
        for (const auto& node : p.nodes) {
          if (!c.merged) {
            EXPECT_EQ(node.rfind("Sort", 0), std::string::npos) << node;
          }
          EXPECT_NE(node, "Seq Scan  on " + c.table);
          if (node == "Index Only Scan " + c.index + " on " + c.table) indexed = true;
        }
        EXPECT_TRUE(indexed) << c.index;
        // A text every row holds: the answer's 10 entries (and the one after); one none holds: the
        // owner's 2,000.
        const double most = owner == kNew ? 0 : text == "zz" ? 2000 : 11;
        for (const auto& [table, n] : p.reads.rows) EXPECT_LE(n, most) << table;
      }
    }
  }
}

// The tenant and property searches by the search index: a text every row holds reads the answer's
// entries of its piece and the rows they name; a rare one its few holders; one no row holds nothing
// (the piece's count says so before any read); never a sort, nor a table beside its key.
TEST_F(SearchPlanPG, EachSearchByPieceReadsItsHoldersInTheOrderShownAndStopsAtTheLimit) {
  struct Case {
    std::string name, sql, kind, text;
    double most;  // rows read of each table for the owner with rows
  };
  const std::vector<Case> cases = {
      {"tenants, every row", tenantGramSearchSQL(), std::string(kTenantGrams), "Tenant", 22},
      {"tenants, one letter", tenantGramSearchSQL(), std::string(kTenantGrams), "t", 22},
      {"tenants, a few", tenantGramSearchSQL(), std::string(kTenantGrams), "Tenant 1999", 4},
      {"tenants, by e-mail", tenantGramSearchSQL(), std::string(kTenantGrams), "tenant1999@", 4},
      {"properties, every row", propertyGramSearchSQL(), std::string(kPropertyGrams), "Harbour Rd", 22},
      {"properties, two letters", propertyGramSearchSQL(), std::string(kPropertyGrams), "rd", 22},
      {"properties, a few", propertyGramSearchSQL(), std::string(kPropertyGrams), "199 Harbour", 24},
      {"contacts, every row", contactGramSearchSQL(), std::string(kContactGrams), "Holdings", 22},
      {"contacts, a few", contactGramSearchSQL(), std::string(kContactGrams), "Landlord 1999", 4},
      {"tradies, every row", tradieGramSearchSQL(), std::string(kTradieGrams), "plumber", 22},
      {"tradies, a few", tradieGramSearchSQL(), std::string(kTradieGrams), "Fixit 1999", 4},
  };
  for (const auto& c : cases) {
    for (const std::string& owner : {kNew, kBusy}) {
      SCOPED_TRACE(c.name + (owner == kNew ? ", owner with no rows" : ", owner with rows"));
      std::optional<SearchGram> piece;
      db->WithOwnerRead(owner, [&](store::Querier& q) { piece = searchGram(q, owner, c.kind, c.text); });
      ASSERT_TRUE(piece);
      EXPECT_EQ(piece->holders == 0, owner == kNew);
      const Plan p = explainPiece(owner, c.sql, likeContains(c.text), piece->gram);
      for (const auto& node : p.nodes) {
        EXPECT_EQ(node.rfind("Sort", 0), std::string::npos) << node;
        EXPECT_EQ(node.rfind("Seq Scan", 0), std::string::npos) << node;
      }
      for (const auto& [table, n] : p.reads.rows) EXPECT_LE(n, owner == kNew ? 0 : c.most) << table;
    }
  }
}

// The viewing form's search of a text few of the manager's own properties hold reads the piece's
// rows and each of those properties by its key, and the properties assigned to the manager, never
// every property of the manager's own.
TEST_F(SearchPlanPG, TheViewingSearchByPieceReadsItsHolders) {
  for (const std::string& owner : {kNew, kBusy}) {
    SCOPED_TRACE(owner == kNew ? "owner with no rows" : "owner with rows");
    std::optional<SearchGram> piece;
    db->WithAdmin([&](store::Querier& q) { piece = searchGram(q, owner, kPropertyGrams, "199 Harbour"); });
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->holders, owner == kNew ? 0 : 12);
    const Plan p =
        explainPiece(owner, viewingPropertySearchByPieceSQL(), likeContains("199 Harbour"), piece->gram, "text", true);
    for (const auto& node : p.nodes) EXPECT_NE(node, "Seq Scan  on properties");
    // Each holder's row read once for each of its four subqueries.
    for (const auto& [table, n] : p.reads.rows) EXPECT_LE(n, 4.0 * static_cast<double>(piece->holders)) << table;
  }
}

}  // namespace
}  // namespace handler
