// The PostgreSQL store against the test cluster: row-level security on the migrated schema as the
// application role, replica reads with the sticky-primary flag and the fallback, commit outcomes,
// the session's zone, and the migration runner.
#include "store/postgres/pg_store.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <map>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "ledger/ledger.h"
#include "ledger/money_fixture_testing.h"
#include "rent/annual_fill.h"
#include "rent/periods.h"
#include "runtime/go.h"
#include "store/postgres/migrate.h"
#include "store/postgres/testing.h"
#include "store/sticky.h"
#include "store/wait_cap.h"

// The test main drops the databases a test made when the test ends, through these two; a store
// still connected to one does not keep it.
extern "C" std::size_t tb_pgtest_databases_made();
extern "C" void tb_pgtest_drop_databases_since(std::size_t mark);

namespace store {
namespace {

const char* kA = "aaaaaaaa-0000-4000-8000-000000000001";
const char* kB = "bbbbbbbb-0000-4000-8000-000000000002";

// Tables with an owner column that features reach outside any scope; every other table with an
// owner column is filtered by row-level security.
const std::set<std::string> kShared = {
    "app_events",       "login_events",           "password_reset_tokens", "pm_property_assignments",
    "profile_shares",   "totp_recovery_attempts", "owner_shares",          "email_unsubscribes",
    "feature_requests", "login_failures",         "feature_request_votes"};

std::unique_ptr<PostgresStore> open(const std::string& url, const std::string& readURL = {}) {
  PostgresOptions o;
  o.url = url;
  o.readURL = readURL;
  o.poolSize = 4;
  return PostgresStore::Open(o);
}

// A migrated database with two owners, each with one property.
struct MigratedDB {
  std::string url = pgtest::NewDatabase("pgstore");
  std::unique_ptr<PostgresStore> db;
  explicit MigratedDB(const std::string& city = "Wellington") {
    MigratePostgres(url);
    db = open(url);
    db->ExecNoRLS("INSERT INTO owners (id, email, full_name) VALUES ($1, 'a@x.nz', 'A'), ($2, 'b@x.nz', 'B')",
                  {kA, kB});
    for (auto o : {kA, kB})
      db->WithOwner(o, [&](Querier& q) {
        q.Exec(
            "INSERT INTO properties (owner_id, address_line1, city) VALUES (current_setting('app.current_owner_id')::uuid, $1, $2)",
            {std::string("1 Street of ") + o, city});
      });
  }
};

// A file name numbered after every migration there is, so that a run applies it.
std::string afterEveryMigration(std::string_view name) {
  std::int64_t last = 0;
  for (const auto& f : PostgresMigrations()) last = std::max<std::int64_t>(last, std::stoll(std::string(f.name)));
  return std::to_string(last + 1) + "_" + std::string(name) + ".sql";
}

std::int64_t count(Querier& q, const char* sql) {
  std::int64_t n = -1;
  q.QueryRow(sql).Scan(n);
  return n;
}

TEST(PostgresStore, RowLevelSecurityHoldsWithoutOwnerPredicates) {
  MigratedDB m;
  auto& db = *m.db;
  // The application role is subject to the policies.
  bool bypass = true;
  db.QueryRowNoRLS("SELECT rolsuper OR rolbypassrls FROM pg_roles WHERE rolname = current_user").Scan(bypass);
  EXPECT_FALSE(bypass);

  db.WithOwner(kA, [&](Querier& q) {
    EXPECT_EQ(count(q, "SELECT COUNT(*) FROM properties"), 1);
    std::string addr;
    q.QueryRow("SELECT address_line1 FROM properties").Scan(addr);
    EXPECT_EQ(addr, std::string("1 Street of ") + kA);
    // Owner B's row can neither be changed nor reached by id.
    EXPECT_EQ(q.Exec("UPDATE properties SET city = 'x' WHERE owner_id = $1", {kB}), 0);
    EXPECT_EQ(q.Exec("DELETE FROM properties"), 1);
  });
  // Writing a row for another owner from inside a scope is refused.
  EXPECT_THROW(db.WithOwner(kA,
                            [&](Querier& q) {
                              q.Exec("INSERT INTO properties (owner_id, address_line1, city) VALUES ($1, 'x', 'y')",
                                     {kB});
                            }),
               Error);
  db.WithOwnerRead(kB, [&](Querier& q) { EXPECT_EQ(count(q, "SELECT COUNT(*) FROM properties"), 1); });
  // Outside any scope no owner rows are seen at all; the operator sees every owner's.
  std::int64_t n = -1;
  db.QueryRowNoRLS("SELECT COUNT(*) FROM properties").Scan(n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(db.ExecNoRLS("UPDATE properties SET city = 'x'"), 0);
  db.WithAdmin([&](Querier& q) { EXPECT_EQ(count(q, "SELECT COUNT(*) FROM properties"), 1); });
  // An applicant profile's scope sees no owner's rows either.
  db.WithProfile(kA, [&](Querier& q) { EXPECT_EQ(count(q, "SELECT COUNT(*) FROM properties"), 0); });
}

TEST(PostgresStore, ProfileScopeSeesOnlyItsOwnApplicantRecords) {
  MigratedDB m;
  auto& db = *m.db;
  db.ExecNoRLS("INSERT INTO tenant_profiles (id, email, full_name) VALUES ($1, 'p@x.nz', 'P'), ($2, 'q@x.nz', 'Q')",
               {kA, kB});
  for (auto p : {kA, kB})
    db.WithProfile(p, [&](Querier& q) {
      q.Exec(
          "INSERT INTO credit_report_cache (id, tenant_profile_id, expires_at) VALUES (gen_random_uuid(), $1, now())",
          {q.ProfileID()});
    });
  db.WithProfile(kA, [&](Querier& q) {
    EXPECT_EQ(count(q, "SELECT COUNT(*) FROM credit_report_cache"), 1);
    EXPECT_EQ(count(q, "SELECT COUNT(*) FROM properties"), 0);
  });
  EXPECT_THROW(db.WithProfile(kA,
                              [&](Querier& q) {
                                q.Exec(
                                    "INSERT INTO credit_report_cache (id, tenant_profile_id, expires_at) "
                                    "VALUES (gen_random_uuid(), $1, now())",
                                    {kB});
                              }),
               Error);
  db.WithOwner(kA, [&](Querier& q) { EXPECT_EQ(count(q, "SELECT COUNT(*) FROM credit_report_cache"), 0); });
  db.WithAdmin([&](Querier& q) { EXPECT_EQ(count(q, "SELECT COUNT(*) FROM credit_report_cache"), 2); });
}

TEST(PostgresStore, EveryOwnerTableIsProtectedAndForced) {
  MigratedDB m;
  std::vector<std::string> unprotected;
  auto rows = m.db->QueryNoRLS(
      "SELECT c.relname, c.relrowsecurity, c.relforcerowsecurity FROM pg_class c "
      "JOIN pg_namespace n ON n.oid = c.relnamespace "
      "WHERE n.nspname = 'public' AND c.relkind = 'r' AND EXISTS (SELECT 1 FROM information_schema.columns col "
      "WHERE col.table_schema = 'public' AND col.table_name = c.relname AND col.column_name = 'owner_id') "
      "ORDER BY c.relname");
  int protectedTables = 0;
  while (rows.Next()) {
    std::string name;
    bool enabled, forced;
    rows.Scan(name, enabled, forced);
    if (kShared.count(name)) continue;
    if (!enabled || !forced) unprotected.push_back(name);
    ++protectedTables;
  }
  EXPECT_TRUE(unprotected.empty()) << "tables with an owner column but no forced row-level security: "
                                   << ::testing::PrintToString(unprotected);
  EXPECT_GT(protectedTables, 50);
  // Each protected table has the owner and operator policies, reading the settings leniently.
  std::int64_t policies = 0;
  m.db->QueryRowNoRLS(
          "SELECT COUNT(*) FROM pg_policies WHERE schemaname = 'public' AND policyname LIKE '%\\_owner' "
          "AND qual LIKE '%current_setting(''app.current_owner_id''::text, true)%'")
      .Scan(policies);
  EXPECT_EQ(policies, protectedTables);
  // Every policy reads the settings once per statement (a scalar subquery), not once per row.
  std::vector<std::string> perRow;
  auto slow = m.db->QueryNoRLS(
      "SELECT tablename || '.' || policyname FROM pg_policies WHERE schemaname = 'public' AND "
      "((qual LIKE '%current_setting%' AND qual NOT LIKE '%SELECT%') OR "
      "(with_check LIKE '%current_setting%' AND with_check NOT LIKE '%SELECT%')) ORDER BY 1");
  while (slow.Next()) slow.Scan(perRow.emplace_back());
  EXPECT_TRUE(perRow.empty()) << "policies reading a setting per row: " << ::testing::PrintToString(perRow);
}

TEST(PostgresStore, ReplicaServesOwnerReadsUntilTheRequestWrites) {
  // The "replica" is a second database with a different city, so each read shows where it went.
  MigratedDB primary("Primary");
  MigratedDB replica("Replica");
  auto db = open(primary.url, replica.url);
  EXPECT_TRUE(db->HasReadPool());
  EXPECT_NO_THROW(db->PingRead());
  auto city = [&] {
    std::string c;
    db->WithOwnerRead(kA, [&](Querier& q) { q.QueryRow("SELECT city FROM properties").Scan(c); });
    return c;
  };
  // Without a request flag (background work) every read may use the replica.
  EXPECT_EQ(city(), "Replica");
  db->WithOwner(kA, [](Querier&) {});
  EXPECT_EQ(city(), "Replica");
  {
    StickyBinding request(WithStickyPrimary());
    EXPECT_EQ(city(), "Replica");
    EXPECT_FALSE(IsStickyPrimary());
    db->QueryRowNoRLS("SELECT 1");  // an unscoped read does not make the request sticky
    EXPECT_EQ(city(), "Replica");
    db->WithOwner(kA, [](Querier&) {});
    EXPECT_TRUE(IsStickyPrimary());
    EXPECT_EQ(city(), "Primary");
  }
  {
    StickyBinding request(WithStickyPrimary());
    db->ExecNoRLS("SELECT 1");
    EXPECT_EQ(city(), "Primary");
  }
  EXPECT_EQ(city(), "Replica");
}

TEST(PostgresStore, UnreachableReplicaFallsBackToThePrimary) {
  MigratedDB m("Primary");
  auto admin = pgtest::AdminURL();
  auto db = open(m.url, "postgresql://tb_app@127.0.0.1:1/nowhere?connect_timeout=2");
  EXPECT_TRUE(db->HasReadPool());
  EXPECT_THROW(db->PingRead(), Error);
  std::string c;
  db->WithOwnerRead(kA, [&](Querier& q) { q.QueryRow("SELECT city FROM properties").Scan(c); });
  EXPECT_EQ(c, "Primary");
  // Without a replica, PingRead has nothing to do.
  EXPECT_FALSE(m.db->HasReadPool());
  EXPECT_NO_THROW(m.db->PingRead());
}

// A replica whose host answers TCP but whose server never answers (a listener nobody accepts
// from): the store gives it up after its wait, and owner reads go to the primary. A statement the
// server cancels for running too long is "try again" (Unavailable), and the connection serves on.
TEST(PostgresStore, WaitsOnTheDatabaseEnd) {
  MigratedDB m("Primary");
  const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(silent, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&addr), len), 0);
  ASSERT_EQ(::listen(silent, 16), 0);
  ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  PostgresOptions o;
  o.url = m.url;
  o.readURL = "postgresql://tb_app@127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/frozen";
  o.statementTimeout = std::chrono::milliseconds(300);
  o.waitTimeout = std::chrono::milliseconds(1500);
  auto db = PostgresStore::Open(o);
  EXPECT_THROW(db->PingRead(), Unavailable);
  EXPECT_THROW(db->PingRead(), Unavailable);  // at once now: the pool knows the server does not answer
  std::string c;
  db->WithOwnerRead(kA, [&](Querier& q) { q.QueryRow("SELECT city FROM properties").Scan(c); });
  EXPECT_EQ(c, "Primary");
  EXPECT_THROW(db->QueryNoRLS("SELECT pg_sleep(3)"), Unavailable);
  EXPECT_THROW(db->WithOwner(kA, [](Querier& q) { q.Exec("SELECT pg_sleep(3)"); }), Unavailable);
  EXPECT_NO_THROW(db->Ping());
  db->Close();
  ::close(silent);
}

// A loopback relay to a database server that can be frozen: while frozen it still takes new
// connections (as the host of a stopped server does) but moves no byte either way; thawed, it
// passes on everything held. One thread polls every socket.
class FreezableRelay {
 public:
  FreezableRelay(std::string host, int port) : host_(std::move(host)), port_(port) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      throw std::runtime_error("relay: cannot listen");
    listenPort_ = ntohs(a.sin_port);
    loop_ = std::thread([this] { run(); });
  }
  ~FreezableRelay() {
    stop_ = true;
    loop_.join();
    for (auto [x, y] : pairs_) ::close(x), ::close(y);
    ::close(listener_);
  }
  int port() const { return listenPort_; }
  void freeze(bool frozen) { frozen_ = frozen; }

