// The operator's account list and its search at 20,000 accounts, each with two properties and, for
// nine in ten, five sign-ins, on SQLite and on PostgreSQL: the first page, a page deep in the list
// by its cursor, and a search by address. p99 over 30 repetitions.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <regex>
#include <stdexcept>

#include "handler/handler.h"
#include "handler/overlord/console.h"
#include "http/url.h"
#include "percentile.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"
#include "store/testing/testdb.h"

namespace {

constexpr const char* kAdmin = "a0000000-0000-4000-8000-000000000001";
// The latest sign-in kept on each account, as the sign-in writer keeps it.
constexpr const char* kKeepLastLogin =
    "UPDATE owners SET last_login_at = (SELECT MAX(l.created_at) FROM login_events l WHERE l.owner_id = owners.id)";

// The half that both databases share: clock, settings, handler and requests. As this is the base,
// its clock is built before the derived struct's store, which is given its address, and is
// destroyed after it.
struct Platform {
  // The same instant as the 2026-03-01 21:00 from which the seeding SQL counts back, so the rows'
  // ages don't depend on the day of the run.
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours{21}};
  runtime::Config cfg;
  handler::Handler h;
  std::string deepCursor;  // the "after" of page 50

  void wire(store::Store& db) {
    cfg.AppEnv = "test";
    cfg.AppDomain = "tallowbrook.test";
    h.DB = &db;
    h.Cfg = &cfg;
    h.Clock = &clock;
  }

  // Calls the handler directly, without a router, so the signed-in operator, locale and CSRF token
  // are set by hand. A status other than 200 throws, so an error page is never timed as a list.
  http::Response get(const std::string& target) {
    http::Request req;
    req.method = "GET";
    http::SetTarget(req, target);
    req.host = "tallowbrook.test";
    req.ctx.locale = "en";
    req.ctx.csrfToken = std::string(64, 'c');
    req.ctx.adminID = kAdmin;
    req.ctx.isSuperAdmin = true;
    http::Response res;
    handler::OverlordOwnersList(h, req, res);
    if (res.status != 200) throw std::runtime_error("overlord accounts bench: status " + std::to_string(res.status));
    return res;
  }

  // Follows the list's "next" links to page n and keeps that page's cursor.
  void findDeepCursor(int n) {
    // Starts on page 1, and each pass follows one link: with n = 50 the loop makes 49 requests,
    // and the cursor found on page 49 is the one that opens page 50. With n = 1 deepCursor would
    // stay empty.
    std::string target = "/overlord/owners";
    static const std::regex next("rel=\"next\" href=\"/overlord/owners\\?after=([^\"&]+)\"");
    for (int i = 1; i < n; ++i) {
      auto res = get(target);
      // res has to stay a named variable while m is read, because the match holds iterators into
      // its body.
      std::smatch m;
      if (!std::regex_search(res.body, m, next))
        throw std::runtime_error("overlord accounts bench: no page " + std::to_string(i + 1));
      deepCursor = m[1];
      target = "/overlord/owners?after=" + deepCursor;
    }
  }
};

struct SQLitePlatform : Platform {
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  SQLitePlatform() {
    wire(t.db());
    // One row per i from 1 to 20,000, with the id made from i: 1 gives
    // 00000001-0000-4000-8000-000000000001. Creation dates repeat every 365 rows, so 54 or 55
    // accounts share each one.
    const std::string n = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) ";
    t->ExecNoRLS(n +
                 "INSERT INTO owners (id, email, full_name, jurisdiction, account_type, created_at) "
                 "SELECT printf('%08x-0000-4000-8000-%012x', i, i), 'owner' || i || '@example.com', 'Owner ' || i, "
                 "'NZ', 'landlord', strftime('%Y-%m-%d %H:%M:%f', '2026-03-01 21:00:00', '-' || (i % 365) || ' days') "
                 "FROM n");
    // Accounts whose rowid ends in 0 get no sign-ins. Rowid 1 signs in 4, 7, 10, 13 and 16 days
    // before the clock's time, each one minute earlier in the day; % 400 wraps longer ages. %f
    // gives three decimals, and the added 000 makes six.
    t->ExecNoRLS(
        "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 5) "
        "INSERT INTO login_events (owner_id, method, created_at) SELECT o.id, 'password', "
        "strftime('%Y-%m-%d %H:%M:%f000', '2026-03-01 21:00:00', '-' || ((s.i * 3 + o.rowid) % 400) || ' days', "
        "'-' || (o.rowid % 1440) || ' minutes') FROM owners o JOIN s WHERE o.rowid % 10 <> 0");
    t->ExecNoRLS(
        "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 2) "
        "INSERT INTO properties (id, owner_id, address_line1, city) SELECT "
        "printf('%08x-1111-4000-8000-%012x', o.rowid, s.i), o.id, 'Road ' || s.i, 'Wellington' FROM owners o JOIN s");
    // Needs the sign-ins in place, since it copies their latest time onto each account; MAX over
    // no rows leaves NULL on the accounts without any.
    t->ExecNoRLS(kKeepLastLogin);
    t->ExecNoRLS("ANALYZE");
    findDeepCursor(50);
  }
};

