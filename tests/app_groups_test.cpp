// The application's signed-in groups seen from outside: the session guard with its renewal and
// lock-out, the groups' redirects, the JSON API's session check, and the operator console's guard.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "auth/token.h"
#include "instance.h"

using namespace tbtest;

namespace {

const std::string kSecret = "5f4e3d2c1b0a99887766554433221100ffeeddccbbaa99887766554433221100";
const std::string kOwner = "0b6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c11";

void exec(const Instance& in, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((in.DataDir() + "/tallowbrook.db").c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 10000);
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
  std::string msg = err ? err : "";
  sqlite3_free(err);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << msg;
}

std::vector<std::string> setCookies(const HttpResult& r, const std::string& name) {
  std::vector<std::string> out;
  for (auto& v : r.Headers("Set-Cookie"))
    if (v.rfind(name + "=", 0) == 0) out.push_back(v);
  return out;
}

}  // namespace

TEST(AppGroupsBlackBox, SessionGuardGroupsAndAPI) {
  Instance in([] {
    Options o;
    o.env["TALLOWBROOK_SECRET_KEY"] = kSecret;
    // Its database starts migrated: the test is about the running server.
    o.migrated = true;
    return o;
  }());
  in.Start();
  exec(in, "INSERT INTO owners (id, email, full_name, jurisdiction) VALUES ('" + kOwner +
               "', 'owner@example.com', 'Owner', 'NZ')");
  const std::string cookie = "tb_session=" + auth::SignToken(kOwner, kSecret);
  auto as = [&](const std::string& method, const std::string& path) {
    return in.Request(method, path, {{"Cookie", cookie}});
  };

  auto none = in.Get("/app/properties?sort=rent");
  EXPECT_EQ(none.status, 303);
  EXPECT_EQ(none.Header("Location"), "/login?next=%2Fapp%2Fproperties%3Fsort%3Drent");

  auto ok = as("GET", "/app/properties");
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.Header("Cache-Control"), "no-store");
  auto renewed = setCookies(ok, "tb_session");
  ASSERT_EQ(renewed.size(), 2u);
  EXPECT_NE(renewed[1].find("; Path=/; Domain=tallowbrook; Max-Age=28800; HttpOnly; Secure; SameSite=Lax"),
            std::string::npos);

  struct Case {
    const char* path;
    long status;
    const char* location;
  };
  for (auto c : {Case{"/app", 302, "/app/"}, Case{"/app/properties/abc", 301, "/app/properties/abc/summary"},
                 Case{"/app/reports/pnl?x=1", 301, "/app/accounting/pnl"}, Case{"/app/pm/", 403, ""},
                 // The operator console belongs to the cloud edition: an instance has none.
                 Case{"/overlord", 404, ""}}) {
    auto r = as("GET", c.path);
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_EQ(r.Header("Location"), c.location) << c.path;
  }

  EXPECT_EQ(in.Get("/properties").status, 401);
  // Each resource's root answers with and without a trailing slash.
  for (std::string root : {"/properties", "/tenants", "/tenancies", "/reminders"})
    for (const std::string& path : {root, root + "/"}) EXPECT_EQ(as("GET", path).status, 200) << path;
  // With the API's content type, so the CSRF check lets it reach the routes.
  auto del = in.Request("DELETE", "/tenancies/abc", {{"Cookie", cookie}, {"Content-Type", "application/json"}});
  EXPECT_EQ(del.status, 405);
  EXPECT_EQ(del.Headers("Allow"), (std::vector<std::string>{"GET", "PUT"}));

  exec(in, "UPDATE owners SET locked_at = '2025-01-01 00:00:00' WHERE id = '" + kOwner + "'");
  auto locked = as("GET", "/app/properties");
  EXPECT_EQ(locked.status, 303);
  EXPECT_EQ(locked.Header("Location"), "/login?locked=1");
  EXPECT_EQ(
      setCookies(locked, "tb_session"),
      (std::vector<std::string>{"tb_session=; Path=/; Max-Age=0; HttpOnly; Secure; SameSite=Lax",
                                "tb_session=; Path=/; Domain=tallowbrook; Max-Age=0; HttpOnly; Secure; SameSite=Lax"}));
  EXPECT_EQ(as("GET", "/properties").status, 401);
}
