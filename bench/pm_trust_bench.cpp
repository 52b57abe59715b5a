// The trust ledger of a property manager with 500 client landlords and 40,000 ledger entries on
// SQLite: the ledger page (first page of all landlords, and one landlord's), the month's summary,
// whole requests in process with the 99th percentile of 50 repetitions; and generating last month's
// drafts for all 500 landlords (each with a property, a tenancy, two matched rent payments and an
// 8 % management fee), timed once per repetition with the drafts removed in between.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "handler/pm/statements.h"
#include "handler/pm/trust.h"
#include "http/request.h"
#include "http/response.h"
#include "http/url.h"
#include "jurisdiction/config.h"
#include "jurisdiction/context.h"
#include "percentile.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/ids.h"
#include "store/testing/testdb.h"

namespace {

using Fn = void (*)(handler::Handler&, http::Request&, http::Response&);

// 10:00 on 2026-03-02 in New Zealand.
const runtime::TimePoint kNow = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours{21};

// The clock comes before the database because members are built in declaration order and the
// store's options take its address. The handler keeps pointers to the other members, so an Office
// has to stay where it was built.
struct Office {
  runtime::FakeClock clock{kNow};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  handler::Handler h;
  std::string manager, firstContact;

  Office() {
    manager = t.AddOwner("pm-trust-bench@example.com", "NZ", "pm");
    h.DB = &t.db();
    h.Cfg = &cfg;
    h.Clock = &clock;
    static const char* kTypes[] = {"receipt", "fee", "expense", "receipt", "disbursement", "adjustment"};
    // The whole seed goes in through one owner-scoped call, as a single transaction for the
    // manager.
    t.db().WithOwner(manager, [&](store::Querier& q) {
      for (int c = 0; c < 500; ++c) {
        const std::string contact = runtime::New(), property = runtime::New(), tenant = runtime::New(),
                          tenancy = runtime::New();
        // The ids are made afresh in each process, so the first landlord's is kept here for the
        // one-landlord page to put in its address.
        if (c == 0) firstContact = contact;
        q.Exec("INSERT INTO landlord_contacts (id, owner_id, name) VALUES ($1::uuid, $2::uuid, $3)",
               {contact, manager, "Landlord " + std::to_string(1000 + c)});
        // This column ties rent to a landlord: a payment is matched to a tenancy, the tenancy
        // names the property, and the property names the landlord contact.
        q.Exec(
            "INSERT INTO properties (id, owner_id, address_line1, city, landlord_contact_id) VALUES ($1::uuid, $2::uuid, $3, "
            "'Auckland', $4::uuid)",
            {property, manager, std::to_string(c + 1) + " Kauri Rd", contact});
        q.Exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Tenant')",
               {tenant, manager});
        q.Exec(
            "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) VALUES ($1::uuid, $2::uuid, $3::uuid, "
            "$4::uuid, '2025-01-01')",
            {tenancy, manager, property, tenant});
        // In force from before both payments below, so the rate covers the month being drafted.
        q.Exec(
            "INSERT INTO fee_schedules (id, owner_id, landlord_contact_id, fee_type, rate_type, rate, effective_from) VALUES "
            "($1::uuid, $2::uuid, $3::uuid, 'management', 'percent', 8, '2025-01-01')",
            {runtime::New(), manager, contact});
        // Both dates fall in February 2026, the month before the fixed clock's. Each landlord thus
        // has 2 x 100,000 = 200,000 cents of rent for that month, of which 8 % is 16,000.
        for (auto date : {"2026-02-03", "2026-02-17"}) {
          const std::string txn = runtime::New();
          q.Exec(
              "INSERT INTO transactions (id, owner_id, txn_date, description, amount_cents, match_status) VALUES ($1::uuid, "
              "$2::uuid, $3::date, 'RENT', 100000, 'matched')",
              {txn, manager, date});
          q.Exec(
              "INSERT INTO transaction_matches (id, owner_id, transaction_id, tenancy_id, match_type) VALUES ($1::uuid, "
              "$2::uuid, $3::uuid, $4::uuid, 'manual')",
              {runtime::New(), manager, txn, tenancy});
        }
        // 80 entries for each of 500 landlords make the 40,000. They are inserted without a
        // statement_id, which is what lets the generate benchmark delete its own entries and leave
        // these.
        for (int e = 0; e < 80; ++e) {
          // Days stop at 28 so that every month has them, February included. Entry 30 gives day 30
          // % 28 + 1 = 3 and month 1 + 30 / 28 = 2, so 2025-02-03; the last, entry 79, falls on
          // 2025-03-24.
          const int day = e % 28 + 1, month = 1 + (e / 28) % 12;
          q.Exec(
              "INSERT INTO trust_ledger_entries (owner_id, entry_type, amount_cents, entry_date, landlord_contact_id, description, "
              "created_by) VALUES ($1::uuid, $2, $3, $4::date, $5::uuid, 'Entry', 'system')",
              {manager, kTypes[e % 6], 1000 + e,
               std::to_string(2025 + (e / 28) / 12) + "-" + (month < 10 ? "0" : "") + std::to_string(month) + "-" +
                   (day < 10 ? "0" : "") + std::to_string(day),
               contact});
        }
      }
    });
    t->Optimize();
  }
};

