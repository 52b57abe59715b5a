// The communications log page and a letter's fill page on SQLite, in process: an owner with 500
// properties, each with a tenant and a current tenancy with rent (5,000 tenancies for the fill
// page's chooser and its type-ahead in their own world), and 20,000 log entries over the 500
// properties. Reported with the 99th percentile; bench/README.md says how to run it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "handler/comms/ui_crm.h"
#include "handler/documents/comm_templates.h"
#include "handler/tenancies/tenancy_choices.h"
#include "http/request.h"
#include "http/response.h"
#include "percentile.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "store/testing/testdb.h"

namespace {

// Fills an in-memory account by SQL and times whole page requests against it, calling the handlers
// without a router or a login. Two Worlds of different shape are kept: one with a long log for the
// list and search pages, one with many tenancies for the fill page and the type-ahead. Each is
// built on the first call of its accessor, which the benchmarks make before their timed loop, and
// is then shared by the benchmarks that follow. The requests only read, so the order of the
// benchmarks does not matter.
const runtime::TimePoint kNow = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours{1};

struct World {
  // Declared before the store, which takes its address: members are built in this order and
  // destroyed in reverse, so the clock outlives the store.
  runtime::FakeClock clock{kNow};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  handler::Handler h;
  std::string owner;
  std::string property;  // one of the 500, for the filtered list

  // properties properties, each with `tenancies / properties` tenancies, and `entries` log entries.
  World(int properties, int tenancies, int entries) {
    owner = t.AddOwner("bench@example.com");
    t.AddOwner("other@example.com");
    h.DB = &t.db();
    h.Cfg = &cfg;
    h.Clock = &clock;
    cfg.AppEnv = "prod";
    cfg.AppDomain = "tallowbrook.test";
    // Yields the numbers 0 to $2 inclusive, so callers pass the count less one: 500 properties
    // pass 499. The first row comes out whatever $2 is, so this cannot yield an empty set.
    const std::string nums = "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < $2) ";
    // Ids are computed from the row number, so the later statements can name a property or tenant
    // by the same printf without looking it up. The fourth group tells the tables apart: 8000 for
    // properties, 9000 for tenants, a000 for tenancies, b000 for log entries.
    t->ExecNoRLS(nums +
                     "INSERT INTO properties (id, owner_id, address_line1, city) SELECT "
                     "printf('%08x-0000-4000-8000-%012x', i, i), $1, i || ' Rata Street', 'Nelson' FROM n",
                 {owner, properties - 1});
    // One rent per property, from 45000 cents for number 0 to 45499 for number 499. The added
    // 9000000 keeps these ids different from the property ids, which share the 8000 group.
    t->ExecNoRLS(nums +
                     "INSERT INTO rent_schedule (id, owner_id, property_id, effective_date, weekly_rent_cents, "
                     "payment_frequency) SELECT printf('%08x-0000-4000-8000-%012x', i, i + 9000000), $1, "
                     "printf('%08x-0000-4000-8000-%012x', i, i), '2025-01-01', 45000 + i, 'weekly' FROM n",
                 {owner, properties - 1});
    t->ExecNoRLS(nums +
                     "INSERT INTO tenants (id, owner_id, full_name, email) SELECT "
                     "printf('%08x-0000-4000-9000-%012x', i, i), $1, 'Tenant ' || i, 't' || i || '@example.com' FROM n",
                 {owner, tenancies - 1});
    // The remainder deals the tenancies out evenly: with 5,000 over 500 properties, tenancy 4321
    // goes to property 321 and each property gets ten. Tenant and tenancy share a number, so the
    // tenants must be inserted first and be as many.
    t->ExecNoRLS(
        nums +
            "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, activated_at) SELECT "
            "printf('%08x-0000-4000-a000-%012x', i, i), $1, printf('%08x-0000-4000-8000-%012x', i % $3, i % $3), "
            "printf('%08x-0000-4000-9000-%012x', i, i), '2025-01-01', datetime('now') FROM n",
        {owner, tenancies - 1, properties});
    // Needed because the number list has at least one row: with 0 entries it would still insert
    // entry 0. Entry i names property and tenant i % 500, a pair that does share a tenancy.
    // Entries are 17 minutes apart, so the highest number is the newest, and number 19999 falls in
    // August 2024, before the clock's today.
    if (entries > 0)
      t->ExecNoRLS(
          nums +
              "INSERT INTO crm_log (id, owner_id, property_id, tenant_id, entry_type, body, logged_at) SELECT "
              "printf('%08x-0000-4000-b000-%012x', i, i), $1, printf('%08x-0000-4000-8000-%012x', i % $3, i % $3), "
              "printf('%08x-0000-4000-9000-%012x', i % $3, i % $3), 'phone', "
              "'Called about the fence, number ' || i || char(10) || 'More detail.', "
              "datetime('2024-01-01', '+' || (i * 17) || ' minutes') FROM n",
          {owner, entries - 1, properties});
    // Property number 7 in the id pattern above; this needs at least 8 properties.
    property = "00000007-0000-4000-8000-000000000007";
  }

