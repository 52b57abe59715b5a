// The property register seen from outside: its routes are served, and nothing is read or changed
// for a request without a signed-in owner.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "instance.h"

using namespace tbtest;

namespace {

void addOwner(const Instance& in) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((in.DataDir() + "/tallowbrook.db").c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 10000);
  char* err = nullptr;
  int rc = sqlite3_exec(db,
                        "INSERT INTO owners (id, email, full_name, jurisdiction) VALUES "
                        "('0b6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c11', 'owner@example.com', 'Owner', 'NZ'); "
                        "INSERT INTO properties (id, owner_id, address_line1, city) VALUES "
                        "('1c6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c11', '0b6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c11', '1 Main St', "
                        "'Napier')",
                        nullptr, nullptr, &err);
  std::string msg = err ? err : "";
  sqlite3_free(err);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << msg;
}

}  // namespace

TEST(PropertyRoutes, NothingWithoutASignedInOwner) {
  Instance in;
  in.Start();
  addOwner(in);
  for (auto path : {"/properties", "/properties/", "/properties/1c6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c11"}) {
    auto r = in.Get(path);
    EXPECT_EQ(r.status, 401) << path << r.error;
    EXPECT_EQ(r.body, "{\"error\":\"unauthorized\"}\n") << path;
    EXPECT_EQ(r.Header("Content-Type"), "application/json") << path;
  }
  auto del = in.Request("DELETE", "/properties/1c6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c11");
  EXPECT_EQ(del.status, 401);
  for (auto path : {"/app/properties", "/app/properties/new",
                    "/app/properties/1c6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c11/edit"}) {
    auto r = in.Get(path);
    EXPECT_EQ(r.status, 303) << path << r.error;
    EXPECT_EQ(r.Header("Location").rfind("/login", 0), 0u) << path;
  }
  EXPECT_EQ(in.Get("/app/api/market-rent-hint?suburb=Te+Aro&bedrooms=2").body, "");

  // The property is still there.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((in.DataDir() + "/tallowbrook.db").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM properties", -1, &st, nullptr);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(st, 0), 1);
  sqlite3_finalize(st);
  sqlite3_close(db);
}
