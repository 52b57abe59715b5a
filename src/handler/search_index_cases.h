// The search boxes that read the search index (the tenants', the properties', the tenancies', the
// landlord contacts', the tradespeople's and the tribunal's case tenancies), on either database: each answers what one
// statement over every row of the owner answers, in the same order, for texts of every kind (one letter, two, a street,
// a name in any case, an e-mail address, LIKE's wildcards, a text across a label's separator, one with letters beyond
// ASCII); another account's rows never come back; and a renamed, deleted or deactivated row is found by what it holds
// now.
#pragma once
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include "handler/pm/contacts.h"
#include "handler/properties/properties.h"
#include "handler/search.h"
#include "handler/tenancies/tenancy_choices.h"
#include "handler/tenancies/wizards_env_testing.h"
#include "handler/tenants/tenants.h"
#include "handler/tradies/tradies.h"
#include "handler/tribunal/cases.h"
#include "runtime/ids.h"
#include "store/store.h"

namespace searchindextest {

using wizardtest::Env;
using wizardtest::kA;
using wizardtest::kB;

// The ids a search answers, in its order.
inline std::vector<std::string> answered(Env& e, wizardtest::Fn fn, const std::string& owner, const std::string& text) {
  const auto res = e.call(fn, owner, "GET", {{"q", text}});
  EXPECT_EQ(res.status, 200) << res.body;
  std::vector<std::string> out;
  for (const auto& hit : nlohmann::json::parse(res.body))
    out.push_back(store::NormalizeID(hit.at("id").get<std::string>()));
  return out;
}

// The ids one statement over every row of the owner answers.
inline std::vector<std::string> plain(Env& e, const std::string& owner, const std::string& sql, const std::string& text,
                                      std::int64_t limit) {
  std::vector<std::string> out;
  e.db->WithOwnerRead(owner, [&](store::Querier& q) {
    auto rows = q.Query(sql, {owner, handler::likeContains(text), limit});
    while (rows.Next()) {
      std::string id;
      rows.Scan(id);
      out.push_back(store::NormalizeID(id));
    }
  });
  return out;
}

inline const std::string kPlainTenants =
    "SELECT id::text FROM tenants WHERE owner_id = $1::uuid AND deactivated_at IS NULL AND (full_name ILIKE $2 "
    "ESCAPE '!' OR email ILIKE $2 ESCAPE '!') ORDER BY full_name, id LIMIT $3";
inline const std::string kPlainProperties =
    "SELECT id::text FROM properties p WHERE owner_id = $1::uuid AND (address_line1 || ', ' || city) ILIKE $2 ESCAPE "
    "'!' ORDER BY address_line1, id LIMIT $3";
inline const std::string kPlainTenancies =
    "SELECT t.id::text FROM tenancies t JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id JOIN "
    "tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id WHERE t.owner_id = $1::uuid AND t.end_date IS "
    "NULL AND (p.address_line1 || ' - ' || tn.full_name) ILIKE $2 ESCAPE '!' ORDER BY p.address_line1, tn.full_name, "
    "t.id LIMIT $3";

inline const std::string kPlainContacts =
    "SELECT id::text FROM landlord_contacts WHERE owner_id = $1::uuid AND (name ILIKE $2 ESCAPE '!' OR company_name "
    "ILIKE $2 ESCAPE '!' OR email ILIKE $2 ESCAPE '!') ORDER BY name, id LIMIT $3";
inline const std::string kPlainTradies =
    "SELECT id::text FROM tradies WHERE owner_id = $1::uuid AND (full_name ILIKE $2 ESCAPE '!' OR company_name ILIKE "
    "$2 ESCAPE '!' OR contact_type ILIKE $2 ESCAPE '!') ORDER BY full_name, id LIMIT $3";

// The tribunal's case tenancies (current, or ended on or after 2025-09-01: six months before the
// fixed clock's New Zealand date) whose address, suburb and city or a tenant's name holds the text.
inline const std::string kPlainCaseTenancies =
    "SELECT t.id::text FROM tenancies t JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id WHERE "
    "t.owner_id = $1::uuid AND (t.end_date IS NULL OR t.end_date >= '2025-09-01') AND ((p.address_line1 || ', ' || "
    "COALESCE(p.suburb, '') || ', ' || p.city) ILIKE $2 ESCAPE '!' OR EXISTS (SELECT 1 FROM tenancy_tenants tt JOIN "
    "tenants tn ON tn.id = tt.tenant_id AND tn.owner_id = tt.owner_id WHERE tt.tenancy_id = t.id AND tt.owner_id = "
    "t.owner_id AND tn.full_name ILIKE $2 ESCAPE '!')) ORDER BY p.address_line1, t.id LIMIT $3";

// An owner's portfolio of streets, suburbs and names, some of which another account holds too; some
// tenancies have a second tenant, some ended last year, some early this year.
inline void portfolio(Env& e, const std::string& owner, int n) {
  static const char* kStreets[] = {"Harbour View Rd", "Main St", "Kauri Ave", "Rimu Cres", "100% Lane", "Ru_th Pl"};
  static const char* kSuburbs[] = {"Ahuriri", "", "Taradale", "Ōtāne"};
  static const char* kFirst[] = {"Ann", "Bob", "Carla", "Hēmi", "Erin", "ANNA"};
  static const char* kLast[] = {"Lee", "Ngata", "Ngātā", "Patel", "O'Brien"};
  for (int i = 0; i < n; ++i) {
    const std::string p = e.property(owner, std::to_string(i + 1) + " " + kStreets[i % 6]);
    const std::string name = std::string(kFirst[i % 6]) + " " + kLast[(i / 6) % 5] + " " + std::to_string(i);
    const std::string t = e.tenant(owner, name);
    e.db->WithOwner(owner, [&](store::Querier& q) {
      q.Exec("UPDATE tenants SET email = $1 WHERE id = $2::uuid AND owner_id = $3::uuid",
             {"t" + std::to_string(i) + (i % 3 ? "@ngata.nz" : "@example.com"), t, q.OwnerID()});
      q.Exec("UPDATE properties SET suburb = NULLIF($1, '') WHERE id = $2::uuid AND owner_id = $3::uuid",
             {std::string(kSuburbs[i % 4]), p, q.OwnerID()});
    });
    const std::string lease = e.tenancy(owner, p, t, "2025-01-01",
                                        i % 10 == 4   ? "2025-12-31"
                                        : i % 10 == 9 ? "2025-03-31"
                                                      : "");
    std::vector<std::string> tenants = {t};
    if (i % 7 == 0) tenants.push_back(e.tenant(owner, "Mere \"Tui\" Ngata " + std::to_string(i)));
    e.db->WithOwner(owner, [&](store::Querier& q) {
      for (const auto& who : tenants)
        q.Exec(
            "INSERT INTO tenancy_tenants (tenancy_id, tenant_id, owner_id) VALUES ($1::uuid, $2::uuid, $3::uuid) "
            "ON CONFLICT DO NOTHING",
            {lease, who, q.OwnerID()});
    });
    e.db->WithOwner(owner, [&](store::Querier& q) {
      q.Exec(
          "INSERT INTO landlord_contacts (id, owner_id, name, company_name, email) VALUES ($1::uuid, $2::uuid, $3, "
          "NULLIF($4, ''), $5)",
          {runtime::New(), q.OwnerID(), name, i % 2 ? std::string(kStreets[i % 6]) + " Holdings" : "",
           "c" + std::to_string(i) + "@ngata.nz"});
      q.Exec(
          "INSERT INTO tradies (id, owner_id, full_name, company_name, contact_type) VALUES ($1::uuid, $2::uuid, "
          "$3, NULLIF($4, ''), $5)",
          {runtime::New(), q.OwnerID(), name, i % 3 ? std::string(kLast[i % 4]) + " Plumbing" : "",
           i % 2 ? "plumber" : "electrician"});
    });
  }
}

inline void answersAsOneStatementOverEveryRowCases(Env& e) {
  portfolio(e, kA, 150);
  portfolio(e, kB, 30);
  struct Box {
    std::string name;
    wizardtest::Fn fn;
    std::string sql;
    std::int64_t limit;
  };
  const std::vector<Box> boxes = {
      {"tenants", handler::UITenantSearch, kPlainTenants, handler::kTenantSearchResults},
      {"properties", handler::UIPropertySearch, kPlainProperties, handler::kSearchResults},
      {"tenancies", handler::UITenancySearch, kPlainTenancies, handler::kSearchResults},
      {"contacts", handler::UIPMContactSearch, kPlainContacts, handler::kSearchResults},
      {"tradies", handler::UITradieSearch, kPlainTradies, handler::kSearchResults},
      {"tribunal tenancies", handler::UITribunalTenancySearch, kPlainCaseTenancies, handler::kSearchResults},
  };
  const std::vector<std::string> texts = {"a",           "Z",           "rd",
                                          "Rimu Cres",   "rImU cReS",   "Ann Ngata",
                                          "ANN NGATA",   "ngata 7",     "9 R",
                                          "@ngata.nz",   "T14@EXAMPLE", "100%",
                                          "0%",          "u_t",         "Cres, Nap",
                                          "Cres - Erin", "Hēmi",        "ngātā",
                                          "ātā 1",       "Patel 149",   "zz",
                                          "14",          "!",           "Lee 1 1",
                                          "Ahuriri",     "s, Ahu",      "ri, Nap",
                                          "ōtāne",       "o'brien",     "'",
                                          "\"tui\"",     "Mere",        "MERE \"TUI\" NGATA 14"};
  for (const auto& box : boxes) {
    for (const auto& text : texts) {
      SCOPED_TRACE(box.name + ": " + text);
      const auto got = answered(e, box.fn, kA, text);
      EXPECT_EQ(got, plain(e, kA, box.sql, text, box.limit));
      // Nothing of the other account, which holds the same streets and names.
      const auto theirs = plain(e, kB, box.sql, text, 1000);
      for (const auto& id : got) EXPECT_EQ(std::find(theirs.begin(), theirs.end(), id), theirs.end()) << id;
    }
  }
  // The other account finds its own, never the first's.
  EXPECT_EQ(answered(e, handler::UITenantSearch, kB, "Ann Ngata"),
            plain(e, kB, kPlainTenants, "Ann Ngata", handler::kTenantSearchResults));
  EXPECT_FALSE(answered(e, handler::UITenantSearch, kB, "Ann Ngata").empty());
}

// A row found by what it holds now: renamed, its old text no longer finds it and its new one does;
// deleted or deactivated, nothing finds it; and a text no row holds any more finds nothing.
inline void foundByWhatItHoldsNowCases(Env& e) {
  const std::string home = e.property(kA, "12 Quokka Lane"), other = e.property(kA, "3 Kea St");
  const std::string quinn = e.tenant(kA, "Quinn Yarrow"), kept = e.tenant(kA, "Wiremu Kea");
  const std::string lease = e.tenancy(kA, home, quinn, "2025-01-01");
  e.tenancy(kA, other, kept, "2024-01-01", "2024-12-31");
  const auto ids = [](std::initializer_list<std::string> v) {
    std::vector<std::string> out;
    for (const auto& id : v) out.push_back(store::NormalizeID(id));
    return out;
  };
  ASSERT_EQ(answered(e, handler::UITenantSearch, kA, "yarrow"), ids({quinn}));
  ASSERT_EQ(answered(e, handler::UIPropertySearch, kA, "quokka"), ids({home}));

  // The tenant renamed through its form, the property's address edited.
  const auto update =
      e.call(handler::UITenantUpdate, kA, "POST", {{"full_name", "Quinn Zephyr"}, {"email", "quinn@zephyr.nz"}}, quinn);
  ASSERT_EQ(update.status / 100, 3) << update.body;
  e.db->WithOwner(kA, [&](store::Querier& q) {
    q.Exec("UPDATE properties SET address_line1 = '12 Xenops Lane' WHERE id = $1::uuid AND owner_id = $2::uuid",
           {home, q.OwnerID()});
  });
  for (const auto& [fn, text, want] : std::vector<std::tuple<wizardtest::Fn, std::string, std::vector<std::string>>>{
           {handler::UITenantSearch, "yarrow", {}},
           {handler::UITenantSearch, "zephyr", ids({quinn})},
           {handler::UITenantSearch, "@zephyr.nz", ids({quinn})},
           {handler::UIPropertySearch, "quokka", {}},
           {handler::UIPropertySearch, "xenops", ids({home})},
           {handler::UITenancySearch, "quokka", {}},
           {handler::UITenancySearch, "Yarrow", {}},
           {handler::UITenancySearch, "Xenops", ids({lease})},
           {handler::UITenancySearch, "Zephyr", ids({lease})},
       }) {
    SCOPED_TRACE(text);
    EXPECT_EQ(answered(e, fn, kA, text), want);
  }

  // Deactivated, the tenant search leaves it out; deleted, nothing finds it or the property.
  ASSERT_EQ(e.call(handler::UITenantDeactivate, kA, "POST", {}, kept).status / 100, 3);
  EXPECT_EQ(answered(e, handler::UITenantSearch, kA, "wiremu"), std::vector<std::string>{});
  ASSERT_EQ(answered(e, handler::UIPropertySearch, kA, "Kea St"), ids({other}));
  ASSERT_EQ(e.call(handler::UIPropertyDeletePost, kA, "POST", {}, other).status / 100, 3);
  EXPECT_EQ(answered(e, handler::UIPropertySearch, kA, "Kea St"), std::vector<std::string>{});
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM search_grams WHERE row_id = $1::uuid", {other}), 0);
}

}  // namespace searchindextest
