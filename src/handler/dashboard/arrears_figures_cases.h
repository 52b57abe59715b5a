// For the home page tests on both databases: the arrears figure above the rent status list counts
// every current tenancy, those on later pages of the list too, and follows each kind of write that
// changes what a tenancy owes: a payment matched and unmatched, a rent change inserted backdated,
// moved and deleted, the tracking start moved, the tenancy ended. After each step the page's
// figure is the arrears engine's worked out over every current tenancy in full
// (loadOwnerArrears), and the figure worked out by hand. Run with the owner's Handler on a
// migrated database at 2026-03-01 in New Zealand.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "handler/handler.h"
#include "handler/tenancies/tenancies.h"
#include "ledger/money_fixture_testing.h"
#include "ledger/money_seed_testing.h"
#include "runtime/ids.h"
#include "store/store.h"
#include "templates/helpers.h"

namespace arrearsfigurestest {

// The "Arrears: $x" of the page's arrears card, or "" when it shows none.
inline std::string arrearsShown(const std::string& body) {
  const std::string label = "Arrears: ";
  const size_t at = body.find(label);
  if (at == std::string::npos) return "";
  const size_t end = body.find('<', at);
  return body.substr(at, end - at);
}

// page: the home page's body as the owner sees it.
inline void CheckArrearsFiguresFollowWrites(handler::Handler& h, const std::string& owner,
                                            const std::function<std::string()>& page) {
  auto exec = [&](const std::string& sql, store::Args args) {
    h.DB->WithOwner(owner, [&](store::Querier& q) { q.Exec(sql, args); });
  };
  auto scope = [&](const std::function<void(store::Querier&)>& step) { h.DB->WithOwner(owner, step); };
  auto property = [&](const std::string& address) {
    const std::string id = runtime::New();
    exec("INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, $3, 'Napier')",
         {id, owner, address});
    return id;
  };
  const std::string ann = runtime::New();
  exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Ann')", {ann, owner});
  // Weekly rent of $500 from 2 February: four weeks due by 1 March, $2,000.
  auto tenancy = [&](const std::string& prop) {
    const std::string id = runtime::New();
    exec(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, activated_at) VALUES "
        "($1::uuid, $2::uuid, $3::uuid, $4::uuid, '2026-02-02'::date, NOW())",
        {id, owner, prop, ann});
    scope([&](store::Querier& q) { moneyseed::rent(q, owner, prop, "2026-02-02", 50000); });
    return id;
  };
  auto pay = [&](const std::string& tenancyID, int cents) {
    std::string txn;
    scope([&](store::Querier& q) { txn = moneyseed::payment(q, owner, tenancyID, "2026-02-27", cents, "rent"); });
    return txn;
  };

  // A first page of vacant properties: the two tenancies are on the second.
  for (int i = 1; i <= 51; ++i) property("Aa St " + std::to_string(100 + i));
  const std::string zedA = property("Zz Rd 1"), zedB = property("Zz Rd 2");
  const std::string a = tenancy(zedA), b = tenancy(zedB);
  pay(a, 200000);
  std::string bPayment;
  std::string rise;

  const struct {
    const char* what;
    std::function<void()> write;
    std::int64_t owed;  // worked out by hand
  } steps[] = {
      {"A paid up, B owes four weeks", [] {}, 200000},
      {"a payment settles B", [&] { bPayment = pay(b, 200000); }, 0},
      {"B's payment unmatched",
       [&] { scope([&](store::Querier& q) { EXPECT_TRUE(ledger::Unmatch(q, owner, bPayment)); }); }, 200000},
      {"a rent rise backdated to A's third week",
       [&] { scope([&](store::Querier& q) { rise = moneyseed::rent(q, owner, zedA, "2026-02-16", 70000); }); }, 240000},
      {"the rise moved to A's fourth week",
       [&] { scope([&](store::Querier& q) { moneyfixture::rentRowMoved(q, owner, rise, "2026-02-23"); }); }, 220000},
      {"the rise deleted", [&] { scope([&](store::Querier& q) { moneyfixture::rentRowRemoved(q, owner, rise); }); },
       200000},
      {"B's arrears tracked from its last week",
       [&] {
         exec("UPDATE tenancies SET arrears_from = '2026-02-23'::date WHERE id = $1::uuid AND owner_id = $2::uuid",
              {b, owner});
       },
       50000},
      {"B ended yesterday",
       [&] {
         exec("UPDATE tenancies SET end_date = '2026-02-28'::date WHERE id = $1::uuid AND owner_id = $2::uuid",
              {b, owner});
       },
       0},
  };
  for (const auto& step : steps) {
    step.write();
    std::int64_t computed = 0;
    for (const auto& [id, owed] : handler::loadOwnerArrears(h, owner)) computed += owed.ArrearsCents;
    EXPECT_EQ(computed, step.owed) << step.what;
    EXPECT_EQ(arrearsShown(page()), computed > 0 ? "Arrears: " + html::centsToNZD(computed) : "") << step.what;
  }
}

}  // namespace arrearsfigurestest
