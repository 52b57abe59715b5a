// The rent ledger of a ten-year weekly tenancy (520 periods, 520 payments, 10 rises) on SQLite: the
// tenancy overview and the rent summary page, whole requests in process. Reported with the 99th
// percentile of 50 repetitions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "handler/ledger/rent_ledger.h"
#include "handler/tenancies/summary.h"
#include "http/request.h"
#include "http/response.h"
#include "percentile.h"
#include "rent/periods.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/ids.h"
#include "store/testing/testdb.h"

namespace {

// Seeds one tenancy with its rent schedule and a matched payment for each of 520 weeks, then times
// two ledger pages on it. The rows go in by dependency: owner, property and tenant, tenancy,
// rents, payments with their matches. Both benchmarks share the object fixture() builds on first
// use, before the timing loop, and get() calls the handler directly and throws unless the status
// is 200.
struct TenYears {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2026} / 3 / 2}};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  handler::Handler h;
  std::string owner, tenancy = runtime::New();

  TenYears() {
    owner = t.AddOwner("bench@example.com");
    h.DB = &t.db();
    h.Cfg = &cfg;
    h.Clock = &clock;
    std::string prop = runtime::New(), ann = runtime::New();
    t->ExecNoRLS("INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1,$2,'1 Main St','Napier')",
                 {prop, owner});
    t->ExecNoRLS("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1,$2,'Ann')", {ann, owner});
    t->ExecNoRLS(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, activated_at) VALUES "
        "($1,$2,$3,$4,'2016-03-07','2016-03-07')",
        {tenancy, owner, prop, ann});
    const rent::Date start = *rent::ParseDate("2016-03-07");
    // Eleven rows: the opening rent of 40000 cents and ten rises of 1000. The last takes effect on
    // 2026-03-07, five days after the clock's date, so the rent in force is still 49000.
    for (int y = 0; y <= 10; ++y)
      t->ExecNoRLS(
          "INSERT INTO rent_schedule (id, owner_id, property_id, effective_date, weekly_rent_cents) VALUES "
          "($1,$2,$3,$4,$5)",
          {runtime::New(), owner, prop, rent::FormatDate(rent::AddYears(start, y)), 40000 + 1000 * y});
    // Integer division raises the payment once every 52 weeks: weeks 0 to 51 pay 40000, week 52
    // pays 41000 and week 519 pays 49000.
    for (int w = 0; w < 520; ++w) {
      std::string txn = runtime::New();
      const rent::Date due = start + std::chrono::days{7 * w};
      t->ExecNoRLS(
          "INSERT INTO transactions (id, owner_id, txn_date, amount_cents, description, match_status) VALUES "
          "($1,$2,$3,$4,'rent','matched')",
          {txn, owner, rent::FormatDate(due), 40000 + 1000 * (w / 52)});
      // The transaction row names no tenancy; this row ties it to one, using the id made above for
      // both inserts.
      t->ExecNoRLS(
          "INSERT INTO transaction_matches (id, owner_id, transaction_id, tenancy_id, match_type) VALUES "
          "($1,$2,$3,$4,'manual')",
          {runtime::New(), owner, txn, tenancy});
    }
  }
  void get(void (*fn)(handler::Handler&, http::Request&, http::Response&)) {
    http::Request req;
    req.method = "GET";
    req.ctx.ownerID = owner;
    req.ctx.locale = "en";
    // Stands in for the router, which would otherwise take the id from the path.
    req.params.emplace_back("id", tenancy);
    http::Response res;
    fn(h, req, res);
    if (res.status != 200) throw std::runtime_error("ledger bench: status " + std::to_string(res.status));
    benchmark::DoNotOptimize(res.body);
  }
};

TenYears& fixture() {
  static TenYears f;
  return f;
}

void BM_TenancyOverviewTenYears(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) f.get(handler::UITenancySummary);
}
// The p99 is taken over 50 means of 20 requests each, not over 1,000 single times.
BENCHMARK(BM_TenancyOverviewTenYears)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

void BM_RentSummaryTenYears(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) f.get(handler::UITenancyRentSummary);
}
BENCHMARK(BM_RentSummaryTenYears)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

}  // namespace
