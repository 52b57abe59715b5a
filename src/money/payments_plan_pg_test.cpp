// The owner's payments of a period (paymentsInPeriodSQL) on PostgreSQL, as the application role
// with row-level security on: beside another account's rows, interleaved with the owner's as they
// are written day by day, a year's credits are the year's range of the owner's payments by date,
// read in their order, and of an account that manages properties for landlords those of its own
// properties' tenancies; under the plan kept for any owner as under one made for the owner at hand.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "handler/portals/plan_reads_testing.h"
#include "ledger/money_fixture_testing.h"
#include "money/payments.h"
#include "money/two_accounts_plan_testing.h"
#include "statements/statements.h"

namespace money {
namespace {

using handler::plantest::Reads;
using handler::plantest::walk;
using moneyplan::kManager;
using moneyplan::kOwn;
using moneyplan::uuidOf;

// The payments of a period as the accounting downloads read them: all the owner's, or those of its
// own properties' tenancies.
std::string creditsSQL(bool ownPropertiesOnly) {
  return ownPropertiesOnly ? paymentsInPeriodSQL(statements::isOwnPropertySQL("p")) : paymentsInPeriodSQL();
}

class PaymentsPlanPG : public handler::plantest::PlanTest {
 protected:
  // The two accounts, with their tenancies starting on 1 January 2023.
  void SetUp() override {
    openDatabase("paymentsplan");
    moneyplan::writeAccountsAndProperties(url);
    moneyplan::writeInterleavedTenancies(url, "DATE '2023-01-01'");
  }

  // The plan's scans as explain reads them, in the owner's read scope as the downloads run it, and
  // the kinds of its nodes ("Sort", "Index Only Scan" ...).
  Reads explain(const std::string& owner, const std::string& sql, bool generic, std::set<std::string>& nodeTypes) {
    Reads r;
    db->WithOwnerRead(owner, [&](store::Querier& q) {
      q.Exec(std::string("SET LOCAL plan_cache_mode = ") + (generic ? "force_generic_plan" : "force_custom_plan"));
      q.Exec("PREPARE payments_read(uuid, date, date) AS " + sql);
      auto rows = q.Query("EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF, FORMAT JSON) EXECUTE payments_read('" + owner +
                          "', '2024-04-01', '2025-04-01')");
      std::string plan;
      while (rows.Next()) rows.Scan(plan);
      q.Exec("DEALLOCATE payments_read");
      const auto root = nlohmann::json::parse(plan).at(0).at("Plan");
      walk(root, r);
      nodeTypes.clear();
      types(root, nodeTypes);
    });
    return r;
  }

 private:
  static void types(const nlohmann::json& node, std::set<std::string>& out) {
    out.insert(node.value("Node Type", std::string()));
    if (node.contains("Plans"))
      for (const auto& child : node["Plans"]) types(child, out);
  }
};

TEST_F(PaymentsPlanPG, AYearsCreditsAreThatRangeOfThePaymentsByDate) {
  // Each tenancy has a credit every four months over two years, matched to it, and a debit beside
  // each; the two accounts' rows interleaved, as they are written day by day.
  const std::string lines = " FROM generate_series(0, 5999) i CROSS JOIN generate_series(0, 5) k;";
  const std::string owner = "(SELECT owner_id FROM tenancies WHERE id = " + uuidOf("e7000000", "i") + ")";
  // Written with the row triggers set aside (one by one they would take minutes), and the owner's
  // payments then written as they keep them.
  pgtest::AdminExec(url, moneyfixture::paymentsInBulkSQL(lines, owner, uuidOf("e8000000", "k * 6000 + i"),
                                                         uuidOf("e9000000", "k * 6000 + i"),
                                                         uuidOf("ea000000", "k * 6000 + i"), uuidOf("e7000000", "i"),
                                                         "DATE '2023-04-01' + (k * 121 + i % 120)"));
  pgtest::AdminExec(url, "VACUUM ANALYZE");

  // The year from 1 April 2024: the credits of k = 3, 4 and 5 whose day falls before 1 April 2025.
  const auto inYear = [&](const std::string& who, bool ownOnly) {
    std::int64_t n = 0;
    db->WithAdminRead([&](store::Querier& q) {
      q.QueryRow(
           "SELECT COUNT(*) FROM transactions t JOIN transaction_matches m ON m.transaction_id = t.id "
           "JOIN tenancies tn ON tn.id = m.tenancy_id JOIN properties p ON p.id = tn.property_id "
           "WHERE t.owner_id = $1::uuid AND t.amount_cents > 0 AND t.txn_date >= DATE '2024-04-01' "
           "AND t.txn_date < DATE '2025-04-01' AND (NOT $2::boolean OR p.landlord_contact_id IS NULL)",
           {who, ownOnly})
          .Scan(n);
    });
    return n;
  };
  struct Case {
    std::string owner;
    bool managed;
  };
  for (const Case& c : {Case{kOwn, false}, Case{kManager, true}}) {
    // The rows it returns, and those it may read: the account's payments of the year, no other.
    const std::int64_t credits = inYear(c.owner, c.managed), yearsPayments = inYear(c.owner, false);
    ASSERT_GT(credits, 0);
    for (bool generic : {true, false}) {
      SCOPED_TRACE((c.owner == kOwn ? "owner, " : "manager, ") + std::string(generic ? "generic plan" : "custom plan"));
      std::set<std::string> nodeTypes;
      const Reads r = explain(c.owner, creditsSQL(c.managed), generic, nodeTypes);
      // Neither the ledger's lines nor their matches are looked up: the payments hold what is read.
      EXPECT_EQ(r.rows.count("transactions"), 0u);
      EXPECT_EQ(r.rows.count("transaction_matches"), 0u);
      EXPECT_LE(r.rows.at("tenancy_payments"), yearsPayments) << "the year's payments, no other";
      if (!c.managed) {
        EXPECT_EQ(r.scans, (std::vector<std::string>{"Index Only Scan on tenancy_payments"}));
        EXPECT_EQ(nodeTypes.count("Sort"), 0u) << "read in the index's order, not sorted";
      } else {
        EXPECT_LE(r.rows.at("properties"), 202) << "its own properties and a probe";
      }
    }
    // And the rows are the year's credits in date and transaction order.
    db->WithOwnerRead(c.owner, [&](store::Querier& q) {
      auto rows = q.Query(creditsSQL(c.managed), {c.owner, std::string("2024-04-01"), std::string("2025-04-01")});
      std::string day, description, id, tenancy, lastDay, lastID;
      std::int64_t cents = 0, n = 0;
      while (rows.Next()) {
        rows.Scan(day, cents, description, id, tenancy);
        EXPECT_TRUE(day > lastDay || (day == lastDay && id > lastID)) << day << " " << id;
        EXPECT_EQ(description.rfind("RENT ", 0), 0u);
        EXPECT_GE(cents, 50000);
        lastDay = day;
        lastID = id;
        ++n;
      }
      EXPECT_EQ(n, credits);
    });
  }
}

}  // namespace
}  // namespace money