 private:
  void run() {
    while (!stop_) {
      std::vector<pollfd> fds{{listener_, POLLIN, 0}};
      if (!frozen_)
        for (auto [x, y] : pairs_) fds.push_back({x, POLLIN, 0}), fds.push_back({y, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
      std::set<size_t> ended;
      for (size_t i = 1; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const auto& pair = pairs_[(i - 1) / 2];
        const int from = fds[i].fd, to = from == pair.first ? pair.second : pair.first;
        char buf[16384];
        const ssize_t n = ::read(from, buf, sizeof buf);
        ssize_t sent = 0;
        while (n > 0 && sent < n) {
          const ssize_t w = ::write(to, buf + sent, size_t(n - sent));
          if (w <= 0) break;
          sent += w;
        }
        if (n <= 0 || sent < n) ended.insert((i - 1) / 2);
      }
      for (auto i = ended.rbegin(); i != ended.rend(); ++i) {
        ::close(pairs_[*i].first);
        ::close(pairs_[*i].second);
        pairs_.erase(pairs_.begin() + std::ptrdiff_t(*i));
      }
      if (fds[0].revents & POLLIN) accept();
    }
  }
  void accept() {
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(port_));
    ::inet_pton(AF_INET, host_.c_str(), &a.sin_addr);
    if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(client);
      if (server >= 0) ::close(server);
      return;
    }
    pairs_.emplace_back(client, server);
  }
  std::string host_;
  int port_;
  int listener_ = -1, listenPort_ = 0;
  std::atomic<bool> stop_{false}, frozen_{false};
  std::vector<std::pair<int, int>> pairs_;
  std::thread loop_;
};

