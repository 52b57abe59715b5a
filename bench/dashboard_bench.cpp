// The landlord's home page and the tasks hub on the benchmark portfolio (bench/portfolio.h: 500
// properties, 5,000 tenancies, 100,000 transactions, with its activity, communications, reminders
// and inspections) on SQLite, whole requests in process at the portfolio's today (2026-03-02, so
// the twelve-month chart spans a year of ledger), reported with the 99th percentile of 50
// repetitions. CPU time is the figure to read on a machine shared with other work. The dashboard
// also runs on PostgreSQL (a database of the cluster named by TB_TEST_PG_URL_FILE, as bench/run
// starts it, as the application role): there most of the work is the server's, so read wall time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "handler/dashboard/dashboard.h"
#include "handler/dashboard/tasks_hub.h"
#include "http/request.h"
#include "http/response.h"
#include "http/url.h"
#include "jurisdiction/config.h"
#include "jurisdiction/context.h"
#include "percentile.h"
#include "portfolio.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"
#include "store/testing/testdb.h"

namespace {

using Fn = void (*)(handler::Handler&, http::Request&, http::Response&);

struct Home {
  // 10:00 on 2026-03-02 in New Zealand.
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours{21}};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  handler::Handler h;
  std::string owner;

  Home() {
    owner = t.AddOwner("bench@example.com");
    h.DB = &t.db();
    h.Cfg = &cfg;
    h.Clock = &clock;
    benchdata::PortfolioSize size;
    size.around = clock.Now();
    benchdata::GeneratePortfolio(t.db(), owner, size);
    t->Optimize();
  }
  void get(Fn fn, const std::string& target) {
    http::Request req;
    http::SetTarget(req, target);
    req.method = "GET";
    req.ctx.ownerID = owner;
    req.ctx.ownerAccountType = "landlord";
    req.ctx.locale = "en";
    jurisdiction::WithJurisdiction(req.ctx, jurisdiction::GetByCode("NZ"));
    http::Response res;
    fn(h, req, res);
    if (res.status != 200) throw std::runtime_error("dashboard bench: status " + std::to_string(res.status));
    benchmark::DoNotOptimize(res.body);
  }
};

Home& fixture() {
  static Home f;
  return f;
}

struct PgHome {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours{21}};
  std::unique_ptr<store::PostgresStore> db;
  runtime::Config cfg;
  handler::Handler h;
  const std::string owner = "b0000000-0000-4000-8000-000000000001";

  PgHome() {
    const std::string url = pgtest::NewMigratedDatabase("dashbench");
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
    size.around = clock.Now();
    benchdata::GeneratePortfolio(*db, owner, size);
    // As bench/load.sh leaves it: the kept totals' tables, updated in the generator's one
    // transaction, rewritten at their size, then vacuumed (visibility map) and analysed.
    pgtest::AdminExec(url, "VACUUM FULL");
    pgtest::AdminExec(url, "VACUUM ANALYZE");
  }
};

void BM_DashboardPostgres(benchmark::State& state) {
  if (pgtest::AdminURL().empty()) {
    state.SkipWithError("no PostgreSQL cluster: set TB_TEST_PG_URL_FILE (bench/run starts one)");
    return;
  }
  static PgHome f;
  for (auto _ : state) {
    http::Request req;
    http::SetTarget(req, "/app/");
    req.method = "GET";
    req.ctx.ownerID = f.owner;
    req.ctx.ownerAccountType = "landlord";
    req.ctx.locale = "en";
    jurisdiction::WithJurisdiction(req.ctx, jurisdiction::GetByCode("NZ"));
    http::Response res;
    handler::UIDashboard(f.h, req, res);
    if (res.status != 200) throw std::runtime_error("dashboard bench: status " + std::to_string(res.status));
    benchmark::DoNotOptimize(res.body);
  }
}
BENCHMARK(BM_DashboardPostgres)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

void BM_Dashboard(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) f.get(handler::UIDashboard, "/app/");
}
BENCHMARK(BM_Dashboard)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

void BM_TasksHub(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) f.get(handler::UITasksHub, "/tasks");
}
BENCHMARK(BM_TasksHub)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

}  // namespace
