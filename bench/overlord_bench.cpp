// The operator dashboard and the navigation badges on PostgreSQL at platform scale: 2,000 accounts
// (the benchmark portfolio of bench/portfolio.h, 500 properties, 5,000 tenancies and 100,000
// transactions, under one of them), their sign-ins, unread support messages and bug reports. The
// figures are read in groups side by side, each group one operator-scope transaction on a pooled
// connection with each statement under its own savepoint. bench/README.md says how to run it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <stdexcept>

#include "handler/overlord/console.h"
#include "percentile.h"
#include "portfolio.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace {

// Filled in a fixed order: the benchmark owner and its portfolio, then the bulk rows that select
// from owners, and VACUUM ANALYZE last. db is declared after clock, whose address it is given, so
// it is destroyed first.
struct Platform {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours{21}};
  std::unique_ptr<store::PostgresStore> db;
  runtime::Config cfg;
  handler::Handler h;
  const std::string owner = "b0000000-0000-4000-8000-000000000001";
  const std::string admin = "a0000000-0000-4000-8000-000000000001";

  Platform() {
    const std::string url = pgtest::NewMigratedDatabase("overlordbench");
    store::PostgresOptions o;
    o.url = url;
    o.clock = &clock;
    db = store::PostgresStore::Open(o);
    db->ExecNoRLS(
        "INSERT INTO owners (id, email, full_name, jurisdiction) VALUES ($1::uuid, 'bench@example.com', "
        "'Benchmark Owner', 'NZ')",
        {owner});
    h.DB = db.get();
    h.Cfg = &cfg;
    h.Clock = &clock;
    benchdata::PortfolioSize size;
    // Dates the portfolio by the fake clock, not by the day of the run.
    size.around = clock.Now();
    benchdata::GeneratePortfolio(*db, owner, size);
    // 1,999 further accounts created over the last year, a sign-in each every few days, and the
    // operator's inboxes.
    pgtest::AdminExec(url,
                      "INSERT INTO owners (id, email, full_name, jurisdiction, account_type, created_at) "
                      "SELECT gen_random_uuid(), 'owner' || i || '@example.com', 'Owner ' || i, 'NZ', "
                      "CASE WHEN i % 10 = 0 THEN 'pm' ELSE 'landlord' END, "
                      "timestamptz '2026-03-01 21:00+00' - (i % 365) * interval '1 day' "
                      "FROM generate_series(1, 1999) AS i");
    // Ten sign-ins for each account, at 0, 3, 6 and so on to 27 days before the clock's time; the
    // benchmark owner gets them too, as the rows come from owners.
    pgtest::AdminExec(url,
                      "INSERT INTO login_events (owner_id, created_at) SELECT id, timestamptz '2026-03-01 21:00+00' - "
                      "(n * 3) * interval '1 day' FROM owners CROSS JOIN generate_series(0, 9) AS n");
    // A CASE without ELSE gives NULL, so about one message in ten stays unread, some 200 of 2,000.
    // random() isn't seeded here, so the exact count differs from run to run.
    pgtest::AdminExec(url,
                      "INSERT INTO support_messages (owner_id, subject, message, read_at) SELECT id, 'Help', 'Body', "
                      "CASE WHEN random() < 0.9 THEN now() END FROM owners");
    // About one report in five keeps a null archived_at, some 400 in all.
    pgtest::AdminExec(url,
                      "INSERT INTO bug_reports (owner_id, description, archived_at) SELECT id, 'Broken', "
                      "CASE WHEN random() < 0.8 THEN now() END FROM owners");
    db->ExecNoRLS(
        "INSERT INTO admin_users (id, email, password_hash, full_name, is_superadmin) VALUES ($1::uuid, "
        "'ops@example.test', 'x', 'Ops', true)",
        {admin});
    // Comes after the last insert, so the planner's statistics cover all the rows, and in a call
    // of its own, as PostgreSQL refuses VACUUM inside a transaction block.
    pgtest::AdminExec(url, "VACUUM ANALYZE");
  }
};

Platform& platform() {
  static Platform p;
  return p;
}

// Has to be asked before platform(), which creates a database on first use and so needs the
// cluster.
bool noCluster(benchmark::State& state) {
  if (!pgtest::AdminURL().empty()) return false;
  state.SkipWithError("no PostgreSQL cluster: set TB_TEST_PG_URL_FILE (bench/run starts one)");
  return true;
}

void BM_OverlordDashboardPostgres(benchmark::State& state) {
  if (noCluster(state)) return;
  auto& p = platform();
  for (auto _ : state) {
    // Request and response are made anew in each pass, so nothing the handler wrote to them
    // carries over; their small cost is part of the measured time.
    http::Request req;
    http::SetTarget(req, "/overlord/");
    req.method = "GET";
    req.ctx.adminID = p.admin;
    req.ctx.isSuperAdmin = true;
    http::Response res;
    handler::OverlordDashboard(p.h, req, res);
    if (res.status != 200) throw std::runtime_error("overlord bench: status " + std::to_string(res.status));
    benchmark::DoNotOptimize(res.body);
  }
}
// Thirty repetitions of ten requests: p99 picks index 29 of the 30 repetition means, so it is the
// slowest one. Wall time counts, as the queries run in the server's processes.
BENCHMARK(BM_OverlordDashboardPostgres)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(30)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

// Shares the dashboard's database: whichever of the two benchmarks runs first builds it, before
// its timed loop.
void BM_OverlordBadgesPostgres(benchmark::State& state) {
  if (noCluster(state)) return;
  auto& p = platform();
  for (auto _ : state) {
    http::Request req;
    http::SetTarget(req, "/overlord/nav-badges");
    req.method = "GET";
    req.ctx.adminID = p.admin;
    http::Response res;
    handler::OverlordNavBadges(p.h, req, res);
    benchmark::DoNotOptimize(res.body);
  }
}
BENCHMARK(BM_OverlordBadgesPostgres)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(30)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

}  // namespace
