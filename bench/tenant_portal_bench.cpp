// The tenant portal on SQLite: the my-tenancy page and the maintenance request form of a profile
// with 3 tenancies of 500 matched payments and 200 messages each, and the neighbourhood explorer
// over 20,000 amenities and 100,000 national addresses (by coordinates, and by a typed address that
// is geocoded first). The same my-tenancy page on PostgreSQL as the application role (row-level
// security on), on a platform of 12,000 and of 120,000 other tenants with a current tenancy for
// every tenth (needs TB_TEST_PG_URL_FILE, which bench/run sets). p99 over 50 repetitions.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>

#include "handler/handler.h"
#include "handler/tenant_portal/maintenance.h"
#include "handler/tenant_portal/neighbourhood.h"
#include "handler/tenant_portal/tenancy.h"
#include "http/url.h"
#include "percentile.h"
#include "runtime/clock.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"
#include "store/testing/testdb.h"

namespace {

// The member order matters: the store takes the address of the clock, and the owner's initializer
// inserts through the store, so both must come first. The handler points into this object, which
// therefore must not be moved.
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
    // The profile has no id in common with the tenant rows inserted below; what they share is the
    // name and the email address, so keep those the same in both places.
    t->ExecNoRLS(
        "INSERT INTO tenant_profiles (id, email, full_name, email_verified_at) VALUES ($1, 'tia@example.com', "
        "'Tia', '2026-01-01 00:00:00')",
        {profile});
    // The loop number is the last digit of the fixed ids, which keeps them valid for up to ten
    // tenancies; a two-digit number would make the last group too long. Note that ten goes into
    // tenancies.id and tn into tenants.id.
    for (int i = 0; i < 3; ++i) {
      const std::string n = std::to_string(i);
      const std::string prop = "00000000-0000-4000-8000-00000000000" + n,
                        ten = "00000000-0000-4000-9000-00000000000" + n, tn = "00000000-0000-4000-a000-00000000000" + n;
      t->ExecNoRLS("INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1, $2, $3, 'Auckland')",
                   {prop, owner, n + " Kauri Road"});
      t->ExecNoRLS(
          "INSERT INTO rent_schedule (owner_id, property_id, effective_date, weekly_rent_cents, payment_frequency) "
          "VALUES ($1, $2, '2016-01-01', 50000, 'weekly')",
          {owner, prop});
      t->ExecNoRLS("INSERT INTO tenants (id, owner_id, full_name, email) VALUES ($1, $2, 'Tia', 'tia@example.com')",
                   {tn, owner});
      t->ExecNoRLS(
          "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, activated_at) VALUES ($1, $2, "
          "$3, $4, '2016-06-01', '2016-06-01 00:00:00')",
          {ten, owner, prop, tn});
      // OR IGNORE leaves an existing row for this pair in place instead of failing on the
      // duplicate.
      t->ExecNoRLS("INSERT OR IGNORE INTO tenancy_tenants (tenancy_id, tenant_id, owner_id) VALUES ($1, $2, $3)",
                   {ten, tn, owner});
      // The id carries the payment number in its first group and the tenancy number in its second,
      // so the three passes cannot collide: payment 5 of tenancy 1 is
      // 00000005-0001-4000-8000-000000000000. Payments are a week apart, from 2016-06-01 to day
      // 499 * 7 = 3493, which is 2025-12-24.
      t->ExecNoRLS(
          "WITH RECURSIVE k(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM k WHERE j < 499) "
          "INSERT INTO transactions (id, owner_id, txn_date, amount_cents, description, match_status) "
          "SELECT printf('%08x-%04x-4000-8000-000000000000', j, $2), $1, date('2016-06-01', '+' || (j * 7) || ' days'), "
          "50000, 'Rent', 'matched' FROM k",
          {owner, i});
      // Characters 10 to 13 of the id are the tenancy number, so the filter picks the 500 payments
      // just inserted and not those of earlier passes. The match id keeps the first 19 characters,
      // such as 00000005-0001-4000-, and changes the next group to 9000.
      t->ExecNoRLS(
          "INSERT INTO transaction_matches (id, owner_id, transaction_id, tenancy_id, match_type) SELECT substr(id, 1, 19) "
          "|| '9000-000000000000', $1, id, $2, 'manual' "
          "FROM transactions WHERE substr(id, 10, 4) = printf('%04x', $3)",
          {owner, ten, i});
      // Tenant and owner take turns, one message an hour from 2026-01-01. The last, number 199, is
      // from 07:00 on 9 January, before the clock's date.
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
    // Row j has house number j % 400 + 1 on street j / 400, which makes 250 streets of 400 houses.
    // The address searched for below comes from j = 16816: 16816 % 400 + 1 = 17, 16816 / 400 = 42,
    // so the row reads "17 Street42 Road, Suburb 35, Auckland", at longitude 174.7816 and latitude
    // -36.8016. The x column holds the longitude and the y column the latitude.
    t->ExecNoRLS(
        "WITH RECURSIVE k(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM k WHERE j < 99999) "
        "INSERT INTO linz_addresses (address_id, full_address, gd2000_xcoord, gd2000_ycoord) SELECT j + 1, "
        "(j % 400 + 1) || ' Street' || (j / 400) || ' Road, Suburb ' || (j % 97) || ', Auckland', 174.7 + (j % 1000) / "
        "10000.0, -36.8 - (j / 1000) / 10000.0 FROM k");
  }