// The primary frozen until the pool gives it up, then asked only by calls with a short wait of
// their own (a rate-limit count's), which never take the server for gone: once it is thawed, the
// pool finds it answering again by itself, and the next call is served, without a call waiting for
// a probe of its own first.
TEST(PostgresStore, AStalledPoolServesAgainSoonAfterTheServerAnswers) {
  MigratedDB m("Primary");
  std::smatch at;
  ASSERT_TRUE(std::regex_search(m.url, at, std::regex(R"(@(127\.0\.0\.1):(\d+)/)"))) << m.url;
  FreezableRelay relay(at[1], std::stoi(at[2]));
  PostgresOptions o;
  o.url = std::string(at.prefix()) + "@127.0.0.1:" + std::to_string(relay.port()) + "/" + std::string(at.suffix());
  o.poolSize = 4;
  o.statementTimeout = std::chrono::milliseconds(500);
  o.waitTimeout = std::chrono::milliseconds(3000);
  auto db = PostgresStore::Open(o);
  ASSERT_NO_THROW(db->Ping());
  relay.freeze(true);
  EXPECT_THROW(db->Ping(), Unavailable);  // after the full wait: the pool takes the server for gone
  EXPECT_THROW(db->Ping(), Unavailable);  // at once
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  for (int i = 0; i < 3; ++i) {
    store::WaitAtMost shortWait(std::chrono::milliseconds(200));
    EXPECT_THROW(db->Ping(), Unavailable);
  }
  relay.freeze(false);
  // Well within the pool's own wait (3 s), after which a caller used to be let through to probe.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_NO_THROW(db->Ping());
  std::string c;
  EXPECT_NO_THROW(db->WithOwnerRead(kA, [&](Querier& q) { q.QueryRow("SELECT city FROM properties").Scan(c); }));
  EXPECT_EQ(c, "Primary");
  db->Close();
}

TEST(PostgresStore, FailedStatementIsNeverCommittedAsSuccess) {
  MigratedDB m;
  // The function swallows a failure and returns: nothing was written, and the scope says so.
  EXPECT_THROW(m.db->WithOwner(kA,
                               [&](Querier& q) {
                                 q.Exec("UPDATE properties SET city = 'Changed'");
                                 try {
                                   q.Exec("SELECT nosuchcolumn FROM properties");
                                 } catch (const Error&) {
                                 }
                               }),
               Error);
  std::int64_t changed = -1;
  m.db->WithOwnerRead(kA, [&](Querier& q) {
    changed = count(q, "SELECT COUNT(*) FROM properties WHERE city = 'Changed'");
  });
  EXPECT_EQ(changed, 0);
}

// A text holding a NUL (which libpq would cut there without a word) is refused, and nothing of its
// statement is written.
TEST(PostgresStore, ATextWithANulIsRefusedNotCut) {
  MigratedDB m;
  EXPECT_THROW(
      m.db->WithOwner(kA,
                      [&](Querier& q) {
                        q.Exec("UPDATE properties SET city = $1 WHERE owner_id = $2", {std::string("Nel\0son", 7), kA});
                      }),
      Error);
  std::int64_t cut = -1;
  m.db->WithOwnerRead(kA, [&](Querier& q) { cut = count(q, "SELECT COUNT(*) FROM properties WHERE city = 'Nel'"); });
  EXPECT_EQ(cut, 0);
}

// Statements are kept prepared per connection: on one connection, a text run again answers for
// each run's values and scope (past the runs after which the server may keep one plan for it),
// the same text with a value of another type is its own statement, a statement first run in a
// transaction that rolled back runs again, a failing text fails every time, and texts past the
// number a connection keeps still run.
TEST(PostgresStore, StatementsRunAgainAnswerForEachRunsValuesAndScope) {
  MigratedDB m;
  PostgresOptions o;
  o.url = m.url;
  o.poolSize = 1;
  auto db = PostgresStore::Open(o);
  db->WithOwner(kB, [&](Querier& q) {
    q.Exec("INSERT INTO properties (owner_id, address_line1, city) VALUES ($1::uuid, '2 Road', 'Napier')",
           {std::string(kB)});
  });
  const std::string byCity = "SELECT COUNT(*) FROM properties WHERE city = $1";
  for (int run = 0; run < 12; ++run) {
    const char* owner = run % 2 ? kB : kA;
    const std::string city = run % 3 ? "Wellington" : "Napier";
    std::int64_t n = -1;
    db->WithOwnerRead(owner, [&](Querier& q) { q.QueryRow(byCity, {city}).Scan(n); });
    EXPECT_EQ(n, city == "Napier" ? (owner == kB ? 1 : 0) : 1) << "run " << run;
  }
  std::string asTime, asText;
  db->QueryRowNoRLS("SELECT ($1::timestamptz)::text",
                    {std::chrono::sys_days{std::chrono::year{2025} / 3 / 1} + std::chrono::minutes{0}})
      .Scan(asTime);
  db->QueryRowNoRLS("SELECT ($1::timestamptz)::text", {std::string("2025-03-01 00:00:00")}).Scan(asText);
  EXPECT_EQ(asTime, "2025-03-01 13:00:00+13");
  EXPECT_EQ(asText, asTime);
  const std::string cityOf = "SELECT city FROM properties WHERE address_line1 = $1";
  EXPECT_THROW(db->WithOwner(kA,
                             [&](Querier& q) {
                               q.QueryRow(cityOf, {std::string("1 Street of ") + kA}).Scan(asText);
                               throw Error("rolled back");
                             }),
               Error);
  db->WithOwnerRead(kA, [&](Querier& q) { q.QueryRow(cityOf, {std::string("1 Street of ") + kA}).Scan(asText); });
  EXPECT_EQ(asText, "Wellington");
  for (int run = 0; run < 2; ++run)
    EXPECT_THROW(db->WithOwnerRead(kA, [&](Querier& q) { q.Exec("SELECT nosuchcolumn FROM properties"); }), Error);
  std::int64_t sum = 0;
  db->WithOwnerRead(kA, [&](Querier& q) {
    for (int i = 0; i < 300; ++i) {
      std::int64_t v = 0;
      q.QueryRow("SELECT " + std::to_string(i) + " + COUNT(*) FROM properties").Scan(v);
      sum += v;
    }
  });
  EXPECT_EQ(sum, 299 * 300 / 2 + 300);
}

