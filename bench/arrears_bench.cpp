// The arrears page of a large portfolio (500 properties with one current tenancy each, 100,000
// ledger lines of which most are matched rent payments) on SQLite, the whole request in process:
// every current tenancy with its arrears from the kept payment totals. Reported with the 99th
// percentile of 50 repetitions; bench/README.md says how to run it (run under `taskset -c 0` for one
// core).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "handler/ledger/arrears.h"
#include "handler/tenancies/tenancies.h"
#include "http/request.h"
#include "http/response.h"
#include "http/url.h"
#include "percentile.h"
#include "portfolio.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "store/testing/testdb.h"
#include "templates/list_pages.h"

namespace {

struct Big {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2026} / 3 / 2}};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  handler::Handler h;
  std::string owner;
  benchdata::Portfolio portfolio;

  Big() {
    owner = t.AddOwner("bench@example.com");
    h.DB = &t.db();
    h.Cfg = &cfg;
    h.Clock = &clock;
    portfolio = benchdata::GeneratePortfolio(t.db(), owner);
    t->ExecNoRLS("ANALYZE");
    http::Response res = get();
    // The page counts every current tenancy and shows the first page of them as rows.
    size_t rows = 0;
    for (size_t p = res.body.find("<tr"); p != std::string::npos; p = res.body.find("<tr", p + 1)) ++rows;
    const size_t n = portfolio.currentTenancies.size();
    const size_t firstPage = std::min<size_t>(n, html::kListPageSize);
    const std::string showing = "of " + std::to_string(n);
    if (rows < firstPage || res.body.find(showing) == std::string::npos)
      throw std::runtime_error("arrears bench: " + std::to_string(rows) + " rows and no \"" + showing + "\" for " +
                               std::to_string(n) + " current tenancies");
  }
  http::Response get() {
    http::Request req;
    http::SetTarget(req, "/app/arrears");
    req.method = "GET";
    req.ctx.ownerID = owner;
    req.ctx.locale = "en";
    http::Response res;
    handler::UIArrearsPage(h, req, res);
    if (res.status != 200) throw std::runtime_error("arrears bench: status " + std::to_string(res.status));
    return res;
  }
};

Big& fixture() {
  static Big f;
  return f;
}

void BM_ArrearsPage(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.get().body);
  state.counters["tenancies"] = static_cast<double>(f.portfolio.currentTenancies.size());
  state.counters["matched_payments"] = static_cast<double>(f.portfolio.matchedCredits);
}
BENCHMARK(BM_ArrearsPage)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

// The rows and their arrears alone, without drawing the page.
void BM_ArrearsRows(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(handler::loadActiveTenancyRows(f.h, f.owner));
}
BENCHMARK(BM_ArrearsRows)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

}  // namespace