// The same data by generate_series. The ids are random here, so the sign-ins number the accounts
// with row_number over the id order, in place of SQLite's rowid, to leave out one in ten.
struct PostgresPlatform : Platform {
  std::unique_ptr<store::PostgresStore> db;
  PostgresPlatform() {
    const std::string url = pgtest::NewMigratedDatabase("overlordaccounts");
    store::PostgresOptions o;
    o.url = url;
    o.clock = &clock;
    db = store::PostgresStore::Open(o);
    wire(*db);
    pgtest::AdminExec(
        url,
        "INSERT INTO owners (id, email, full_name, jurisdiction, account_type, created_at) "
        "SELECT gen_random_uuid(), 'owner' || i || '@example.com', 'Owner ' || i, 'NZ', 'landlord', "
        "timestamptz '2026-03-01 21:00+00' - (i % 365) * interval '1 day' FROM generate_series(1, 20000) AS i");
    pgtest::AdminExec(url,
                      "INSERT INTO login_events (owner_id, method, created_at) SELECT o.id, 'password', "
                      "timestamptz '2026-03-01 21:00+00' - ((s * 3 + o.n) % 400) * interval '1 day' - (o.n % 1440) * "
                      "interval '1 minute' FROM (SELECT id, row_number() OVER (ORDER BY id) AS n FROM owners) o "
                      "CROSS JOIN generate_series(1, 5) AS s WHERE o.n % 10 <> 0");
    pgtest::AdminExec(url,
                      "INSERT INTO properties (id, owner_id, address_line1, city) SELECT gen_random_uuid(), o.id, "
                      "'Road ' || s, 'Wellington' FROM owners o CROSS JOIN generate_series(1, 2) AS s");
    pgtest::AdminExec(url, kKeepLastLogin);
    pgtest::AdminExec(url, "VACUUM ANALYZE");
    findDeepCursor(50);
  }
};

// Built on the first call and shared by the SQLite benchmarks; that call comes before the timed
// loop, so the seeding isn't measured.
SQLitePlatform& sqlitePlatform() {
  static SQLitePlatform p;
  return p;
}
PostgresPlatform& postgresPlatform() {
  static PostgresPlatform p;
  return p;
}

// True means the benchmark is already marked as skipped and must return before it calls
// postgresPlatform(), whose constructor needs the cluster.
bool noCluster(benchmark::State& state) {
  if (!pgtest::AdminURL().empty()) return false;
  state.SkipWithError("no PostgreSQL cluster: set TB_TEST_PG_URL_FILE (bench/run starts one)");
  return true;
}

template <class P>
void run(benchmark::State& state, P& p, const std::string& target) {
  for (auto _ : state) benchmark::DoNotOptimize(p.get(target).body);
}

void BM_OverlordOwnersFirstPageSQLite(benchmark::State& s) { run(s, sqlitePlatform(), "/overlord/owners"); }
void BM_OverlordOwnersPage50SQLite(benchmark::State& s) {
  auto& p = sqlitePlatform();
  run(s, p, "/overlord/owners?after=" + p.deepCursor);
}
// %40 is the @, and owner1234@ occurs in one seeded address; without it the text would also occur
// in owner12340 to owner12349.
void BM_OverlordOwnersSearchSQLite(benchmark::State& s) { run(s, sqlitePlatform(), "/overlord/owners?q=owner1234%40"); }
void BM_OverlordOwnersFirstPagePostgres(benchmark::State& s) {
  if (noCluster(s)) return;
  run(s, postgresPlatform(), "/overlord/owners");
}
void BM_OverlordOwnersPage50Postgres(benchmark::State& s) {
  if (noCluster(s)) return;
  auto& p = postgresPlatform();
  run(s, p, "/overlord/owners?after=" + p.deepCursor);
}
void BM_OverlordOwnersSearchPostgres(benchmark::State& s) {
  if (noCluster(s)) return;
  run(s, postgresPlatform(), "/overlord/owners?q=owner1234%40");
}

// Each repetition reports the mean of ten requests, and p99 is taken over those 30 means: index
// min(29, int(29.7)) = 29, the slowest. Real time is used because PostgreSQL does its work in
// another process, outside this one's CPU time.
#define TB_OWNERS_BENCH(fn)           \
  BENCHMARK(fn)                       \
      ->Unit(benchmark::kMillisecond) \
      ->Iterations(10)                \
      ->Repetitions(30)               \
      ->ComputeStatistics("p99", p99) \
      ->ReportAggregatesOnly(true)    \
      ->UseRealTime()
TB_OWNERS_BENCH(BM_OverlordOwnersFirstPageSQLite);
TB_OWNERS_BENCH(BM_OverlordOwnersPage50SQLite);
TB_OWNERS_BENCH(BM_OverlordOwnersSearchSQLite);
TB_OWNERS_BENCH(BM_OverlordOwnersFirstPagePostgres);
TB_OWNERS_BENCH(BM_OverlordOwnersPage50Postgres);
TB_OWNERS_BENCH(BM_OverlordOwnersSearchPostgres);

}  // namespace
