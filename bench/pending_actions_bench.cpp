// createPendingAction against 100,000 stored actions on SQLite (5,000 addresses, 400 client
// addresses, spread over 30 days): the two hourly counts of an address whose share is used up
// (nothing stored or sent), and of a client address whose share is used up. Each repetition is one
// call, so the p99 is that of single calls (not of averages over a batch).
#include <benchmark/benchmark.h>

#include <chrono>

#include "handler/handler.h"
#include "handler/public/pending_actions.h"
#include "percentile.h"
#include "runtime/clock.h"
#include "store/testing/testdb.h"

namespace {

struct HundredThousandActions {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2026} / 3 / 2}};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  handler::Handler h;

  HundredThousandActions() {
    cfg.AppEnv = "test";
    cfg.AppDomain = "tallowbrook.test";
    cfg.SecretKey = std::string(64, 's');
    h.Cfg = &cfg;
    h.DB = &t.db();
    h.Clock = &clock;
    // Row i: address i % 5000, client i % 400, created i * 25 s before now (the newest within the hour).
    t->ExecNoRLS(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999) "
        "INSERT INTO pending_verified_actions (id, kind, verify_email, payload, created_ip, created_at, expires_at) "
        "SELECT printf('%08x-0000-4000-8000-%012x', i, i), 'bench', 'user' || (i % 5000) || '@example.com', '{}', "
        "'10.0.' || (i % 400 / 200) || '.' || (i % 200), datetime('2026-03-02 00:00:00', '-' || (i * 25) || ' seconds'), "
        "datetime('2026-03-03 00:00:00', '-' || (i * 25) || ' seconds') FROM n");
    // One address and one client address with their hourly share used.
    for (int i = 0; i < 8; ++i)
      t->ExecNoRLS(
          "INSERT INTO pending_verified_actions (id, kind, verify_email, payload, created_ip, created_at, expires_at) "
          "VALUES ($1, 'bench', $2, '{}', '203.0.113.5', '2026-03-01 23:30:00', '2026-03-02 23:30:00')",
          {"ffffffff-0000-4000-8000-00000000000" + std::to_string(i),
           i < 3 ? "full@example.com" : "other" + std::to_string(i) + "@example.com"});
  }
};

HundredThousandActions& fixture() {
  static HundredThousandActions f;
  return f;
}

void run(benchmark::State& state, const char* email, const char* ip) {
  auto& f = fixture();
  for (auto _ : state)
    if (handler::createPendingAction(f.h, {"bench", email, ip, "{}", "s", "i"}) != handler::PendingCreated::Limited)
      state.SkipWithError("not limited");
}

void BM_PendingCapPerAddress(benchmark::State& state) { run(state, " Full@Example.com ", "198.51.100.1"); }
BENCHMARK(BM_PendingCapPerAddress)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(2000)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

void BM_PendingCapPerClient(benchmark::State& state) { run(state, "fresh@example.com", "203.0.113.5"); }
BENCHMARK(BM_PendingCapPerClient)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(2000)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

}  // namespace