  http::Response get(void (*fn)(handler::Handler&, http::Request&, http::Response&), const std::string& target,
                     const char* slug = nullptr) {
    http::Request req;
    http::SetTarget(req, target);
    req.method = "GET";
    // Stands in for a login: the handler gets the account from the request context.
    req.ctx.ownerID = owner;
    req.ctx.locale = "en";
    if (slug) req.params.emplace_back("slug", slug);
    http::Response res;
    fn(h, req, res);
    if (res.status != 200) throw std::runtime_error("comms bench: status " + std::to_string(res.status));
    return res;
  }
};

World& logWorld() {
  static World w(500, 500, 20000);
  return w;
}

void BM_CRMList(benchmark::State& state) {
  World& w = logWorld();
  size_t bytes = 0;
  for (auto _ : state) bytes = w.get(handler::UICRMList, "/app/crm").body.size();
  state.counters["page_kb"] = static_cast<double>(bytes) / 1024;
}
BENCHMARK(BM_CRMList)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

// The chosen property holds 40 of the 20,000 entries: numbers 7, 507 and so on up to 19507.
void BM_CRMListByProperty(benchmark::State& state) {
  World& w = logWorld();
  for (auto _ : state) w.get(handler::UICRMList, "/app/crm?property=" + w.property);
}
BENCHMARK(BM_CRMListByProperty)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

// A text in a few bodies (found by index), and one in every body (counted past the index road's
// bound, then the log walked newest first).
void BM_CRMListSearch(benchmark::State& state) {
  // The plus is a space in the query. The phrase "number 1999" stands in 11 bodies: entry 1999 and
  // entries 19990 to 19999.
  World& w = logWorld();
  for (auto _ : state) w.get(handler::UICRMList, "/app/crm?q=number+1999");
}
BENCHMARK(BM_CRMListSearch)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(20)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

void BM_CRMListSearchEveryEntry(benchmark::State& state) {
  World& w = logWorld();
  for (auto _ : state) w.get(handler::UICRMList, "/app/crm?q=fence");
}
BENCHMARK(BM_CRMListSearchEveryEntry)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(20)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

// Kept apart from the log's World so that 5,000 tenancies do not weigh on the log pages; with 0
// entries its log stays empty.
World& fillWorld() {
  static World w(500, 5000, 0);
  return w;
}

void BM_FillPage5000Tenancies(benchmark::State& state) {
  World& w = fillWorld();
  // Tenancy number 3, at property 3, written out by the same id pattern as the insert; a change to
  // that pattern must be made here too.
  const std::string tenancy = "00000003-0000-4000-a000-000000000003";
  size_t bytes = 0;
  for (auto _ : state)
    bytes =
        w.get(handler::UICommTemplateFill, "/app/templates/inspection-48h/fill?tenancy_id=" + tenancy, "inspection-48h")
            .body.size();
  state.counters["page_kb"] = static_cast<double>(bytes) / 1024;
}
BENCHMARK(BM_FillPage5000Tenancies)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

// The chooser's type-ahead among the 5,000: a text matching one tenant, and one matching every
// tenancy (the first ten by address).
void BM_TenancySearch5000(benchmark::State& state) {
  World& w = fillWorld();
  // Argument 1 asks for one tenant, as 4321 occurs in a single name among 0 to 4999; argument 0
  // asks for the street name that all the addresses share.
  const char* q = state.range(0) ? "/app/tenancies/search?q=Tenant+4321&live=1" : "/app/tenancies/search?q=Rata&live=1";
  for (auto _ : state) benchmark::DoNotOptimize(w.get(handler::UITenancySearch, q).body);
}
BENCHMARK(BM_TenancySearch5000)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

}  // namespace
