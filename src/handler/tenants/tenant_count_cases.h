// The tenant list's count and pages told once for SQLite and PostgreSQL: the count of the account's
// tenants kept as tenants come and go equals a count of the account's rows after each kind of write
// (added through the form and the JSON API, deleted through each, deactivated and reactivated, and
// another account's writes); and the list's pages, whether read from the start of the list or from
// its end, show every tenant once, in the list's order, with the count shown.
#pragma once
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "handler/handler.h"
#include "handler/tenants/tenant_search_cases.h"
#include "handler/tenants/tenants.h"
#include "http/request.h"
#include "http/response.h"
#include "http/url.h"
#include "store/store.h"

namespace handler::tenantcountcases {

using tenantsearchcases::call;
using tenantsearchcases::create;

// A post of the tenant pages' forms as a browser sends it.
inline http::Response post(Handler& h, tenantsearchcases::Fn fn, const std::string& owner,
                           const std::vector<std::pair<std::string, std::string>>& fields, const std::string& id = "") {
  http::Request r;
  http::SetTarget(r, "/app/tenants");
  r.method = "POST";
  r.ctx.ownerID = owner;
  r.ctx.locale = "en";
  http::Values v;
  for (const auto& [k, val] : fields) v.Add(k, val);
  r.body = v.Encode();
  r.headers.Set("Content-Type", "application/x-www-form-urlencoded");
  if (!id.empty()) r.params.emplace_back("id", id);
  http::Response res;
  fn(h, r, res);
  return res;
}

// The kept count and a count of the account's rows.
inline std::pair<std::int64_t, std::int64_t> keptAndCounted(Handler& h, const std::string& owner) {
  std::int64_t kept = -1, counted = -2;
  h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
    kept = ownerTenantCount(q);
    q.QueryRow("SELECT COUNT(*)::bigint FROM tenants WHERE owner_id = $1::uuid", {q.OwnerID()}).Scan(counted);
  });
  return {kept, counted};
}

inline void keptCountFollowsEveryWrite(Handler& h, const std::string& owner, const std::string& other) {
  using nlohmann::json;
  std::vector<std::string> mine;
  const auto byForm = [&](const std::string& name) {
    std::string email = name + "@example.com";
    std::replace(email.begin(), email.end(), ' ', '.');
    auto res = post(h, UITenantCreate, owner, {{"full_name", name}, {"email", email}});
    ASSERT_EQ(res.status, 303) << res.body;
  };
  const auto idOf = [&](const std::string& name) {
    std::string id;
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      q.QueryRow("SELECT id::text FROM tenants WHERE owner_id = $1::uuid AND full_name = $2", {q.OwnerID(), name})
          .Scan(id);
    });
    return id;
  };
  std::int64_t before = 0, otherBefore = 0;
  const struct {
    std::string step;
    int change, otherChange;  // the owner's and the other account's count move by this much
    std::function<void()> write;
  } steps[] = {
      {"added through the form", 1, 0, [&] { byForm("Form One"); }},
      {"another added through the form", 1, 0, [&] { byForm("Form Two"); }},
      {"added through the JSON API", 1, 0,
       [&] {
         mine.push_back(create(h, owner, json{{"full_name", "Api One"}}));
       }},
      {"another account's tenant added", 0, 1,
       [&] {
         create(h, other, json{{"full_name", "Theirs"}, {"phone", "021 1"}});
       }},
      {"a refused form adds nothing", 0, 0,
       [&] {
         EXPECT_EQ(post(h, UITenantCreate, owner, {{"full_name", "No Contact"}}).status, 200);
       }},
      {"deactivated", 0, 0, [&] { EXPECT_EQ(post(h, UITenantDeactivate, owner, {}, idOf("Form One")).status, 303); }},
      {"reactivated", 0, 0, [&] { EXPECT_EQ(post(h, UITenantReactivate, owner, {}, idOf("Form One")).status, 303); }},
      {"edited", 0, 0,
       [&] {
         EXPECT_EQ(
             call(h, UpdateTenant, owner, "PUT", "/tenants", json{{"full_name", "Api Renamed"}}.dump(), mine[0]).status,
             200);
       }},
      {"deleted through the form", -1, 0,
       [&] { EXPECT_EQ(post(h, UITenantDeletePost, owner, {}, idOf("Form Two")).status, 303); }},
      {"deleted through the JSON API", -1, 0,
       [&] {
         const int status = call(h, DeleteTenant, owner, "DELETE", "/tenants", "", mine[0]).status;
         EXPECT_TRUE(status == 200 || status == 204) << status;
       }},
      {"another account's delete of the owner's tenant changes nothing", 0, 0,
       [&] { EXPECT_EQ(call(h, DeleteTenant, other, "DELETE", "/tenants", "", idOf("Form One")).status, 404); }},
      {"the last deleted", -1, 0,
       [&] { EXPECT_EQ(post(h, UITenantDeletePost, owner, {}, idOf("Form One")).status, 303); }},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    s.write();
    const auto [kept, counted] = keptAndCounted(h, owner);
    EXPECT_EQ(kept, counted);
    EXPECT_EQ(counted, before + s.change);
    const auto [otherKept, otherCounted] = keptAndCounted(h, other);
    EXPECT_EQ(otherKept, otherCounted);
    EXPECT_EQ(otherCounted, otherBefore + s.otherChange);
    before = counted;
    otherBefore = otherCounted;
  }
  EXPECT_EQ(before, 0);
}

