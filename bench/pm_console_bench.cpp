// The property manager's console on the benchmark portfolio (bench/portfolio.h: 500 properties,
// 5,000 tenancies, 100,000 transactions) written for a manager's account, every property linked to
// one of 50 client landlords: the home, the rent roll and the portfolio (their first and last pages
// of 50), whole requests in process at the portfolio's today (2026-03-02), with the 99th percentile
// of 50 repetitions. SQLite, and
// PostgreSQL as the application role when TB_TEST_PG_URL_FILE names a cluster (bench/run starts
// one); on PostgreSQL most of the work is the server's, so read wall time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "handler/pm/dashboard.h"
#include "handler/pm/properties.h"
#include "handler/pm/rentroll.h"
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

// 10:00 on 2026-03-02 in New Zealand.
const runtime::TimePoint kNow = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours{21};

// One whole request. The handler is called as a plain function, so the context is filled in by
// hand with the signed-in manager, account type, locale and jurisdiction. A status other than 200
// throws instead of being timed.
void get(handler::Handler& h, const std::string& manager, Fn fn, const std::string& target) {
  http::Request req;
  http::SetTarget(req, target);
  req.method = "GET";
  req.ctx.ownerID = manager;
  req.ctx.ownerAccountType = "pm";
  req.ctx.locale = "en";
  jurisdiction::WithJurisdiction(req.ctx, jurisdiction::GetByCode("NZ"));
  http::Response res;
  fn(h, req, res);
  if (res.status != 200)
    throw std::runtime_error("pm console bench: " + target + " status " + std::to_string(res.status));
  benchmark::DoNotOptimize(res.body);
}

// The clock is declared before the store that is given its address, so it is built first and
// destroyed last of the two.
struct SQLiteConsole {
  runtime::FakeClock clock{kNow};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  handler::Handler h;
  std::string manager;

  SQLiteConsole() {
    // AddOwner hands back the id that the portfolio is written under and that the requests carry
    // as ownerID.
    manager = t.AddOwner("pm-bench@example.com", "NZ", "pm");
    h.DB = &t.db();
    h.Cfg = &cfg;
    h.Clock = &clock;
    benchdata::PortfolioSize size;
    size.around = clock.Now();
    // The inner call runs first: GeneratePortfolio writes the rows, and its result is what
    // LinkLandlordContacts works from.
    benchdata::LinkLandlordContacts(t.db(), manager, benchdata::GeneratePortfolio(t.db(), manager, size));
    t->Optimize();
  }
};

// Static, so the portfolio is generated on the first call and the five SQLite benchmarks share it.
SQLiteConsole& sqlite() {
  static SQLiteConsole f;
  return f;
}

// The PostgreSQL twin of SQLiteConsole, with a fixed manager id that the insert, the portfolio and
// the requests all use. db is null until the constructor opens the new database.
struct PgConsole {
  runtime::FakeClock clock{kNow};
  std::unique_ptr<store::PostgresStore> db;
  runtime::Config cfg;
  handler::Handler h;
  const std::string manager = "b0000000-0000-4000-8000-0000000000a1";

  PgConsole() {
    const std::string url = pgtest::NewMigratedDatabase("pmbench");
    store::PostgresOptions o;
    o.url = url;
    o.clock = &clock;
    db = store::PostgresStore::Open(o);
    // The account type pm matches the ownerAccountType that get() puts into the context.
    db->ExecNoRLS(
        "INSERT INTO owners (id, email, full_name, jurisdiction, account_type) VALUES ($1::uuid, "
        "'pm-bench@example.com', 'Benchmark Manager', 'NZ', 'pm')",
        {manager});
    h.DB = db.get();
    h.Cfg = &cfg;
    h.Clock = &clock;
    benchdata::PortfolioSize size;
    size.around = clock.Now();
    benchdata::LinkLandlordContacts(*db, manager, benchdata::GeneratePortfolio(*db, manager, size));
    // Runs after the load, so that the planner's statistics describe the full tables.
    pgtest::AdminExec(url, "VACUUM ANALYZE");
  }
};

// Fetches the fixture before the loop, which keeps the building of it out of the measured time.
void run(benchmark::State& state, Fn fn, const std::string& target) {
  auto& f = sqlite();
  for (auto _ : state) get(f.h, f.manager, fn, target);
}

void runPg(benchmark::State& state, Fn fn, const std::string& target) {
  // Without a cluster the function returns here, and the static below, which is built when control
  // first reaches it, is never constructed.
  if (pgtest::AdminURL().empty()) {
    state.SkipWithError("no PostgreSQL cluster: set TB_TEST_PG_URL_FILE (bench/run starts one)");
    return;
  }
  static PgConsole f;
  for (auto _ : state) get(f.h, f.manager, fn, target);
}

void BM_PMHome(benchmark::State& s) { run(s, handler::UIPMDashboard, "/app/pm/"); }
void BM_PMRentRoll(benchmark::State& s) { run(s, handler::UIPMRentRoll, "/app/pm/rentroll"); }
void BM_PMProperties(benchmark::State& s) { run(s, handler::UIPMPropertiesList, "/app/pm/properties"); }
// The last of the ten pages of 50 (the page links' farthest jump).
void BM_PMRentRollLast(benchmark::State& s) { run(s, handler::UIPMRentRoll, "/app/pm/rentroll?page=10"); }
void BM_PMPropertiesLast(benchmark::State& s) { run(s, handler::UIPMPropertiesList, "/app/pm/properties?page=10"); }
void BM_PMHomePostgres(benchmark::State& s) { runPg(s, handler::UIPMDashboard, "/app/pm/"); }
void BM_PMRentRollPostgres(benchmark::State& s) { runPg(s, handler::UIPMRentRoll, "/app/pm/rentroll"); }
void BM_PMPropertiesPostgres(benchmark::State& s) { runPg(s, handler::UIPMPropertiesList, "/app/pm/properties"); }
void BM_PMRentRollLastPostgres(benchmark::State& s) { runPg(s, handler::UIPMRentRoll, "/app/pm/rentroll?page=10"); }
void BM_PMPropertiesLastPostgres(benchmark::State& s) {
  runPg(s, handler::UIPMPropertiesList, "/app/pm/properties?page=10");
}

// Twenty requests make a repetition, and p99 is taken over the 50 repetition means: int(0.99 * 50)
// = 49, the last index, so it shows the slowest repetition. The macro ends without a semicolon and
// yields the benchmark pointer, so a use can chain further settings, as the PostgreSQL ones do.
#define PM_BENCH(fn)                  \
  BENCHMARK(fn)                       \
      ->Unit(benchmark::kMillisecond) \
      ->Iterations(20)                \
      ->Repetitions(50)               \
      ->ComputeStatistics("p99", p99) \
      ->ReportAggregatesOnly(true)
PM_BENCH(BM_PMHome);
PM_BENCH(BM_PMRentRoll);
PM_BENCH(BM_PMProperties);
PM_BENCH(BM_PMRentRollLast);
PM_BENCH(BM_PMPropertiesLast);
PM_BENCH(BM_PMHomePostgres)->UseRealTime();
PM_BENCH(BM_PMRentRollPostgres)->UseRealTime();
PM_BENCH(BM_PMPropertiesPostgres)->UseRealTime();
PM_BENCH(BM_PMRentRollLastPostgres)->UseRealTime();
PM_BENCH(BM_PMPropertiesLastPostgres)->UseRealTime();

}  // namespace
