// The tenancy record seen from outside: pages and the JSON API behind the signed-in groups, one
// current tenancy per property, and no owner reaching another's tenancies.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "auth/token.h"
#include "instance.h"

using namespace tbtest;

namespace {

// Requests sign sessions with this same key the instance gets in TALLOWBROOK_SECRET_KEY; if the
// two differed, no session made here would verify.
const std::string kTenanciesSecret = "0a15473bdef6f62723b31bfdb08f520f7bcf1f301bab67860fa5b7d5138420d6";
const std::string kTenanciesOwnerA = "0b6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c11";
const std::string kTenanciesOwnerB = "2b6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c22";
const std::string kTenanciesProperty = "1c6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c11";
const std::string kTenant = "3c6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c11";

// Writes straight into the database file of a running instance, so the ten-second busy timeout
// waits out a lock the server holds instead of failing at once. A failed assertion returns from
// this helper only; the calling test goes on, marked as failed.
void tenanciesExec(const Instance& in, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((in.DataDir() + "/tallowbrook.db").c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 10000);
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
  // The message is copied before sqlite3_free, and the connection closed before the last
  // assertion, because a failing ASSERT returns early and would skip the clean-up.
  std::string msg = err ? err : "";
  sqlite3_free(err);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << msg;
}

// Gives the value of the first cookie with that name, or "" if none was set. From "tb_csrf=abc;
// Path=/" it takes 11 - 7 - 1 = 3 characters, "abc"; without a ';' the huge length is cut at the
// string's end. The "=" in the prefix keeps longer names from matching.
std::string tenanciesSetCookie(const HttpResult& r, const std::string& name) {
  for (auto& v : r.Headers("Set-Cookie"))
    if (v.rfind(name + "=", 0) == 0) return v.substr(name.size() + 1, v.find(';') - name.size() - 1);
  return "";
}

}  // namespace

TEST(TenancyRoutes, NothingWithoutASignedInOwner) {
  // Its database starts migrated: the test is about the running server.
  Instance in(Options{.migrated = true});
  in.Start();
  // With an owner present the instance is past its set-up, so a page can answer with the sign-in
  // redirect checked below.
  tenanciesExec(in, "INSERT INTO owners (id, email, full_name, jurisdiction) VALUES ('" + kTenanciesOwnerA +
                        "', 'a@example.com', 'A', 'NZ')");
  // The id belongs to no tenancy, yet the answer is 401 and not 404: the sign-in check comes
  // before any lookup.
  for (std::string path : {std::string("/tenancies"), std::string("/tenancies/"), "/tenancies/" + kTenanciesProperty}) {
    auto r = in.Get(path);
    EXPECT_EQ(r.status, 401) << path << r.error;
  }
  for (std::string path :
       {std::string("/app/tenancies"), std::string("/app/tenancies/new"),
        "/app/tenancies/" + kTenanciesProperty + "/edit", "/app/tenancies/" + kTenanciesProperty + "/timeline",
        "/app/tenancies/" + kTenanciesProperty + "/inbox"}) {
    auto r = in.Get(path);
    EXPECT_EQ(r.status, 303) << path << r.error;
    EXPECT_EQ(r.Header("Location").rfind("/login", 0), 0u) << path;
  }
}

