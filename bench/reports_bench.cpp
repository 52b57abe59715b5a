// The accounting pages and downloads of a large portfolio on SQLite, whole requests in process on
// one core: the tax summary, the profit and loss page, the reports overview and the OFX statement
// of the tax year 2025 for 500 properties, 1,000 tenancies, 100,000 matched credits over four years
// and 5,000 expenses (the 99th percentile of 50 repetitions each); and the reconciliation of the 500
// current tenancies.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "handler/money/pnl.h"
#include "handler/money/reconciliation.h"
#include "handler/money/reports.h"
#include "handler/money/tax_summary.h"
#include "http/request.h"
#include "http/response.h"
#include "http/url.h"
#include "percentile.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/ids.h"
#include "store/testing/testdb.h"

namespace {

using Fn = void (*)(handler::Handler&, http::Request&, http::Response&);
using std::chrono::days;
using std::chrono::sys_days;

// The four-digit year and the zero-padded month and day keep text order the same as date order,
// which matters because SQLite has no date type of its own and these values go into date columns.
// For the first day of the data it gives 2022-03-03.
std::string iso(sys_days d) {
  const std::chrono::year_month_day y{d};
  return fmt::format("{:04d}-{:02d}-{:02d}", static_cast<int>(y.year()), static_cast<unsigned>(y.month()),
                     static_cast<unsigned>(y.day()));
}

// Builds the whole portfolio in its constructor, then serves requests through get(). The handler
// holds pointers to the clock, the configuration and the database inside this same object, so it
// must stay where it was built. The clock is declared before the database that is given its
// address, and so outlives it.
struct Big {
  runtime::FakeClock clock{sys_days{std::chrono::year{2026} / 3 / 2}};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  handler::Handler h;
  std::string owner;

