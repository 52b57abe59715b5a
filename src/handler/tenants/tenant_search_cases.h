// The tenant list's search told once for SQLite and PostgreSQL: whatever the text (one or two
// letters, wildcards, quotes, letters outside ASCII, the e-mail or phone), the list shows the tenants
// a plain match of every tenant of the account finds, before and after renames and deletions, and
// never another account's; a text more than html::kPeriodCountMax tenants hold is counted up to there,
// said so, and paged in the list's order up to there.
#pragma once
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "handler/handler.h"
#include "handler/search.h"
#include "handler/tenants/tenants.h"
#include "http/request.h"
#include "http/response.h"
#include "http/url.h"
#include "store/store.h"
#include "templates/list_pages.h"

namespace handler::tenantsearchcases {

using Fn = void (*)(Handler&, http::Request&, http::Response&);

inline http::Response call(Handler& h, Fn fn, const std::string& owner, const std::string& method,
                           const std::string& target, const std::string& json = "", const std::string& id = "") {
  http::Request r;
  http::SetTarget(r, target);
  r.method = method;
  r.ctx.ownerID = owner;
  r.ctx.locale = "en";
  r.body = json;
  r.headers.Set("Content-Type", "application/json");
  if (!id.empty()) r.params.emplace_back("id", id);
  http::Response res;
  fn(h, r, res);
  return res;
}

inline std::string create(Handler& h, const std::string& owner, const nlohmann::json& t) {
  auto res = call(h, CreateTenant, owner, "POST", "/tenants", t.dump());
  EXPECT_EQ(res.status, 201) << res.body;
  return nlohmann::json::parse(res.body).value("id", "");
}

// The ids the list shows for q among `ids`, and the ids a plain match of every tenant of the
// account finds (the list's search as it reads without an index).
inline std::set<std::string> shown(Handler& h, const std::string& owner, const std::string& q,
                                   const std::vector<std::string>& ids) {
  const std::string body = call(h, UITenantsList, owner, "GET", "/app/tenants?q=" + http::QueryEscape(q)).body;
  std::set<std::string> out;
  for (const auto& id : ids)
    if (body.find("/app/tenants/" + id + "/edit") != std::string::npos) out.insert(id);
  return out;
}
inline std::set<std::string> scanned(store::Store& db, const std::string& owner, const std::string& q) {
  std::set<std::string> out;
  db.WithOwnerRead(owner, [&](store::Querier& qr) {
    auto rows = qr.Query(
        "SELECT id::text FROM tenants WHERE owner_id = $1::uuid AND (full_name ILIKE $2 ESCAPE '!' "
        "OR email ILIKE $2 ESCAPE '!' OR phone ILIKE $2 ESCAPE '!')",
        {qr.OwnerID(), likeContains(q)});
    while (rows.Next()) {
      std::string id;
      rows.Scan(id);
      out.insert(id);
    }
  });
  return out;
}

inline void findsWhatAScanFinds(Handler& h, const std::string& owner, const std::string& other) {
  using nlohmann::json;
  std::vector<std::string> ids;
  for (const json& t : std::vector<json>{
           {{"full_name", "Ann Lee"}, {"email", "ann@example.com"}, {"phone", "021 555 0101"}},
           {{"full_name", "LEE-ANNE Smith"}, {"email", "las@example.org"}},
           {{"full_name", "Bob Fleece"}, {"phone", "+64 9 300 1234"}},
           {{"full_name", "Zoë Ünal"}, {"email", "zu@example.com"}},
           {{"full_name", "ZOË ÜNAL"}},
           {{"full_name", "50% Off_Rate!"}},
           {{"full_name", "Quote \"Q\" Nash"}},
           {{"full_name", "Hemi Ngata"}, {"email", "hemi.lee@example.net"}},
       })
    ids.push_back(create(h, owner, t));
  // Another account's tenants are never shown, whatever they hold.
  const std::vector<std::string> others{create(h, other, {{"full_name", "Ann Lee"}}),
                                        create(h, other, {{"full_name", "Zoë Ünal"}})};
  std::vector<std::string> all = ids;
  all.insert(all.end(), others.begin(), others.end());
  const std::vector<std::string> texts{"lee",    "LEE", "Lee-A", "ee",    "l",         "ann lee", "example.com",
                                       "555 01", "+64", "zoë",   "ZOË",   "ünal",      "Ü",       "50%",
                                       "% O",    "f_r", "e!",    "\"Q\"", "e \"q\" n", "xyz",     "lee ann"};
  const auto check = [&](const char* when) {
    for (const auto& q : texts) {
      SCOPED_TRACE(std::string(when) + ": " + q);
      const auto want = scanned(*h.DB, owner, q);
      EXPECT_EQ(shown(h, owner, q, all), want);
      EXPECT_EQ(shown(h, other, q, all), scanned(*h.DB, other, q));
    }
  };
  check("as made");
  EXPECT_EQ(scanned(*h.DB, owner, "lee").size(), 4u);  // the cases above hold matches to find
  // A rename, a changed e-mail and a deletion are found as they now read.
  ASSERT_EQ(call(h, UpdateTenant, owner, "PUT", "/tenants",
                 json{{"full_name", "Ann Nash"}, {"email", "ann@example.com"}, {"phone", "021 555 0101"}}.dump(),
                 ids[0])
                .status,
            200);
  ASSERT_EQ(call(h, UpdateTenant, owner, "PUT", "/tenants",
                 json{{"full_name", "Hemi Ngata"}, {"email", "h@x.nz"}}.dump(), ids[7])
                .status,
            200);
  const auto gone = call(h, DeleteTenant, owner, "DELETE", "/tenants", "", ids[2]).status;
  ASSERT_TRUE(gone == 200 || gone == 204) << gone;
  check("after changes");
  EXPECT_EQ(shown(h, owner, "lee", all), (std::set<std::string>{ids[1]}));
}

// The tenant ids a list page shows, in the order shown.
inline std::vector<std::string> shownInOrder(const std::string& body) {
  std::vector<std::string> out;
  const std::string mark = "data-href=\"/app/tenants/";
  for (size_t at = 0; (at = body.find(mark, at)) != std::string::npos;) {
    at += mark.size();
    out.push_back(body.substr(at, body.find_first_of("/\"", at) - at));
  }
  return out;
}

// A plain statement's matches for q in the list's order: `rows` of them from `offset`.
inline std::vector<std::string> scannedInOrder(store::Store& db, const std::string& owner, const std::string& q,
                                               std::int64_t offset, std::int64_t rows) {
  std::vector<std::string> out;
  db.WithOwnerRead(owner, [&](store::Querier& qr) {
    auto found = qr.Query(
        "SELECT id::text FROM tenants WHERE owner_id = $1::uuid AND (full_name ILIKE $2 ESCAPE '!' OR email ILIKE $2 "
        "ESCAPE '!' OR phone ILIKE $2 ESCAPE '!') ORDER BY (deactivated_at IS NOT NULL), deactivated_at, full_name, id "
        "LIMIT $3 OFFSET $4",
        {qr.OwnerID(), likeContains(q), rows, offset});
    while (found.Next()) found.Scan(out.emplace_back());
  });
  for (auto& id : out) id = store::NormalizeID(id);
  return out;
}

inline void manyMatchesAreCountedUpToTheBound(Handler& h, const std::string& owner, const std::string& other) {
  const int bound = html::kPeriodCountMax;
  for (int i = 0; i < bound + 10; ++i)
    create(h, owner, {{"full_name", fmt::format("Tenant {:04d}", i)}, {"email", fmt::format("t{}@example.com", i)}});
  create(h, owner, {{"full_name", "Zed Other"}, {"email", "zed@example.com"}});
  for (int i = 0; i < 3; ++i) create(h, other, {{"full_name", fmt::format("Tenant {:04d}", i)}, {"phone", "1"}});
  const auto list = [&](const std::string& who, const std::string& target) {
    return call(h, UITenantsList, who, "GET", target).body;
  };
  const std::string size = std::to_string(html::kListPageSize), pages = std::to_string(bound / html::kListPageSize);
  const struct {
    std::string target, showing, pageText;
    std::int64_t offset;
    bool last;  // a link to the last page
  } cases[] = {
      // More than the bound: said so, and the pages end at the bound.
      {"/app/tenants?q=tenant", "Showing 1-" + size + " of more than " + std::to_string(bound), "Page 1<", 0, false},
      {"/app/tenants?q=TENANT&page=2", "Showing " + std::to_string(html::kListPageSize + 1) + "-", "Page 2<",
       html::kListPageSize, false},
      {"/app/tenants?q=enant&page=99999",
       "Showing " + std::to_string(bound - html::kListPageSize + 1) + "-" + std::to_string(bound) + " of more than",
       "Page " + pages + "<", bound - html::kListPageSize, false},
      // Exactly the bound is a count.
      {"/app/tenants?q=tenant+0", "of " + std::to_string(bound) + "<", "Page 1 of " + pages, 0, true},
      {"/app/tenants?q=tenant+0&page=" + pages, "of " + std::to_string(bound) + "<", "Page " + pages + " of " + pages,
       bound - html::kListPageSize, false},
      // Fewer: counted.
      {"/app/tenants?q=TENANT+100", "Showing 1-10 of 10<", "", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const std::string body = list(owner, c.target);
    EXPECT_NE(body.find(c.showing), std::string::npos);
    if (!c.pageText.empty()) {
      EXPECT_NE(body.find(c.pageText), std::string::npos);
    }
    EXPECT_EQ(body.find(">Last page<") != std::string::npos, c.last);
    const std::string q = http::ParseQuery(c.target.substr(c.target.find('?') + 1)).Get("q");
    EXPECT_EQ(shownInOrder(body), scannedInOrder(*h.DB, owner, q, c.offset, html::kListPageSize));
  }
  // The other account sees its own three.
  const std::string theirs = list(other, "/app/tenants?q=tenant");
  EXPECT_NE(theirs.find("Showing 1-3 of 3<"), std::string::npos);
  EXPECT_EQ(shownInOrder(theirs), scannedInOrder(*h.DB, other, "tenant", 0, html::kListPageSize));
}

}  // namespace handler::tenantsearchcases
