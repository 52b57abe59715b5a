#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "handler/tenancies/tenancies.h"
#include "handler/tenancies/tenancy_fixture_testing.h"

using namespace handler;
using nlohmann::json;

namespace {
struct Api : tenancytest::Fixture {
  http::Response call(void (*fn)(Handler&, http::Request&, http::Response&), const std::string& method,
                      const std::string& path, const std::string& body = "", const std::string& id = "",
                      const std::string& who = "") {
    auto req = tenancytest::request(who.empty() ? owner : who, method, path);
    req.headers.Set("Content-Type", "application/json");
    req.body = body;
    if (!id.empty()) req.params.emplace_back("id", id);
    http::Response res;
    fn(h, req, res);
    return res;
  }
  json create(const json& body, int want = 201) {
    auto res = call(CreateTenancy, "POST", "/tenancies", body.dump());
    EXPECT_EQ(res.status, want) << res.body;
    return json::parse(res.body);
  }
};
}  // namespace

TEST(TenancyAPI, CreateDefaultsAndOneCurrentTenancyPerProperty) {
  Api a;
  std::string prop = a.property(), ann = a.tenant("Ann");
  json t = a.create(
      {{"property_id", prop}, {"tenant_id", ann}, {"start_date", "2026-03-01"}, {"bond_amount_cents", 200000}});
  EXPECT_EQ(t["tenancy_type"], "fixed");
  EXPECT_EQ(t["bond_amount_cents"], 200000);
  EXPECT_FALSE(t.contains("end_date"));
  EXPECT_EQ(a.count("SELECT COUNT(*) FROM tenancy_tenants WHERE tenant_id = $1", {ann}), 1);
  EXPECT_EQ(a.count("SELECT COUNT(*) FROM tenancies WHERE activated_at IS NOT NULL"), 1);

  json conflict = a.create({{"property_id", prop}, {"tenant_id", ann}, {"start_date", "2026-04-01"}}, 409);
  EXPECT_EQ(conflict, json({{"error", "property already has an active tenancy"}}));

  // A draft blocks too; a tenancy that ended yesterday does not; one ending today does.
  std::string prop2 = a.property(), prop3 = a.property(), prop4 = a.property();
  a.t->ExecNoRLS(
      "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) VALUES ($1,$2,$3,$4,'2026-01-01')",
      {runtime::New(), a.owner, prop2, ann});
  a.create({{"property_id", prop2}, {"tenant_id", ann}, {"start_date", "2026-04-01"}}, 409);
  a.t->ExecNoRLS(
      "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date, activated_at) "
      "VALUES ($1,$2,$3,$4,'2025-01-01','2026-02-28','2025-01-01')",
      {runtime::New(), a.owner, prop3, ann});
  a.create({{"property_id", prop3}, {"tenant_id", ann}, {"start_date", "2026-04-01"}});
  a.t->ExecNoRLS(
      "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date, activated_at) "
      "VALUES ($1,$2,$3,$4,'2025-01-01','2026-03-01','2025-01-01')",
      {runtime::New(), a.owner, prop4, ann});
  a.create({{"property_id", prop4}, {"tenant_id", ann}, {"start_date", "2026-04-01"}}, 409);
}