// A table a kept statement reads gains a column while the node runs (another node applying a
// migration): the server refuses the kept plan once; that statement fails, and the connection's next
// run of it reads the table as it now is.
TEST(PostgresStore, KeptStatementOverATableThatChangedRunsAgainAfterOneFailure) {
  const std::string url = pgtest::NewDatabase("pgkept");
  std::vector<embed::File> before;
  for (const auto& f : PostgresMigrations())
    if (std::stoi(std::string(f.name)) < 405) before.push_back(f);
  MigratePostgres(url, before);
  PostgresOptions o;
  o.url = url;
  o.poolSize = 1;
  auto db = PostgresStore::Open(o);
  const std::string all = "SELECT * FROM public_pm_profiles LIMIT 1";
  for (int run = 0; run < 3; ++run) EXPECT_NO_THROW(db->QueryNoRLS(all));
  MigratePostgres(url);  // 405 adds public_pm_profiles.search_fold
  EXPECT_THROW(db->QueryNoRLS(all), Error) << "the statement was not kept prepared, so this test shows nothing";
  EXPECT_NO_THROW(db->QueryNoRLS(all));
  std::int64_t n = -1;
  db->QueryRowNoRLS("SELECT COUNT(search_fold) FROM public_pm_profiles").Scan(n);
  EXPECT_EQ(n, 0);
}

TEST(PostgresStore, SessionDatesFollowNewZealandAndCloseEndsTheStore) {
  MigratedDB m;
  std::string zone;
  m.db->QueryRowNoRLS("SELECT current_setting('TimeZone')").Scan(zone);
  EXPECT_EQ(zone, "Pacific/Auckland");
  // 2025-03-01 12:30 UTC is 2025-03-02 01:30 in New Zealand (NZDT).
  std::string day;
  m.db->QueryRowNoRLS("SELECT ($1::timestamptz)::date", {std::chrono::sys_days{std::chrono::year{2025} / 3 / 1} +
                                                         std::chrono::hours{12} + std::chrono::minutes{30}})
      .Scan(day);
  EXPECT_EQ(day, "2025-03-02");
  m.db->Close();
  EXPECT_THROW(m.db->Ping(), Error);
  EXPECT_THROW(m.db->WithOwner(kA, [](Querier&) {}), Error);
}

// The kept rent in force written afresh by its migration's back-fill, which reads and writes every
// owner's rows through row-level security: each owner's figures as the triggers kept them.
TEST(PostgresStore, RentInForceBackFillCoversEveryOwner) {
  MigratedDB m;
  auto figures = [&](const char* owner) {
    std::string out;
    m.db->WithOwner(owner, [&](Querier& q) {
      q.QueryRow(
           "SELECT (SELECT COUNT(*) FROM property_rent_in_force_changes)::text || ' ' || "
           "COALESCE((SELECT SUM(annual_cents) FROM owner_rent_in_force_changes), 0)::text")
          .Scan(out);
    });
    return out;
  };
  for (auto o : {kA, kB})
    m.db->WithOwner(o, [&](Querier& q) {
      std::string prop;
      q.QueryRow("SELECT id::text FROM properties").Scan(prop);
      moneyfixture::rentRow(q, o, prop, "2025-01-01", o == kA ? 50000 : 40000);
      moneyfixture::rentRow(q, o, prop, "2025-06-01", o == kA ? 52000 : 41000);
    });
  const std::string a = figures(kA), b = figures(kB);
  ASSERT_NE(a, b);
  ASSERT_EQ(a.substr(0, 2), "2 ");
  std::string sql;
  for (const auto& f : PostgresMigrations())
    if (std::string(f.name).find("_tenancy_steps_and_rent_in_force_generated.sql") != std::string::npos)
      sql = std::string(f.data);
  ASSERT_FALSE(sql.empty());
  std::int64_t gone = 0;
  m.db->WithAdmin([&](Querier& q) { gone = q.Exec("DELETE FROM property_rent_in_force_changes"); });
  ASSERT_EQ(gone, 4);
  EXPECT_EQ(figures(kA), "0 0");
  const std::string againName = afterEveryMigration("rent_in_force_again");
  embed::File again[] = {{againName, sql}};
  MigratePostgres(m.url, again);
  EXPECT_EQ(figures(kA), a);
  EXPECT_EQ(figures(kB), b);
}

// The rent rows written before the column get a year of rent from the rent module when it is added,
// every owner's past the owner policies, and the kept rent in force stays their sum.
TEST(PostgresStore, ExistingRentRowsGetTheirYearOfRentFromTheRentModule) {
  std::int64_t adds = 0;
  for (const auto& f : PostgresMigrations())
    if (rent::AddsAnnualRent(f.name)) adds = std::stoll(std::string(f.name));
  ASSERT_GT(adds, 0);
  std::vector<embed::File> before;
  for (const auto& f : PostgresMigrations())
    if (std::stoll(std::string(f.name)) < adds) before.push_back(f);
  const std::string url = pgtest::NewDatabase("pgstore_annual");
  MigratePostgres(url, before);
  {
    auto db = open(url);
    db->ExecNoRLS("INSERT INTO owners (id, email, full_name) VALUES ($1, 'a@x.nz', 'A'), ($2, 'b@x.nz', 'B')",
                  {kA, kB});
    for (auto o : {kA, kB})
      db->WithOwner(o, [&](Querier& q) {
        std::string prop;
        q.QueryRow(
             "INSERT INTO properties (owner_id, address_line1, city) VALUES ($1::uuid, '1 A St', 'Napier') "
             "RETURNING id::text",
             {o})
            .Scan(prop);
        q.Exec(moneyfixture::rentRowsSQL(
            {{o == kA ? "cccccccc-0000-4000-8000-000000000001" : "cccccccc-0000-4000-8000-000000000002", o, prop,
              "2025-01-01", o == kA ? 61729 : 57692, o == kA ? "fortnightly" : "monthly", o == kA ? 123457 : 250000}}));
      });
  }
  MigratePostgres(url);
  auto db = open(url);
  for (auto o : {kA, kB}) {
    const std::int64_t want = o == kA ? rent::AnnualRentOf({{}, 61729, 123457, "fortnightly"})
                                      : rent::AnnualRentOf({{}, 57692, 250000, "monthly"});
    std::int64_t annual = -1, kept = -1;
    db->WithOwner(o, [&](Querier& q) {
      q.QueryRow("SELECT annual_rent_cents FROM rent_schedule").Scan(annual);
      q.QueryRow("SELECT SUM(annual_cents)::bigint FROM owner_rent_in_force_changes").Scan(kept);
    });
    EXPECT_EQ(annual, want) << o;
    EXPECT_EQ(kept, want) << o;
  }
}

