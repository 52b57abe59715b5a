// The money pages of a large portfolio on SQLite, whole requests in process: the unfiltered
// expense list of 20,000 expenses over 500 properties, and the mileage page of an owner with
// 100,000 transactions (the 99th percentile of 50 repetitions each).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "handler/money/expenses.h"
#include "handler/money/mileage.h"
#include "http/request.h"
#include "http/response.h"
#include "http/url.h"
#include "percentile.h"
#include "portfolio.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/ids.h"
#include "store/testing/testdb.h"

namespace {

using Fn = void (*)(handler::Handler&, http::Request&, http::Response&);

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
    benchdata::Portfolio p = benchdata::GeneratePortfolio(t.db(), owner);
    static const char* kCategories[] = {"rates", "insurance", "repairs", "agent_fees", "water_charges", "other"};
    t.db().WithOwner(owner, [&](store::Querier& q) {
      for (int i = 0; i < 20000; ++i) {
        const int day = i % 1000;  // about three years back from today
        const auto date = std::chrono::year_month_day{std::chrono::sys_days{std::chrono::year{2026} / 3 / 2} -
                                                      std::chrono::days{day}};
        q.Exec(
            "INSERT INTO expenses (id, owner_id, property_id, category, description, amount_cents, expense_date) "
            "VALUES ($1::uuid, $2::uuid, $3::uuid, $4, $5, $6, $7::date)",
            {runtime::New(), owner, p.properties[static_cast<size_t>(i) % p.properties.size()], kCategories[i % 6],
             "Expense " + std::to_string(i), 1000 + i % 50000,
             fmt::format("{:04d}-{:02d}-{:02d}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                         static_cast<unsigned>(date.day()))});
      }
      // Inspection visits, one in fifty lines of the ledger's period.
      q.Exec(
          "UPDATE transactions SET expense_category = 'vehicle_mileage', match_status = 'expense' "
          "WHERE owner_id = $1::uuid AND amount_cents < 0 AND id IN (SELECT id FROM transactions "
          "WHERE owner_id = $1::uuid ORDER BY id LIMIT 2000)",
          {owner});
    });
    t->ExecNoRLS("ANALYZE");
  }
  http::Response get(Fn fn, const std::string& target) {
    http::Request req;
    http::SetTarget(req, target);
    req.method = "GET";
    req.ctx.ownerID = owner;
    req.ctx.locale = "en";
    http::Response res;
    fn(h, req, res);
    if (res.status != 200) throw std::runtime_error("money bench: status " + std::to_string(res.status));
    return res;
  }
};

Big& fixture() {
  static Big f;
  return f;
}

void BM_ExpensesList(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.get(handler::UIExpensesList, "/app/expenses").body);
}
BENCHMARK(BM_ExpensesList)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

void BM_MileagePage(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.get(handler::UIMileagePage, "/app/mileage").body);
}
BENCHMARK(BM_MileagePage)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

}  // namespace
