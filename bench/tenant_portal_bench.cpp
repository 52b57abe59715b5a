// The tenant portal on SQLite: the my-tenancy page of a profile with 3 tenancies of 500 matched
// payments and 200 messages each, and the neighbourhood explorer over 20,000 amenities and 100,000
// national addresses (by coordinates, and by a typed address that is geocoded first). p99 over 50
// repetitions.
#include <benchmark/benchmark.h>

#include <chrono>

#include "handler/handler.h"
#include "handler/portals/my_tenancy.h"
#include "handler/portals/neighbourhood.h"
#include "http/url.h"
#include "percentile.h"
#include "runtime/clock.h"
#include "store/testing/testdb.h"

namespace {

struct Portal {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2026} / 3 / 2}};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  handler::Handler h;
  std::string owner = t.AddOwner("landlord@example.com");
  std::string profile = "0000beef-0000-4000-8000-00000000beef";

  Portal() {
    cfg.AppEnv = "test";
    cfg.AppDomain = "tallowbrook.test";
    cfg.SecretKey = std::string(64, 's');
    h.Cfg = &cfg;
    h.DB = &t.db();
    h.Clock = &clock;
    t->ExecNoRLS("INSERT INTO tenant_profiles (id, email, full_name, email_verified_at) VALUES ($1, 'tia@example.com', "
                 "'Tia', '2026-01-01 00:00:00')",
                 {profile});
    for (int i = 0; i < 3; ++i) {
      const std::string n = std::to_string(i);
      const std::string prop = "00000000-0000-4000-8000-00000000000" + n, ten = "00000000-0000-4000-9000-00000000000" + n,
                        tn = "00000000-0000-4000-a000-00000000000" + n;
      t->ExecNoRLS("INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1, $2, $3, 'Auckland')",
                   {prop, owner, n + " Kauri Road"});
      t->ExecNoRLS("INSERT INTO rent_schedule (owner_id, property_id, effective_date, weekly_rent_cents, payment_frequency) "
                   "VALUES ($1, $2, '2016-01-01', 50000, 'weekly')",
                   {owner, prop});
      t->ExecNoRLS("INSERT INTO tenants (id, owner_id, full_name, email) VALUES ($1, $2, 'Tia', 'tia@example.com')",
                   {tn, owner});
      t->ExecNoRLS("INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, activated_at) VALUES ($1, $2, "
                   "$3, $4, '2016-06-01', '2016-06-01 00:00:00')",
                   {ten, owner, prop, tn});
      t->ExecNoRLS("INSERT OR IGNORE INTO tenancy_tenants (tenancy_id, tenant_id, owner_id) VALUES ($1, $2, $3)",
                   {ten, tn, owner});
      t->ExecNoRLS(
          "WITH RECURSIVE k(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM k WHERE j < 499) "
          "INSERT INTO transactions (id, owner_id, txn_date, amount_cents, description, match_status) "
          "SELECT printf('%08x-%04x-4000-8000-000000000000', j, $2), $1, date('2016-06-01', '+' || (j * 7) || ' days'), "
          "50000, 'Rent', 'matched' FROM k",
          {owner, i});
      t->ExecNoRLS(
          "INSERT INTO transaction_matches (id, owner_id, transaction_id, tenancy_id, match_type) SELECT substr(id, 1, 19) "
          "|| '9000-000000000000', $1, id, $2, 'manual' "
          "FROM transactions WHERE substr(id, 10, 4) = printf('%04x', $3)",
          {owner, ten, i});
      t->ExecNoRLS(
          "WITH RECURSIVE k(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM k WHERE j < 199) "
          "INSERT INTO tenancy_messages (id, owner_id, tenancy_id, sender_role, body, created_at) SELECT "
          "printf('%08x-%04x-4000-b000-000000000000', j, $3), $1, $2, "
          "CASE WHEN j % 2 = 0 THEN 'tenant' ELSE 'owner' END, 'Message ' || j, datetime('2026-01-01', '+' || j || ' hours') "
          "FROM k",
          {owner, ten, i});
    }
    // 20,000 amenities within some 30 km of central Auckland; 100,000 addresses.
    t->ExecNoRLS(
        "WITH RECURSIVE k(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM k WHERE j < 19999) "
        "INSERT INTO amenities (id, category, name, lat, lng) SELECT printf('%08x-0000-4000-c000-000000000000', j), "
        "CASE j % 8 WHEN 0 THEN 'school' WHEN 1 THEN 'ece' "
        "WHEN 2 THEN 'supermarket' WHEN 3 THEN 'pharmacy' WHEN 4 THEN 'doctor' WHEN 5 THEN 'hospital' "
        "WHEN 6 THEN 'transit_stop' ELSE 'airport' END, 'Place ' || j, -36.85 + ((j * 7919) % 541) / 1000.0 - 0.27, "
        "174.76 + ((j * 104729) % 677) / 1000.0 - 0.34 FROM k");
    t->ExecNoRLS(
        "WITH RECURSIVE k(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM k WHERE j < 99999) "
        "INSERT INTO linz_addresses (address_id, full_address, gd2000_xcoord, gd2000_ycoord) SELECT j + 1, "
        "(j % 400 + 1) || ' Street' || (j / 400) || ' Road, Suburb ' || (j % 97) || ', Auckland', 174.7 + (j % 1000) / "
        "10000.0, -36.8 - (j / 1000) / 10000.0 FROM k");
  }

  http::Request request(const std::string& target) {
    http::Request req;
    req.method = "GET";
    http::SetTarget(req, target);
    req.host = "apply.tallowbrook.test";
    req.ctx.locale = "en";
    req.ctx.csrfToken = std::string(64, 'c');
    req.ctx.profileID = profile;
    return req;
  }
};

Portal& fixture() {
  static Portal f;
  return f;
}

void BM_MyTenancy(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    http::Request req = f.request("/apply/my-tenancy");
    http::Response res;
    handler::UIApplicantMyTenancyPage(f.h, req, res);
    if (res.status != 200 || res.body.find("2 Kauri Road") == std::string::npos) state.SkipWithError("no page");
  }
}
BENCHMARK(BM_MyTenancy)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(50)
    ->ComputeStatistics("p99", p99)->ReportAggregatesOnly(true);

void BM_ExplorerByPoint(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    http::Request req = f.request("/apply/neighbourhood?address=1+Kauri+Road&lat=-36.848500&lng=174.763300");
    http::Response res;
    handler::UIApplicantNeighbourhood(f.h, req, res);
    if (res.status != 200 || res.body.find("Nearby amenities for") == std::string::npos) state.SkipWithError("no results");
  }
}
BENCHMARK(BM_ExplorerByPoint)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(50)
    ->ComputeStatistics("p99", p99)->ReportAggregatesOnly(true);

void BM_ExplorerByAddress(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    http::Request req = f.request("/apply/neighbourhood?address=17+Street42+Road+Auckland");
    http::Response res;
    handler::UIApplicantNeighbourhood(f.h, req, res);
    if (res.status != 200 || res.body.find("Nearby amenities for") == std::string::npos) state.SkipWithError("no results");
  }
}
BENCHMARK(BM_ExplorerByAddress)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(50)
    ->ComputeStatistics("p99", p99)->ReportAggregatesOnly(true);

}  // namespace