  // The handlers are called directly, so the tenant's profile, the locale and the form token are
  // set here by hand. A new request is built in each iteration, and that small cost is part of the
  // measured time.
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

// Made on the first call, ahead of the caller's loop, and then shared by the four SQLite
// benchmarks.
Portal& fixture() {
  static Portal f;
  return f;
}

void BM_MyTenancy(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    http::Request req = f.request("/apply/my-tenancy");
    http::Response res;
    handler::UITenantPortalTenancyPage(f.h, req, res);
    // The status alone would not show that the tenancies were found. "2 Kauri Road" is the address
    // of the last property inserted, so the page must contain data from the fixture to pass.
    if (res.status != 200 || res.body.find("2 Kauri Road") == std::string::npos) state.SkipWithError("no page");
  }
}
BENCHMARK(BM_MyTenancy)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

// The maintenance request form of the same tenant: the tenancies to choose from.
void BM_TenantMaintenance(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    http::Request req = f.request("/apply/maintenance");
    http::Response res;
    handler::UITenantPortalMaintenancePage(f.h, req, res);
    if (res.status != 200 || res.body.find("2 Kauri Road") == std::string::npos) state.SkipWithError("no page");
  }
}
BENCHMARK(BM_TenantMaintenance)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

// The point lies close to the middle of the generated amenities, which span latitudes -37.12 to
// -36.58 and longitudes 174.42 to 175.096, so there are places on every side of it. The heading
// checked for tells a page of results from an empty form.
void BM_ExplorerByPoint(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    http::Request req = f.request("/apply/neighbourhood?address=1+Kauri+Road&lat=-36.848500&lng=174.763300");
    http::Response res;
    handler::UITenantPortalNeighbourhood(f.h, req, res);
    if (res.status != 200 || res.body.find("Nearby amenities for") == std::string::npos)
      state.SkipWithError("no results");
  }
}
BENCHMARK(BM_ExplorerByPoint)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

void BM_ExplorerByAddress(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    // No coordinates are given, so the address table has to supply them. The plus signs stand for
    // spaces, and the street name must keep the generated spelling, "Street42" without a space.
    http::Request req = f.request("/apply/neighbourhood?address=17+Street42+Road+Auckland");
    http::Response res;
    handler::UITenantPortalNeighbourhood(f.h, req, res);
    if (res.status != 200 || res.body.find("Nearby amenities for") == std::string::npos)
      state.SkipWithError("no results");
  }
}
BENCHMARK(BM_ExplorerByAddress)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

