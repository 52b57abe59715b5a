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

// One secret signs the cookies and is given to the guards and verifiers that check them; with two
// different values the signed-in cases would be refused.
const std::string kCloudTablesSecret = "0123456789abcdef0123456789abcdef0123456789abcdef";
// A fixed time feeds both the fake clocks and the rows' timestamps, so expiry and recency don't
// depend on when the tests run.
const runtime::TimePoint kNow = runtime::TimePoint(std::chrono::seconds(1'750'000'000));
const std::string kCloudTablesOwner = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string kCloudTablesOther = "bbbbbbbb-0000-4000-8000-000000000002";
const std::string kAdmin = "44444444-4444-4444-8444-444444444444";
const std::string kShare = "88888888-8888-4888-8888-888888888888";

// One migrated database of either kind, holding the two owners.
struct CloudTablesDatabase {
  // Opening a kind fills just one of the two owners; db is a plain pointer into it and stays valid
  // only as long as this struct holds that owner.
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
      {"sqlite",
       [](CloudTablesDatabase& d) {
         d.lite = std::make_unique<storetest::TestDB>();
         d.db = &d.lite->db();
       }},
      {"postgres",
       [](CloudTablesDatabase& d) {
         store::PostgresOptions o;
         o.url = pgtest::NewMigratedDatabase("cloudtables");
         o.poolSize = 2;
         d.pg = store::PostgresStore::Open(o);
         d.db = d.pg.get();
       }},
  };
}

// Each test runs once per database kind, and SetUp opens a database anew for each run, so rows
// left by one test don't reach another.
class CloudTables : public ::testing::TestWithParam<CloudTablesKind> {
 protected:
  void SetUp() override {
    GetParam().open(d_);
    db().ExecNoRLS(
        "INSERT INTO owners (id, email, full_name) VALUES ($1, 'cloud@example.com', 'Cloud'), "
        "($2, 'other@example.com', 'Other')",
        {kCloudTablesOwner, kCloudTablesOther});
  }
  store::Store& db() { return *d_.db; }
  CloudTablesDatabase d_;
};

// An empty cookie leaves the header out altogether. The User-Agent set here is the value the
// share-view test looks for in its audit row.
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

// Runs one middleware alone and tells whether it called the next handler. The request is a
// by-value copy that ends with the call, so the context is copied out for the caller; it stays
// untouched when the middleware refuses.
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
    // Only 'b' may win: 'a' was seen earlier (48 hours ago against 24), 'c' was seen last but has
    // no address, 'd' has an address but was never seen, and 'e' belongs to the other owner.
    q.Exec(
        "INSERT INTO self_hosted_machines (pub_key, owner_id, base_url, last_seen_at) VALUES "
        "('a', $1, 'https://old.example', $3), ('b', $1, 'https://new.example', $4), ('c', $1, NULL, $5), "
        "('d', $1, 'https://never.example', NULL), ('e', $2, 'https://theirs.example', $5)",
        {kCloudTablesOwner, kCloudTablesOther, kNow - std::chrono::hours(48), kNow - std::chrono::hours(24), kNow});
  });
  SHAccount a = lookup(kCloudTablesOwner);
  EXPECT_TRUE(a.servedByInstance);
  EXPECT_EQ(a.baseURL, "https://new.example");
  // The other owner has a machine with an address but not the plan mark, so the mark decides and a
  // machine row alone does not.
  EXPECT_FALSE(lookup(kCloudTablesOther).servedByInstance);

  // The guard sends such an account's page views to its instance.
  runtime::FakeClock clock{kNow};
  auto guard = NewSHCloudGuard(lookup, kCloudTablesSecret, clock);
  auto req = cloudTablesRequest("GET", "/app/properties", "");
  // No session middleware runs in this test, so the account the guard judges is set by hand.
  req.ctx.ownerID = kCloudTablesOwner;
  http::Response res;
  guard(req, res, [](http::Request&, http::Response&) { ADD_FAILURE() << "passed"; });
  EXPECT_EQ(res.status, 303);
  EXPECT_EQ(res.headers.Get("Location"), "https://new.example/app/properties");
}

