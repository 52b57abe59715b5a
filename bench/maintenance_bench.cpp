// The maintenance pages of a large account on SQLite, whole requests in process: 10,000 requests
// over 500 properties (each with a current tenancy of two tenants) and 100 contractors; the list's
// first page and its last older page, one tenancy's tab, the sidebar badge, the new-request form
// (its pickers type-ahead searches at this size) and the tenancy search that feeds its picker (the
// 99th percentile of 50 repetitions).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "handler/badges.h"
#include "handler/maintenance/maintenance.h"
#include "handler/tenancies/tenancy_choices.h"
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

struct Big {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2026} / 3 / 2}};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  handler::Handler h;
  std::string owner;
  std::string tenancy;   // one tenancy's tab
  std::string lastPage;  // the list's last older page

  Big() {
    owner = t.AddOwner("bench@example.com");
    h.DB = &t.db();
    h.Cfg = &cfg;
    h.Clock = &clock;
    static const char* kStatus[] = {"completed", "completed",   "completed", "cancelled", "reported",
                                    "assigned",  "in_progress", "completed", "completed", "completed"};
    static const char* kPriority[] = {"low", "normal", "normal", "high", "urgent"};
    std::vector<std::string> props, tenancies;
    t.db().WithOwner(owner, [&](store::Querier& q) {
      for (int i = 0; i < 500; ++i) {
        std::string p = runtime::New(), a = runtime::New(), b = runtime::New(), tn = runtime::New();
        q.Exec("INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, $3, 'Napier')",
               {p, owner, fmt::format("{} Rata Street", i + 1)});
        for (const auto& [id, name] : {std::pair{a, "Ann"}, std::pair{b, "Ben"}})
          q.Exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, $3)",
                 {id, owner, fmt::format("{} {}", name, i)});
        q.Exec(
            "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) VALUES ($1::uuid, $2::uuid, "
            "$3::uuid, $4::uuid, '2025-01-01')",
            {tn, owner, p, a});
        q.Exec(
            "INSERT INTO tenancy_tenants (tenancy_id, tenant_id, owner_id) VALUES ($1::uuid, $2::uuid, $3::uuid) "
            "ON CONFLICT DO NOTHING",
            {tn, b, owner});
        props.push_back(p);
        tenancies.push_back(tn);
      }
      for (int i = 0; i < 100; ++i)
        q.Exec("INSERT INTO tradies (id, owner_id, contact_type, full_name) VALUES ($1::uuid, $2::uuid, 'Plumber', $3)",
               {runtime::New(), owner, fmt::format("Plumber {}", i)});
      for (int i = 0; i < 10000; ++i) {
        const size_t k = static_cast<size_t>(i) % 500;
        q.Exec(
            "INSERT INTO maintenance_requests (id, owner_id, property_id, tenancy_id, title, description, status, "
            "priority, estimated_cost_cents, created_at, updated_at) VALUES ($1::uuid, $2::uuid, $3::uuid, "
            "$4::uuid, $5, 'Something to fix', $6, $7, $8, $9::timestamptz, $9::timestamptz)",
            {runtime::New(), owner, props[k], tenancies[k], fmt::format("Job {}", i), kStatus[i % 10], kPriority[i % 5],
             1000 + i, store::FormatTime(clock.Now() - std::chrono::minutes(i * 37))});
      }
    });
    tenancy = tenancies[7];
    t->ExecNoRLS("ANALYZE");
    // Walk the older links to the last page.
    std::string next = "/app/maintenance";
    while (!next.empty()) {
      lastPage = next;
      auto body = get(handler::UIMaintenanceList, next).body;
      next.clear();
      if (size_t at = body.find("href=\"/app/maintenance?after="); at != std::string::npos) {
        next = body.substr(at + 6, body.find('"', at + 6) - at - 6);
        for (size_t p; (p = next.find("&amp;")) != std::string::npos;) next.replace(p, 5, "&");
      }
    }
    if (lastPage == "/app/maintenance") throw std::runtime_error("maintenance bench: no older page");
  }
  http::Response get(Fn fn, const std::string& target, const std::string& id = "") {
    http::Request req;
    http::SetTarget(req, target);
    req.method = "GET";
    req.ctx.ownerID = owner;
    req.ctx.locale = "en";
    if (!id.empty()) req.params.emplace_back("id", id);
    http::Response res;
    fn(h, req, res);
    if (res.status != 200) throw std::runtime_error("maintenance bench: status " + std::to_string(res.status));
    return res;
  }
};

Big& fixture() {
  static Big f;
  return f;
}

void BM_MaintenanceListFirstPage(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.get(handler::UIMaintenanceList, "/app/maintenance").body);
}
BENCHMARK(BM_MaintenanceListFirstPage)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

void BM_MaintenanceListLastPage(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.get(handler::UIMaintenanceList, f.lastPage).body);
}
BENCHMARK(BM_MaintenanceListLastPage)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

void BM_TenancyMaintenanceTab(benchmark::State& state) {
  auto& f = fixture();
  const std::string target = "/app/tenancies/" + f.tenancy + "/maintenance";
  for (auto _ : state) benchmark::DoNotOptimize(f.get(handler::UITenancyMaintenance, target, f.tenancy).body);
}
BENCHMARK(BM_TenancyMaintenanceTab)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

void BM_MaintenanceBadge(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.get(handler::UIMaintenanceBadge, "/app/maintenance/badge").body);
}
BENCHMARK(BM_MaintenanceBadge)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

void BM_MaintenanceNewForm(benchmark::State& state) {
  auto& f = fixture();
  const std::string target = "/app/maintenance/new?tenancy_id=" + f.tenancy;
  for (auto _ : state) benchmark::DoNotOptimize(f.get(handler::UIMaintenanceNew, target).body);
}
BENCHMARK(BM_MaintenanceNewForm)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

void BM_TenancySearch(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.get(handler::UITenancySearch, "/app/tenancies/search?q=ann").body);
}
BENCHMARK(BM_TenancySearch)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

}  // namespace
