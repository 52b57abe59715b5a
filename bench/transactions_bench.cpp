// The money ledger of a large portfolio (500 properties, 5,000 tenancies, 100,000 transactions)
// on SQLite, whole requests in process: the list, its unmatched view and a page 100 cursors deep
// (each with the 99th percentile of 50 repetitions), run matching over 5,000 unmatched credits and
// the full CSV (time, and the growth of the peak resident set each adds).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>

#include "handler/ledger/transactions.h"
#include "http/request.h"
#include "http/response.h"
#include "http/url.h"
#include "matching/matching.h"
#include "portfolio.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "store/testing/testdb.h"
#include "percentile.h"

namespace {

using Fn = void (*)(handler::Handler&, http::Request&, http::Response&);

long peakKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

struct Big {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2026} / 3 / 2}};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  handler::Handler h;
  std::string owner;
  benchdata::Portfolio portfolio;
  std::string deepCursor;  // the "before" of the 101st page

  Big() {
    owner = t.AddOwner("bench@example.com");
    h.DB = &t.db();
    h.Cfg = &cfg;
    h.Clock = &clock;
    portfolio = benchdata::GeneratePortfolio(t.db(), owner);
    t->ExecNoRLS("ANALYZE");
    // Walk 100 pages of the default view to the cursor of the next one.
    std::string target = "/app/transactions";
    for (int page = 0; page < 100; ++page) {
      http::Response res = get(handler::UITransactionsList, target);
      size_t at = res.body.find("before=");
      if (at == std::string::npos) throw std::runtime_error("transactions bench: no older page");
      std::string href = res.body.substr(at, res.body.find('"', at) - at);
      target = "/app/transactions?" + href;
    }
    deepCursor = target;
  }
  http::Response get(Fn fn, const std::string& target) {
    http::Request req;
    http::SetTarget(req, target);
    req.method = "GET";
    req.ctx.ownerID = owner;
    req.ctx.locale = "en";
    http::Response res;
    fn(h, req, res);
    if (res.status != 200) throw std::runtime_error("transactions bench: status " + std::to_string(res.status));
    return res;
  }
};

Big& fixture() {
  static Big f;
  return f;
}

void BM_TransactionsList(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.get(handler::UITransactionsList, "/app/transactions").body);
}
BENCHMARK(BM_TransactionsList)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(50)
    ->ComputeStatistics("p99", p99)->ReportAggregatesOnly(true);

void BM_TransactionsUnmatched(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state)
    benchmark::DoNotOptimize(f.get(handler::UITransactionsList, "/app/transactions?filter=unmatched").body);
}
BENCHMARK(BM_TransactionsUnmatched)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(50)
    ->ComputeStatistics("p99", p99)->ReportAggregatesOnly(true);

void BM_TransactionsPage100Deep(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.get(handler::UITransactionsList, f.deepCursor).body);
}
BENCHMARK(BM_TransactionsPage100Deep)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(50)
    ->ComputeStatistics("p99", p99)->ReportAggregatesOnly(true);

// The whole pass over 5,000 unmatched credits, rolled back after each run so every run starts
// from the same ledger.
struct Rollback {};
void BM_RunMatching5000(benchmark::State& state) {
  auto& f = fixture();
  const long before = peakKiB();
  size_t made = 0;
  for (auto _ : state) {
    try {
      f.t.db().WithOwner(f.owner, [&](store::Querier& q) {
        made = matching::runMatchingTx(q, "2026-03-02").size();
        throw Rollback{};
      });
    } catch (const Rollback&) {
    }
  }
  state.counters["matched"] = static_cast<double>(made);
  state.counters["peak_rss_growth_KiB"] = static_cast<double>(peakKiB() - before);
}
BENCHMARK(BM_RunMatching5000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TransactionsFullCSV(benchmark::State& state) {
  auto& f = fixture();
  const long before = peakKiB();
  size_t bytes = 0;
  for (auto _ : state) bytes = f.get(handler::UITransactionsCSV, "/app/transactions/export.csv").body.size();
  state.counters["csv_bytes"] = static_cast<double>(bytes);
  state.counters["peak_rss_growth_KiB"] = static_cast<double>(peakKiB() - before);
}
BENCHMARK(BM_TransactionsFullCSV)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
