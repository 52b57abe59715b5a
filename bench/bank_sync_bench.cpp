// The Akahu sync of a 200-line batch for the owner of a large ledger (100,000 transactions, 5,000
// unmatched credits) on SQLite, against the loopback Akahu: fetch, the duplicate tests per line,
// the inserts and the matching pass over every unmatched credit, in one transaction (the 99th
// percentile of 30 batches, each of new lines, after a first batch that matches the portfolio's
// matchable backlog, reported apart).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "bankfeed/provider.h"
#include "bankfeed/testing/fakes.h"
#include "handler/banking/bank_sync.h"
#include "handler/handler.h"
#include "portfolio.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/ids.h"
#include "store/testing/testdb.h"

namespace {

struct Big {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2026} / 3 / 2}};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  handler::Handler h;
  std::string owner;
  bankfake::FakeAkahu fake;
  int batch = 0;
  double firstBatchMs = 0;
  long firstBatchMatched = 0;

  Big() {
    owner = t.AddOwner("bench@example.com");
    h.DB = &t.db();
    h.Cfg = &cfg;
    h.Clock = &clock;
    cfg.TokenEncryptionKey = std::string(64, 'e');
    cfg.AkahuAppToken = fake.appToken;
    cfg.AkahuBaseURL = fake.baseURL();
    benchdata::GeneratePortfolio(t.db(), owner);
    t->ExecNoRLS("ANALYZE");
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      q.Exec(
          "INSERT INTO bank_connections (id, owner_id, provider, display_name, account_id, user_token) VALUES "
          "($1::uuid, $2::uuid, 'akahu', 'Rent', 'acc_1', $3)",
          {runtime::New(), owner, handler::encryptToken(h, fake.userToken)});
    });
  }
  // 200 new lines of the last week: a quarter credits of a rent-like amount, the rest debits.
  void nextBatch() {
    bankfake::json lines = bankfake::json::array();
    ++batch;
    for (int i = 0; i < 200; ++i) {
      const std::string id = "b" + std::to_string(batch) + "_" + std::to_string(i);
      lines.push_back(bankfake::FakeAkahu::Line(id, "2026-02-2" + std::to_string(i % 7) + "T01:00:00.000Z",
                                                i % 4 ? 10 + i : 450 + i % 3, i % 4 ? "DEBIT" : "CREDIT", "LINE " + id,
                                                "", "", "hash_" + id));
    }
    fake.pages = {lines};
  }
};

Big& fixture() {
  static Big f;
  return f;
}

void BM_AkahuSync200(benchmark::State& state) {
  Big& f = fixture();
  handler::BankSync sync(f.h);
  std::vector<double> ms;
  long inserted = 0, matched = 0;
  // The first sync of the portfolio also matches its backlog of matchable credits (about 2,500 of
  // the 5,000 unmatched), a one-off that is timed apart from the steady batches.
  if (f.batch == 0) {
    f.nextBatch();
    auto t0 = std::chrono::steady_clock::now();
    handler::SyncResult r = sync.runAkahuSync({}, f.owner, 14);
    f.firstBatchMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    f.firstBatchMatched = r.Matched;
  }
  for (auto _ : state) {
    state.PauseTiming();
    f.nextBatch();
    state.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    handler::SyncResult r = sync.runAkahuSync({}, f.owner, 14);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    if (r.Err) state.SkipWithError(r.Err->c_str());
    inserted += r.Inserted, matched += r.Matched;
  }
  std::sort(ms.begin(), ms.end());
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, static_cast<size_t>(0.99 * static_cast<double>(ms.size())))];
  state.counters["inserted_per_batch"] = static_cast<double>(inserted) / static_cast<double>(ms.size());
  state.counters["matched_total"] = static_cast<double>(matched);
  state.counters["first_batch_ms"] = f.firstBatchMs;
  state.counters["first_batch_matched"] = static_cast<double>(f.firstBatchMatched);
}
BENCHMARK(BM_AkahuSync200)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace
