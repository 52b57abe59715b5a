// For the home page tests on both databases: the income panels (the twelve-month bars, their total
// and income by property) follow each kind of write to the matched rent: a payment matched, moved
// to a tenancy of another property, its amount changed, unmatched, a property handed to another
// account (its months stay with the sender's ledger and leave the page), the last property removed
// once its tenancy ended.
// After each step the page shows the figures worked out by hand, and the kept count and sum of
// the earning properties equal those worked afresh. Run with the owner's Handler on a
// migrated database at 2026-03-01 in New Zealand (the period: April 2025 to March 2026).
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "handler/handler.h"
#include "handler/properties/properties.h"
#include "handler/properties/property_transfer.h"
#include "ledger/ledger.h"
#include "ledger/money_seed_testing.h"
#include "runtime/ids.h"
#include "store/store.h"

namespace incomepanelstest {

// The kept count and sum of the earning properties of every owner and month (owner_year_income)
// equal those worked afresh from the properties' twelve-month rows and the properties each owner
// holds now.
inline void ExpectKeptYearIncomeAsWorked(store::Store& db) {
  auto rows = [&](const std::string& sql) {
    std::vector<std::string> out;
    db.WithAdmin([&](store::Querier& q) {
      auto r = q.Query(sql, {});
      while (r.Next()) {
        std::string owner, month;
        long long earning = 0, cents = 0;
        r.Scan(owner, month, earning, cents);
        out.push_back(store::NormalizeID(owner) + " " + month + " " + std::to_string(earning) + " " +
                      std::to_string(cents));
      }
    });
    return out;
  };
  const auto kept = rows(
      "SELECT owner_id::text, end_month, earning::bigint, income_cents::bigint FROM owner_year_income "
      "WHERE earning <> 0 OR income_cents <> 0 ORDER BY 1, 2");
  const auto worked = rows(
      "SELECT y.owner_id::text, y.end_month, COUNT(*)::bigint, SUM(y.income_cents)::bigint FROM property_year_income y "
      "JOIN properties p ON p.id = y.property_id AND p.owner_id = y.owner_id WHERE y.income_cents > 0 "
      "GROUP BY y.owner_id, y.end_month ORDER BY 1, 2");
  EXPECT_EQ(kept, worked);
}

// page: the home page's body as the owner sees it.
inline void CheckIncomePanelsFollowWrites(handler::Handler& h, const std::string& owner,
                                          const std::function<std::string()>& page) {
  auto exec = [&](const std::string& sql, store::Args args) {
    h.DB->WithOwner(owner, [&](store::Querier& q) { q.Exec(sql, args); });
  };
  auto property = [&](const std::string& address) {
    const std::string id = runtime::New();
    exec("INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, $3, 'Napier')",
         {id, owner, address});
    return id;
  };
  const std::string ann = runtime::New();
  exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Ann')", {ann, owner});
  auto tenancy = [&](const std::string& prop, const std::string& start, const std::string& end) {
    const std::string id = runtime::New();
    exec(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date, activated_at) VALUES "
        "($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5::date, NULLIF($6, '')::date, NOW())",
        {id, owner, prop, ann, start, end});
    return id;
  };
  auto payment = [&](const std::string& tenancyID, const std::string& date, int cents) {
    std::string id;
    h.DB->WithOwner(owner,
                    [&](store::Querier& q) { id = moneyseed::payment(q, owner, tenancyID, date, cents, "rent"); });
    return id;
  };
  const std::string p1 = property("1 Kowhai Road"), p2 = property("2 Kowhai Road");
  const std::string t1 = tenancy(p1, "2025-11-03", ""), t2 = tenancy(p2, "2025-05-01", "2025-12-31");
  payment(t1, "2026-01-12", 3000);
  const std::string moved = payment(t1, "2026-02-09", 4000);
  payment(t2, "2025-06-10", 700);
  const std::string changed = payment(t2, "2025-12-05", 500);