TEST(TenancyAPI, CreateRefusals) {
  Api a;
  std::string prop = a.property(), ann = a.tenant("Ann");
  struct Case {
    std::string body;
    int status;
    std::string error;
  } cases[] = {
      {"not json", 400, "invalid JSON"},
      {"[1]", 400, "invalid JSON"},
      {json({{"property_id", prop}, {"tenant_id", ann}, {"start_date", "2026-03-01"}, {"bond_amount_cents", "5"}})
           .dump(),
       400, "invalid JSON"},
      {json({{"property_id", prop}, {"tenant_id", ann}}).dump(), 422, "property_id, tenant_id, start_date required"},
      {json({{"property_id", "abc"}, {"tenant_id", ann}, {"start_date", "2026-03-01"}}).dump(), 400,
       "invalid property_id or tenant_id"},
      {json({{"property_id", prop}, {"tenant_id", runtime::New()}, {"start_date", "2026-03-01"}}).dump(), 404,
       "property or tenant not found"},
  };
  for (const auto& c : cases) {
    auto res = a.call(CreateTenancy, "POST", "/tenancies", c.body);
    EXPECT_EQ(res.status, c.status) << c.body;
    EXPECT_EQ(json::parse(res.body)["error"], c.error) << c.body;
    EXPECT_EQ(res.headers.Get("Content-Type"), "application/json");
  }
  // Another owner's property is not reachable either.
  std::string other = a.t.AddOwner("b@example.com");
  std::string theirs = a.property(other);
  auto res = a.call(CreateTenancy, "POST", "/tenancies",
                    json({{"property_id", theirs}, {"tenant_id", ann}, {"start_date", "2026-03-01"}}).dump());
  EXPECT_EQ(res.status, 404);
  EXPECT_EQ(json::parse(res.body)["error"], "property or tenant not found");
  EXPECT_EQ(a.count("SELECT COUNT(*) FROM tenancies"), 0);
}

