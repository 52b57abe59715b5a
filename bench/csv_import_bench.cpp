// The confirmed statement import of 100,000 lines into a fresh SQLite store: the statement parsed,
// every line tested against the ledger by the duplicate rule and inserted by the confirm's code
// (importStatementLines), beside the reference of one prepared INSERT of the same rows in one
// transaction, in the same run. Lines per second of each are reported; the import's target is at
// least half the reference's rate. Then the pages a landlord sees of the same statement: the
// upload that keeps the read lines and the preview's first page (its size is the "html_bytes"
// counter), and the confirm with its background import to the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "csvimport/csvimport.h"
#include "handler/banking/csv_import.h"
#include "handler/banking/csv_import_cases.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/go.h"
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
  Fresh() : t(std::make_unique<storetest::TestDB>(store::SQLiteOptions{&clock})) {
    owner = t->AddOwner("b@example.com");
  }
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
    f.t->db().WithOwner(f.owner,
                        [&](store::Querier& q) { imported = handler::importStatementLines(q, lines).imported; });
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
        q.Exec(
            "INSERT INTO transactions (id, owner_id, txn_date, description, amount_cents, txn_type, meta_reference, "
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

// Upload, preview page, confirm and the background import to its end, through the handlers.
void BM_PreviewAndImport100k(benchmark::State& state) {
  double htmlBytes = 0, previewMs = 0, importMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Fresh f;
    runtime::Config cfg;
    handler::Handler h;
    h.DB = &f.t->db();
    h.Cfg = &cfg;
    h.Clock = &f.clock;
    state.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    http::Request up = csvtest::upload(f.owner, "big.csv", statement());
    http::Response res;
    handler::UICSVImportPreview(h, up, res);
    const std::string loc = csvtest::location(res);
    http::Request get = csvtest::getImport(f.owner, loc);
    http::Response page;
    handler::UICSVImportStaged(h, get, page);
    auto t1 = std::chrono::steady_clock::now();
    htmlBytes = static_cast<double>(page.body.size());
    http::Values form = csvtest::formOf(page.body, "/app/transactions/import/confirm");
    http::Request post = csvtest::post(f.owner, "/app/transactions/import/confirm", form);
    http::Response done;
    handler::UICSVImportConfirm(h, post, done);
    runtime::WaitForBackgroundTasks(std::chrono::minutes(5));
    auto t2 = std::chrono::steady_clock::now();
    previewMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
    importMs = std::chrono::duration<double, std::milli>(t2 - t1).count();
    std::int64_t n = 0;
    f.t->db().QueryRowNoRLS("SELECT COUNT(*) FROM transactions").Scan(n);
    if (n != kLines) state.SkipWithError("not every line was imported");
    state.PauseTiming();
    f.t.reset();
    state.ResumeTiming();
  }
  state.counters["html_bytes"] = htmlBytes;
  state.counters["preview_ms"] = previewMs;
  state.counters["import_ms"] = importMs;
}
BENCHMARK(BM_PreviewAndImport100k)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
