// The money ledger of a large portfolio (500 properties, 5,000 tenancies, 100,000 transactions)
// on SQLite, whole requests in process: the list, its unmatched view and a page 100 cursors deep
// (each with the 99th percentile of 50 repetitions), run matching over 5,000 unmatched credits and
// the full CSV (time, and the growth of the peak resident set each adds). And one matched payment
// written as the match page writes it (the credit, its match, its status: the kept income follows
// by trigger), on SQLite and on PostgreSQL (a database of the cluster named by
// TB_TEST_PG_URL_FILE, as bench/run starts it, as the application role; read wall time there).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>

#include "handler/ledger/transactions.h"
#include "http/request.h"
#include "http/response.h"
#include "http/url.h"
#include "jurisdiction/todays.h"
#include "matching/matching.h"
#include "percentile.h"
#include "portfolio.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/ids.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"
#include "store/testing/testdb.h"

namespace {

using Fn = void (*)(handler::Handler&, http::Request&, http::Response&);

long peakKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

struct Big {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2026} / 3 / 2}};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  handler::Handler h;
  std::string owner;
  benchdata::Portfolio portfolio;
  std::string deepCursor;  // the "before" of the 101st page

  Big() {
    owner = t.AddOwner("bench@example.com");
    h.DB = &t.db();
    h.Cfg = &cfg;
    h.Clock = &clock;
    portfolio = benchdata::GeneratePortfolio(t.db(), owner);
    t->RefreshStatistics();  // statistics every pooled connection plans with, as the server has them
    // Walk 100 pages of the default view to the cursor of the next one.
    std::string target = "/app/transactions";
    for (int page = 0; page < 100; ++page) {
      http::Response res = get(handler::UITransactionsList, target);
      size_t at = res.body.find("before=");
      if (at == std::string::npos) throw std::runtime_error("transactions bench: no older page");
      std::string href = res.body.substr(at, res.body.find('"', at) - at);
      target = "/app/transactions?" + href;
    }
    deepCursor = target;
  }
  http::Response get(Fn fn, const std::string& target) {
    http::Request req;
    http::SetTarget(req, target);
    req.method = "GET";
    req.ctx.ownerID = owner;
    req.ctx.locale = "en";
    http::Response res;
    fn(h, req, res);
    if (res.status != 200) throw std::runtime_error("transactions bench: status " + std::to_string(res.status));
    return res;
  }
};

Big& fixture() {
  static Big f;
  return f;
}

void BM_TransactionsList(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.get(handler::UITransactionsList, "/app/transactions").body);
}
BENCHMARK(BM_TransactionsList)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

void BM_TransactionsUnmatched(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state)
    benchmark::DoNotOptimize(f.get(handler::UITransactionsList, "/app/transactions?filter=unmatched").body);
}
BENCHMARK(BM_TransactionsUnmatched)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

void BM_TransactionsPage100Deep(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.get(handler::UITransactionsList, f.deepCursor).body);
}
BENCHMARK(BM_TransactionsPage100Deep)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

// The whole pass over 5,000 unmatched credits, rolled back after each run so every run starts
// from the same ledger.
struct Rollback {};
void BM_RunMatching5000(benchmark::State& state) {
  auto& f = fixture();
  const long before = peakKiB();
  size_t made = 0;
  for (auto _ : state) {
    try {
      f.t.db().WithOwner(f.owner, [&](store::Querier& q) {
        made = matching::runMatchingTx(q, jurisdiction::Todays::On("2026-03-02")).size();
        throw Rollback{};
      });
    } catch (const Rollback&) {
    }
  }
  state.counters["matched"] = static_cast<double>(made);
  state.counters["peak_rss_growth_KiB"] = static_cast<double>(peakKiB() - before);
}
BENCHMARK(BM_RunMatching5000)->Unit(benchmark::kMillisecond)->Iterations(3);

// One matched payment of a tenancy (taking the portfolio's tenancies in turn), in one transaction.
void writeMatchedPayment(store::Store& db, const std::string& owner, const std::string& tenancy, long n) {
  db.WithOwner(owner, [&](store::Querier& q) {
    const std::string txn = runtime::New();
    q.Exec(
        "INSERT INTO transactions (id, owner_id, txn_date, description, amount_cents, source) "
        "VALUES ($1::uuid, $2::uuid, $3::date, 'RENT BENCH', $4, 'manual')",
        {txn, q.OwnerID(), n % 2 ? "2026-02-27" : "2026-03-01", std::int64_t{50000 + n % 97}});
    q.Exec(
        "INSERT INTO transaction_matches (id, owner_id, transaction_id, tenancy_id, match_type) "
        "VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, 'manual')",
        {runtime::New(), q.OwnerID(), txn, tenancy});
    q.Exec("UPDATE transactions SET match_status = 'matched' WHERE id = $1::uuid AND owner_id = $2::uuid",
           {txn, q.OwnerID()});
  });
}

void BM_MatchedPaymentWrite(benchmark::State& state) {
  auto& f = fixture();
  long n = 0;
  for (auto _ : state) {
    writeMatchedPayment(f.t.db(), f.owner, f.portfolio.tenancies[n % f.portfolio.tenancies.size()], n);
    ++n;
  }
}
BENCHMARK(BM_MatchedPaymentWrite)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(20)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

struct PgLedger {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2026} / 3 / 2}};
  std::unique_ptr<store::PostgresStore> db;
  const std::string owner = "b0000000-0000-4000-8000-000000000002";
  benchdata::Portfolio portfolio;

  PgLedger() {
    const std::string url = pgtest::NewMigratedDatabase("ledgerbench");
    store::PostgresOptions o;
    o.url = url;
    o.clock = &clock;
    db = store::PostgresStore::Open(o);
    db->ExecNoRLS(
        "INSERT INTO owners (id, email, full_name, jurisdiction) VALUES ($1::uuid, 'bench@example.com', "
        "'Benchmark Owner', 'NZ')",
        {owner});
    portfolio = benchdata::GeneratePortfolio(*db, owner);
    pgtest::AdminExec(url, "ANALYZE");
  }
};

void BM_MatchedPaymentWritePostgres(benchmark::State& state) {
  if (pgtest::AdminURL().empty()) {
    state.SkipWithError("no PostgreSQL cluster: set TB_TEST_PG_URL_FILE (bench/run starts one)");
    return;
  }
  static PgLedger f;
  long n = 0;
  for (auto _ : state) {
    writeMatchedPayment(*f.db, f.owner, f.portfolio.tenancies[n % f.portfolio.tenancies.size()], n);
    ++n;
  }
}
BENCHMARK(BM_MatchedPaymentWritePostgres)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(20)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

void BM_TransactionsFullCSV(benchmark::State& state) {
  auto& f = fixture();
  const long before = peakKiB();
  size_t bytes = 0;
  for (auto _ : state) bytes = f.get(handler::UITransactionsCSV, "/app/transactions/export.csv").body.size();
  state.counters["csv_bytes"] = static_cast<double>(bytes);
  state.counters["peak_rss_growth_KiB"] = static_cast<double>(peakKiB() - before);
}
BENCHMARK(BM_TransactionsFullCSV)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