  struct Step {
    const char* what;
    std::function<void()> write;
    const char* bars;    // the twelve months, April 2025 to March 2026
    const char* slices;  // income by property, largest first ("" when the panel is left out)
    const char* total;   // the bars' total as shown
  };
  const std::vector<Step> steps = {
      {"matched", [] {}, "[0,0,700,0,0,0,0,0,500,3000,4000,0]", "[7000,1200]", "$82<"},
      {"moved to the other property's tenancy",
       [&] {
         h.DB->WithOwner(owner, [&](store::Querier& q) {
           EXPECT_TRUE(ledger::Match(q, owner, moved, ledger::MatchTo{t2}, ledger::Rematch::Replace));
         });
       },
       "[0,0,700,0,0,0,0,0,500,3000,4000,0]", "[5200,3000]", "$82<"},
      {"amount changed",
       [&] {
         h.DB->WithOwner(owner, [&](store::Querier& q) {
           EXPECT_TRUE(ledger::EditLine(q, owner, changed, {.AmountCents = 2500}));
         });
       },
       "[0,0,700,0,0,0,0,0,2500,3000,4000,0]", "[7200,3000]", "$102<"},
      {"unmatched",
       [&] { h.DB->WithOwner(owner, [&](store::Querier& q) { EXPECT_TRUE(ledger::Unmatch(q, owner, moved)); }); },
       "[0,0,700,0,0,0,0,0,2500,3000,0,0]", "[3200,3000]", "$62<"},
      {"the ended tenancy's property handed to another account",
       [&] { handler::transferProperty(h, nullptr, owner, p2, "next-owner@example.com"); },
       "[0,0,0,0,0,0,0,0,0,3000,0,0]", "[3000]", "$30<"},
      {"the last property's tenancy ended and the property removed",
       [&] {
         exec("UPDATE tenancies SET end_date = '2026-02-27' WHERE id = $1::uuid", {t1});
         h.DB->WithOwner(owner, [&](store::Querier& q) { handler::deletePropertyTx(q, owner, p1, "2026-03-01"); });
       },
       "", "", ""},
  };
  ExpectKeptYearIncomeAsWorked(*h.DB);
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    s.write();
    ExpectKeptYearIncomeAsWorked(*h.DB);
    const std::string body = page();
    if (*s.bars == '\0') {
      // No income left: the bars, where the chart is shown, are all 0, and no property has a slice.
      if (const size_t at = body.find("data-income=\""); at != std::string::npos) {
        EXPECT_EQ(body.substr(at, 39), "data-income=\"[0,0,0,0,0,0,0,0,0,0,0,0]\"");
      }
      EXPECT_EQ(body.find("id=\"tb-chart-property\""), std::string::npos);
      continue;
    }
    EXPECT_NE(body.find("data-income=\"" + std::string(s.bars) + "\""), std::string::npos);
    EXPECT_NE(body.find("data-values=\"" + std::string(s.slices) + "\""), std::string::npos);
    EXPECT_NE(body.find("data-testid=\"chart-total-income\">" + std::string(s.total)), std::string::npos);
  }
}

// More earning properties than the chart names, equal incomes at its last named place and below
// it: the largest named, every other property's income in the one slice, whatever number of
// properties shares the smallest income read; a property with no income in none.
inline void CheckIncomeSlicesOfManyProperties(handler::Handler& h, const std::string& owner,
                                              const std::function<std::string()>& page) {
  auto exec = [&](const std::string& sql, store::Args args) {
    h.DB->WithOwner(owner, [&](store::Querier& q) { q.Exec(sql, args); });
  };
  const std::string tenant = runtime::New();
  exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Ben')", {tenant, owner});
  auto earning = [&](int n, int cents) {
    const std::string prop = runtime::New(), tenancy = runtime::New();
    exec("INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, $3, 'Napier')",
         {prop, owner, std::to_string(10 + n) + " Totara Street"});
    exec(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, activated_at) VALUES "
        "($1::uuid, $2::uuid, $3::uuid, $4::uuid, '2025-11-03'::date, NOW())",
        {tenancy, owner, prop, tenant});
    if (cents == 0) return;
    h.DB->WithOwner(owner,
                    [&](store::Querier& q) { moneyseed::payment(q, owner, tenancy, "2026-01-12", cents, "rent"); });
  };
  const std::vector<int> incomes = {1200, 1100, 1000, 900, 800, 700, 600, 500, 300, 300, 300, 100, 0};
  for (size_t i = 0; i < incomes.size(); ++i) earning(static_cast<int>(i), incomes[i]);
  ExpectKeptYearIncomeAsWorked(*h.DB);
  const std::string body = page();
  EXPECT_NE(body.find("data-values=\"[1200,1100,1000,900,800,700,600,500,300,700]\""), std::string::npos);
  EXPECT_NE(body.find("data-testid=\"chart-total-income\">$78<"), std::string::npos);
}

// A property whose owner column moves to another account and back, as a handed-back transfer
// writes it in the operator scope: its months leave the sums of the owner it had and join those
// of the owner it has (the sums follow the owner column, not only a property that comes or goes).
inline void CheckKeptYearIncomeFollowsThePropertysOwner(handler::Handler& h, const std::string& owner,
                                                        const std::string& other) {
  auto exec = [&](const std::string& sql, store::Args args) {
    h.DB->WithOwner(owner, [&](store::Querier& q) { q.Exec(sql, args); });
  };
  const std::string prop = runtime::New(), tenant = runtime::New(), tenancy = runtime::New();
  exec(
      "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, '9 Rata Street', 'Napier')",
      {prop, owner});
  exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Cai')", {tenant, owner});
  exec(
      "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, activated_at) VALUES "
      "($1::uuid, $2::uuid, $3::uuid, $4::uuid, '2025-11-03'::date, NOW())",
      {tenancy, owner, prop, tenant});
  h.DB->WithOwner(owner, [&](store::Querier& q) { moneyseed::payment(q, owner, tenancy, "2026-01-12", 2300, "rent"); });
  ExpectKeptYearIncomeAsWorked(*h.DB);
  for (const std::string& to : {other, owner}) {
    SCOPED_TRACE("the property's owner column set to " + to);
    h.DB->WithAdmin([&](store::Querier& q) {
      q.Exec("UPDATE properties SET owner_id = $2::uuid, title_owner_id = $2::uuid WHERE id = $1::uuid", {prop, to});
    });
    ExpectKeptYearIncomeAsWorked(*h.DB);
  }
}

}  // namespace incomepanelstest
