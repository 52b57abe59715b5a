// The notice pages of one current tenancy in the 500-property portfolio of the ledger benchmarks
// (bench/portfolio.cpp), whole requests in process on SQLite: each page's letter from a complete
// post (termination, entry, end of fixed term, welcome, notice to remedy), the 99th percentile of
// 50 repetitions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "handler/tenancies/notices.h"
#include "http/request.h"
#include "http/response.h"
#include "http/url.h"
#include "percentile.h"
#include "portfolio.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "store/testing/testdb.h"

namespace {

using Fn = void (*)(handler::Handler&, http::Request&, http::Response&);

struct Big {
  // 2026-03-02 10:00 in New Zealand.
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours{21}};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  handler::Handler h;
  std::string owner, tenancy;

  Big() {
    owner = t.AddOwner("bench@example.com");
    h.DB = &t.db();
    h.Cfg = &cfg;
    h.Clock = &clock;
    auto portfolio = benchdata::GeneratePortfolio(t.db(), owner);
    tenancy = portfolio.currentTenancies.at(portfolio.currentTenancies.size() / 2);
    t->ExecNoRLS("UPDATE tenancies SET end_date = '2026-09-30' WHERE id = $1", {tenancy});
    t->ExecNoRLS("ANALYZE");
  }
  void post(Fn fn, const std::string& page, const std::string& body, const char* mark) {
    http::Request req;
    http::SetTarget(req, "/app/tenancies/" + tenancy + "/" + page);
    req.method = "POST";
    req.ctx.ownerID = owner;
    req.ctx.locale = "en";
    req.params.emplace_back("id", tenancy);
    req.body = body;
    req.headers.Set("Content-Type", "application/x-www-form-urlencoded");
    http::Response res;
    fn(h, req, res);
    if (res.status != 200 || res.body.find(mark) == std::string::npos)
      throw std::runtime_error("notices bench: no letter on " + page + " (" + std::to_string(res.status) + ")");
    benchmark::DoNotOptimize(res.body);
  }
};

Big& fixture() {
  static Big f;
  return f;
}

const char* kService = "service_date=2026-03-02&service_method=post";

void BM_TerminationNotice(benchmark::State& state) {
  auto& f = fixture();
  const std::string body = std::string("ground=periodic_no_cause&").append(kService);
  for (auto _ : state) f.post(handler::UITerminationNotice, "termination-notice", body, "id=\"vacate\"");
}
BENCHMARK(BM_TerminationNotice)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

void BM_EntryNotice(benchmark::State& state) {
  auto& f = fixture();
  const std::string body =
      std::string("entry_reason=inspection&entry_date=2026-03-20&entry_window=10am&").append(kService);
  for (auto _ : state) f.post(handler::UIEntryNotice, "entry-notice", body, "id=\"letter\"");
}
BENCHMARK(BM_EntryNotice)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

void BM_FixedTermNotice(benchmark::State& state) {
  auto& f = fixture();
  const std::string body = std::string(
                               "offer_periodic=1&offer_fixed_term=1&new_fixed_term_months=12&"
                               "periodic_rent_change=same&fixed_rent_change=same&")
                               .append(kService);
  for (auto _ : state) f.post(handler::UIFixedTermNotice, "fixed-term-notice", body, "id=\"letter\"");
}
BENCHMARK(BM_FixedTermNotice)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

void BM_WelcomeLetter(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state)
    f.post(handler::UIWelcomeLetter, "welcome-letter", "payment_details=Account+01-02", "id=\"welcome-letter\"");
}
BENCHMARK(BM_WelcomeLetter)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

void BM_BreachNotice(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state)
    f.post(handler::UIBreachNotice, "breach-notice", "breach_type=damage&breach_details=x&remedy_action=y",
           "id=\"breach-letter\"");
}
BENCHMARK(BM_BreachNotice)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

}  // namespace
