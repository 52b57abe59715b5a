// The tenant list of a large portfolio (5,000 tenants: 500 properties with ten tenancies each) on
// SQLite, the whole request in process: its first page, its last page (page 100) and a search.
// Reported with the 99th percentile of 50 repetitions (run under `taskset -c 0` for one core).
#include <benchmark/benchmark.h>

#include <chrono>

#include "handler/tenants/tenants.h"
#include "http/request.h"
#include "http/response.h"
#include "http/url.h"
#include "percentile.h"
#include "portfolio.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "store/testing/testdb.h"

namespace {

struct Big {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2026} / 3 / 2}};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  handler::Handler h;
  std::string owner;

  Big() {
    owner = t.AddOwner("bench@example.com");
    h.DB = &t.db();
    h.Cfg = &cfg;
    h.Clock = &clock;
    benchdata::GeneratePortfolio(t.db(), owner);
    t->RefreshStatistics();  // statistics every pooled connection plans with, as the server has them
    // The last page holds the list's last tenants: a full page of 50 rows.
    const std::string last = get("/app/tenants?page=100").body;
    size_t rows = 0;
    for (size_t p = last.find("<tr"); p != std::string::npos; p = last.find("<tr", p + 1)) ++rows;
    if (rows < 50) throw std::runtime_error("tenants bench: " + std::to_string(rows) + " rows on the last page");
  }
  http::Response get(const std::string& target) {
    http::Request req;
    http::SetTarget(req, target);
    req.method = "GET";
    req.ctx.ownerID = owner;
    req.ctx.locale = "en";
    http::Response res;
    handler::UITenantsList(h, req, res);
    if (res.status != 200) throw std::runtime_error("tenants bench: status " + std::to_string(res.status));
    return res;
  }
};

Big& fixture() {
  static Big f;
  return f;
}

void run(benchmark::State& state, const char* target) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.get(target).body);
}
void BM_TenantListFirstPage(benchmark::State& s) { run(s, "/app/tenants"); }
void BM_TenantListLastPage(benchmark::State& s) { run(s, "/app/tenants?page=100"); }
void BM_TenantListSearch(benchmark::State& s) { run(s, "/app/tenants?q=lee"); }
BENCHMARK(BM_TenantListFirstPage)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_TenantListLastPage)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_TenantListSearch)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

}  // namespace