TEST_P(CloudTables, AnOperatorSessionRowOpensTheConsole) {
  runtime::FakeClock clock{kNow};
  auto guard = NewAdminAuth(&db(), clock);
  // With no operator stored yet, an unknown session secret must be turned away rather than fail.
  EXPECT_FALSE(reaches(guard, cloudTablesRequest("GET", "/overlord/", "tb_admin=no-such-session")));
  db().ExecNoRLS(
      "INSERT INTO admin_users (id, email, password_hash, full_name, is_superadmin, totp_enabled) "
      "VALUES ($1, 'op@example.com', 'x', 'Op', true, true)",
      {kAdmin});
  // The "x" passed here equals the password_hash of the row inserted above.
  const auto session = auth::StartAdminSession(db(), kAdmin, "x", "127.0.0.1", clock.Now());
  http::RequestContext ctx;
  // The cookie carries the session's secret, while the context receives the row's id; the checks
  // below keep the two apart.
  ASSERT_TRUE(reaches(guard, cloudTablesRequest("GET", "/overlord/", "tb_admin=" + session.secret), &ctx));
  EXPECT_EQ(ctx.adminID, kAdmin);
  EXPECT_EQ(ctx.adminSessionID, session.id);
  EXPECT_TRUE(ctx.isSuperAdmin);
  ASSERT_TRUE(auth::EndAdminSession(db(), session.secret));
  // The cookie and the clock are the same as in the accepted request, so the refusal can only come
  // from the session having been ended in the store.
  EXPECT_FALSE(reaches(guard, cloudTablesRequest("GET", "/overlord/", "tb_admin=" + session.secret)));
}