// 130 tenants, a few deactivated (they come last, by when, then by name): every page from the first to
// past the last, and those of a search, show each tenant once and in the list's order.
inline void pagesFromEitherEndShowTheListInOrder(Handler& h, const std::string& owner, const std::string& other) {
  using nlohmann::json;
  struct Made {
    std::string id, name;
    bool deactivated = false;
  };
  std::vector<Made> made;
  for (int i = 0; i < 130; ++i) {
    // Names out of the order they are added in.
    const std::string name = fmt::format("Tenant {:03d}", (i * 37) % 130);
    made.push_back({create(h, owner, json{{"full_name", name}, {"email", fmt::format("t{}@example.com", i)}}), name});
  }
  create(h, other, json{{"full_name", "Tenant 000"}, {"phone", "021 2"}});
  // Deactivated one after another, in the order of their names: the same order whether the database
  // gives them one time or each its own.
  for (size_t i : {size_t{4}, size_t{5}, size_t{6}}) {
    EXPECT_EQ(post(h, UITenantDeactivate, owner, {}, made[i].id).status, 303);
    made[i].deactivated = true;
  }
  std::vector<Made> order = made;
  std::sort(order.begin(), order.end(), [](const Made& a, const Made& b) {
    return a.deactivated != b.deactivated ? b.deactivated : a.name != b.name ? a.name < b.name : a.id < b.id;
  });
  const auto pageIDs = [&](const std::string& body) {
    std::vector<std::string> ids;
    const std::string marker = "data-href=\"/app/tenants/";
    for (size_t at = body.find(marker); at != std::string::npos; at = body.find(marker, at + 1))
      ids.push_back(body.substr(at + marker.size(), 36));
    return ids;
  };
  const struct {
    std::string query;  // the search typed, or none
    std::function<bool(const Made&)> listed;
    std::string lastShowing;  // the last page's count line
  } lists[] = {
      {"", [](const Made&) { return true; }, "Showing 101-130 of 130"},
      {"Tenant 1", [](const Made& m) { return m.name.starts_with("Tenant 1"); }, "Showing 1-30 of 30"},
      {"example.com", [](const Made&) { return true; }, "Showing 101-130 of 130"},
  };
  for (const auto& l : lists) {
    SCOPED_TRACE("search: " + l.query);
    std::vector<std::string> want, shown;
    for (const auto& m : order)
      if (l.listed(m)) want.push_back(m.id);
    const int pages = static_cast<int>((want.size() + 49) / 50);
    std::string last;
    for (int page = 1; page <= pages; ++page) {
      std::string target = "/app/tenants?page=" + std::to_string(page);
      if (!l.query.empty()) target += "&q=" + http::QueryEscape(l.query);
      last = call(h, UITenantsList, owner, "GET", target).body;
      const auto ids = pageIDs(last);
      EXPECT_EQ(ids.size(), std::min<size_t>(50, want.size() - (page - 1) * 50u)) << page;
      shown.insert(shown.end(), ids.begin(), ids.end());
    }
    EXPECT_EQ(shown, want);
    EXPECT_NE(last.find(l.lastShowing), std::string::npos) << l.lastShowing;
    // Past the last page: the last page again.
    std::string past = "/app/tenants?page=" + std::to_string(pages + 5);
    if (!l.query.empty()) past += "&q=" + http::QueryEscape(l.query);
    EXPECT_EQ(pageIDs(call(h, UITenantsList, owner, "GET", past).body), pageIDs(last));
  }
}

}  // namespace handler::tenantcountcases