// The profile's three tenancies on PostgreSQL among `others` tenants of 1,000 other accounts, ten
// tenants a property and the last of each property's ten tenancies current, written as the
// cluster's superuser in a few statements.
struct PostgresPortal {
  // Declared before the store, which is given its address, so that it is still there when the
  // store is destroyed.
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2026} / 3 / 2}};
  std::unique_ptr<store::PostgresStore> db;
  runtime::Config cfg;
  handler::Handler h;
  const std::string owner = "c0000000-0000-4000-8000-000000000001";
  const std::string profile = "0000beef-0000-4000-8000-00000000beef";

  // Each size gets a database of its own. Rows are written through AdminExec because a PostgreSQL
  // superuser is not bound by row-level security, which lets one statement insert for all the
  // accounts; the page itself is read through the store opened here.
  explicit PostgresPortal(long others) {
    const std::string url = pgtest::NewMigratedDatabase("portalbench");
    store::PostgresOptions o;
    o.url = url;
    o.clock = &clock;
    db = store::PostgresStore::Open(o);
    cfg.AppEnv = "test";
    cfg.AppDomain = "tallowbrook.test";
    cfg.SecretKey = std::string(64, 's');
    h.Cfg = &cfg;
    h.DB = db.get();
    h.Clock = &clock;
    // The count should be a multiple of ten. With 12000 tenants there are 1200 properties,
    // numbered 0 to 1199, and tenant 11999 lives in 1199; with 12005 the last five would refer to
    // property 1200, which is not created.
    const std::string n = std::to_string(others), props = std::to_string(others / 10);
    pgtest::AdminExec(url,
                      "INSERT INTO owners (id, email, full_name, jurisdiction) SELECT ('d0000000-0000-4000-8000-' || "
                      "lpad(i::text, 12, '0'))::uuid, 'owner' || i || '@example.com', 'Owner ' || i, 'NZ' "
                      "FROM generate_series(0, 999) i");
    pgtest::AdminExec(
        url,
        "INSERT INTO properties (id, owner_id, address_line1, city) SELECT ('e0000000-0000-4000-8000-' || "
        "lpad(p::text, 12, '0'))::uuid, ('d0000000-0000-4000-8000-' || lpad((p % 1000)::text, 12, '0'))::uuid, "
        "p || ' Main St', 'Wellington' FROM generate_series(0, " +
            props + " - 1) p");
    // Tenant t gets the owner t / 10 % 1000, which is also the owner of property t / 10 above, so
    // that tenant, property and tenancy agree. Tenant 11987 belongs to property 1198 and owner
    // 198.
    pgtest::AdminExec(
        url,
        "INSERT INTO tenants (id, owner_id, full_name, email) SELECT ('f0000000-0000-4000-8000-' || "
        "lpad(t::text, 12, '0'))::uuid, ('d0000000-0000-4000-8000-' || lpad((t / 10 % 1000)::text, 12, '0'))::uuid, "
        "'Tenant ' || t, 'tenant' || t || '@example.com' FROM generate_series(0, " +
            n + " - 1) t");
    // Each property's ten tenancies follow one another in blocks of 365 days. The ninth ends on
    // day 8 * 365 + 364 = 3284, 2024-12-28, and the tenth starts the next day with no end date, so
    // one in ten is current: 1200 of 12000.
    pgtest::AdminExec(
        url,
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date, activated_at) "
        "SELECT ('f1000000-0000-4000-8000-' || lpad(t::text, 12, '0'))::uuid, "
        "('d0000000-0000-4000-8000-' || lpad((t / 10 % 1000)::text, 12, '0'))::uuid, "
        "('e0000000-0000-4000-8000-' || lpad((t / 10)::text, 12, '0'))::uuid, "
        "('f0000000-0000-4000-8000-' || lpad(t::text, 12, '0'))::uuid, date '2016-01-01' + (t % 10) * 365, "
        "CASE WHEN t % 10 = 9 THEN NULL ELSE date '2016-01-01' + (t % 10) * 365 + 364 END, now() "
        "FROM generate_series(0, " +
            n + " - 1) t");
    pgtest::AdminExec(url, "INSERT INTO owners (id, email, full_name, jurisdiction) VALUES ('" + owner +
                               "', 'landlord@example.com', 'Landlord', 'NZ')");
    pgtest::AdminExec(url, "INSERT INTO tenant_profiles (id, email, full_name, email_verified_at) VALUES ('" + profile +
                               "', 'tia@example.com', 'Tia', '2026-01-01 00:00:00')");
    // The same three tenancies, payments and messages as in the SQLite fixture, with the same ids,
    // so the two page benchmarks show comparable content. The values are joined into the SQL text,
    // so they must not contain quotes.
    for (int i = 0; i < 3; ++i) {
      const std::string k = std::to_string(i), prop = "00000000-0000-4000-8000-00000000000" + k,
                        ten = "00000000-0000-4000-9000-00000000000" + k, tn = "00000000-0000-4000-a000-00000000000" + k;
      pgtest::AdminExec(url, "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ('" + prop + "', '" +
                                 owner + "', '" + k + " Kauri Road', 'Auckland')");
      pgtest::AdminExec(url,
                        "INSERT INTO rent_schedule (owner_id, property_id, effective_date, weekly_rent_cents, "
                        "payment_frequency) VALUES ('" +
                            owner + "', '" + prop + "', '2016-01-01', 50000, 'weekly')");
      pgtest::AdminExec(url, "INSERT INTO tenants (id, owner_id, full_name, email) VALUES ('" + tn + "', '" + owner +
                                 "', 'Tia', 'tia@example.com')");
      pgtest::AdminExec(
          url, "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, activated_at) VALUES ('" +
                   ten + "', '" + owner + "', '" + prop + "', '" + tn + "', '2016-06-01', '2016-06-01')");
      // A piece of SQL that ends inside an open string literal; each use adds the last two groups,
      // the closing quote and the cast. For j = 10 in tenancy 2 it starts 0000000a-0002-4000-,
      // followed by 8000 for the payment, 9000 for its match and b000 for a message.
      const std::string txn = "lpad(to_hex(j), 8, '0') || '-" + std::string(3, '0') + k + "-4000-";
      pgtest::AdminExec(url,
                        "INSERT INTO transactions (id, owner_id, txn_date, amount_cents, description, match_status) "
                        "SELECT (" +
                            txn + "8000-000000000000')::uuid, '" + owner +
                            "', date '2016-06-01' + j * 7, 50000, 'Rent', 'matched' FROM generate_series(0, 499) j");
      // Both ids come from the same j, so match j points at payment j of this tenancy.
      pgtest::AdminExec(
          url, "INSERT INTO transaction_matches (id, owner_id, transaction_id, tenancy_id, match_type) SELECT (" + txn +
                   "9000-000000000000')::uuid, '" + owner + "', (" + txn + "8000-000000000000')::uuid, '" + ten +
                   "', 'manual' FROM generate_series(0, 499) j");
      pgtest::AdminExec(
          url, "INSERT INTO tenancy_messages (id, owner_id, tenancy_id, sender_role, body, created_at) SELECT (" + txn +
                   "b000-000000000000')::uuid, '" + owner + "', '" + ten +
                   "', CASE WHEN j % 2 = 0 THEN 'tenant' ELSE 'owner' END, 'Message ' || j, "
                   "timestamp '2026-01-01' + j * interval '1 hour' FROM generate_series(0, 199) j");
    }
    // Gives the planner statistics for the newly loaded tables before anything is timed.
    // PostgreSQL refuses VACUUM inside a transaction block, so it has to be sent as a statement of
    // its own.
    pgtest::AdminExec(url, "VACUUM ANALYZE");
  }
};

