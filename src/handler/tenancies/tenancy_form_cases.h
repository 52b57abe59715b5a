// The tenancy form's and the tenancy wizards' choices of an owner with many properties, tenants or
// tenancies, written once and run on SQLite
// (wizards_test.cpp) and on PostgreSQL with row-level security (wizards_pg_test.cpp).
#pragma once
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "handler/properties/properties.h"
#include "handler/search.h"
#include "handler/tenancies/end_tenancy_wizard.h"
#include "handler/tenancies/new_tenancy_wizard.h"
#include "handler/tenancies/tenancies.h"
#include "handler/tenancies/tenancy_choices.h"
#include "handler/tenancies/wizards_cases.h"
#include "store/store.h"
#include "templates/search_picker.h"

namespace wizardtest {

// Up to html::kPickerListMax properties the new form's property is a select of them all; past it a
// type-ahead search of the owner's properties: the page lists none, a refused post draws its
// chosen property again (not another owner's), and a post of the chosen one creates the tenancy.
inline void tenancyFormPropertyPickerCases(Env& e) {
  const std::string ann = e.tenant(kA, "Ann");
  std::vector<std::string> props;
  for (long i = 0; i < html::kPickerListMax; ++i)
    props.push_back(e.property(kA, std::to_string(100 + i) + " Totara St"));
  const std::string theirs = e.property(kB, "1 Theirs Rd");
  auto newPage = [&] {
    auto res = e.call(handler::UITenancyNew, kA, "GET");
    EXPECT_EQ(res.status == 0 ? 200 : res.status, 200);
    return res.body;
  };
  auto refused = [&](const std::string& property) {
    return e.call(handler::UITenancyCreate, kA, "POST",
                  {{"property_id", property},
                   {"tenant_id", ann},
                   {"start_date", "not a date"},
                   {"tenancy_type", "periodic"},
                   {"weekly_rent", "500"},
                   {"payment_frequency", "weekly"}});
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
                     {{"property_id", props[7]},
                      {"tenant_id", ann},
                      {"start_date", "2026-03-01"},
                      {"tenancy_type", "periodic"},
                      {"weekly_rent", "500"},
                      {"payment_frequency", "weekly"}});
  EXPECT_EQ(made.status, 303) << made.body;
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM tenancies WHERE property_id = $1::uuid", {props[7]}), 1);
}

// The new-tenancy wizard's steps: past html::kPickerListMax properties (step 1) or active tenants
// (step 2) the choice is a type-ahead search; the preselected one is drawn as its choice when it is
// the owner's (a deactivated tenant is not), and the pick posts as before.
inline void newTenancyWizardPickerCases(Env& e) {
  std::vector<std::string> props, tenants;
  for (long i = 0; i < html::kPickerListMax; ++i) {
    props.push_back(e.property(kA, std::to_string(100 + i) + " Totara St"));
    tenants.push_back(e.tenant(kA, "Tenant " + std::to_string(100 + i)));
  }
  const std::string theirs = e.property(kB, "1 Theirs Rd"), theirTenant = e.tenant(kB, "Their Tenant");
  auto step = [&](const Fields& query) {
    auto res = e.call(handler::UINewTenancyWizard, kA, "GET", query);
    EXPECT_EQ(res.status == 0 ? 200 : res.status, 200);
    return res.body;
  };
  const Fields step2{{"step", "2"}, {"property_id", props[0]}};
  EXPECT_NE(step({}).find("<select id=\"property_pick\""), std::string::npos);
  EXPECT_NE(step(step2).find("<select id=\"tenant_pick\""), std::string::npos);

  e.property(kA, "999 Last St");
  e.tenant(kA, "Tenant 999");
  std::string b = step({{"property_id", props[5]}});
  EXPECT_EQ(b.find("<select id=\"property_pick\""), std::string::npos);
  EXPECT_EQ(b.find("Totara St</option>"), std::string::npos);
  EXPECT_NE(b.find("data-search-url=\"/app/properties/search\" data-field=\"property_id\""), std::string::npos);
  EXPECT_NE(b.find("name=\"property_id\" value=\"" + props[5] + "\"><span>105 Totara St, Napier</span>"),
            std::string::npos);
  EXPECT_NE(b.find("id=\"wiz_address_line1\""), std::string::npos);  // adding a property stays
  EXPECT_EQ(step({{"property_id", theirs}}).find("Theirs"), std::string::npos);

  Fields preselected = step2;
  preselected.emplace_back("tenant_id", tenants[3]);
  b = step(preselected);
  EXPECT_EQ(b.find("<select id=\"tenant_pick\""), std::string::npos);
  EXPECT_EQ(b.find("Tenant 107"), std::string::npos);
  EXPECT_NE(b.find("data-search-url=\"/app/tenants/search\" data-field=\"tenant_id\""), std::string::npos);
  EXPECT_NE(b.find("name=\"tenant_id\" value=\"" + tenants[3] + "\"><span>Tenant 103</span>"), std::string::npos);
  EXPECT_NE(b.find("name=\"property_id\" value=\"" + props[0] + "\""), std::string::npos);
  e.db->WithOwner(kA, [&](store::Querier& q) {
    q.Exec("UPDATE tenants SET deactivated_at = NOW() WHERE id = $1::uuid", {tenants[3]});
  });
  EXPECT_EQ(step(preselected).find("Tenant 103"), std::string::npos);
  Fields foreign = step2;
  foreign.emplace_back("tenant_id", theirTenant);
  EXPECT_EQ(step(foreign).find("Their Tenant"), std::string::npos);

  auto pick = e.call(handler::UINewTenancyWizardProperty, kA, "POST", {{"mode", "pick"}, {"property_id", props[5]}});
  EXPECT_EQ(location(pick), "/new-tenancy?step=2&property_id=" + props[5]);
}

// The end-tenancy picker: past html::kPickerListMax active tenancies a type-ahead search of the
// current tenancies instead of a row each, with their count; the pick posts as before.
inline void endTenancyPickerSearchCases(Env& e) {
  const std::string ann = e.tenant(kA, "Ann");
  std::vector<std::string> ids;
  for (long i = 0; i < html::kPickerListMax; ++i)
    ids.push_back(e.tenancy(kA, e.property(kA, std::to_string(100 + i) + " Totara St"), ann, "2025-01-01"));
  e.tenancy(kA, e.property(kA, "1 Ended St"), ann, "2024-01-01", "2025-01-01");
  e.tenancy(kB, e.property(kB, "1 Theirs Rd"), e.tenant(kB, "Bea"), "2025-01-01");
  auto page = [&] {
    auto res = e.call(handler::UIEndTenancyWizard, kA, "GET");
    EXPECT_EQ(res.status == 0 ? 200 : res.status, 200);
    return res.body;
  };
  std::string b = page();
  EXPECT_EQ(occurrences(b, "type=\"radio\" name=\"tenancy_id\""), static_cast<std::size_t>(html::kPickerListMax));
  EXPECT_NE(b.find("40 active tenancies"), std::string::npos);

  ids.push_back(e.tenancy(kA, e.property(kA, "999 Last St"), ann, "2025-02-01"));
  b = page();
  EXPECT_EQ(b.find("type=\"radio\""), std::string::npos);
  EXPECT_EQ(b.find("Totara St"), std::string::npos);
  EXPECT_NE(b.find("41 active tenancies"), std::string::npos);
  EXPECT_NE(b.find("action=\"/end-tenancy/tenancy\""), std::string::npos);
  EXPECT_NE(b.find("data-search-url=\"/app/tenancies/search\" data-field=\"tenancy_id\""), std::string::npos);
  EXPECT_NE(b.find("/static/search-picker.js"), std::string::npos);
  EXPECT_EQ(b.find("No active tenancies"), std::string::npos);

  // The search answers the owner's current tenancies; the chosen one posts as before.
  auto hits = e.call(handler::UITenancySearch, kA, "GET", {{"q", "999 Last"}});
  EXPECT_NE(hits.body.find(ids.back()), std::string::npos) << hits.body;
  EXPECT_EQ(e.call(handler::UITenancySearch, kA, "GET", {{"q", "Ended"}}).body, "[]\n");
  EXPECT_EQ(e.call(handler::UITenancySearch, kB, "GET", {{"q", "Totara"}}).body, "[]\n");
  EXPECT_EQ(location(e.call(handler::UIEndTenancyWizardPick, kA, "POST", {{"tenancy_id", ids.back()}})),
            "/app/tenancies/" + ids.back() + "/end-of-tenancy");
}

// The tenancy search's answer: the owner's current tenancies whose label "address - tenant" holds
// the text, ignoring case, by address, then tenant, then id; a text may lie over the label's " - ",
// LIKE's wildcards are text, and neither ended tenancies nor another owner's come back.
inline void tenancySearchOrderCases(Env& e) {
  const std::string early = e.tenancy(kA, e.property(kA, "1 Kauri Rd"), e.tenant(kA, "Zoe Hart"), "2025-01-01");
  const std::string later = e.tenancy(kA, e.property(kA, "1 Kauri Rd"), e.tenant(kA, "Amy Hart"), "2025-02-01");
  const std::string byName = e.tenancy(kA, e.property(kA, "3 Rata St"), e.tenant(kA, "Kauri Jones"), "2025-03-01");
  const std::string wild = e.tenancy(kA, e.property(kA, "7 100% Lane"), e.tenant(kA, "Ru_th"), "2025-04-01");
  e.tenancy(kA, e.property(kA, "5 Ended St"), e.tenant(kA, "Kauri Old"), "2024-01-01", "2025-01-01");
  e.tenancy(kB, e.property(kB, "1 Kauri Rd"), e.tenant(kB, "Bea Kauri"), "2025-01-01");
  auto search = [&](const std::string& text) {
    auto res = e.call(handler::UITenancySearch, kA, "GET", {{"q", text}});
    std::vector<std::string> out;
    for (const auto& hit : nlohmann::json::parse(res.body))
      out.push_back(store::NormalizeID(hit.at("id").get<std::string>()) + " " + hit.at("name").get<std::string>());
    return out;
  };
  const auto row = [](const std::string& id, const std::string& label) { return store::NormalizeID(id) + " " + label; };
  const std::vector<std::string> kauri = {row(later, "1 Kauri Rd - Amy Hart"), row(early, "1 Kauri Rd - Zoe Hart"),
                                          row(byName, "3 Rata St - Kauri Jones")};
  EXPECT_EQ(search("kauri"), kauri);
  EXPECT_EQ(search("KAURI"), kauri);
  EXPECT_EQ(search("Rd - Z"), std::vector<std::string>{row(early, "1 Kauri Rd - Zoe Hart")});
  EXPECT_EQ(search("t - K"), std::vector<std::string>{row(byName, "3 Rata St - Kauri Jones")});
  EXPECT_EQ(search("0%"), std::vector<std::string>{row(wild, "7 100% Lane - Ru_th")});
  EXPECT_EQ(search("u_t"), std::vector<std::string>{row(wild, "7 100% Lane - Ru_th")});
  EXPECT_EQ(search("Old"), std::vector<std::string>{});
  EXPECT_EQ(search("a").size(), 4u);

  // Past a span of addresses (the search reads them 64, then 128 ... at a time): the rows of every
  // span, in the order of one statement over them all.
  for (int i = 0; i < 150; ++i)
    e.tenancy(kA, e.property(kA, std::to_string(i) + " Totara St"), e.tenant(kA, "Tane " + std::to_string(i)),
              "2025-01-01");
  for (const std::string text : {"Tane 14", "Totara", "a", "9 T", "Tane 149", "Tane 99"}) {
    SCOPED_TRACE(text);
    std::vector<std::string> want;
    e.db->WithOwnerRead(kA, [&](store::Querier& q) {
      auto rows = q.Query(
          "SELECT t.id::text, p.address_line1 || ' - ' || tn.full_name FROM tenancies t JOIN properties p ON "
          "p.id = t.property_id JOIN tenants tn ON tn.id = t.tenant_id WHERE t.owner_id = $1::uuid AND t.end_date "
          "IS NULL AND (p.address_line1 || ' - ' || tn.full_name) ILIKE $2 ESCAPE '!' ORDER BY p.address_line1, "
          "tn.full_name, t.id LIMIT $3",
          {kA, handler::likeContains(text), static_cast<std::int64_t>(handler::kSearchResults)});
      while (rows.Next()) {
        std::string id, label;
        rows.Scan(id, label);
        want.push_back(row(id, label));
      }
    });
    EXPECT_EQ(want.size(),
              text == "Tane 149" || text == "Tane 99" ? 1u : static_cast<std::size_t>(handler::kSearchResults));
    EXPECT_EQ(search(text), want);
  }
}

}  // namespace wizardtest
