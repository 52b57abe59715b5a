// The rate-shock page of one owner with 55 properties, run on either database: the first page shows
// fifteen properties and links to the next, the last shows the rest (a scenario asked for goes along);
// the portfolio's figures are the same on every page and cover every mortgaged property; a mortgage
// saved from a later page comes back to it. The other owner's property shows nowhere.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "handler/handler.h"
#include "handler/money/market_report.h"
#include "handler/money/owner_pages_testing.h"
#include "http/request.h"
#include "http/response.h"
#include "ledger/money_seed_testing.h"
#include "runtime/ids.h"
#include "store/store.h"

namespace moneytest {

// exec runs a statement in the owner's scope, scope a service's step there, number reads one;
// page answers a GET with its body; post answers a POST of a form body to the mortgage form of a
// property with its Location (today in New Zealand is 2026-03-01).
inline void RateShockPagesCoverThePortfolio(const std::string& owner, const std::string& other, const ExecAs& exec,
                                            const ScopeAs& scope, const NumberAs& number, const PageAs& page,
                                            const PostAs& post) {
  using ::testing::HasSubstr;
  using ::testing::Not;
  // The fixture's own properties (without a mortgage; their addresses sort before these).
  const long long before = number(owner, "SELECT COUNT(*) FROM properties WHERE owner_id = $1::uuid", {owner});
  const auto line = [](long long i) { return fmt::format("Z{:02d} Shock St, Auckland", i); };
  std::vector<std::string> props;
  for (int i = 1; i <= 55; ++i) {
    const std::string id = runtime::New(), tenant = runtime::New(), tenancy = runtime::New();
    props.push_back(id);
    // Every property but the third has a mortgage of $100,000 at 5%; each had $1,000 of rent.
    exec(owner,
         "INSERT INTO properties (id, owner_id, address_line1, city, mortgage_balance_cents, mortgage_rate_bps) "
         "VALUES ($1::uuid, $2::uuid, $3, 'Auckland', $4, 500)",
         {id, owner, fmt::format("Z{:02d} Shock St", i), i == 3 ? store::Arg(nullptr) : store::Arg(10000000LL)});
    exec(owner, "INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Jane Doe')",
         {tenant, owner});
    exec(owner,
         "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) "
         "VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, '2025-01-01')",
         {tenancy, owner, id, tenant});
    scope(owner, [&](store::Querier& q) { moneyseed::payment(q, owner, tenancy, "2025-06-02", 100000, "RENT"); });
  }
  exec(other,
       "INSERT INTO properties (id, owner_id, address_line1, city, mortgage_balance_cents, mortgage_rate_bps) "
       "VALUES ($1::uuid, $2::uuid, '9 Their St', 'Auckland', 99900000, 900)",
       {runtime::New(), other});

  const std::string first = page(owner, "/app/accounting/rate-shock");
  const std::string second = page(owner, "/app/accounting/rate-shock?page=4");
  // 54 mortgages of $100,000: $5,400,000 owed; $54,000 of rent against $270,000 of interest now
  // and $378,000 at two points more.
  for (const std::string* body : {&first, &second})
    for (const char* want : {">$5,400,000<", ">-$216,000<", ">-$324,000<"}) EXPECT_THAT(*body, HasSubstr(want)) << want;
  const long long all = before + 55, lastOnFirst = 15 - before;
  EXPECT_THAT(first, HasSubstr(">" + line(1) + "<"));
  EXPECT_THAT(first, HasSubstr(">" + line(lastOnFirst) + "<"));
  EXPECT_THAT(first, Not(HasSubstr(line(lastOnFirst + 1))));
  EXPECT_THAT(first, HasSubstr(fmt::format("Showing 1-15 of {}", all)));
  EXPECT_THAT(first, HasSubstr("href=\"/app/accounting/rate-shock?page=2\""));
  EXPECT_THAT(first, HasSubstr("href=\"/app/accounting/rate-shock?page=4\""));  // the last
  EXPECT_THAT(second, HasSubstr(">" + line(lastOnFirst + 31) + "<"));
  EXPECT_THAT(second, HasSubstr(">" + line(55) + "<"));
  EXPECT_THAT(second, Not(HasSubstr(line(lastOnFirst + 30))));
  EXPECT_THAT(second, HasSubstr(fmt::format("Showing 46-{0} of {0}", all)));
  EXPECT_THAT(second, HasSubstr("name=\"page\" value=\"4\""));
  EXPECT_THAT(first + second, Not(HasSubstr("Their St")));
  // A scenario asked for goes along with the page links.
  const std::string custom = page(owner, "/app/accounting/rate-shock?scenario=7.5");
  EXPECT_THAT(custom, HasSubstr("href=\"/app/accounting/rate-shock?scenario=7.5&amp;page=2\""));
  EXPECT_THAT(page(owner, "/app/accounting/rate-shock?page=4&scenario=7.5"), HasSubstr("7.50%"));
  // Saved from the last page, back to it; the figures follow.
  EXPECT_EQ(post(owner, props[52], "balance=200000&rate=5&page=4"),
            "/app/accounting/rate-shock?page=4&flash=flash.rateshock_saved");
  EXPECT_THAT(page(owner, "/app/accounting/rate-shock"), HasSubstr(">$5,500,000<"));
  EXPECT_THAT(page(other, "/app/accounting/rate-shock"), Not(HasSubstr("Shock St")));
  // An archived property (the one without a mortgage) leaves the count; the sums stay.
  exec(owner, "UPDATE properties SET archived_at = '2026-01-01 00:00:00' WHERE id = $1::uuid", {props[2]});
  const std::string after = page(owner, "/app/accounting/rate-shock");
  EXPECT_THAT(after, HasSubstr(fmt::format("Showing 1-15 of {}", all - 1)));
  EXPECT_THAT(after, HasSubstr(">$5,500,000<"));
}

}  // namespace moneytest