TEST(TenancyRoutes, SignedInOwnersSeeOnlyTheirOwn) {
  Options o;
  // Its database starts migrated: the test is about the running server.
  o.migrated = true;
  o.env["TALLOWBROOK_SECRET_KEY"] = kTenanciesSecret;
  Instance in(o);
  in.Start();
  // Property and tenant both belong to owner A and refer to that row by id, so the owners go in
  // first. Owner B owns nothing, so whatever B can read below would be A's.
  tenanciesExec(in, "INSERT INTO owners (id, email, full_name, jurisdiction) VALUES ('" + kTenanciesOwnerA +
                        "', 'a@example.com', 'A', 'NZ'), ('" + kTenanciesOwnerB +
                        "', 'b@example.com', 'B', 'NZ'); "
                        "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ('" +
                        kTenanciesProperty + "', '" + kTenanciesOwnerA +
                        "', '1 Main St', 'Napier'); INSERT INTO tenants (id, owner_id, full_name) VALUES ('" + kTenant +
                        "', '" + kTenanciesOwnerA + "', 'Ann Lee');");
  std::string csrf = tenanciesSetCookie(in.Get("/login"), "tb_csrf");
  ASSERT_EQ(csrf.size(), 64u);
  // One CSRF token serves both owners, since only the session part of the cookie changes with the
  // owner.
  auto as = [&](const std::string& owner) {
    return "tb_session=" + auth::SignToken(owner, kTenanciesSecret) + "; tb_csrf=" + csrf;
  };
  auto json = [&](const std::string& owner, const std::string& method, const std::string& path,
                  const std::string& body = "") {
    return in.Request(method, path, {{"Cookie", as(owner)}, {"Content-Type", "application/json"}}, body);
  };
  ASSERT_EQ(json(kTenanciesOwnerA, "GET", "/tenancies").status, 200) << "the API group takes the session";
  auto page = [&](const std::string& owner, const std::string& path) {
    return in.Request("GET", path, {{"Cookie", as(owner)}});
  };
  auto post = [&](const std::string& owner, const std::string& path, const std::string& form) {
    return in.Request("POST", path, {{"Cookie", as(owner)}, {"Content-Type", "application/x-www-form-urlencoded"}},
                      form + "&_csrf=" + csrf);
  };

  // The form post: required fields, the pet-bond limit, then a tenancy.
  auto missing =
      post(kTenanciesOwnerA, "/app/tenancies", "property_id=" + kTenanciesProperty + "&tenant_id=" + kTenant);
  // A form without its required fields is shown again with status 200, while the pet-bond refusal
  // below redirects with a flash key.
  EXPECT_EQ(missing.status, 200);
  EXPECT_NE(missing.body.find("Enter the start date."), std::string::npos);
  // Two weeks at 500 make 1000, so 1000.01 is one cent over; the next post, at exactly 1000, is
  // accepted.
  auto pet = post(kTenanciesOwnerA, "/app/tenancies",
                  "property_id=" + kTenanciesProperty + "&tenant_id=" + kTenant +
                      "&start_date=2026-01-05&weekly_rent=500&pet_bond_amount=1000.01");
  EXPECT_EQ(pet.status, 303);
  EXPECT_EQ(pet.Header("Location"), "/app/tenancies/new?flash=flash.pet_bond_exceeds_2_weeks");
  auto made = post(kTenanciesOwnerA, "/app/tenancies",
                   "property_id=" + kTenanciesProperty + "&tenant_id=" + kTenant +
                       "&start_date=2026-01-05&weekly_rent=500&pet_bond_amount=1000");
  EXPECT_EQ(made.status, 303);
  EXPECT_EQ(made.Header("Location"), "/app/tenancies?flash=flash.tenancy_created");

  std::string list = page(kTenanciesOwnerA, "/app/tenancies?flash=flash.tenancy_created").body;
  EXPECT_NE(list.find("1 Main St, Napier"), std::string::npos);
  EXPECT_NE(list.find("Tenancy created"), std::string::npos);
  EXPECT_EQ(page(kTenanciesOwnerB, "/app/tenancies").body.find("1 Main St"), std::string::npos);

  // The JSON API: the property has a current tenancy; owner B sees none of it.
  auto all = json(kTenanciesOwnerA, "GET", "/tenancies");
  ASSERT_EQ(all.status, 200);
  // The leading quote in the search text keeps "property_id" from matching. The 6 skips the
  // searched characters and 36 is the length of a hyphenated UUID; the list holds a single
  // tenancy, so the first id is the right one.
  std::string id = all.body.substr(all.body.find("\"id\":\"") + 6, 36);
  // The new start is months after the first tenancy's, but that one has no end date and still
  // counts as current.
  auto conflict = json(kTenanciesOwnerA, "POST", "/tenancies",
                       R"({"property_id":")" + kTenanciesProperty + R"(","tenant_id":")" + kTenant +
                           R"(","start_date":"2026-06-01"})");
  EXPECT_EQ(conflict.status, 409);
  EXPECT_EQ(conflict.body, "{\"error\":\"property already has an active tenancy\"}\n");
  EXPECT_EQ(json(kTenanciesOwnerB, "GET", "/tenancies").body, "[]\n");
  // Another owner's tenancy answers 404, as an unknown id would, so B does not learn that the id
  // exists.
  EXPECT_EQ(json(kTenanciesOwnerB, "GET", "/tenancies/" + id).status, 404);
  EXPECT_EQ(json(kTenanciesOwnerB, "PUT", "/tenancies/" + id, R"({"notes":"mine"})").status, 404);
  for (auto path : {"/edit", "/timeline", "/inbox"})
    EXPECT_EQ(page(kTenanciesOwnerB, "/app/tenancies/" + id + path).status, 404) << path;
  // B's session and CSRF token are both valid here, which leaves ownership as the reason for the
  // 404.
  EXPECT_EQ(post(kTenanciesOwnerB, "/app/tenancies/" + id, "notes=mine").status, 404);
  EXPECT_EQ(post(kTenanciesOwnerB, "/app/tenancies/" + id + "/bond-topup-notify", "x=1").status, 404);
  // The same id opens for its owner, so the refusals above did not come from a wrongly cut id.
  EXPECT_EQ(page(kTenanciesOwnerA, "/app/tenancies/" + id + "/timeline").status, 200);
  EXPECT_EQ(page(kTenanciesOwnerA, "/app/tenancies/not-a-uuid/edit").status, 404);
}