// Built on the first call and then shared by all benchmarks here. Callers fetch it before their
// timing loop, which keeps the seeding out of the figures.
Office& office() {
  static Office o;
  return o;
}

// Calls the handler directly, with no router or login in front, so the owner, account type, locale
// and jurisdiction a handler reads from the request context are filled in by hand.
http::Response call(Office& o, Fn fn, const std::string& method, const std::string& target) {
  http::Request req;
  http::SetTarget(req, target);
  req.method = method;
  req.ctx.ownerID = o.manager;
  req.ctx.ownerAccountType = "pm";
  req.ctx.locale = "en";
  jurisdiction::WithJurisdiction(req.ctx, jurisdiction::GetByCode("NZ"));
  http::Response res;
  fn(o.h, req, res);
  return res;
}

void page(benchmark::State& state, Fn fn, const std::string& target) {
  auto& o = office();
  std::string t = target;
  // The placeholder is 9 characters long, braces included. Targets without it pass through
  // unchanged, and the replacement is done once, before timing starts.
  if (auto at = t.find("{contact}"); at != std::string::npos) t.replace(at, 9, o.firstContact);
  for (auto _ : state) {
    auto res = call(o, fn, "GET", t);
    // An error page could be quicker to build than the real one, so any other status stops the run
    // instead of being timed.
    if (res.status != 200) throw std::runtime_error("pm trust bench: " + t + " status " + std::to_string(res.status));
    benchmark::DoNotOptimize(res.body);
  }
}

void BM_PMTrustLedger(benchmark::State& s) { page(s, handler::UIPMTrustLedger, "/app/pm/trust/ledger"); }
void BM_PMTrustLedgerOneLandlord(benchmark::State& s) {
  page(s, handler::UIPMTrustLedger, "/app/pm/trust/ledger?landlord_contact_id={contact}");
}
void BM_PMTrustReconcile(benchmark::State& s) {
  page(s, handler::UIPMTrustReconcile, "/app/pm/trust/reconcile?month=2025-06");
}

// Registered after the page benchmarks, so in the default order those read the ledger before this
// one changes it. The last run's drafts stay in the shared database.
void BM_PMGenerateAll(benchmark::State& state) {
  auto& o = office();
  for (auto _ : state) {
    state.PauseTiming();
    // Puts the data back as seeded, untimed. Rows that refer to a statement are removed or
    // unlinked first and the statements go last; on the first pass there is nothing to remove.
    o.t.db().WithOwner(o.manager, [&](store::Querier& q) {
      q.Exec("DELETE FROM trust_ledger_entries WHERE statement_id IS NOT NULL AND owner_id = $1::uuid", {o.manager});
      q.Exec("DELETE FROM owner_statement_lines WHERE owner_id = $1::uuid", {o.manager});
      q.Exec("UPDATE transactions SET disbursement_statement_id = NULL WHERE owner_id = $1::uuid", {o.manager});
      q.Exec("DELETE FROM owner_statements WHERE owner_id = $1::uuid", {o.manager});
    });
    state.ResumeTiming();
    auto res = call(o, handler::UIPMStatementsGenerateAll, "POST", "/app/pm/statements/generate-all");
    // The handler answers with a redirect, so the check is on its address, not the status. The 500
    // must equal the number of landlords seeded above: change one and the other has to follow.
    if (res.headers.Get("Location") != "/app/pm/statements?flash=flash.pm_genall_done|500|0")
      throw std::runtime_error("pm trust bench: generate-all answered " + res.headers.Get("Location"));
  }
}

// Each repetition yields the mean of its 20 requests, and p99 is taken over those 50 means, not
// over 1,000 single requests. The macro ends without a semicolon, which the line using it
// supplies.
#define PM_BENCH(fn)                  \
  BENCHMARK(fn)                       \
      ->Unit(benchmark::kMillisecond) \
      ->Iterations(20)                \
      ->Repetitions(50)               \
      ->ComputeStatistics("p99", p99) \
      ->ReportAggregatesOnly(true)
PM_BENCH(BM_PMTrustLedger);
PM_BENCH(BM_PMTrustLedgerOneLandlord);
PM_BENCH(BM_PMTrustReconcile);
// One iteration per repetition, so each figure is one full generation for 500 landlords, measured
// in wall-clock time.
BENCHMARK(BM_PMGenerateAll)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

}  // namespace
