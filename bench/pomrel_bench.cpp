// The instance's payment-reputation collection over 5,000 current tenancies of 100 weekly periods
// each (every period paid, 500,000 matched credits) on SQLite: the whole run, writing 500,000
// outbox rows the first time and rewriting them after. Reports the time of a run and the process's
// peak resident set (counter "peak_rss_mb").
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sys/resource.h>

#include "handler/selfhosted/reputation.h"
#include "runtime/clock.h"
#include "store/testing/testdb.h"

namespace {

// The benchmark checks its row count against the product of these two, 500,000, so either can be
// changed alone.
constexpr int kTenancies = 5000;
constexpr int kPeriods = 100;

// The database must be declared before the owner, whose initialiser adds an account to it.
struct Outbox {
  storetest::TestDB t;
  std::string owner = t.AddOwner("bench@example.com");
  const rent::Date today = std::chrono::sys_days{std::chrono::year{2026} / 3 / 2};
  Outbox() {
    // 99 weeks back, so that the hundredth period begins on today itself: 693 days before
    // 2026-03-02 is 2024-04-08.
    const rent::Date start = today - std::chrono::days(7 * (kPeriods - 1));
    // Builds a repeatable id, unique by kind, tenancy and period. Kind 'x' is 0078 in hex, so
    // ('x', 1, 2) gives 00000001-0078-4000-8002-000000000002; the modulo keeps the fourth group at
    // four digits.
    auto id = [](char kind, int i, int j) {
      return fmt::format("{:08x}-{:04x}-4000-8{:03x}-{:012x}", i, kind, j % 4096, j);
    };
    t.db().WithOwner(owner, [&](store::Querier& q) {
      for (int i = 0; i < kTenancies; ++i) {
        const std::string p = id('p', i, 0), tn = id('n', i, 0), ty = id('t', i, 0);
        q.Exec("INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1, $2, 'Bench Rd', 'Napier')",
               {p, owner});
        q.Exec("INSERT INTO tenants (id, owner_id, full_name, email) VALUES ($1, $2, 'T', $3)",
               {tn, owner, fmt::format("tenant{}@example.nz", i)});
        q.Exec(
            "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, activated_at) "
            "VALUES ($1, $2, $3, $4, $5, '2024-01-01 00:00:00')",
            {ty, owner, p, tn, rent::FormatDate(start)});
        q.Exec(
            "INSERT INTO rent_schedule (id, owner_id, property_id, effective_date, weekly_rent_cents) VALUES ($1, $2, $3, $4, 50000)",
            {id('r', i, 0), owner, p, rent::FormatDate(start)});
        // Each payment equals the weekly rent and lands 0 to 4 days into its own week. Period 8
        // starts on day 56 and is paid on day 59, before the next begins on day 63.
        for (int k = 0; k < kPeriods; ++k) {
          const std::string tx = id('x', i, k);
          q.Exec(
              "INSERT INTO transactions (id, owner_id, account_id, txn_date, description, amount_cents, txn_type, "
              "match_status, source) VALUES ($1, $2, 'acc', $3, 'rent', 50000, 'credit', 'matched', 'manual')",
              {tx, owner, rent::FormatDate(start + std::chrono::days(7 * k + (k % 5)))});
          q.Exec(
              "INSERT INTO transaction_matches (id, owner_id, transaction_id, tenancy_id, match_type) "
              "VALUES ($1, $2, $3, $4, 'manual')",
              {id('m', i, k), owner, tx, ty});
        }
      }
    });
    // Gathers statistics once the rows are in, so queries are planned for the loaded sizes.
    t->ExecNoRLS("ANALYZE");
  }
};

void BM_PomrelCollect(benchmark::State& state) {
  // Built once, outside the timed loop, and deliberately left undeleted, so no destructor runs at
  // exit.
  static Outbox* o = new Outbox();
  int written = 0;
  for (auto _ : state) written = handler::CollectPomrelPeriods(o->t.db(), o->today);
  // Holds the last run's count only; a rewriting run has to report the full number too.
  if (written != kTenancies * kPeriods)
    state.SkipWithError(fmt::format("wrote {} rows, want {}", written, kTenancies * kPeriods).c_str());
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  // Linux gives ru_maxrss in kilobytes, so 204,800 reads as 200. The peak covers the whole
  // process, seeding included.
  state.counters["peak_rss_mb"] = double(ru.ru_maxrss) / 1024.0;
  state.counters["rows"] = written;
}
// Three iterations on one database: the first inserts the outbox rows, the other two rewrite them,
// and the reported time is the mean of all three.
BENCHMARK(BM_PomrelCollect)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
