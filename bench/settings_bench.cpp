// The account settings page on SQLite, in process: an owner with 200 share links (a fifth of them
// revoked, most visited), the notification preferences in place. Reported with the 99th
// percentile; bench/README.md says how to run it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "handler/settings/settings.h"
#include "http/request.h"
#include "http/response.h"
#include "percentile.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "store/testing/testdb.h"

namespace {

const runtime::TimePoint kNow = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours{1};

struct World {
  runtime::FakeClock clock{kNow};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  handler::Handler h;
  std::string owner;

  World() {
    owner = t.AddOwner("bench@example.com");
    t.AddOwner("other@example.com");
    h.DB = &t.db();
    h.Cfg = &cfg;
    h.Clock = &clock;
    cfg.AppEnv = "prod";
    cfg.AppDomain = "tallowbrook.test";
    t->ExecNoRLS(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 199) "
        "INSERT INTO owner_shares (id, owner_id, recipient_email, recipient_name, role, share_token, expires_at, "
        "revoked_at, last_viewed_at, view_count, created_at) SELECT printf('%08x-0000-4000-8000-%012x', i, i), $1, "
        "'acct' || i || '@example.com', CASE WHEN i % 2 = 0 THEN 'Accountant ' || i END, "
        "CASE WHEN i % 3 = 0 THEN 'viewer' ELSE 'accountant' END, 'tok' || i, datetime('2026-04-01'), "
        "CASE WHEN i % 5 = 0 THEN datetime('2026-02-01') END, CASE WHEN i % 4 <> 0 THEN datetime('2026-02-20') END, "
        "i % 7, datetime('2025-01-01', '+' || i || ' days') FROM n",
        {owner});
    get();  // the default preference rows are made by the first view
  }

  http::Response get() {
    http::Request req;
    http::SetTarget(req, "/app/settings");
    req.method = "GET";
    req.ctx.ownerID = owner;
    req.ctx.locale = "en";
    http::Response res;
    handler::UISettingsPage(h, req, res);
    if (res.status != 200) throw std::runtime_error("settings bench: status " + std::to_string(res.status));
    return res;
  }
};

void BM_SettingsPage(benchmark::State& state) {
  static World w;
  size_t bytes = 0;
  for (auto _ : state) bytes = w.get().body.size();
  state.counters["shares"] = 200;
  state.counters["page_kb"] = static_cast<double>(bytes) / 1024;
}
BENCHMARK(BM_SettingsPage)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

}  // namespace
