// The request chain's reads and writes of the cloud account tables, on SQLite and on PostgreSQL
// (as the application role): the self-hosted account guard's lookup, the operator console guard
// and the audit row of a share view.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "auth/admin_sessions.h"
#include "auth/token.h"
#include "middleware/selfhosted.h"
#include "middleware/session_auth.h"
#include "middleware/share_session.h"
#include "runtime/clock.h"
#include "store/postgres/migrate.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"
#include "store/testing/testdb.h"

namespace middleware {
namespace {

const std::string kCloudTablesSecret = "0123456789abcdef0123456789abcdef0123456789abcdef";
const runtime::TimePoint kNow = runtime::TimePoint(std::chrono::seconds(1'750'000'000));
const std::string kCloudTablesOwner = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string kCloudTablesOther = "bbbbbbbb-0000-4000-8000-000000000002";
const std::string kAdmin = "44444444-4444-4444-8444-444444444444";
const std::string kShare = "88888888-8888-4888-8888-888888888888";

// One migrated database of either kind, holding the two owners.
struct CloudTablesDatabase {
  std::unique_ptr<storetest::TestDB> lite;
  std::unique_ptr<store::PostgresStore> pg;
  store::Store* db = nullptr;
};

struct CloudTablesKind {
  const char* name;
  std::function<void(CloudTablesDatabase&)> open;
};

std::vector<CloudTablesKind> cloudTablesKinds() {
  return {
      {"sqlite", [](CloudTablesDatabase& d) {
         d.lite = std::make_unique<storetest::TestDB>();
         d.db = &d.lite->db();
       }},
      {"postgres", [](CloudTablesDatabase& d) {
         store::PostgresOptions o;
         o.url = pgtest::NewMigratedDatabase("cloudtables");
         o.poolSize = 2;
         d.pg = store::PostgresStore::Open(o);
         d.db = d.pg.get();
       }},
  };
}

class CloudTables : public ::testing::TestWithParam<CloudTablesKind> {
 protected:
  void SetUp() override {
    GetParam().open(d_);
    db().ExecNoRLS("INSERT INTO owners (id, email, full_name) VALUES ($1, 'cloud@example.com', 'Cloud'), "
                   "($2, 'other@example.com', 'Other')",
                   {kCloudTablesOwner, kCloudTablesOther});
  }
  store::Store& db() { return *d_.db; }
  CloudTablesDatabase d_;
};

http::Request cloudTablesRequest(const std::string& method, const std::string& path, const std::string& cookie) {
  http::Request req;
  req.method = method;
  http::SetTarget(req, path);
  req.host = "app.tallowbrook.nz";
  req.tls = true;
  req.remoteAddr = "192.0.2.7:5555";
  req.headers.Add("User-Agent", "Browser/1");
  if (!cookie.empty()) req.headers.Add("Cookie", cookie);
  return req;
}

bool reaches(const http::Middleware& m, http::Request req, http::RequestContext* ctx = nullptr) {
  http::Response res;
  bool called = false;
  m(req, res, [&](http::Request& q, http::Response&) {
    called = true;
    if (ctx) *ctx = q.ctx;
  });
  return called;
}

TEST_P(CloudTables, SelfHostedAccountLookupReadsTheMarkAndTheNewestAddress) {
  auto lookup = StoreSHAccountLookup(db());
  EXPECT_FALSE(lookup(kCloudTablesOwner).servedByInstance);
  db().ExecNoRLS("UPDATE owners SET plan = 'self_hosted' WHERE id = $1", {kCloudTablesOwner});
  db().WithAdmin([&](store::Querier& q) {
    q.Exec("INSERT INTO self_hosted_machines (pub_key, owner_id, base_url, last_seen_at) VALUES "
           "('a', $1, 'https://old.example', $3), ('b', $1, 'https://new.example', $4), ('c', $1, NULL, $5), "
           "('d', $1, 'https://never.example', NULL), ('e', $2, 'https://theirs.example', $5)",
           {kCloudTablesOwner, kCloudTablesOther, kNow - std::chrono::hours(48), kNow - std::chrono::hours(24), kNow});
  });
  SHAccount a = lookup(kCloudTablesOwner);
  EXPECT_TRUE(a.servedByInstance);
  EXPECT_EQ(a.baseURL, "https://new.example");
  EXPECT_FALSE(lookup(kCloudTablesOther).servedByInstance);

  // The guard sends such an account's page views to its instance.
  runtime::FakeClock clock{kNow};
  auto guard = NewSHCloudGuard(lookup, kCloudTablesSecret, clock);
  auto req = cloudTablesRequest("GET", "/app/properties", "");
  req.ctx.ownerID = kCloudTablesOwner;
  http::Response res;
  guard(req, res, [](http::Request&, http::Response&) { ADD_FAILURE() << "passed"; });
  EXPECT_EQ(res.status, 303);
  EXPECT_EQ(res.headers.Get("Location"), "https://new.example/app/properties");
}

TEST_P(CloudTables, AnOperatorSessionRowOpensTheConsole) {
  runtime::FakeClock clock{kNow};
  auto guard = NewAdminAuth(&db(), clock);
  EXPECT_FALSE(reaches(guard, cloudTablesRequest("GET", "/overlord/", "tb_admin=no-such-session")));
  db().ExecNoRLS(
      "INSERT INTO admin_users (id, email, password_hash, full_name, is_superadmin, totp_enabled) "
      "VALUES ($1, 'op@example.com', 'x', 'Op', true, true)",
      {kAdmin});
  const auto session = auth::StartAdminSession(db(), kAdmin, "x", "127.0.0.1", clock.Now());
  http::RequestContext ctx;
  ASSERT_TRUE(reaches(guard, cloudTablesRequest("GET", "/overlord/", "tb_admin=" + session.secret), &ctx));
  EXPECT_EQ(ctx.adminID, kAdmin);
  EXPECT_EQ(ctx.adminSessionID, session.id);
  EXPECT_TRUE(ctx.isSuperAdmin);
  ASSERT_TRUE(auth::EndAdminSession(db(), session.secret));
  EXPECT_FALSE(reaches(guard, cloudTablesRequest("GET", "/overlord/", "tb_admin=" + session.secret)));
}

TEST_P(CloudTables, AShareViewWritesItsAuditRow) {
  runtime::FakeClock clock{kNow};
  db().WithAdmin([&](store::Querier& q) {
    q.Exec("INSERT INTO owner_shares (id, owner_id, recipient_email, role, share_token, expires_at) "
           "VALUES ($1, $2, 'acc@example.com', 'viewer', 'tok', $3)",
           {kShare, kCloudTablesOwner, kNow + std::chrono::hours(24)});
  });
  StoreShareVerifier verifier{&db(), kCloudTablesSecret, clock};
  auto resolver = NewShareSessionResolver(verifier, &db());
  std::string cookie = "tb_share_session=" + SignShareSessionCookie(kCloudTablesSecret, ShareSession{kCloudTablesOwner, "viewer", kShare}, clock);
  http::RequestContext ctx;
  ASSERT_TRUE(reaches(resolver, cloudTablesRequest("GET", "/app/properties", cookie), &ctx));
  EXPECT_EQ(ctx.ownerID, kCloudTablesOwner);
  EXPECT_EQ(ctx.ownerDisplayName, "Cloud");
  // The row is written in the background.
  std::int64_t n = 0;
  for (int i = 0; i < 300 && n == 0; ++i) {
    db().WithAdmin([&](store::Querier& q) {
      q.QueryRow("SELECT count(*) FROM owner_share_views WHERE owner_share_id = $1::uuid AND owner_id = $2::uuid AND "
                 "path = '/app/properties' AND viewer_ua = 'Browser/1'",
                 {kShare, kCloudTablesOwner})
          .Scan(n);
    });
    if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(n, 1);
}

INSTANTIATE_TEST_SUITE_P(Stores, CloudTables, ::testing::ValuesIn(cloudTablesKinds()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace middleware
