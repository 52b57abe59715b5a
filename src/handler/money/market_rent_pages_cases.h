// The market rent report of one owner with 55 properties, run on either database: the first page
// shows fifty properties against the bond figures and links to the second, which shows the rest,
// each with its rent in force today (the later of two schedule rows). The other owner's property
// shows nowhere.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <string>

#include "handler/money/owner_pages_testing.h"
#include "ledger/money_seed_testing.h"
#include "runtime/ids.h"
#include "store/store.h"

namespace moneytest {

// exec runs a statement in the owner's scope, scope a service's step there, number reads one; page answers a GET with
// its body (today in New Zealand is 2026-03-01).
inline void MarketRentPagesOfProperties(
    const std::string& owner, const std::string& other,
    const std::function<void(const std::string&, const std::string&, store::Args)>& exec, const ScopeAs& scope,
    const std::function<long long(const std::string&, const std::string&, store::Args)>& number,
    const std::function<std::string(const std::string&, const std::string&)>& page) {
  using ::testing::HasSubstr;
  using ::testing::Not;
  const long long before = number(owner, "SELECT COUNT(*) FROM properties WHERE owner_id = $1::uuid", {owner});
  const auto line = [](long long i) { return fmt::format("Z{:02d} Market St, Auckland", i); };
  const auto place = [&](const std::string& who, const std::string& line1, long long weeklyCents) {
    const std::string id = runtime::New();
    exec(who,
         "INSERT INTO properties (id, owner_id, address_line1, city, territorial_authority, bedrooms, property_type) "
         "VALUES ($1::uuid, $2::uuid, $3, 'Auckland', 'Auckland', 3, 'house')",
         {id, who, line1});
    for (const auto& [date, cents] : {std::pair{"2025-01-01", weeklyCents - 1000}, std::pair{"2025-09-01", weeklyCents},
                                      std::pair{"2026-06-01", weeklyCents + 5000}})
      scope(who, [&](store::Querier& q) { moneyseed::rent(q, who, id, date, cents); });
  };
  for (int i = 1; i <= 55; ++i) place(owner, fmt::format("Z{:02d} Market St", i), 60000 + 100 * i);
  place(other, "9 Their St", 70000);

  const std::string first = page(owner, "/app/reports/market-rent"),
                    second = page(owner, "/app/reports/market-rent?page=2");
  const long long all = before + 55, lastOnFirst = 50 - before;
  EXPECT_THAT(first, HasSubstr(line(1)));
  EXPECT_THAT(first, HasSubstr(line(lastOnFirst)));
  EXPECT_THAT(first, Not(HasSubstr(line(lastOnFirst + 1))));
  EXPECT_THAT(first, HasSubstr(fmt::format("Showing 1-50 of {}", all)));
  EXPECT_THAT(first, HasSubstr("href=\"/app/reports/market-rent?page=2\""));
  EXPECT_THAT(first, HasSubstr(">$601/wk<"));       // Z01: the row of September 2025
  EXPECT_THAT(first, Not(HasSubstr(">$591/wk<")));  // not its earlier row
  EXPECT_THAT(first, Not(HasSubstr(">$651/wk<")));  // nor the one not yet in force
  EXPECT_THAT(second, HasSubstr(line(55)));
  EXPECT_THAT(second, HasSubstr(">$655/wk<"));
  EXPECT_THAT(second, Not(HasSubstr(line(lastOnFirst))));
  EXPECT_THAT(second, HasSubstr(fmt::format("Showing 51-{0} of {0}", all)));
  EXPECT_THAT(second, HasSubstr("href=\"/app/reports/market-rent?page=1\""));
  EXPECT_THAT(first + second, Not(HasSubstr("Their St")));
}

}  // namespace moneytest