TEST(PostgresStore, MigrationsRecordEveryVersionOnce) {
  MigratedDB m;
  MigratePostgres(m.url);  // a second run applies nothing
  std::int64_t n = 0, max = 0;
  m.db->QueryRowNoRLS("SELECT COUNT(*), MAX(version) FROM schema_migrations").Scan(n, max);
  EXPECT_EQ(n, std::int64_t(PostgresMigrations().size()));
  // The highest file number (numbers reserved for work still to come leave gaps).
  std::int64_t last = 0;
  for (const auto& f : PostgresMigrations()) last = std::max<std::int64_t>(last, std::stoll(std::string(f.name)));
  EXPECT_EQ(max, last);
  // The primary tenant of a new tenancy is listed among its tenants (trigger).
  m.db->WithOwner(kA, [&](Querier& q) {
    std::string prop, tenant, tenancy;
    q.QueryRow("SELECT id FROM properties").Scan(prop);
    q.QueryRow("INSERT INTO tenants (owner_id, full_name) VALUES ($1, 'T') RETURNING id", {kA}).Scan(tenant);
    q.QueryRow(
         "INSERT INTO tenancies (owner_id, property_id, tenant_id, start_date) VALUES ($1, $2, $3, '2025-01-01') RETURNING id",
         {kA, prop, tenant})
        .Scan(tenancy);
    EXPECT_EQ(count(q, "SELECT COUNT(*) FROM tenancy_tenants"), 1);
  });
  // A failing migration leaves nothing of itself behind and stops the run.
  const std::string badName = afterEveryMigration("bad");
  embed::File bad[] = {{badName, "DELETE FROM tenancy_tenants; SELECT nosuchfunction();"}};
  EXPECT_THROW(MigratePostgres(m.url, bad), Error);
  std::int64_t recorded = -1;
  m.db->WithOwner(kA, [&](Querier& q) { EXPECT_EQ(count(q, "SELECT COUNT(*) FROM tenancy_tenants"), 1); });
  m.db->QueryRowNoRLS("SELECT COUNT(*) FROM schema_migrations WHERE version = $1",
                      {static_cast<long long>(std::stoll(badName))})
      .Scan(recorded);
  EXPECT_EQ(recorded, 0);
}

// The rows by month and category of lines written before they held every property's lines with
// its landlord flag: the migrations fill them past the owner policies, which the migrating role
// (no superuser) passes only as the operator.
TEST(PostgresStore, KeptExpenseMonthsByCategoryOfExistingLinesWithTheirLandlordFlag) {
  const std::string url = pgtest::NewDatabase("pgcategories");
  std::vector<embed::File> before;
  for (const auto& f : PostgresMigrations())
    if (std::stoi(std::string(f.name)) < 1296) before.push_back(f);
  MigratePostgres(url, before);
  auto db = open(url);
  db->ExecNoRLS("INSERT INTO owners (id, email, full_name) VALUES ($1, 'a@x.nz', 'A')", {kA});
  db->WithOwner(kA, [&](Querier& q) {
    std::string contact, own, managed;
    q.QueryRow("INSERT INTO landlord_contacts (owner_id, name) VALUES ($1, 'Rua') RETURNING id::text", {kA})
        .Scan(contact);
    q.QueryRow(
         "INSERT INTO properties (owner_id, address_line1, city) VALUES ($1, '1 A St', 'Napier') RETURNING id::text",
         {kA})
        .Scan(own);
    q.QueryRow(
         "INSERT INTO properties (owner_id, address_line1, city, landlord_contact_id) VALUES ($1, '2 B St', "
         "'Napier', $2::uuid) RETURNING id::text",
         {kA, contact})
        .Scan(managed);
    for (const auto& [property, category, cents, date] :
         {std::tuple{own, "insurance", 30000, "2026-02-05"}, {managed, "rates", 20000, "2026-02-10"}})
      q.Exec(
          "INSERT INTO expenses (owner_id, property_id, category, description, amount_cents, expense_date) VALUES "
          "($1, $2::uuid, $3, 'Cost', $4, $5::date)",
          {kA, property, std::string(category), cents, std::string(date)});
    moneyfixture::expenseLineAsRow(q, kA, own, "2026-02-06", -15000, "repairs", "PLUMBER");
  });
  MigratePostgres(url);
  std::vector<std::string> got;
  db->WithOwnerRead(kA, [&](Querier& q) {
    auto rows = q.Query(
        "SELECT expense_month || ' ' || category || ' ' || CASE WHEN for_landlord THEN 1 ELSE 0 END || ' ' || "
        "expense_cents || ' ' || expense_count FROM owner_month_category_expenses ORDER BY 1");
    while (rows.Next()) {
      std::string line;
      rows.Scan(line);
      got.push_back(line);
    }
  });
  EXPECT_EQ(got, (std::vector<std::string>{"2026-02 insurance 0 30000 1", "2026-02 rates 1 20000 1",
                                           "2026-02 repairs 0 15000 1"}));
}

// Each owner's months of its kept property months with costs, and of those with income too, counted
// from every owner's rows past the owner policies: a month of income alone counts nowhere, and a
// property month with no line left (a row the former triggers left at 0) is taken away.
TEST(PostgresStore, OwnerMonthCostRowsOfExistingPropertyMonthsOfEveryOwner) {
  const std::string url = pgtest::NewDatabase("pgcostrows");
  std::vector<embed::File> before;
  for (const auto& f : PostgresMigrations())
    if (std::stoi(std::string(f.name)) < 2100) before.push_back(f);
  MigratePostgres(url, before);
  auto db = open(url);
  const std::string p1 = "11111111-0000-4000-8000-000000000001", p2 = "11111111-0000-4000-8000-000000000002",
                    p3 = "11111111-0000-4000-8000-000000000003", q1 = "22222222-0000-4000-8000-000000000001";
  for (const char* owner : {kA, kB})
    db->ExecNoRLS("INSERT INTO owners (id, email, full_name) VALUES ($1, $2, 'O')",
                  {std::string(owner), std::string(owner) + "@x.nz"});
  const auto months = [&](const char* owner, const std::vector<std::tuple<std::string, std::string, int, int>>& costs,
                          const std::vector<std::pair<std::string, std::string>>& income) {
    db->WithOwner(owner, [&](Querier& q) {
      for (const auto& [property, month, cents, n] : costs)
        q.Exec(
            "INSERT INTO property_month_expenses (owner_id, property_id, expense_month, expense_cents, expense_count) "
            "VALUES ($1::uuid, $2::uuid, $3, $4, $5)",
            {std::string(owner), property, month, cents, n});
      for (const auto& [property, month] : income)
        q.Exec(
            "INSERT INTO property_month_income (owner_id, property_id, income_month, income_cents, income_count) "
            "VALUES ($1::uuid, $2::uuid, $3, 60000, 1)",
            {std::string(owner), property, month});
    });
  };
  months(kA, {{p1, "2026-01", 5000, 2}, {p1, "2026-02", 700, 1}, {p2, "2026-01", 900, 1}, {p3, "2026-02", 0, 0}},
         {{p1, "2026-01"}, {p2, "2026-03"}, {p3, "2026-02"}});
  months(kB, {{q1, "2026-01", 100, 1}}, {{q1, "2026-01"}});
  MigratePostgres(url);
  for (const auto& [owner, want] : {std::pair{kA, std::vector<std::string>{"2026-01 2 1", "2026-02 1 0"}},
                                    std::pair{kB, std::vector<std::string>{"2026-01 1 1"}}}) {
    std::vector<std::string> got;
    std::int64_t empty = -1;
    db->WithOwnerRead(owner, [&](Querier& q) {
      auto rows = q.Query(
          "SELECT expense_month || ' ' || cost_rows || ' ' || income_rows FROM owner_month_cost_rows ORDER BY 1");
      while (rows.Next()) {
        std::string line;
        rows.Scan(line);
        got.push_back(line);
      }
      q.QueryRow("SELECT COUNT(*)::bigint FROM property_month_expenses WHERE expense_count = 0").Scan(empty);
    });
    EXPECT_EQ(got, want) << owner;
    EXPECT_EQ(empty, 0) << owner;
  }
}

