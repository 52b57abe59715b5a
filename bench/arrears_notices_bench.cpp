// The notices of rent owed, whole requests in process on SQLite: the overdue-rent tracker and the
// notice page of a ten-year weekly tenancy (520 periods, 515 payments, 10 rises, 30 notices
// recorded over the years), and the send-arrears-notice wizard over the bench portfolio of 450
// current tenancies and 100,000 ledger lines (bench/portfolio.cpp). Reported with the 99th
// percentile of 50 repetitions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "handler/tenancies/overdue_notices.h"
#include "handler/tenancies/send_arrears_wizard.h"
#include "http/request.h"
#include "http/response.h"
#include "percentile.h"
#include "portfolio.h"
#include "rent/periods.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/ids.h"
#include "store/testing/testdb.h"

namespace {

using Fn = void (*)(handler::Handler&, http::Request&, http::Response&);

// 2026-03-02 13:00 in New Zealand.
const runtime::TimePoint kNow = std::chrono::sys_days{std::chrono::year{2026} / 3 / 2};

// What both portfolios share: a database with one owner, a stopped clock and a handler context
// pointing at them. As a base class it is complete before a derived constructor starts to insert
// rows, so owner and t are ready there. The pointers in h lead into this same object, so it must
// stay where it was built.
struct Env {
  runtime::FakeClock clock{kNow};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  handler::Handler h;
  std::string owner;

  Env() {
    owner = t.AddOwner("bench@example.com");
    h.DB = &t.db();
    h.Cfg = &cfg;
    h.Clock = &clock;
  }
  // Calls one page handler as the owner and returns its status, leaving each benchmark to decide
  // which answers it accepts. An empty id means that no path parameter is sent.
  int get(Fn fn, const std::string& id) {
    http::Request req;
    req.method = "GET";
    req.ctx.ownerID = owner;
    req.ctx.locale = "en";
    if (!id.empty()) req.params.emplace_back("id", id);
    http::Response res;
    fn(h, req, res);
    // Keeps the compiler from dropping a body that nobody reads.
    benchmark::DoNotOptimize(res.body);
    return res.status;
  }
};

// One tenancy starting on 2016-03-07, with its rent, payments and notices laid out by day offsets
// from that date. The rows go in parents first, since the later ones carry the ids of the earlier.
struct TenYears : Env {
  std::string tenancy = runtime::New();
  TenYears() {
    std::string prop = runtime::New(), ann = runtime::New();
    t->ExecNoRLS("INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1,$2,'1 Main St','Napier')",
                 {prop, owner});
    t->ExecNoRLS("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1,$2,'Ann')", {ann, owner});
    t->ExecNoRLS(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, activated_at) VALUES "
        "($1,$2,$3,$4,'2016-03-07','2016-03-07')",
        {tenancy, owner, prop, ann});
    const rent::Date start = *rent::ParseDate("2016-03-07");
    // Eleven rows: the first rent of 40000 cents and ten rises of 1000. The last takes effect on
    // 2026-03-07, five days after the clock's date.
    for (int y = 0; y <= 10; ++y)
      t->ExecNoRLS(
          "INSERT INTO rent_schedule (id, owner_id, property_id, effective_date, weekly_rent_cents) VALUES "
          "($1,$2,$3,$4,$5)",
          {runtime::New(), owner, prop, rent::FormatDate(rent::AddYears(start, y)), 40000 + 1000 * y});
    // The last weeks unpaid, so the tracker offers a notice.
    for (int w = 0; w < 515; ++w) {
      // Kept in a variable because the match row below must name the same transaction.
      std::string txn = runtime::New();
      const rent::Date due = start + std::chrono::days{7 * w};
      // The amount steps up every 52 weeks, slightly ahead of the yearly schedule: week 52 is due
      // on 2017-03-06 and pays 41000, while the rise dates from 2017-03-07. The last payment, w =
      // 514, falls on 2026-01-12, so the weeks due from 2026-01-19 on are unpaid.
      t->ExecNoRLS(
          "INSERT INTO transactions (id, owner_id, txn_date, amount_cents, description, match_status) VALUES "
          "($1,$2,$3,$4,'rent','matched')",
          {txn, owner, rent::FormatDate(due), 40000 + 1000 * (w / 52)});
      t->ExecNoRLS(
          "INSERT INTO transaction_matches (id, owner_id, transaction_id, tenancy_id, match_type) VALUES "
          "($1,$2,$3,$4,'manual')",
          {runtime::New(), owner, txn, tenancy});
    }
    // Ten earlier windows of three notices each.
    for (int n = 0; n < 30; ++n) {
      // n / 3 picks the window and n % 3 the notice in it. For n = 4 the window starts 150 days
      // in, on 2016-08-04, and notice number 2 is issued ten days later, on 2016-08-14. The last
      // notice dates from April 2019, long before the clock's date.
      const std::string window = rent::FormatDate(start + std::chrono::days{120 * (n / 3) + 30});
      const std::string issued = rent::FormatDate(start + std::chrono::days{120 * (n / 3) + 30 + 10 * (n % 3)});
      // $5 is used twice, so a notice is issued on the day its rent became overdue.
      t->ExecNoRLS(
          "INSERT INTO overdue_rent_notices (id, owner_id, tenancy_id, notice_number, issue_date, "
          "amount_overdue_cents, overdue_since, window_start) VALUES ($1,$2,$3,$4,$5,40000,$5,$6)",
          {runtime::New(), owner, tenancy, n % 3 + 1, issued, window});
    }
    // Run after the inserts so that SQLite's planner has statistics of the filled tables.
    t->ExecNoRLS("ANALYZE");
  }
};

struct Wide : Env {
  Wide() {
    benchdata::PortfolioSize size;
    size.properties = 450;
    auto p = benchdata::GeneratePortfolio(t.db(), owner, size);
    // Stops the run if the generator yields another number of current tenancies, as the
    // benchmark's name promises 450.
    if (p.currentTenancies.size() != 450) throw std::runtime_error("arrears notices bench: portfolio size");
    t->ExecNoRLS("ANALYZE");
  }
};

// Each portfolio has its own static, so a run filtered to one benchmark builds just the database
// it needs.
TenYears& tenYears() {
  static TenYears f;
  return f;
}
Wide& wide() {
  static Wide f;
  return f;
}

// A wrong status throws and so ends the whole run, instead of leaving a time for an error page
// among the results.
void BM_OverdueTrackerTenYears(benchmark::State& state) {
  auto& f = tenYears();
  for (auto _ : state)
    if (f.get(handler::UIOverdueNoticeTracker, f.tenancy) != 200) throw std::runtime_error("tracker");
}
BENCHMARK(BM_OverdueTrackerTenYears)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

void BM_OverdueNoticeTenYears(benchmark::State& state) {
  auto& f = tenYears();
  for (auto _ : state)
    if (f.get(handler::UIOverdueNoticeGenerate, f.tenancy) != 200) throw std::runtime_error("notice page");
}
BENCHMARK(BM_OverdueNoticeTenYears)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

void BM_SendArrearsNoticeWizard450(benchmark::State& state) {
  auto& f = wide();
  for (auto _ : state) {
    const int status = f.get(handler::UISendArrearsNoticeWizard, "");
    // A redirect (303) counts as a good answer here as well as a page (200).
    if (status != 200 && status != 303) throw std::runtime_error("wizard");
  }
}
// p99 is taken over the 50 repetitions, each of them the mean of 20 requests.
BENCHMARK(BM_SendArrearsNoticeWizard450)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

}  // namespace
