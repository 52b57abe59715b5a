// The expense forms' property of an owner with many properties, written once and run on SQLite
// (expenses_test.cpp) and on PostgreSQL with row-level security (money_pg_test.cpp).
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handler/money/expenses.h"
#include "handler/money/owner_pages_testing.h"
#include "http/url.h"
#include "runtime/ids.h"
#include "templates/search_picker.h"

namespace moneytest {

// The handler's answer to a request of the signed-in owner: a GET of target, or a post of the
// URL-encoded body; id is the path value {id}.
inline http::Response expenseCall(handler::Handler& h, void (*fn)(handler::Handler&, http::Request&, http::Response&),
                                  const std::string& who, const std::string& method, const std::string& target,
                                  const std::string& body = "", const std::string& id = "") {
  http::Request r;
  http::SetTarget(r, target);
  r.method = method;
  r.ctx.ownerID = who;
  r.ctx.locale = "en";
  r.body = body;
  if (!body.empty()) r.headers.Set("Content-Type", "application/x-www-form-urlencoded");
  if (!id.empty()) r.params.emplace_back("id", id);
  http::Response res;
  fn(h, r, res);
  if (res.status == 0) res.status = 200;
  return res;
}

// Up to html::kPickerListMax properties (the owner has one already) the expense and water-charge
// forms offer a select of them all; past it a type-ahead search of the owner's properties: the
// pages list none, the property the form names (preselected, the expense's or a refused post's)
// is drawn as the choice, another owner's never, and the chosen one posts as before; the list's
// filter likewise.
inline void ExpenseFormsPickPropertiesBySearch(handler::Handler& h, const std::string& owner, const std::string& other,
                                               const ExecAs& exec, const NumberAs& number) {
  auto property = [&](const std::string& who, const std::string& address) {
    const std::string id = runtime::New();
    exec(who, "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, $3, 'Napier')",
         {id, who, address});
    return id;
  };
  std::vector<std::string> props;
  for (long i = 1; i < html::kPickerListMax; ++i)
    props.push_back(property(owner, std::to_string(100 + i) + " Totara St"));
  const std::string theirs = property(other, "1 Theirs Rd"), picked = props[4];  // 105 Totara St
  auto get = [&](auto fn, const std::string& target, const std::string& id = "") {
    return expenseCall(h, fn, owner, "GET", target, "", id).body;
  };
  auto form = [&](const std::string& prop, const std::string& amount) {
    return "property_id=" + prop + "&category=repairs&description=Gutter&amount=" + amount + "&expense_date=2026-02-10";
  };

  std::string b = get(handler::UIExpenseNew, "/app/expenses/new?property_id=" + picked);
  EXPECT_THAT(b, ::testing::HasSubstr("value=\"" + picked + "\" selected>105 Totara St, Napier</option>"));
  EXPECT_THAT(b, ::testing::HasSubstr("value=\"" + props.back() + "\""));
  EXPECT_THAT(b, ::testing::Not(::testing::HasSubstr("data-search-picker")));

  property(owner, "999 Last St");  // one past a list's worth
  const std::string chip = "name=\"property_id\" value=\"" + picked + "\"><span>105 Totara St, Napier</span>";
  for (auto fn : {handler::UIExpenseNew, handler::UIWaterChargeNew}) {
    b = get(fn, "/app/expenses/new");
    EXPECT_THAT(b, ::testing::Not(::testing::HasSubstr("<select id=\"property_id\"")));
    EXPECT_THAT(b, ::testing::Not(::testing::HasSubstr("Totara St")));
    EXPECT_THAT(b, ::testing::HasSubstr("data-search-url=\"/app/properties/search\" data-field=\"property_id\""));
    EXPECT_THAT(b, ::testing::HasSubstr("/static/search-picker.js"));
    EXPECT_THAT(b, ::testing::Not(::testing::HasSubstr("type=\"hidden\" name=\"property_id\"")));
    EXPECT_THAT(get(fn, "/app/expenses/new?property_id=" + picked), ::testing::HasSubstr(chip));
    EXPECT_THAT(get(fn, "/app/expenses/new?property_id=" + theirs), ::testing::Not(::testing::HasSubstr("Theirs")));
  }

  // A refused post draws its property again; a post of the chosen one records the expense.
  auto refused = expenseCall(h, handler::UIExpenseCreate, owner, "POST", "/app/expenses", form(picked, ""));
  EXPECT_EQ(refused.status, 200);
  EXPECT_THAT(refused.body, ::testing::HasSubstr("Amount is required"));
  EXPECT_THAT(refused.body, ::testing::HasSubstr(chip));
  auto foreign = expenseCall(h, handler::UIExpenseCreate, owner, "POST", "/app/expenses", form(theirs, "5"));
  EXPECT_THAT(foreign.body, ::testing::HasSubstr("Property is required"));
  EXPECT_THAT(foreign.body, ::testing::Not(::testing::HasSubstr("Theirs")));
  auto made = expenseCall(h, handler::UIExpenseCreate, owner, "POST", "/app/expenses", form(picked, "5"));
  EXPECT_EQ(made.status, 303) << made.body;
  EXPECT_EQ(number(owner, "SELECT COUNT(*) FROM expenses WHERE property_id = $1::uuid", {picked}), 1);

  // The edit page of an expense: its property as the choice.
  const std::string expense = runtime::New();
  exec(owner,
       "INSERT INTO expenses (id, owner_id, property_id, category, description, amount_cents, expense_date) VALUES "
       "($1::uuid, $2::uuid, $3::uuid, 'repairs', 'Roof', 100, '2026-02-01')",
       {expense, owner, props[9]});
  b = get(handler::UIExpenseEdit, "/app/expenses/" + expense + "/edit", expense);
  EXPECT_THAT(b, ::testing::HasSubstr("name=\"property_id\" value=\"" + props[9] +
                                      "\"><span>110 Totara St, Napier</span>"));
  EXPECT_THAT(b, ::testing::Not(::testing::HasSubstr("105 Totara St")));

  // The list's filter: a search too, the filtered property as its choice.
  b = get(handler::UIExpensesList, "/app/expenses");
  EXPECT_THAT(b, ::testing::Not(::testing::HasSubstr("<select id=\"filter_property\"")));
  EXPECT_THAT(b, ::testing::HasSubstr("data-search-url=\"/app/properties/search\" data-field=\"property_id\""));
  EXPECT_THAT(b, ::testing::HasSubstr("/static/search-picker.js"));
  b = get(handler::UIExpensesList, "/app/expenses?property_id=" + picked);
  EXPECT_THAT(b, ::testing::HasSubstr(chip));
  EXPECT_THAT(b, ::testing::HasSubstr(">Gutter<"));
  EXPECT_THAT(b, ::testing::Not(::testing::HasSubstr(">Roof<")));
  EXPECT_THAT(get(handler::UIExpensesList, "/app/expenses?property_id=" + theirs),
              ::testing::Not(::testing::HasSubstr("Theirs")));
}

}  // namespace moneytest