// A reconciliation report kept before its lines held the tenant names is marked stale by the
// migrations, past the owner policies, so that it is worked again rather than shown without names.
TEST(PostgresStore, ReconciliationReportsKeptWithoutTenantNamesAreWorkedAgain) {
  const std::string url = pgtest::NewDatabase("pgreconnames");
  std::vector<embed::File> before;
  for (const auto& f : PostgresMigrations())
    if (std::stoi(std::string(f.name)) < 1302) before.push_back(f);
  MigratePostgres(url, before);
  auto db = open(url);
  db->ExecNoRLS("INSERT INTO owners (id, email, full_name) VALUES ($1, 'a@x.nz', 'A')", {kA});
  db->WithOwner(kA, [&](Querier& q) {
    q.Exec("INSERT INTO owner_reconciliation (owner_id, kept_version, tenancies) VALUES ($1, 1, 0)", {kA});
  });
  MigratePostgres(url);
  std::int64_t stale = 0;
  db->WithOwnerRead(kA, [&](Querier& q) {
    q.QueryRow("SELECT COUNT(*)::bigint FROM owner_reconciliation_stale WHERE owner_id = $1::uuid", {kA}).Scan(stale);
  });
  EXPECT_EQ(stale, 1);
}

TEST(PostgresStore, KeptPaymentTotalsAndMonthAndDayIncomeOfExistingMatchedCredits) {
  const std::string url = pgtest::NewDatabase("pgtotals");
  std::vector<embed::File> before;
  for (const auto& f : PostgresMigrations())
    if (std::stoi(std::string(f.name)) <= 72) before.push_back(f);
  MigratePostgres(url, before);
  auto db = open(url);
  db->ExecNoRLS("INSERT INTO owners (id, email, full_name) VALUES ($1, 'a@x.nz', 'A')", {kA});
  db->WithOwner(kA, [&](Querier& q) {
    std::string prop, tenant, t1, t2;
    q.QueryRow(
         "INSERT INTO properties (owner_id, address_line1, city) VALUES ($1, '1 Main St', 'Napier') RETURNING id::text",
         {kA})
        .Scan(prop);
    q.QueryRow("INSERT INTO tenants (owner_id, full_name) VALUES ($1, 'T') RETURNING id::text", {kA}).Scan(tenant);
    q.QueryRow(
         "INSERT INTO tenancies (owner_id, property_id, tenant_id, start_date, arrears_from) VALUES "
         "($1, $2, $3, '2025-12-01', '2026-01-10') RETURNING id::text",
         {kA, prop, tenant})
        .Scan(t1);
    q.QueryRow(
         "INSERT INTO tenancies (owner_id, property_id, tenant_id, start_date) VALUES ($1, $2, $3, '2025-01-01') "
         "RETURNING id::text",
         {kA, prop, tenant})
        .Scan(t2);
    for (auto [date, cents, status] : {std::tuple{"2026-01-05", 10000, "matched"},
                                       {"2026-01-20", 20000, "matched"},
                                       {"2026-01-25", -5000, "matched"},
                                       {"2026-02-01", 30000, "ignored"}}) {
      moneyfixture::paymentAsRows(q, kA, t1, date, cents, status);
    }
  });
  MigratePostgres(url);
  std::vector<std::string> got;
  db->WithOwnerRead(kA, [&](Querier& q) {
    auto rows = q.Query(
        "SELECT paid_cents || ' ' || COALESCE((SELECT MAX(d.income_date) FROM tenancy_day_income d WHERE "
        "d.tenancy_id = pt.tenancy_id)::text, '-') || ' ' || received_cents || ' ' || received_count FROM "
        "tenancy_payment_totals pt JOIN tenancies t ON t.id = pt.tenancy_id ORDER BY t.start_date DESC");
    while (rows.Next()) {
      std::string line;
      rows.Scan(line);
      got.push_back(line);
    }
  });
  // The latest payment is the latest day row's; a tenancy of no income has no row.
  EXPECT_EQ(got, (std::vector<std::string>{"20000 2026-01-20 30000 2"}));
  got.clear();
  db->WithOwnerRead(kA, [&](Querier& q) {
    auto rows = q.Query(
        "SELECT income_month || ' ' || income_cents || ' ' || income_count FROM property_month_income ORDER BY income_month");
    while (rows.Next()) {
      std::string line;
      rows.Scan(line);
      got.push_back(line);
    }
  });
  EXPECT_EQ(got, (std::vector<std::string>{"2026-01 30000 2"}));
  got.clear();
  db->WithOwnerRead(kA, [&](Querier& q) {
    auto rows = q.Query(
        "SELECT income_date::text || ' ' || income_cents || ' ' || income_count FROM tenancy_day_income "
        "ORDER BY income_date");
    while (rows.Next()) {
      std::string line;
      rows.Scan(line);
      got.push_back(line);
    }
  });
  EXPECT_EQ(got, (std::vector<std::string>{"2026-01-05 10000 1", "2026-01-20 20000 1"}));
}

