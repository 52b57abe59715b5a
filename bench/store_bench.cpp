// Store micro-benchmarks: rewriting a statement (cached and uncached), one owner scope with a small
// query, and scanning 10,000 rows.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "store/rewrite.h"
#include "store/sqlite/sqlite_store.h"

namespace {

// This text is rewritten but not executed, so its tables need not exist. It packs in PostgreSQL
// forms that SQLite does not accept as written, such as the :: casts, LATERAL, ILIKE, INTERVAL and
// OFFSET ahead of LIMIT.
const char* kStatement =
    "SELECT t.id, p.address, rs.weekly_rent_cents, COUNT(*) FILTER (WHERE a.status = 'open') AS open_count "
    "FROM tenancies t JOIN properties p ON p.id = t.property_id "
    "LEFT JOIN LATERAL (SELECT weekly_rent_cents FROM rent_schedule WHERE tenancy_id = t.id "
    "ORDER BY effective_date DESC LIMIT 1) rs ON true "
    "LEFT JOIN arrears a ON a.tenancy_id = t.id "
    "WHERE t.owner_id = current_setting('app.current_owner_id')::uuid AND t.start_date <= $1::date "
    "AND p.address ILIKE $2 AND t.created_at > now() - INTERVAL '30 days' "
    "GROUP BY t.id, p.address ORDER BY t.start_date DESC NULLS LAST OFFSET 20 LIMIT 10";

void BM_RewriteUncached(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(store::RewriteSQL(kStatement));
}
BENCHMARK(BM_RewriteUncached);

// The call ahead of the loop does the first rewrite of this text, so the loop measures repeated
// calls on the same Rewriter.
void BM_RewriteCached(benchmark::State& state) {
  store::Rewriter rw;
  rw.Rewrite(kStatement);
  for (auto _ : state) benchmark::DoNotOptimize(rw.Rewrite(kStatement));
}
BENCHMARK(BM_RewriteCached);

// A store in a real file, named by process id so that two runs at once do not share it. The path
// must stay declared before the store, whose initializer reads it.
struct TempDB {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("tb_store_bench_" + std::to_string(::getpid()) + ".db");
  std::unique_ptr<store::SQLiteStore> db = store::SQLiteStore::Open(path.string());
  ~TempDB() {
    // Closes the store before its files are deleted. The -wal and -shm names are SQLite's
    // write-ahead log files; removing one that does not exist is not an error.
    db.reset();
    for (auto ext : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + ext);
  }
};

const char* kOwner = "aaaaaaaa-0000-4000-8000-000000000001";

// Table and row are made before the loop, so an iteration covers opening the owner scope, one
// lookup by primary key and leaving the scope.
void BM_WithOwnerSmallQuery(benchmark::State& state) {
  TempDB t;
  t.db->ExecNoRLS("CREATE TABLE properties (id TEXT PRIMARY KEY, owner_id TEXT, address TEXT)");
  t.db->ExecNoRLS("INSERT INTO properties (id, owner_id, address) VALUES ('p1', $1, '1 Queen St')", {kOwner});
  for (auto _ : state) {
    std::string address;
    t.db->WithOwner(kOwner, [&](store::Querier& q) {
      q.QueryRow("SELECT address FROM properties WHERE id = $1 AND owner_id = $2", {"p1", q.OwnerID()}).Scan(address);
    });
    benchmark::DoNotOptimize(address);
  }
}
BENCHMARK(BM_WithOwnerSmallQuery);

void BM_Scan10000Rows(benchmark::State& state) {
  TempDB t;
  t.db->ExecNoRLS(
      "CREATE TABLE txns (id INTEGER PRIMARY KEY, owner_id TEXT, txn_date TEXT, amount_cents INTEGER, memo TEXT)");
  t.db->ExecNoRLS(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
      "INSERT INTO txns (owner_id, txn_date, amount_cents, memo) SELECT $1, '2025-03-01', i * 7, 'rent ' || i FROM n",
      {kOwner});
  for (auto _ : state) {
    std::int64_t sum = 0;
    t.db->WithOwnerRead(kOwner, [&](store::Querier& q) {
      auto rows = q.Query("SELECT id, txn_date, amount_cents, memo FROM txns WHERE owner_id = $1", {q.OwnerID()});
      std::int64_t id, cents;
      std::string date, memo;
      while (rows.Next()) {
        // All four columns are read although the sum needs one, so the cost of converting text
        // counts too. The two strings are reused from row to row.
        rows.Scan(id, date, cents, memo);
        sum += cents;
      }
    });
    benchmark::DoNotOptimize(sum);
  }
  // Reports rows per second. The 10000 must equal the number of rows inserted above, all of which
  // belong to kOwner and pass the filter.
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Scan10000Rows);

}  // namespace
