// The market rent report's rent per property, run on either database: each of one owner's
// properties shows the latest rent in force on today (a later change of rent not yet, a property
// whose only rent starts later or that has none shows none), and another owner's schedule never
// shows on it.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "handler/handler.h"
#include "handler/money/market_report.h"
#include "handler/money/owner_pages_testing.h"
#include "ledger/money_seed_testing.h"
#include "model/money_format.h"
#include "runtime/ids.h"
#include "store/store.h"

namespace moneytest {

// exec runs a statement in the owner's scope, scope a service's step there, page answers the report's GET for an owner
// with its body (today between 2024 and 2098).
inline void MarketRentInForcePerProperty(
    const std::string& owner, const std::string& other,
    const std::function<void(const std::string&, const std::string&, store::Args)>& exec, const ScopeAs& scope,
    const std::function<std::string(const std::string&)>& page) {
  using ::testing::HasSubstr;
  using ::testing::Not;
  const auto home = [&](const std::string& who, const std::string& line1) {
    const std::string id = runtime::New();
    exec(who,
         "INSERT INTO properties (id, owner_id, address_line1, city, territorial_authority, bedrooms, property_type) "
         "VALUES ($1::uuid, $2::uuid, $3, 'Auckland', 'Auckland', 3, 'house')",
         {id, who, line1});
    return id;
  };
  const auto rent = [&](const std::string& who, const std::string& prop, const char* from, long long cents) {
    scope(who, [&](store::Querier& q) { moneyseed::rent(q, who, prop, from, cents); });
  };
  const std::string raised = home(owner, "1 Alpha St"), later = home(owner, "2 Beta St");
  home(owner, "3 Gamma St");
  const std::string once = home(owner, "4 Delta St"), theirs = home(other, "9 Their St");
  rent(owner, raised, "2020-01-01", 50000);
  rent(owner, raised, "2021-06-01", 61000);
  rent(owner, raised, "2099-01-01", 99000);  // not yet in force
  rent(owner, later, "2099-01-01", 70000);
  rent(owner, once, "2022-03-01", 45500);
  rent(other, theirs, "2023-01-01", 88800);

  // Each card from its heading to the next card's.
  const std::string body = page(owner);
  const auto cardOf = [&](const std::string& line1) {
    const auto at = body.find(">" + line1 + ", Auckland<");
    if (at == std::string::npos) return std::string();
    return body.substr(at, body.find("data-testid=\"mr-card\"", at) - at);
  };
  const auto yourRent = [](const std::string& figure) {
    return "class=\"font-bold text-gray-900\">" + figure + "/wk<";
  };
  struct Case {
    const char* line1;
    std::string figure;
  };
  for (const Case& c : {Case{"1 Alpha St", model::FormatMoneyCents(61000)}, Case{"2 Beta St", " -"},
                        Case{"3 Gamma St", " -"}, Case{"4 Delta St", model::FormatMoneyCents(45500)}}) {
    SCOPED_TRACE(c.line1);
    const std::string card = cardOf(c.line1);
    ASSERT_FALSE(card.empty());
    EXPECT_THAT(card, HasSubstr(yourRent(c.figure)));
  }
  EXPECT_THAT(body, Not(HasSubstr("Their St")));
  EXPECT_THAT(body, Not(HasSubstr(model::FormatMoneyCents(88800))));
  EXPECT_THAT(page(other), HasSubstr(yourRent(model::FormatMoneyCents(88800))));
}

}  // namespace moneytest