// Matched income kept before a tenancy's months were summed from its day rows: the property months
// keep what they counted, and each write after the migration moves them as the ledger says (a
// property month is its tenancies' matched credits in the month, by the property each tenancy is
// on now).
TEST(PostgresStore, PropertyMonthsOfExistingIncomeFollowTheDayRows) {
  const std::string url = pgtest::NewDatabase("pgmonths");
  std::vector<embed::File> before;
  for (const auto& f : PostgresMigrations())
    if (std::stoi(std::string(f.name)) <= 1307) before.push_back(f);
  MigratePostgres(url, before);
  auto db = open(url);
  db->ExecNoRLS("INSERT INTO owners (id, email, full_name) VALUES ($1, 'a@x.nz', 'A')", {kA});
  std::map<std::string, std::string> id;  // by name: p1, p2, t1.., x1.., m1..
  auto row = [&](Querier& q, const std::string& name, const std::string& sql, std::vector<Arg> args) {
    q.QueryRow(sql + " RETURNING id::text", args).Scan(id[name]);
  };
  // Before the migration, as rows; after it, through the ledger.
  auto line = [&](Querier& q, const std::string& x, const char* date, int cents, const std::string& tenancy) {
    id[x] = moneyfixture::paymentAsRows(q, kA, id[tenancy], date, cents);
  };
  db->WithOwner(kA, [&](Querier& q) {
    for (const char* p : {"p1", "p2"})
      row(q, p, "INSERT INTO properties (owner_id, address_line1, city) VALUES ($1, $2, 'Napier')",
          {kA, std::string(p)});
    row(q, "n", "INSERT INTO tenants (owner_id, full_name) VALUES ($1, 'T')", {kA});
    for (auto [t, p] : {std::pair{"t1", "p1"}, {"t2", "p1"}, {"t3", "p2"}})
      row(q, t,
          "INSERT INTO tenancies (owner_id, property_id, tenant_id, start_date) VALUES ($1, $2::uuid, $3::uuid, "
          "'2025-01-01')",
          {kA, id[p], id["n"]});
    line(q, "x1", "2026-01-05", 10000, "t1");
    line(q, "x2", "2026-01-31", 20000, "t2");
    line(q, "x3", "2026-02-01", 5000, "t1");
    line(q, "x4", "2026-01-07", 7000, "t3");
  });
  MigratePostgres(url);
  auto column = [&](const std::string& sql) {
    std::vector<std::string> out;
    db->WithOwnerRead(kA, [&](Querier& q) {
      auto rows = q.Query(sql, {kA});
      while (rows.Next()) {
        std::string s;
        rows.Scan(s);
        for (const auto& [name, v] : id)
          if (s.rfind(v, 0) == 0) s = name + s.substr(v.size());
        out.push_back(s);
      }
    });
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::string kept =
      "SELECT property_id::text || ' ' || income_month || ' ' || income_cents || ' ' || income_count "
      "FROM property_month_income WHERE owner_id = $1::uuid";
  const std::string worked =
      "SELECT t.property_id::text || ' ' || to_char(tx.txn_date, 'YYYY-MM') || ' ' || SUM(tx.amount_cents) || ' ' || "
      "COUNT(*) FROM transaction_matches tm JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = "
      "tm.owner_id JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id WHERE tm.owner_id = $1::uuid "
      "AND tx.amount_cents > 0 AND tx.match_status = 'matched' GROUP BY t.property_id, to_char(tx.txn_date, 'YYYY-MM')";
  EXPECT_EQ(
      column(
          "SELECT COUNT(*)::text FROM pg_class WHERE relname LIKE '%tenancy_month_income%' AND $1::uuid IS NOT NULL"),
      std::vector<std::string>{"0"});
  EXPECT_EQ(column(kept), (std::vector<std::string>{"p1 2026-01 30000 2", "p1 2026-02 5000 1", "p2 2026-01 7000 1"}));
  const std::vector<std::pair<const char*, std::function<void(Querier&)>>> steps = {
      {"a line matched",
       [&](Querier& q) {
         ledger::NewLine l;
         l.TxnDate = "2026-02-10";
         l.Description = "rent";
         l.AmountCents = 3000;
         id["x5"] = ledger::RecordPayment(q, kA, l, ledger::MatchTo{id["t2"]}, ledger::Repeat::Store).value();
       }},
      {"a match taken away", [&](Querier& q) { EXPECT_TRUE(ledger::Unmatch(q, kA, id["x1"])); }},
      {"an amount changed", [&](Querier& q) { EXPECT_TRUE(ledger::EditLine(q, kA, id["x3"], {.AmountCents = 6000})); }},
      {"a line moved to the next month",
       [&](Querier& q) { EXPECT_TRUE(ledger::EditLine(q, kA, id["x2"], {.TxnDate = "2026-02-01"})); }},
      {"a match moved to a tenancy of the other property",
       [&](Querier& q) {
         EXPECT_TRUE(ledger::Match(q, kA, id["x5"], ledger::MatchTo{id["t3"]}, ledger::Rematch::Replace));
       }},
      // Set aside with its match kept, as older rows hold a line.
      {"a line ignored", [&](Querier& q) { moneyfixture::lineStatusAlone(q, kA, id["x4"], "ignored"); }},
      {"a tenancy moved to the other property",
       [&](Querier& q) {
         q.Exec("UPDATE tenancies SET property_id = $1::uuid WHERE id = $2::uuid", {id["p2"], id["t2"]});
       }},
      {"a tenancy removed", [&](Querier& q) { q.Exec("DELETE FROM tenancies WHERE id = $1::uuid", {id["t1"]}); }},
  };
  for (const auto& [what, write] : steps) {
    db->WithOwner(kA, write);
    EXPECT_EQ(column(kept), column(worked)) << what;
  }
  EXPECT_EQ(column(kept), (std::vector<std::string>{"p2 2026-02 23000 2"}));
}

// Reads run every kept statement on one plan for any arguments from its first run; write scopes
// (and the statements of the triggers they fire) have the server's default, which plans the first
// runs for their arguments.
TEST(PostgresStore, ReadsKeepOnePlanForAnyArguments) {
  MigratedDB m;
  auto& db = *m.db;
  auto mode = [](Querier& q) {
    std::string v;
    q.QueryRow("SELECT current_setting('plan_cache_mode')").Scan(v);
    return v;
  };
  db.WithOwnerRead(kA, [&](Querier& q) { EXPECT_EQ(mode(q), "force_generic_plan"); });
  db.WithOwnerTx(kA, {Isolation::RepeatableRead, Access::ReadOnly},
                 [&](Querier& q) { EXPECT_EQ(mode(q), "force_generic_plan"); });
  db.WithAdminTx({Isolation::ReadCommitted, Access::ReadOnly},
                 [&](Querier& q) { EXPECT_EQ(mode(q), "force_generic_plan"); });
  db.WithOwner(kA, [&](Querier& q) { EXPECT_EQ(mode(q), "auto"); });
  db.WithAdminTx({Isolation::ReadCommitted, Access::ReadWrite}, [&](Querier& q) { EXPECT_EQ(mode(q), "auto"); });
  db.WithAdmin([&](Querier& q) { EXPECT_EQ(mode(q), "auto"); });
  // The write's setting is its transaction's: the same connection's next read has one plan again.
  db.WithOwner(kA, [&](Querier&) {});
  db.WithOwnerRead(kA, [&](Querier& q) { EXPECT_EQ(mode(q), "force_generic_plan"); });
}

// Statements sent ahead in one pipeline: each Query of the same text and arguments takes its
// result once (another argument runs afresh); a failed statement fails its Query and the ones sent
// after it were not run; results not read yet are read before any other statement and before the
// scope ends; the connection serves the next scope as before.
TEST(PostgresStore, PrefetchedStatementsAnswerTheirQueries) {
  MigratedDB m;
  auto& db = *m.db;
  const std::string addresses = "SELECT address_line1 FROM properties WHERE owner_id = $1::uuid";
  const std::string plus = "SELECT $1::int + 1";
  db.WithOwnerRead(kA, [&](Querier& q) {
    const std::vector<Arg> owner{q.OwnerID()}, one{1}, two{2};
    q.Prefetch({{addresses, owner}, {plus, one}, {plus, two}});
    std::string addr;
    q.QueryRow(addresses, {q.OwnerID()}).Scan(addr);
    EXPECT_EQ(addr, std::string("1 Street of ") + kA);
    std::int64_t n = 0;
    q.QueryRow(plus, {2}).Scan(n);
    EXPECT_EQ(n, 3);
    q.QueryRow(plus, {1}).Scan(n);
    EXPECT_EQ(n, 2);
    q.QueryRow(plus, {1}).Scan(n);  // taken once: this one runs
    EXPECT_EQ(n, 2);
    q.QueryRow(plus, {5}).Scan(n);
    EXPECT_EQ(n, 6);
  });
  EXPECT_THROW(
      db.WithOwnerRead(
          kA,
          [&](Querier& q) {
            const std::vector<Arg> none, one{1};
            q.Prefetch({{plus, one}, {"SELECT 1 / (SELECT COUNT(*) - COUNT(*) FROM owners)", none}, {plus, one}});
            std::int64_t n = 0;
            q.QueryRow(plus, {1}).Scan(n);
            EXPECT_EQ(n, 2);
            EXPECT_THROW(q.Query("SELECT 1 / (SELECT COUNT(*) - COUNT(*) FROM owners)"), Error);
            try {
              q.QueryRow(plus, {1}).Scan(n);
              ADD_FAILURE() << "the statement after the failed one ran";
            } catch (const Error& e) {
              EXPECT_NE(std::string(e.what()).find("not run"), std::string::npos) << e.what();
            }
            throw Error("done");
          }),
      Error);
  // A statement that cannot be prepared fails the prefetch itself.
  EXPECT_THROW(db.WithOwnerRead(kA,
                                [&](Querier& q) {
                                  const std::vector<Arg> none;
                                  q.Prefetch({{"SELECT * FROM no_such_table", none}});
                                }),
               Error);
  // Results still on their way when the scope runs another statement, writes, or ends: each is
  // read first, and the statement sent ahead still answers its Query afterwards.
  db.WithOwner(kA, [&](Querier& q) {
    const std::vector<Arg> owner{q.OwnerID()}, one{1}, two{2};
    q.Prefetch({{plus, one}, {addresses, owner}, {plus, two}});
    std::int64_t n = 0;
    q.QueryRow(plus, {1}).Scan(n);  // read alone: the other two still on their way
    EXPECT_EQ(n, 2);
    EXPECT_EQ(count(q, "SELECT COUNT(*) FROM properties"), 1);
    q.Exec("UPDATE properties SET city = 'Napier' WHERE owner_id = $1::uuid", {q.OwnerID()});
    q.QueryRow(plus, {2}).Scan(n);
    EXPECT_EQ(n, 3);
    q.Prefetch({{plus, one}});
    q.Prefetch({{plus, two}});  // the first's result is read before this one is sent
    q.QueryRow(plus, {2}).Scan(n);
    EXPECT_EQ(n, 3);
    q.Prefetch({{plus, one}, {plus, two}});  // never read: the commit follows them
  });
  db.WithOwnerRead(kA, [&](Querier& q) {
    std::string city;
    q.QueryRow("SELECT city FROM properties WHERE owner_id = $1::uuid", {q.OwnerID()}).Scan(city);
    EXPECT_EQ(city, "Napier") << "the write after the statements sent ahead was committed";
  });
  EXPECT_THROW(db.WithOwnerRead(kA,
                                [&](Querier& q) {
                                  const std::vector<Arg> owner{q.OwnerID()};
                                  q.Prefetch({{addresses, owner}, {addresses, owner}});
                                  throw Error("failed with results on their way");
                                }),
               Error);
  for (int i = 0; i < 8; ++i)
    db.WithOwnerRead(kB, [&](Querier& q) {
      EXPECT_EQ(count(q, "SELECT COUNT(*) FROM properties"), 1);
      const std::vector<Arg> owner{q.OwnerID()};
      q.Prefetch({{addresses, owner}});
      std::string addr;
      q.QueryRow(addresses, {q.OwnerID()}).Scan(addr);
      EXPECT_EQ(addr, std::string("1 Street of ") + kB);
    });
}

// Requests keep the connection they used last while background tasks (the writers' flushes) run
// beside them: a task opens connections of its own (two at most, then it takes the requests'),
// and a request afterwards takes back its own though a task's was returned after it. The
// request's statements are prepared on the one, the tasks' on the others.
TEST(PostgresStore, RequestsAndBackgroundTasksEachTakeBackTheirOwnConnection) {
  auto db = open(pgtest::NewDatabase("pgstore"));
  const auto backend = [&] {
    std::int64_t pid = 0;
    db->WithAdmin([&](Querier& q) { q.QueryRow("SELECT pg_backend_pid()").Scan(pid); });
    return pid;
  };
  // A background task that holds its scope from `in` until `out`, then says which connection.
  struct Held {
    std::promise<void> in, out;
    std::promise<std::int64_t> pid;
  };
  const auto hold = [&](Held& h) {
    runtime::Go("test: background scope", [&db, &h] {
      std::int64_t pid = 0;
      db->WithAdmin([&](Querier& q) {
        q.QueryRow("SELECT pg_backend_pid()").Scan(pid);
        h.in.set_value();
        h.out.get_future().wait();
      });
      h.pid.set_value(pid);  // after its connection is back in the pool
    });
    h.in.get_future().wait();
  };
  const std::int64_t request = backend();
  Held x, y, z;
  hold(x);  // the request's connection is idle, but x opens its own
  hold(y);  // and y too
  hold(z);  // two of their own are open: z takes the request's
  z.out.set_value();
  EXPECT_EQ(z.pid.get_future().get(), request);
  x.out.set_value();
  const std::int64_t first = x.pid.get_future().get();
  y.out.set_value();
  const std::int64_t second = y.pid.get_future().get();  // the last returned, on top
  EXPECT_NE(first, request);
  EXPECT_NE(second, request);
  EXPECT_NE(first, second);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(backend(), request);
  std::promise<std::int64_t> again;
  runtime::Go("test: background scope again", [&] { again.set_value(backend()); });
  EXPECT_EQ(again.get_future().get(), second);
}

TEST(PostgresStore, TestDatabasesAreDroppedWhenTheirTestEnds) {
  auto admin = open(pgtest::AdminURL());
  const auto exists = [&](const std::string& url) {
    std::int64_t n = -1;
    admin->QueryRowNoRLS("SELECT COUNT(*) FROM pg_database WHERE datname = $1", {pgtest::DatabaseName(url)}).Scan(n);
    return n;
  };
  const std::size_t mark = tb_pgtest_databases_made();
  MigratedDB m;
  const std::string migrated = pgtest::NewMigratedDatabase("pgstore_drop");
  ASSERT_EQ(exists(m.url), 1);
  ASSERT_EQ(exists(migrated), 1);
  std::int64_t n = 0;
  m.db->QueryRowNoRLS("SELECT COUNT(*) FROM owners").Scan(n);  // a connection of the pool is open
  EXPECT_EQ(n, 2);
  tb_pgtest_drop_databases_since(mark);
  EXPECT_EQ(exists(m.url), 0);
  EXPECT_EQ(exists(migrated), 0);
  EXPECT_EQ(tb_pgtest_databases_made(), mark);
}

}  // namespace
}  // namespace store
