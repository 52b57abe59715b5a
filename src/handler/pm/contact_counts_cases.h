// The counts of an account's properties by landlord contact, told once for SQLite and
// PostgreSQL: after each kind of write (a property added through the JSON API, linked to a contact
// made through the contacts form,
// moved to another contact, unlinked, linked again, a link refused for another account's contact or
// property, a property deleted) each contact's count equals a count of the account's properties by contact,
// for the account and for another one; and the portfolio page sizes each contact's card by them.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "handler/handler.h"
#include "handler/pm/contacts.h"
#include "handler/pm/pm_properties.h"
#include "handler/pm/properties.h"
#include "handler/properties/properties.h"
#include "http/request.h"
#include "http/response.h"
#include "http/url.h"
#include "middleware/session_auth.h"
#include "runtime/ids.h"
#include "store/store.h"
#include "tenancy/console_counts.h"

namespace handler::contactcountcases {

using Fn = void (*)(Handler&, http::Request&, http::Response&);
using Counts = std::map<std::string, std::int64_t>;

inline http::Response call(Handler& h, Fn fn, const std::string& owner, const std::string& id,
                           const std::vector<std::pair<std::string, std::string>>& fields,
                           const std::string& json = "") {
  http::Request r;
  http::SetTarget(r, "/x");
  r.method = "POST";
  if (!owner.empty()) {
    EXPECT_TRUE(middleware::LoadSignedInAccount(*h.DB, r.ctx, owner)) << owner;
  }
  r.ctx.locale = "en";
  http::Values v;
  for (const auto& [k, val] : fields) v.Add(k, val);
  r.body = json.empty() ? v.Encode() : json;
  r.headers.Set("Content-Type", json.empty() ? "application/x-www-form-urlencoded" : "application/json");
  if (!id.empty()) r.params.push_back({"id", id});
  http::Response res;
  fn(h, r, res);
  return res;
}

// The account's properties by contact, as a statement ($1 the account) reads them.
inline Counts byContact(store::Store& db, const std::string& owner, const std::string& sql) {
  Counts out;
  db.WithAdmin([&](store::Querier& q) {
    auto rows = q.Query(sql, {owner});
    std::string c;
    std::int64_t n = 0;
    while (rows.Next()) {
      rows.Scan(c, n);
      out[store::NormalizeID(c)] = n;
    }
  });
  return out;
}
// The count the pages read of each of the account's contacts (those above 0), and a count of its
// properties by the contact they name.
inline Counts kept(store::Store& db, const std::string& owner) {
  return byContact(db, owner,
                   "SELECT x.c, x.n FROM (SELECT lc.id::text AS c, " + tenancy::contactPropertyCountSQL(1, "lc.id") +
                       " AS n FROM landlord_contacts lc WHERE lc.owner_id = $1::uuid) x WHERE x.n <> 0");
}
inline Counts counted(store::Store& db, const std::string& owner) {
  return byContact(db, owner,
                   "SELECT landlord_contact_id::text, COUNT(*)::bigint FROM properties WHERE owner_id = $1::uuid AND "
                   "landlord_contact_id IS NOT NULL GROUP BY landlord_contact_id");
}

// Both accounts' kept rows against their properties, as a test of each step.
inline void agree(store::Store& db, const std::vector<std::string>& owners) {
  for (const auto& who : owners) EXPECT_EQ(kept(db, who), counted(db, who)) << who;
}

// A landlord contact added through the contacts form; its id.
inline std::string addContact(Handler& h, const std::string& owner, const std::string& name) {
  std::string email = name + "@example.com";
  std::replace(email.begin(), email.end(), ' ', '.');
  auto res = call(h, UIPMContactCreate, owner, "", {{"name", name}, {"email", email}});
  const std::string to = res.headers.Get("Location"), marker = "/app/pm/contacts/";
  EXPECT_EQ(to.rfind(marker, 0), 0u) << res.status << " " << to;
  return to.size() >= marker.size() + 36 ? to.substr(marker.size(), 36) : "";
}

inline void keptCountsFollowEveryWrite(Handler& h, const std::string& manager, const std::string& another) {
  const std::string contact = addContact(h, manager, "Lee Landlord"), second = addContact(h, manager, "Ana Owner"),
                    theirs = addContact(h, another, "Not Mine");
  const auto add = [&](const std::string& owner, const std::string& address) {
    auto res = call(h, CreateProperty, owner, "", {},
                    nlohmann::json{{"address_line1", address}, {"city", "Napier"}, {"postcode", "4110"}}.dump());
    EXPECT_EQ(res.status, 201) << res.body;
    return nlohmann::json::parse(res.body).value("id", "");
  };
  const auto link = [&](const std::string& owner, const std::string& property, const std::string& to) {
    return call(h, UIPMAssignContact, owner, property, {{"contact_id", to}}).status;
  };
  std::string mine1, mine2, mine3, theirsProperty;
  const struct {
    std::string step;
    Counts want;  // the manager's counts after the step
    std::function<void()> write;
  } steps[] = {
      {"properties added",
       {},
       [&] {
         mine1 = add(manager, "1 First St");
         mine2 = add(manager, "2 Second St");
         mine3 = add(manager, "3 Third St");
         theirsProperty = add(another, "4 Their St");
       }},
      {"one linked", {{contact, 1}}, [&] { EXPECT_EQ(link(manager, mine1, contact), 303); }},
      {"two more linked",
       {{contact, 3}},
       [&] {
         EXPECT_EQ(link(manager, mine2, contact), 303);
         EXPECT_EQ(link(manager, mine3, contact), 303);
       }},
      {"one moved to the second contact",
       {{contact, 2}, {second, 1}},
       [&] { EXPECT_EQ(link(manager, mine2, second), 303); }},
      {"linked again to the same contact",
       {{contact, 2}, {second, 1}},
       [&] { EXPECT_EQ(link(manager, mine1, contact), 303); }},
      {"another account's contact refused",
       {{contact, 2}, {second, 1}},
       [&] { EXPECT_EQ(link(manager, mine1, theirs), 404); }},
      {"another account's property refused",
       {{contact, 2}, {second, 1}},
       [&] { EXPECT_EQ(link(manager, theirsProperty, contact), 404); }},
      {"the other account links its own",
       {{contact, 2}, {second, 1}},
       [&] { EXPECT_EQ(link(another, theirsProperty, theirs), 303); }},
      {"one unlinked", {{contact, 1}, {second, 1}}, [&] { EXPECT_EQ(link(manager, mine3, ""), 303); }},
      {"a linked property deleted",
       {{contact, 1}},
       [&] {
         EXPECT_EQ(call(h, UIPropertyDeletePost, manager, mine2, {}).headers.Get("Location"),
                   "/app/properties?flash=flash.property_deleted");
       }},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    s.write();
    EXPECT_EQ(counted(*h.DB, manager), s.want);
    agree(*h.DB, {manager, another});
  }
  // The portfolio's card of the contact counts its property.
  html::ListPageView view;
  const auto rows = loadPMProperties(h, manager, 1, &view, nullptr);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].LandlordProperties, 1);
  EXPECT_EQ(view.All, 1);
}

}  // namespace handler::contactcountcases
