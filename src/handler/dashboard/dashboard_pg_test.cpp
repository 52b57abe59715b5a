// The landlord's home and work hubs on PostgreSQL with row-level security, as the application
// role: each page shows owner A's rows to A and none of them to owner B.
#include <gtest/gtest.h>

#include <chrono>

#include "handler/dashboard/activity.h"
#include "http/url.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/ids.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

// 2026-03-01 10:00 in New Zealand (21:00 UTC the day before).
const runtime::TimePoint kNow = std::chrono::sys_days{std::chrono::year{2026} / 2 / 28} + std::chrono::hours{21};
const std::string kA = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string kB = "bbbbbbbb-0000-4000-8000-000000000002";

using Fn = void (*)(Handler&, http::Request&, http::Response&);

struct PG {
  runtime::FakeClock clock{kNow};
  std::unique_ptr<store::PostgresStore> db;
  runtime::Config cfg;
  Handler h;
  std::string prop = runtime::New(), jane = runtime::New(), tenancy = runtime::New();

  PG() {
    db = pgtest::OpenWithTwoOwners("dashboard", kA, kB, &clock);
    exec(kA, "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, '12 Rata Street', 'Napier')",
         {prop, kA});
    exec(kA, "INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Jane Smith')", {jane, kA});
    exec(kA,
         "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date, activated_at) VALUES "
         "($1::uuid, $2::uuid, $3::uuid, $4::uuid, '2026-01-05', '2026-03-01', NOW())",
         {tenancy, kA, prop, jane});
    exec(kA,
         "INSERT INTO rent_schedule (owner_id, property_id, effective_date, weekly_rent_cents) VALUES ($1::uuid, "
         "$2::uuid, '2026-01-05', 45000)",
         {kA, prop});
    h.DB = db.get();
    h.Cfg = &cfg;
    h.Clock = &clock;
  }
  http::Response call(Fn fn, const std::string& owner, const std::string& target,
                      std::vector<std::pair<const char*, std::string>> params = {}) {
    http::Request r;
    http::SetTarget(r, target);
    r.method = "GET";
    r.ctx.ownerID = owner;
    r.ctx.locale = "en";
    for (const auto& [k, v] : params) r.params.emplace_back(k, v);
    http::Response res;
    fn(h, r, res);
    return res;
  }
  void exec(const std::string& owner, const std::string& sql, store::Args args) {
    db->WithOwner(owner, [&](store::Querier& q) { q.Exec(sql, args); });
  }
};

}  // namespace

TEST(WorkHubsOnPostgres, ActivityPagesShowOneOwnersRows) {
  PG f;
  f.exec(kA,
         "INSERT INTO activity_log (owner_id, tenancy_id, property_id, action, summary, actor_owner_id, created_at) "
         "VALUES ($1::uuid, $2::uuid, $3::uuid, 'bond.lodge', 'Bond lodged', $1::uuid, '2026-02-28 01:00:00+00')",
         {kA, f.tenancy, f.prop});
  f.exec(kA,
         "INSERT INTO crm_log (owner_id, tenancy_id, entry_type, body, logged_at) VALUES ($1::uuid, $2::uuid, 'phone', "
         "'Rang Jane', '2026-02-28 02:00:00+00')",
         {kA, f.tenancy});

  auto list = f.call(UIActivityList, kA, "/app/activity?tenancy_id=" + f.tenancy + "&actor_id=" + kA);
  ASSERT_EQ(list.status, 200) << list.body;
  EXPECT_NE(list.body.find("Bond lodged"), std::string::npos);
  EXPECT_NE(list.body.find("28 Feb 2026 14:00"), std::string::npos);  // 01:00 UTC in New Zealand
  EXPECT_NE(list.body.find("12 Rata Street, Napier"), std::string::npos);
  EXPECT_NE(list.body.find("by A"), std::string::npos);

  auto tab = f.call(UITenancyActivity, kA, "/x", {{"id", f.tenancy}});
  ASSERT_EQ(tab.status, 200) << tab.body;
  EXPECT_NE(tab.body.find("Rang Jane"), std::string::npos);
  EXPECT_LT(tab.body.find("Rang Jane"), tab.body.find("Bond lodged"));
  EXPECT_NE(tab.body.find("Jane Smith"), std::string::npos);

  auto theirs = f.call(UIActivityList, kB, "/app/activity?tenancy_id=" + f.tenancy);
  ASSERT_EQ(theirs.status, 200);
  EXPECT_EQ(theirs.body.find("Bond lodged"), std::string::npos);
  EXPECT_NE(theirs.body.find("No communications recorded yet."), std::string::npos);
  EXPECT_EQ(f.call(UITenancyActivity, kB, "/x", {{"id", f.tenancy}}).status, 404);
}

}  // namespace handler
