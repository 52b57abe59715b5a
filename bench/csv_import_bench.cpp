// The confirmed statement import of 100,000 lines into a fresh SQLite store: the statement parsed,
// every line tested against the ledger by the duplicate rule and inserted by the confirm's code
// (importStatementLines), beside the reference of one prepared INSERT of the same rows in one
// transaction, in the same run. Lines per second of each are reported; the import's target is at
// least half the reference's rate.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "csvimport/csvimport.h"
#include "handler/banking/csv_import.h"
#include "runtime/clock.h"
#include "runtime/ids.h"
#include "store/store.h"
#include "store/testing/testdb.h"

namespace {

constexpr int kLines = 100000;

// A statement in the system's own layout: 100,000 lines over about three years, rent credits
// and bills of varied amounts.
const std::string& statement() {
  static const std::string text = [] {
    std::string s = "Date,Description,Amount,Reference\n";
    s.reserve(kLines * 48);
    const char* payers[] = {"J SMITH RENT", "A NGATA RENT", "POWER CO", "WATER RATES", "PLUMBER", "K LEE BOND"};
    for (int i = 0; i < kLines; ++i) {
      int day = 1 + i % 28, month = 1 + (i / 28) % 12, year = 2023 + (i / 336) % 3;
      int cents = (i % 3 == 0 ? -1 : 1) * (1000 + (i * 7919) % 900000);
      char line[128];
      std::snprintf(line, sizeof line, "%02d/%02d/%d,%s %d,%d.%02d,REF%d\n", day, month, year, payers[i % 6], i % 97,
                    cents / 100, (cents < 0 ? -cents : cents) % 100, i);
      s += line;
    }
    return s;
  }();
  return text;
}

struct Fresh {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2026} / 3 / 2}};
  std::unique_ptr<storetest::TestDB> t;
  std::string owner;
  Fresh() : t(std::make_unique<storetest::TestDB>(store::SQLiteOptions{&clock})) { owner = t->AddOwner("b@example.com"); }
};

std::vector<handler::ImportLine> linesOf(const csvimport::Result& r) {
  std::vector<handler::ImportLine> out;
  out.reserve(r.Rows.size());
  for (const auto& row : r.Rows)
    out.push_back({row.ImportHash, row.Date, row.Description, row.AmountCents, row.TxnType, row.Reference,
                   row.Particulars, row.Code, row.OtherAccount});
  return out;
}

void BM_ConfirmImport100k(benchmark::State& state) {
  long imported = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Fresh f;
    state.ResumeTiming();
    csvimport::Result r = csvimport::Parse(statement());
    auto lines = linesOf(r);
    f.t->db().WithOwner(f.owner, [&](store::Querier& q) { imported = handler::importStatementLines(q, lines).imported; });
    state.PauseTiming();
    f.t.reset();
    state.ResumeTiming();
  }
  if (imported != kLines) state.SkipWithError("not every line was imported");
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ConfirmImport100k)->Unit(benchmark::kMillisecond)->Iterations(3);

// The reference: the parsed rows by one prepared single-row INSERT, all in one transaction.
void BM_RawInsert100k(benchmark::State& state) {
  const auto lines = linesOf(csvimport::Parse(statement()));
  for (auto _ : state) {
    state.PauseTiming();
    Fresh f;
    state.ResumeTiming();
    f.t->db().WithOwner(f.owner, [&](store::Querier& q) {
      for (const auto& l : lines)
        q.Exec("INSERT INTO transactions (id, owner_id, txn_date, description, amount_cents, txn_type, meta_reference, "
               "source, import_hash) VALUES ($1::uuid, $2::uuid, $3::date, $4, $5, $6, $7, 'csv_import', $8)",
               {runtime::New(), q.OwnerID(), l.Date, l.Description, l.AmountCents, l.TxnType, l.Reference, l.Hash});
    });
    state.PauseTiming();
    f.t.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_RawInsert100k)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
