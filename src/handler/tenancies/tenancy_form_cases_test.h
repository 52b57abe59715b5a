// The tenancy form's choices of an owner with many properties, written once and run on SQLite
// (wizards_test.cpp) and on PostgreSQL with row-level security (wizards_pg_test.cpp).
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handler/properties/properties.h"
#include "handler/tenancies/tenancies.h"
#include "handler/tenancies/wizards_env_test.h"
#include "store/store.h"
#include "templates/search_picker.h"

namespace wizardtest {

// Up to html::kPickerListMax properties the new form's property is a select of them all; past it a
// type-ahead search of the owner's properties: the page lists none, a refused post draws its
// chosen property again (not another owner's), and a post of the chosen one creates the tenancy.
inline void tenancyFormPropertyPickerCases(Env& e) {
  const std::string ann = e.tenant(kA, "Ann");
  std::vector<std::string> props;
  for (long i = 0; i < html::kPickerListMax; ++i) props.push_back(e.property(kA, std::to_string(100 + i) + " Totara St"));
  const std::string theirs = e.property(kB, "1 Theirs Rd");
  auto newPage = [&] {
    auto res = e.call(handler::UITenancyNew, kA, "GET");
    EXPECT_EQ(res.status == 0 ? 200 : res.status, 200);
    return res.body;
  };
  auto refused = [&](const std::string& property) {
    return e.call(handler::UITenancyCreate, kA, "POST",
                  {{"property_id", property}, {"tenant_id", ann}, {"start_date", "not a date"},
                   {"tenancy_type", "periodic"}, {"weekly_rent", "500"}, {"payment_frequency", "weekly"}});
  };
  const std::string chosen = store::NormalizeID(props[7]);

  std::string b = newPage();
  EXPECT_NE(b.find("<select id=\"property_id\""), std::string::npos);
  EXPECT_NE(b.find("<option value=\"" + store::NormalizeID(props[39]) + "\""), std::string::npos);
  EXPECT_EQ(b.find("data-field=\"property_id\""), std::string::npos);
  EXPECT_EQ(b.find("/static/search-picker.js"), std::string::npos);
  EXPECT_EQ(b.find("1 Theirs Rd"), std::string::npos);
  EXPECT_NE(refused(props[7]).body.find("<option value=\"" + chosen + "\" selected>"), std::string::npos);

  e.property(kA, "999 Last St");  // one past a list's worth
  b = newPage();
  EXPECT_EQ(b.find("<select id=\"property_id\""), std::string::npos);
  EXPECT_EQ(b.find("Totara St"), std::string::npos);
  EXPECT_EQ(b.find("No properties yet."), std::string::npos);
  EXPECT_NE(b.find("data-search-url=\"/app/properties/search\" data-field=\"property_id\""), std::string::npos);
  EXPECT_NE(b.find("<label for=\"property-search\""), std::string::npos);
  // A choice asks for the market rent hint, as a change of the select does.
  EXPECT_NE(b.find("hx-get=\"/app/api/market-rent-hint\" hx-trigger=\"change\""), std::string::npos);
  EXPECT_NE(b.find("/static/search-picker.js"), std::string::npos);
  EXPECT_NE(b.find("<select id=\"tenant_id\""), std::string::npos);  // few tenants: still a select

  // A refused post: the chosen property again as the picker's choice; another owner's is not drawn.
  auto again = refused(props[7]);
  ASSERT_EQ(again.status == 0 ? 200 : again.status, 200);
  EXPECT_NE(again.body.find("name=\"property_id\" value=\"" + chosen + "\"><span>107 Totara St, Napier</span>"),
            std::string::npos);
  EXPECT_EQ(again.body.find("Totara St</option>"), std::string::npos);
  auto foreign = refused(theirs);
  EXPECT_EQ(foreign.body.find("1 Theirs Rd"), std::string::npos);
  EXPECT_EQ(foreign.body.find("type=\"hidden\" name=\"property_id\""), std::string::npos);

  // The picker's search: the owner's properties only.
  auto search = e.call(handler::UIPropertySearch, kA, "GET", {{"q", "107 Totara"}});
  EXPECT_NE(search.body.find("\"id\":\"" + chosen + "\""), std::string::npos) << search.body;
  EXPECT_EQ(e.call(handler::UIPropertySearch, kB, "GET", {{"q", "Totara"}}).body.find("Totara"), std::string::npos);

  // The chosen property posts as before.
  auto made = e.call(handler::UITenancyCreate, kA, "POST",
                     {{"property_id", props[7]}, {"tenant_id", ann}, {"start_date", "2026-03-01"},
                      {"tenancy_type", "periodic"}, {"weekly_rent", "500"}, {"payment_frequency", "weekly"}});
  EXPECT_EQ(made.status, 303) << made.body;
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM tenancies WHERE property_id = $1::uuid", {props[7]}), 1);
}

}  // namespace wizardtest