// Create and replace read money, dates, texts and the tenancy type by the form's rules: a value
// that breaks one is answered 422 naming the field, and nothing is written.
TEST(TenancyAPI, FieldRulesAsTheForm) {
  Api a;
  std::string prop = a.property(), ann = a.tenant("Ann");
  const std::string id = a.create({{"property_id", prop}, {"tenant_id", ann}, {"start_date", "2026-03-01"}})["id"];
  const std::string longText(100'000, 'x');
  struct Case {
    std::string field;
    json value;
  } cases[] = {
      {"bond_amount_cents", -5},    {"bond_amount_cents", 1.5}, {"bond_amount_cents", 100'000'001},
      {"start_date", "2026-02-30"}, {"end_date", "2026-13-01"}, {"notes", longText},
      {"bond_reference", longText}, {"tenancy_type", "castle"},
  };
  for (const auto& c : cases) {
    json body = {{"property_id", prop}, {"tenant_id", ann}, {"start_date", "2027-03-01"}};
    body[c.field] = c.value;
    for (bool create : {true, false}) {
      auto res = create ? a.call(CreateTenancy, "POST", "/tenancies", body.dump())
                        : a.call(UpdateTenancy, "PUT", "/tenancies/" + id, body.dump(), id);
      EXPECT_EQ(res.status, 422) << c.field << " " << res.body;
      EXPECT_EQ(json::parse(res.body)["field"], c.field) << res.body;
    }
  }
  for (const char* field : {"arrears_from", "notice_given_date"}) {
    auto res = a.call(UpdateTenancy, "PUT", "/", json({{field, "2026-02-30"}}).dump(), id);
    EXPECT_EQ(res.status, 422) << field;
    EXPECT_EQ(json::parse(res.body)["field"], field);
  }
  EXPECT_EQ(a.count("SELECT COUNT(*) FROM tenancies"), 1);
  EXPECT_EQ(a.count("SELECT COUNT(*) FROM tenancies WHERE start_date = '2026-03-01' AND notes IS NULL AND "
                    "bond_amount_cents = 0 AND tenancy_type = 'fixed'"),
            1);
}

TEST(TenancyAPI, ListGetUpdateAndOwnerScope) {
  Api a;
  std::string prop = a.property(), ann = a.tenant("Ann");
  EXPECT_EQ(a.call(ListTenancies, "GET", "/tenancies").body, "[]\n");
  json t = a.create({{"property_id", prop},
                     {"tenant_id", ann},
                     {"start_date", "2026-03-01"},
                     {"end_date", "2027-03-01"},
                     {"notes", "n"}});
  std::string id = t["id"];
  EXPECT_EQ(json::parse(a.call(ListTenancies, "GET", "/tenancies?property_id=" + prop).body).size(), 1u);
  EXPECT_EQ(json::parse(a.call(ListTenancies, "GET", "/tenancies?property_id=" + runtime::New()).body).size(), 0u);
  EXPECT_EQ(a.call(ListTenancies, "GET", "/tenancies?property_id=nope").status, 400);

  std::string upper = id;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(a.call(GetTenancy, "GET", "/tenancies/" + upper, "", upper).status, 200);
  EXPECT_EQ(a.call(GetTenancy, "GET", "/tenancies/x", "", "x").status, 400);
  EXPECT_EQ(a.call(GetTenancy, "GET", "/", "", runtime::New()).status, 404);

  // Replace: no start keeps it; absent optionals clear; no type is "fixed"; no bond is 0.
  auto res = a.call(UpdateTenancy, "PUT", "/tenancies/" + id, json({{"tenancy_type", ""}}).dump(), id);
  ASSERT_EQ(res.status, 200) << res.body;
  json u = json::parse(res.body);
  EXPECT_EQ(u["start_date"], "2026-03-01");
  EXPECT_FALSE(u.contains("end_date"));
  EXPECT_FALSE(u.contains("notes"));
  EXPECT_EQ(u["tenancy_type"], "fixed");
  EXPECT_EQ(a.call(UpdateTenancy, "PUT", "/", "{\"bond_lodged\": 1}", id).status, 400);
  EXPECT_EQ(a.call(UpdateTenancy, "PUT", "/", "{}", runtime::New()).status, 404);

  // Owner B reaches none of it.
  std::string other = a.t.AddOwner("b@example.com");
  EXPECT_EQ(a.call(ListTenancies, "GET", "/tenancies", "", "", other).body, "[]\n");
  EXPECT_EQ(a.call(GetTenancy, "GET", "/", "", id, other).status, 404);
  EXPECT_EQ(a.call(UpdateTenancy, "PUT", "/", "{\"notes\":\"x\"}", id, other).status, 404);
  EXPECT_EQ(a.count("SELECT COUNT(*) FROM tenancies WHERE notes = 'x'"), 0);
}

TEST(TenancyAPI, ListPagesByStartDateWithACursor) {
  Api a;
  // Seven tenancies on seven properties; two share a start date, so the id breaks the tie.
  std::vector<std::string> starts = {"2026-01-05", "2026-02-05", "2026-02-05", "2026-03-05",
                                     "2025-12-05", "2026-04-05", "2025-11-05"};
  std::string ann = a.tenant("Ann");
  for (size_t i = 0; i < starts.size(); ++i)
    a.create({{"property_id", a.property(a.owner, std::to_string(i + 1) + " Main St")},
              {"tenant_id", ann},
              {"start_date", starts[i]}});
  json all = json::parse(a.call(ListTenancies, "GET", "/tenancies").body);
  ASSERT_EQ(all.size(), starts.size());
  EXPECT_EQ(a.call(ListTenancies, "GET", "/tenancies").headers.Get("X-Next-Cursor"), "") << "one page holds them all";

  for (int limit : {1, 2, 3, 7}) {
    json seen = json::array();
    std::string cursor;
    int pages = 0;
    do {
      auto res = a.call(ListTenancies, "GET",
                        "/tenancies?limit=" + std::to_string(limit) + (cursor.empty() ? "" : "&cursor=" + cursor));
      ASSERT_EQ(res.status, 200) << res.body;
      json page = json::parse(res.body);
      EXPECT_LE(page.size(), size_t(limit));
      for (auto& t : page) seen.push_back(t);
      cursor = res.headers.Get("X-Next-Cursor");
      ASSERT_LT(++pages, 20);
    } while (!cursor.empty());
    EXPECT_EQ(seen, all) << "limit " << limit;
  }
  for (const char* bad : {"limit=0", "limit=501", "limit=x", "cursor=2026-01-05", "cursor=2026-1-05,", "cursor=x,y",
                          "cursor=2026-01-05,not-a-uuid"})
    EXPECT_EQ(a.call(ListTenancies, "GET", std::string("/tenancies?") + bad).status, 400) << bad;
}
