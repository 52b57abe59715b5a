// The property list's search told once for SQLite and PostgreSQL: whatever the text (one letter, a
// street, wildcards, quotes, letters outside ASCII, a second address line or a postcode), the list
// shows, page after page and in its order, the properties a plain match of every property of the
// account finds, before and after an edit, and never another account's.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "handler/search.h"
#include "http/url.h"
#include "store/store.h"
#include "templates/list_pages.h"

namespace handler::propertysearchcases {

using Fields = std::vector<std::pair<std::string, std::string>>;
// Adds a property of owner through the add form with these fields (formOf) and gives its id.
using Create = std::function<std::string(const std::string& owner, const Fields& form)>;
// Saves a property's edit form with `fields` (its address fields), expecting the redirect.
using Edit = std::function<void(const std::string& owner, const std::string& id, const Fields& fields)>;
// The list page at target as owner: its body.
using List = std::function<std::string(const std::string& owner, const std::string& target)>;

// The add form's fields: address line 1, city "Wellington" and postcode "6011" unless `extra` sets them.
inline Fields formOf(const std::string& address, const Fields& extra) {
  Fields form{{"address_line1", address}};
  for (const auto& [name, value] : Fields{{"city", "Wellington"}, {"postcode", "6011"}}) {
    bool set = false;
    for (const auto& e : extra) set = set || e.first == name;
    if (!set) form.emplace_back(name, value);
  }
  form.insert(form.end(), extra.begin(), extra.end());
  return form;
}

// The property ids a list page shows, in the order shown.
inline std::vector<std::string> shownInOrder(const std::string& body) {
  std::vector<std::string> out;
  const std::string mark = "data-href=\"/app/properties/";
  for (size_t at = 0; (at = body.find(mark, at)) != std::string::npos;) {
    at += mark.size();
    out.push_back(body.substr(at, body.find_first_of("/\"?", at) - at));
  }
  return out;
}

// Every page of the list's search for q, one after another.
inline std::vector<std::string> everyPage(const List& list, const std::string& owner, const std::string& q) {
  std::vector<std::string> out;
  std::string lastFirst;  // a page past the last shows the last again
  for (int page = 1; page <= 5; ++page) {
    const auto shown =
        shownInOrder(list(owner, "/app/properties?q=" + http::QueryEscape(q) + "&page=" + std::to_string(page)));
    if (shown.empty() || shown.front() == lastFirst) break;
    lastFirst = shown.front();
    out.insert(out.end(), shown.begin(), shown.end());
  }
  return out;
}

// A plain match of every property of the account, in the list's order.
inline std::vector<std::string> scanned(store::Store& db, const std::string& owner, const std::string& q) {
  std::vector<std::string> out;
  db.WithOwnerRead(owner, [&](store::Querier& qr) {
    auto rows = qr.Query(
        "SELECT id::text FROM properties WHERE owner_id = $1::uuid AND (address_line1 ILIKE $2 ESCAPE '!' OR "
        "address_line2 ILIKE $2 ESCAPE '!' OR suburb ILIKE $2 ESCAPE '!' OR city ILIKE $2 ESCAPE '!' OR postcode "
        "ILIKE $2 ESCAPE '!') ORDER BY created_at DESC, id",
        {qr.OwnerID(), likeContains(q)});
    while (rows.Next()) rows.Scan(out.emplace_back());
  });
  for (auto& id : out) id = store::NormalizeID(id);
  return out;
}

inline void findsWhatAScanFinds(store::Store& db, const Create& post, const Edit& edit, const List& list,
                                const std::string& owner, const std::string& other) {
  const auto create = [&](const std::string& who, const std::string& address, const Fields& extra) {
    return post(who, formOf(address, extra));
  };
  // More than a page of one street, so that its search reads past a page.
  for (int i = 1; i <= html::kListPageSize + 12; ++i) create(owner, std::to_string(i) + " Kauri Street", {});
  const std::string rata = create(owner, "3 Rata St", {{"address_line2", "Unit 4"}, {"postcode", "0612"}});
  create(owner, "1 Ōtāhuhu Road", {{"suburb", "Māngere"}, {"city", "Auckland"}, {"postcode", "2022"}});
  create(owner, "50% Lane", {{"city", "Napier"}});
  create(owner, "7 Under_Score St", {{"city", "Christchurch"}, {"postcode", "8011"}});
  create(owner, "9 O'Brien Place", {{"address_line2", "Flat 'B'"}});
  // Another account's properties are never shown, whatever they hold.
  create(other, "1 Kauri Street", {});
  create(other, "3 Rata St", {{"address_line2", "Unit 4"}, {"postcode", "0612"}});
  const std::vector<std::string> texts{"kauri",   "KAURI ST", "k",     "a",          "2 Kauri", "rata st",
                                       "unit 4",  "0612",     "6011",  "%",          "50%",     "_",
                                       "r_s",     "'",        "o'bri", "ōtāhuhu",    "ŌTĀHUHU", "ā",
                                       "māngere", "christ",   "xyz",   "wellington", "t, w",    "ri St"};
  const auto check = [&](const char* when) {
    for (const auto& q : texts) {
      SCOPED_TRACE(std::string(when) + ": " + q);
      EXPECT_EQ(everyPage(list, owner, q), scanned(db, owner, q));
      EXPECT_EQ(everyPage(list, other, q), scanned(db, other, q));
    }
  };
  check("as made");
  EXPECT_EQ(scanned(db, owner, "kauri").size(), static_cast<size_t>(html::kListPageSize + 12));
  EXPECT_EQ(scanned(db, owner, "unit 4").size(), 1u);
  // An edit of the second line and the postcode is found as it now reads.
  edit(owner, rata,
       {{"address_line1", "3 Rata St"}, {"address_line2", "Studio 9"}, {"city", "Wellington"}, {"postcode", "6021"}});
  check("after an edit");
  EXPECT_EQ(everyPage(list, owner, "studio"), std::vector<std::string>{rata});
  EXPECT_EQ(everyPage(list, owner, "6021"), std::vector<std::string>{rata});
  EXPECT_TRUE(everyPage(list, owner, "unit 4").empty());
}

}  // namespace handler::propertysearchcases