  Big() {
    owner = t.AddOwner("bench@example.com");
    h.DB = &t.db();
    h.Cfg = &cfg;
    h.Clock = &clock;
    // The same day as the fake clock. Going back 4 * 365 = 1460 days gives 2022-03-03, a day short
    // of four calendar years because February 2024 had 29 days. The tenancy, expense and payment
    // dates below are offsets from that first day.
    const sys_days today{std::chrono::year{2026} / 3 / 2};
    const sys_days first = today - days{4 * 365};
    static const char* kCategories[] = {"rates", "insurance", "repairs", "agent_fees", "water_charges", "other"};
    std::vector<std::string> properties, tenancies;
    t.db().WithOwner(owner, [&](store::Querier& q) {
      for (int p = 0; p < 500; ++p) {
        const std::string id = runtime::New(), tenant = runtime::New();
        properties.push_back(id);
        q.Exec(
            "INSERT INTO properties (id, owner_id, address_line1, city, annual_rates_cents) "
            "VALUES ($1::uuid, $2::uuid, $3, 'Auckland', 240000)",
            {id, owner, fmt::format("{} Bench Rd", p + 1)});
        // Property p rents for 50000 + p * 10 cents a week from the first day on. The credits
        // further down use the same formula with i % 500 as p, so each payment equals one week's
        // rent; change the two together.
        q.Exec(
            "INSERT INTO rent_schedule (id, owner_id, property_id, effective_date, weekly_rent_cents) "
            "VALUES ($1::uuid, $2::uuid, $3::uuid, $4::date, $5)",
            {runtime::New(), owner, id, iso(first), 50000 + p * 10});
        q.Exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, $3)",
               {tenant, owner, fmt::format("Tenant {}", p)});
        // Two tenancies a property: the first two years, then the current one.
        for (int k = 0; k < 2; ++k) {
          // The order of this vector is relied on later: property p has its earlier tenancy at
          // index 2 * p and its current one at 2 * p + 1, and the match insert computes that
          // index.
          const std::string tn = runtime::New();
          tenancies.push_back(tn);
          q.Exec(
              "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date) "
              "VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5::date, $6::date)",
              {tn, owner, id, tenant, iso(first + days{k * 730}),
               k == 0 ? store::Arg(iso(first + days{729})) : store::Arg(nullptr)});
        }
      }
      // Expense i goes to property i % 500, ten for each, while the categories rotate by i % 6.
      // The day offset i * 1460 / 5000 spreads the rows evenly over the period: expense 0 falls on
      // 2022-03-03 and expense 4999 on day 1459, which is 2026-03-01.
      for (int i = 0; i < 5000; ++i)
        q.Exec(
            "INSERT INTO expenses (id, owner_id, property_id, category, description, amount_cents, expense_date) "
            "VALUES ($1::uuid, $2::uuid, $3::uuid, $4, $5, $6, $7::date)",
            {runtime::New(), owner, properties[static_cast<size_t>(i) % properties.size()], kCategories[i % 6],
             fmt::format("Expense {}", i), 1000 + i * 7 % 50000, iso(first + days{i * 1460 / 5000})});
    });
    // The 100,000 matched credits in two set statements (a row-by-row insert takes minutes): every
    // property paid about weekly for four years, to its first tenancy for two years, then the current one.
    t->ExecNoRLS("CREATE TEMP TABLE bench_tenancies (k INTEGER PRIMARY KEY, id TEXT NOT NULL)");
    // The position in the vector becomes the key k, so that one SQL statement can look up a
    // tenancy by arithmetic. SQLite shows a temporary table only to the connection that created
    // it, so the match insert below has to run on the same one.
    for (size_t k = 0; k < tenancies.size(); ++k)
      t->ExecNoRLS("INSERT INTO bench_tenancies (k, id) VALUES ($1, $2)", {static_cast<long long>(k), tenancies[k]});
    // Shared by both inserts so that they number their rows alike. Credit i gets an id ending in i
    // with 8000 in the fourth group, and match i rebuilds that id to point at it, with 9000 in its
    // own.
    const std::string seq = "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999) ";
    t->ExecNoRLS(
        "INSERT INTO transactions (id, owner_id, txn_date, description, amount_cents, match_status) " + seq +
            "SELECT printf('00000000-0000-4000-8000-%012d', i), $1, date($2, '+' || ((i / 500) * 1460 / 200) || "
            "' days'), 'RENT', 50000 + (i % 500) * 10, 'matched' FROM n",
        {owner, iso(first)});
    // Without statistics the payment-totals trigger of each match plans a scan of every matched
    // transaction (about 30 ms a match); with them, its tenancy's matches only.
    t->ExecNoRLS("ANALYZE");
    // Row i belongs to property i % 500 and payment round i / 500, whose day is round * 1460 /
    // 200. Round 99 falls on day 722 and goes to the earlier tenancy; round 100 falls on day 730,
    // the day the second one starts, and goes to key 2 * p + 1. For i = 50003 that is property 3,
    // round 100, key 7.
    t->ExecNoRLS(
        "INSERT INTO transaction_matches (id, owner_id, transaction_id, tenancy_id, match_type) " + seq +
            "SELECT printf('00000000-0000-4000-9000-%012d', i), $1, printf('00000000-0000-4000-8000-%012d', i), "
            "(SELECT id FROM bench_tenancies WHERE k = (i % 500) * 2 + CASE WHEN (i / 500) * 1460 / 200 < 730 "
            "THEN 0 ELSE 1 END), 'auto' FROM n",
        {owner});
    // Run again because the matches table has been filled since the first pass; the measured
    // queries are then planned with its real size.
    t->ExecNoRLS("ANALYZE");
  }
  // Calls the handler directly, without a router or a login, so the owner and locale are put into
  // the request context by hand. Any status but 200 throws, which ends the run instead of timing
  // an error page.
  http::Response get(Fn fn, const std::string& target) {
    http::Request req;
    http::SetTarget(req, target);
    req.method = "GET";
    req.ctx.ownerID = owner;
    req.ctx.locale = "en";
    http::Response res;
    fn(h, req, res);
    if (res.status != 200) throw std::runtime_error("reports bench: status " + std::to_string(res.status));
    return res;
  }
};

// Built on the first call and shared by the five benchmarks. Each calls it ahead of its loop, so
// the long set-up stays out of the measured time.
Big& fixture() {
  static Big f;
  return f;
}

void BM_TaxSummary(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.get(handler::UITaxSummary, "/app/accounting?year=2025").body);
}
// Each repetition yields the mean of its 5 requests, so the percentile is taken over 50 such
// means, not over single requests.
BENCHMARK(BM_TaxSummary)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

void BM_PnLPage(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.get(handler::UIPnLReport, "/app/accounting/pnl?year=2025").body);
}
BENCHMARK(BM_PnLPage)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

void BM_ReportsPage(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.get(handler::UIReportsPage, "/app/reports?year=2025").body);
}
BENCHMARK(BM_ReportsPage)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

void BM_OFXStatement(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state)
    benchmark::DoNotOptimize(f.get(handler::UIExportMyobOFX, "/app/accounting/export-myob.ofx?year=2025").body);
}
BENCHMARK(BM_OFXStatement)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

void BM_Reconciliation(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state)
    benchmark::DoNotOptimize(f.get(handler::UIBankReconciliation, "/app/accounting/reconciliation").body);
}
// With 20 repetitions here, the percentile rests on fewer samples than for the pages above.
BENCHMARK(BM_Reconciliation)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(20)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

}  // namespace
