// The registration core without bcrypt (the hash is made once beforehand) against 100,000 owners
// on SQLite: a new address (lookup, insert with its own alias), and a re-registration of an
// unverified address (lookup, the submission replacing the earlier one). p99 over 50 repetitions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "auth/input_rules.h"
#include "handler/auth/register.h"
#include "percentile.h"
#include "runtime/clock.h"
#include "store/testing/testdb.h"

namespace {

struct HundredThousandOwners {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2026} / 3 / 2}};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  const std::string hash = "$2b$12$abcdefghijklmnopqrstuuAbCdEfGhIjKlMnOpQrStUvWxYz01234";

  HundredThousandOwners() {
    // Each with a distinct alias (a base-26 spelling of its number), some unverified.
    t->ExecNoRLS(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999) "
        "INSERT INTO owners (id, email, full_name, email_alias, email_verified_at) "
        "SELECT lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-4' || substr(lower(hex(randomblob(2))), 2) "
        "|| '-a' || substr(lower(hex(randomblob(2))), 2) || '-' || lower(hex(randomblob(6))), "
        "'owner' || i || '@example.com', 'Owner ' || i, "
        "char(97 + i % 26, 97 + (i / 26) % 26, 97 + (i / 676) % 26, 97 + (i / 17576) % 26), "
        "CASE WHEN i % 10 = 0 THEN NULL ELSE '2026-01-01 00:00:00' END FROM n");
  }
  handler::NewAccount account(const std::string& email) const {
    handler::NewAccount a;
    a.email = email;
    a.fullName = "Bench Owner";
    a.passwordHash = hash;
    a.tokenHash = auth::sha256Hex(email);
    a.sourceLabel = "direct";
    return a;
  }
};

HundredThousandOwners& fixture() {
  static HundredThousandOwners f;
  return f;
}

void BM_RegisterNewAddress(benchmark::State& state) {
  auto& f = fixture();
  static int n = 0;
  for (auto _ : state) {
    auto r = handler::storeRegistration(f.t.db(), f.clock, f.account("new" + std::to_string(n++) + "@example.com"));
    if (r.outcome != handler::Stored::Created) state.SkipWithError("not created");
  }
}
BENCHMARK(BM_RegisterNewAddress)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

void BM_ReRegisterUnverified(benchmark::State& state) {
  auto& f = fixture();
  static int n = 0;
  for (auto _ : state) {
    auto r = handler::storeRegistration(f.t.db(), f.clock,
                                        f.account("owner" + std::to_string(10 * (n++ % 10000)) + "@example.com"));
    if (r.outcome != handler::Stored::Refreshed) state.SkipWithError("not refreshed");
  }
}
BENCHMARK(BM_ReRegisterUnverified)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

}  // namespace
