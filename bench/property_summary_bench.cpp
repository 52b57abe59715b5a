// The property summary page of a long-let property on SQLite: 40 tenancies with 20,000 matched
// credits between them, the owner holding 100,000 transactions in all; whole requests in process,
// reported with the 99th percentile of 50 repetitions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "handler/properties/property_summary.h"
#include "http/request.h"
#include "http/response.h"
#include "percentile.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/ids.h"
#include "store/testing/testdb.h"

namespace {

// The constructor seeds the database once and get() then runs one request against it. The clock is
// declared before t because t is given its address, so the clock is built first and destroyed
// last.
struct LongLet {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2026} / 3 / 2}};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  handler::Handler h;
  std::string owner, property = runtime::New();

  LongLet() {
    owner = t.AddOwner("bench@example.com");
    h.DB = &t.db();
    h.Cfg = &cfg;
    h.Clock = &clock;
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      q.Exec(
          "INSERT INTO properties (id, owner_id, address_line1, city, capital_value_cents) VALUES ($1,$2,'1 Main St',"
          "'Napier',65000000)",
          {property, owner});
      q.Exec(
          "INSERT INTO rent_schedule (id, owner_id, property_id, effective_date, weekly_rent_cents) VALUES "
          "($1,$2,$3,'2000-01-01',50000)",
          {runtime::New(), owner, property});
      // Tenancies run back to back, one calendar year each: t = 0 covers 1986 and t = 39 starts on
      // 2025-01-01. Inside this loop t is the index and hides the database member.
      for (int t = 0; t < 40; ++t) {
        std::string tenant = runtime::New(), tenancy = runtime::New();
        char start[16], end[16];
        std::snprintf(start, sizeof start, "%04d-01-01", 1986 + t);
        std::snprintf(end, sizeof end, "%04d-12-31", 1986 + t);
        q.Exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1,$2,$3)",
               {tenant, owner, "Tenant " + std::to_string(t)});
        // The last tenancy gets a null end date, so it is still open on the fake clock's date of 2
        // March 2026. Reusing $5 sets activated_at to the start date.
        q.Exec(
            "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date, activated_at) VALUES "
            "($1,$2,$3,$4,$5,$6,$5)",
            {tenancy, owner, property, tenant, std::string(start),
             t == 39 ? store::Arg(nullptr) : store::Arg(std::string(end))});
        // 40 tenancies times 500 gives the 20,000 matched credits, all dated on their tenancy's
        // first day. The id is kept in txn so the match row can refer to it.
        for (int i = 0; i < 500; ++i) {
          std::string txn = runtime::New();
          q.Exec(
              "INSERT INTO transactions (id, owner_id, txn_date, amount_cents, description, match_status) VALUES "
              "($1,$2,$3,50000,'rent','matched')",
              {txn, owner, std::string(start)});
          q.Exec(
              "INSERT INTO transaction_matches (id, owner_id, transaction_id, tenancy_id, match_type) VALUES "
              "($1,$2,$3,$4,'manual')",
              {runtime::New(), owner, txn, tenancy});
        }
      }
      // These rows have no match row and bring the owner's total to 20,000 + 80,000 = 100,000.
      for (int i = 0; i < 80000; ++i)
        q.Exec(
            "INSERT INTO transactions (id, owner_id, txn_date, amount_cents, description) VALUES ($1,$2,'2025-06-01',"
            "-1000,'other')",
            {runtime::New(), owner});
    });
  }
  void get() {
    http::Request req;
    req.method = "GET";
    req.ctx.ownerID = owner;
    req.ctx.ownerAccountType = "landlord";
    req.ctx.locale = "en";
    req.params.emplace_back("id", property);
    http::Response res;
    handler::UIPropertySummary(h, req, res);
    // Throwing here keeps a failed request from being timed as if it were a page.
    if (res.status != 200) throw std::runtime_error("property summary bench: status " + std::to_string(res.status));
    benchmark::DoNotOptimize(res.body);
  }
};

// The static local is seeded on the first call and shared by later repetitions.
LongLet& fixture() {
  static LongLet f;
  return f;
}

void BM_PropertySummaryLongLet(benchmark::State& state) {
  // Fetching the fixture before the loop keeps the seeding out of the measured time.
  auto& f = fixture();
  for (auto _ : state) f.get();
}
// Each repetition reports the mean of its 20 requests, so p99 is taken over 50 such means, not
// over 1,000 single requests.
BENCHMARK(BM_PropertySummaryLongLet)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

}  // namespace