// The platform of `others` tenants, made once per size.
PostgresPortal& postgresPortal(long others) {
  static std::map<long, std::unique_ptr<PostgresPortal>> made;
  // The lookup inserts a null pointer for a new size. If building the platform throws, the entry
  // stays null and the next call tries again.
  auto& p = made[others];
  if (!p) p = std::make_unique<PostgresPortal>(others);
  return *p;
}

void BM_MyTenancyPostgres(benchmark::State& state) {
  // Checked before the fixture is requested, since building it needs the cluster.
  if (pgtest::AdminURL().empty()) {
    state.SkipWithError("no PostgreSQL cluster: set TB_TEST_PG_URL_FILE (bench/run starts one)");
    return;
  }
  auto& f = postgresPortal(state.range(0));
  for (auto _ : state) {
    // Carries the same fields as Portal::request, without building the SQLite fixture.
    http::Request req;
    req.method = "GET";
    http::SetTarget(req, "/apply/my-tenancy");
    req.host = "apply.tallowbrook.test";
    req.ctx.locale = "en";
    req.ctx.csrfToken = std::string(64, 'c');
    req.ctx.profileID = f.profile;
    http::Response res;
    handler::UITenantPortalTenancyPage(f.h, req, res);
    if (res.status != 200 || res.body.find("2 Kauri Road") == std::string::npos) state.SkipWithError("no page");
  }
}
// The queries run in the database server's process, so this process's CPU time would leave them
// out; wall-clock time includes them. The two arguments show how the page's time changes when the
// platform has ten times as many tenants.
BENCHMARK(BM_MyTenancyPostgres)
    ->Arg(12000)
    ->Arg(120000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->UseRealTime()
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

}  // namespace