TEST_P(CloudTables, AShareViewWritesItsAuditRow) {
  runtime::FakeClock clock{kNow};
  db().WithAdmin([&](store::Querier& q) {
    // The share runs until 24 hours after the fake clock's time, so it is still open when the
    // cookie is checked.
    q.Exec(
        "INSERT INTO owner_shares (id, owner_id, recipient_email, role, share_token, expires_at) "
        "VALUES ($1, $2, 'acc@example.com', 'viewer', 'tok', $3)",
        {kShare, kCloudTablesOwner, kNow + std::chrono::hours(24)});
  });
  StoreShareVerifier verifier{&db(), kCloudTablesSecret, clock};
  auto resolver = NewShareSessionResolver(verifier, &db());
  std::string cookie =
      "tb_share_session=" +
      SignShareSessionCookie(kCloudTablesSecret, ShareSession{kCloudTablesOwner, "viewer", kShare}, clock);
  http::RequestContext ctx;
  ASSERT_TRUE(reaches(resolver, cloudTablesRequest("GET", "/app/properties", cookie), &ctx));
  EXPECT_EQ(ctx.ownerID, kCloudTablesOwner);
  // The cookie holds no name, so this one has to come from the owners row made in SetUp.
  EXPECT_EQ(ctx.ownerDisplayName, "Cloud");
  // The row is written in the background.
  std::int64_t n = 0;
  // Polls up to 300 times with 10 ms pauses, about 3 seconds at most, and stops at the first row
  // seen. A row that never arrives leaves n at 0 and fails the check below.
  for (int i = 0; i < 300 && n == 0; ++i) {
    db().WithAdmin([&](store::Querier& q) {
      q.QueryRow(
           "SELECT count(*) FROM owner_share_views WHERE owner_share_id = $1::uuid AND owner_id = $2::uuid AND "
           "path = '/app/properties' AND viewer_ua = 'Browser/1'",
           {kShare, kCloudTablesOwner})
          .Scan(n);
    });
    if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(n, 1);
}

// A session's read brings its account's facts with the owner row: the sidebar's agent flag, and
// the self-hosted guard's mark and address, which the guard takes for that account alone (an
// account acted for is looked up for itself). A delegation's end shows at the next request.
TEST_P(CloudTables, ASessionReadsItsAccountsFactsWithItsOwnerRow) {
  runtime::FakeClock clock{kNow};
  const std::string property = "cccccccc-0000-4000-8000-000000000003";
  db().ExecNoRLS("UPDATE owners SET plan = 'self_hosted' WHERE id = $1", {kCloudTablesOther});
  db().WithAdmin([&](store::Querier& q) {
    q.Exec(
        "INSERT INTO self_hosted_machines (pub_key, owner_id, base_url, last_seen_at) VALUES ('a', $1, 'https://home.example', $2)",
        {kCloudTablesOther, kNow});
    q.Exec("INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1, $2, '1 Kauri Road', 'Auckland')",
           {property, kCloudTablesOther});
    // The first owner becomes agent for a property of the second, so the agent flag belongs to the
    // first and the self-hosted mark to the second.
    q.Exec(
        "INSERT INTO pm_property_agents (id, property_id, agent_owner_id, granted_by, owner_id) VALUES "
        "('dddddddd-0000-4000-8000-000000000004', $1, $2, $3, $3)",
        {property, kCloudTablesOwner, kCloudTablesOther});
  });
  int lookups = 0;
  auto lookup = StoreSHAccountLookup(db());
  auto auth = NewUIAuth(&db(), kCloudTablesSecret, "app.tallowbrook.nz", SessionOptions{0, &clock});
  // Wrapping the lookup counts the guard's own queries: 0 means it used the facts read with the
  // session, 1 that it had to ask for another account.
  auto guard = NewSHCloudGuard(
      [&](const std::string& owner) {
        ++lookups;
        return lookup(owner);
      },
      kCloudTablesSecret, clock);
  struct Case {
    const char* what;
    std::string session, actFor;
    bool reached, agent;
    int lookups;
  };
  // In the third case the session's facts describe the agent, so the guard looks up the account
  // acted for, finds it marked and redirects, yet the agent flag remains that of the session's
  // account. The fourth is the reverse: the lookup finds no mark and the request passes, although
  // the session's own account is marked.
  const Case cases[] = {
      {"an agent's own account", kCloudTablesOwner, "", true, true, 0},
      {"an account its instance serves", kCloudTablesOther, "", false, false, 0},
      {"acting for the instance's account", kCloudTablesOwner, kCloudTablesOther, false, true, 1},
      {"the instance's account acting for the agent", kCloudTablesOther, kCloudTablesOwner, true, false, 1},
  };
  // Chains session check, optional account switch and guard in that order; the switch has to fall
  // between the two, or the guard would see only the session's own account.
  auto serve = [&](const std::string& session, const std::string& actFor, http::RequestContext& seen) {
    auto req = cloudTablesRequest("GET", "/app/properties",
                                  "tb_session=" + auth::SignToken(session, kCloudTablesSecret, 0, clock));
    http::Response res;
    bool reached = false;
    auth(req, res, [&](http::Request& r, http::Response& w) {
      if (!actFor.empty()) r.ctx.ownerID = actFor;  // as the ACL switches to a granted account
      guard(r, w, [&](http::Request& in, http::Response&) {
        reached = true;
        seen = in.ctx;
      });
      // When the guard redirects, the innermost handler never runs, so the context is taken here,
      // after the session check has filled it.
      if (!reached) seen = r.ctx;
    });
    if (!reached) {
      // Each refusal expected here is the guard's redirect, so its target is checked too; a
      // session check that refused would show up as a different Location.
      EXPECT_EQ(res.headers.Get("Location"), "https://home.example/app/properties");
    }
    return reached;
  };
  for (const Case& c : cases) {
    // The counter is shared by all cases through the guard's capture, so it restarts for each one.
    lookups = 0;
    http::RequestContext seen;
    EXPECT_EQ(serve(c.session, c.actFor, seen), c.reached) << c.what;
    EXPECT_EQ(seen.hasAgentAssignments, c.agent) << c.what;
    EXPECT_EQ(lookups, c.lookups) << c.what;
  }
  // The end is set to exactly the fake clock's time, and a delegation ending at that very moment
  // already counts as over.
  db().WithAdmin([&](store::Querier& q) { q.Exec("UPDATE pm_property_agents SET ended_at = $1", {kNow}); });
  http::RequestContext after;
  EXPECT_TRUE(serve(kCloudTablesOwner, "", after));
  EXPECT_FALSE(after.hasAgentAssignments) << "the ended delegation";
}

// The suffix is the kind's name, so a failure reads sqlite or postgres instead of an index.
INSTANTIATE_TEST_SUITE_P(Stores, CloudTables, ::testing::ValuesIn(cloudTablesKinds()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace middleware
