// The purge of one account marked for deletion 31 days ago: the benchmark portfolio (bench/portfolio.h:
// 500 properties, all with a LINZ address id, 5,000 tenancies, 100,000 transactions, with its
// activity, communications, reminders and inspections) beside a second account that keeps its one
// property, on SQLite and on PostgreSQL (a database of the cluster named by TB_TEST_PG_URL_FILE, as
// bench/run starts it). One purge per run, since it removes what it measures: the anonymised
// extract, the one transaction and the objects. Reported: wall time, the rows removed, and the
// growth of this process's resident peak during the purge (on PostgreSQL the server's own memory
// is not in it). bench/README.md says how to run it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "handler/settings/settings.h"
#include "portfolio.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "store/documents.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"
#include "store/testing/testdb.h"

namespace {

const runtime::TimePoint kNow = std::chrono::sys_days{std::chrono::year{2026} / 3 / 2} + std::chrono::hours{14};

long statusKB(const char* field) {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  return 0;
}

// Objects that are always there to remove.
struct NoDocs final : store::DocumentStore {
  void Delete(std::string_view) override {}
  std::string GetObject(std::string_view) override { return ""; }
  std::string PresignGet(std::string_view k, std::string_view) override { return std::string(k); }
  std::string PresignGetInline(std::string_view k, std::string_view) override { return std::string(k); }
  std::string PresignPut(std::string_view k, std::string_view) override { return std::string(k); }
  void PutObject(std::string_view, std::string_view, std::string_view) override {}
  void SetRetention(std::string_view, std::chrono::system_clock::time_point) override {}
};

// The portfolio written for `owner`, its properties given LINZ ids, the account marked 31 days ago.
void prepare(store::Store& db, const std::string& owner, const runtime::FakeClock& clock) {
  benchdata::PortfolioSize size;
  size.around = clock.Now();
  const benchdata::Portfolio p = benchdata::GeneratePortfolio(db, owner, size);
  db.WithOwner(owner, [&](store::Querier& q) {
    long linz = 100000;
    for (const auto& id : p.properties)
      q.Exec(
          "UPDATE properties SET linz_address_id = $1, capital_value_cents = 65000000 WHERE id = $2::uuid AND owner_id = $3::uuid",
          {linz++, id, q.OwnerID()});
    q.Exec("UPDATE owners SET deletion_requested_at = $1 WHERE id = $2::uuid",
           {clock.Now() - std::chrono::hours(24 * 31), q.OwnerID()});
  });
}

void purge(benchmark::State& state, handler::Handler& h, const std::string& owner) {
  {
    std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak
  }
  const long startKB = statusKB("VmRSS:");
  std::int64_t rows = 0;
  for (auto _ : state) {
    std::optional<handler::PurgeResult> r;
    try {
      r = handler::purgeAccount(h, owner, h.clock().Now() - std::chrono::hours(720));
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      return;
    }
    if (!r) {
      state.SkipWithError("purge bench: the account was not purged");
      return;
    }
    for (const auto& [table, n] : r->rows) rows += n;
  }
  state.counters["rows_removed"] = static_cast<double>(rows);
  state.counters["peak_rss_mb_above_start"] = static_cast<double>(statusKB("VmHWM:") - startKB) / 1024.0;
}

void BM_PurgeAccountSQLite(benchmark::State& state) {
  runtime::FakeClock clock{kNow};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  NoDocs docs;
  handler::Handler h;
  h.DB = &t.db();
  h.Cfg = &cfg;
  h.Clock = &clock;
  h.DocumentStore = &docs;
  const std::string owner = t.AddOwner("bench@example.com");
  const std::string other = t.AddOwner("other@example.com");
  t->ExecNoRLS(
      "INSERT INTO properties (id, owner_id, address_line1, city) VALUES "
      "('0b000000-0000-4000-8000-000000000001', $1, '1 Kauri St', 'Wellington')",
      {other});
  prepare(t.db(), owner, clock);
  t->Optimize();
  purge(state, h, owner);
}
BENCHMARK(BM_PurgeAccountSQLite)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1)->UseRealTime();

// The PostgreSQL database of the run, as the application role.
struct PgWorld {
  runtime::FakeClock clock{kNow};
  std::string url = pgtest::NewMigratedDatabase("purgebench");
  std::unique_ptr<store::PostgresStore> db;
  runtime::Config cfg;
  NoDocs docs;
  handler::Handler h;
  const std::string owner = "b0000000-0000-4000-8000-000000000001", other = "b0000000-0000-4000-8000-000000000002";

  PgWorld() {
    store::PostgresOptions o;
    o.url = url;
    o.clock = &clock;
    db = store::PostgresStore::Open(o);
    db->ExecNoRLS(
        "INSERT INTO owners (id, email, full_name, jurisdiction) VALUES ($1::uuid, 'bench@example.com', 'Bench', 'NZ'), "
        "($2::uuid, 'other@example.com', 'Other', 'NZ')",
        {owner, other});
    db->WithOwner(other, [&](store::Querier& q) {
      q.Exec(
          "INSERT INTO properties (id, owner_id, address_line1, city) VALUES "
          "('0b000000-0000-4000-8000-000000000001', $1::uuid, '1 Kauri St', 'Wellington')",
          {q.OwnerID()});
    });
    h.DB = db.get();
    h.Cfg = &cfg;
    h.Clock = &clock;
    h.DocumentStore = &docs;
    prepare(*db, owner, clock);
    pgtest::AdminExec(url, "ANALYZE");
  }
};

void BM_PurgeAccountPostgres(benchmark::State& state) {
  if (pgtest::AdminURL().empty()) {
    state.SkipWithError("no PostgreSQL cluster: set TB_TEST_PG_URL_FILE (bench/run starts one)");
    return;
  }
  try {
    PgWorld w;
    purge(state, w.h, w.owner);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}
BENCHMARK(BM_PurgeAccountPostgres)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1)->UseRealTime();

}  // namespace
