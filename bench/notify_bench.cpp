// Reminders and the notification centre on SQLite, in process: the bell's badge among 100,000
// notifications (10,000 unread), the reminders page of 5,000 reminders (2,500 open), and the
// morning arrears job over the bench portfolio (500 current tenancies, 100 of them three weeks
// behind, 100,000 ledger lines), every stage reminder and claim cleared before each run so each
// run files them afresh. Reported with the 99th percentile; bench/README.md says how to run it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "handler/notifications/bell.h"
#include "handler/reminders/auto_reminders.h"
#include "handler/reminders/pages.h"
#include "handler/tenancies/tenancies.h"
#include "http/request.h"
#include "http/response.h"
#include "percentile.h"
#include "portfolio.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "store/testing/testdb.h"

namespace {

// 2026-03-02 08:00 in New Zealand: the portfolio's today, at the job's hour.
const runtime::TimePoint kMorning = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours{19};

struct World {
  runtime::FakeClock clock{kMorning};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  handler::Handler h;
  std::string owner, busy;
  benchdata::Portfolio portfolio;
  long inArrears = 0;

  World() {
    owner = t.AddOwner("bench@example.com");
    busy = t.AddOwner("busy@example.com");
    h.DB = &t.db();
    h.Cfg = &cfg;
    h.Clock = &clock;
    cfg.AppDomain = "tallowbrook.test";
    // The second account's bell and reminders.
    t->ExecNoRLS(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999) "
        "INSERT INTO notifications (id, owner_id, title, body, created_at, read_at) SELECT "
        "printf('%08x-0000-4000-8000-%012x', i, i), $1, 'Notice ' || i, 'Body', "
        "datetime('2026-01-01', '+' || (i / 10) || ' minutes'), CASE WHEN i % 10 = 0 THEN NULL ELSE "
        "datetime('2026-03-01') END FROM n",
        {busy});
    t->ExecNoRLS(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 4999) "
        "INSERT INTO reminders (id, owner_id, title, body, due_date, completed) SELECT "
        "printf('%08x-0000-4000-9000-%012x', i, i), $1, 'Reminder ' || i, CASE WHEN i % 3 = 0 THEN "
        "'See /app/tenancies' ELSE NULL END, date('2025-06-01', '+' || (i % 400) || ' days'), i % 2 FROM n",
        {busy});
    t->ExecNoRLS("ANALYZE");
  }

  // The bench portfolio for the arrears job, written at its first use (the bell and the page do
  // not need it).
  void ensurePortfolio() {
    if (!portfolio.currentTenancies.empty()) return;
    benchdata::PortfolioSize size;
    size.around = kMorning;
    portfolio = benchdata::GeneratePortfolio(t.db(), owner, size);
    // Every tenant reachable and every tenancy's automatic reminders on (no mail transport here:
    // the pipeline stops at its transport check, so the run measures the job's own work).
    t->ExecNoRLS("UPDATE tenants SET email = 'tenant' || substr(id, 1, 8) || '@example.com' WHERE owner_id = $1",
                 {owner});
    t->ExecNoRLS("UPDATE tenancies SET auto_reminders_enabled = 1 WHERE owner_id = $1", {owner});
    // 100 current tenancies three weeks behind: arrears counted from 2026-02-09 and their payments
    // matched since taken off (the kept totals follow through the triggers), so each run files
    // their three stages and tries both tenant mails.
    const size_t late = std::min<size_t>(100, portfolio.currentTenancies.size());
    for (size_t i = 0; i < late; ++i) {
      t->ExecNoRLS(
          "DELETE FROM transaction_matches WHERE owner_id = $1 AND tenancy_id = $2 AND transaction_id IN "
          "(SELECT id FROM transactions WHERE owner_id = $1 AND txn_date >= '2026-02-09')",
          {owner, portfolio.currentTenancies[i]});
      t->ExecNoRLS("UPDATE tenancies SET arrears_from = '2026-02-09' WHERE owner_id = $1 AND id = $2",
                   {owner, portfolio.currentTenancies[i]});
    }
    for (const auto& [id, a] : handler::loadOwnerArrears(h, owner))
      if (a.ArrearsCents > 0) ++inArrears;
    t->ExecNoRLS("ANALYZE");
  }

  http::Response get(void (*fn)(handler::Handler&, http::Request&, http::Response&), const char* target) {
    http::Request req;
    http::SetTarget(req, target);
    req.method = "GET";
    req.ctx.ownerID = busy;
    req.ctx.locale = "en";
    http::Response res;
    fn(h, req, res);
    if (res.status != 200) throw std::runtime_error(std::string("notify bench: status ") + std::to_string(res.status));
    return res;
  }
};

World& world() {
  static World w;
  return w;
}

void BM_NotificationBadge(benchmark::State& state) {
  auto& w = world();
  for (auto _ : state) benchmark::DoNotOptimize(w.get(handler::UINotificationsCount, "/app/notifications/count").body);
  state.counters["notifications"] = 100000;
}
BENCHMARK(BM_NotificationBadge)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

void BM_NotificationPanel(benchmark::State& state) {
  auto& w = world();
  for (auto _ : state) benchmark::DoNotOptimize(w.get(handler::UINotificationsPanel, "/app/notifications").body);
}
BENCHMARK(BM_NotificationPanel)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

void BM_RemindersPage(benchmark::State& state) {
  auto& w = world();
  for (auto _ : state) benchmark::DoNotOptimize(w.get(handler::UIRemindersList, "/app/reminders").body);
  state.counters["reminders"] = 5000;
}
BENCHMARK(BM_RemindersPage)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

void BM_ArrearsJob(benchmark::State& state) {
  auto& w = world();
  w.ensurePortfolio();
  int created = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.t->ExecNoRLS(
        "DELETE FROM reminders WHERE owner_id = $1 AND (title LIKE 'Rent overdue%' OR title LIKE "
        "'Overdue notice%' OR title LIKE '14-day notice%')",
        {w.owner});
    w.t->ExecNoRLS("DELETE FROM auto_reminder_log WHERE owner_id = $1", {w.owner});
    state.ResumeTiming();
    created = handler::SendAutoReminders(w.h).remindersCreated;
  }
  state.counters["in_arrears"] = static_cast<double>(w.inArrears);
  state.counters["reminders_filed"] = created;
}
BENCHMARK(BM_ArrearsJob)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(20)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

}  // namespace
