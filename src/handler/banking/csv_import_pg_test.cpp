// The statement import on PostgreSQL with row-level security, as the application role: a
// confirmed import stores each line once and flags the one that repeats a manual entry, a saved
// column mapping serves its owner's next upload; the other owner's rows and templates play no part.
#include <gtest/gtest.h>

#include <chrono>

#include "handler/banking/csv_import.h"
#include "handler/banking/csv_import_cases.h"
#include "handler/ledger/transactions.h"
#include "ledger/money_seed_testing.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

using namespace csvtest;

const runtime::TimePoint kNow = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1};
const std::string kCsvImportPgA = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string kCsvImportPgB = "bbbbbbbb-0000-4000-8000-000000000002";

struct CsvImportPgPG {
  runtime::FakeClock clock{kNow};
  std::unique_ptr<store::PostgresStore> db;
  runtime::Config cfg;
  Handler h;

  CsvImportPgPG() {
    db = pgtest::OpenWithTwoOwners("csvimport", kCsvImportPgA, kCsvImportPgB, &clock);
    h.DB = db.get();
    h.Cfg = &cfg;
    h.Clock = &clock;
  }
  // Runs the handler; an answer that sends the owner to a kept statement's preview is followed.
  http::Response run(void (*fn)(Handler&, http::Request&, http::Response&), http::Request req) {
    http::Response res;
    fn(h, req, res);
    if (!importIDOf(location(res)).empty()) {
      http::Request get = getImport(req.ctx.ownerID, location(res));
      res = http::Response();
      UICSVImportStaged(h, get, res);
    }
    return res;
  }
  http::Values previewForm(const std::string& who, const std::string& data) {
    return formOf(run(UICSVImportPreview, upload(who, "x.csv", data)).body, "/app/transactions/import/confirm");
  }
  std::string confirm(const std::string& who, const http::Values& form) {
    return location(run(UICSVImportConfirm, post(who, "/app/transactions/import/confirm", form)));
  }
  std::string text(const std::string& who, const std::string& sql, store::Args args = {}) {
    std::string v;
    db->WithOwnerRead(who, [&](store::Querier& q) { q.QueryRow(sql, args).Scan(v); });
    return v;
  }
};

}  // namespace

TEST(CSVImportOnPostgres, StoredOnceFlaggedAndOwnersApart) {
  CsvImportPgPG f;
  FakeDocs docs;
  f.h.DocumentStore = &docs;
  std::string manual;
  f.db->WithOwner(kCsvImportPgA, [&](store::Querier& q) {
    manual = moneyseed::line(q, kCsvImportPgA, "2026-03-15", 50000, "Payment received");
  });
  const std::string tpl(csvimport::kImportTemplate);
  http::Values form = f.previewForm(kCsvImportPgA, tpl);
  const std::string id = form.Get("import_id");
  EXPECT_EQ(f.text(kCsvImportPgA,
                   "SELECT import_hash FROM statement_import_lines WHERE import_id = $1::uuid AND line_index = 0",
                   {id}),
            "03d2d48637092d0ecef431e2ecbbf36f");
  // B can neither read nor confirm A's kept statement.
  EXPECT_EQ(f.text(kCsvImportPgB, "SELECT COUNT(*)::text FROM statement_import_lines"), "0");
  EXPECT_EQ(f.confirm(kCsvImportPgB, form), "/app/transactions/import?flash=ERR%3Aflash.csv_import_gone");
  EXPECT_EQ(f.confirm(kCsvImportPgA, form), "/app/transactions?flash=flash.csv_imported|count.transactions:3");
  EXPECT_EQ(f.confirm(kCsvImportPgA, form), "/app/transactions/import/" + id + "/progress");
  EXPECT_EQ(f.text(kCsvImportPgA, "SELECT status || ' ' || imported_count FROM statement_imports WHERE id = $1::uuid",
                   {id}),
            "done 3");
  // The confirmed import keeps its file, named by its record and in no document list.
  const std::string key = kCsvImportPgA + "/imports/" + id + "/x.csv";
  EXPECT_EQ(docs.objects.at(key), tpl);
  EXPECT_EQ(f.text(kCsvImportPgA,
                   "SELECT file_key || ' ' || file_size || ' ' || (upload IS NULL)::text FROM statement_imports "
                   "WHERE id = $1::uuid",
                   {id}),
            key + " 735 true");
  EXPECT_EQ(f.text(kCsvImportPgA, "SELECT COUNT(*)::text FROM documents"), "0");
  EXPECT_EQ(f.text(kCsvImportPgA, "SELECT COUNT(*)::text FROM statement_import_lines"), "0");
  EXPECT_EQ(f.text(kCsvImportPgA,
                   "SELECT reconciliation_status || ' ' || replaces_transaction_id::text FROM transactions WHERE "
                   "source = 'csv_import' AND amount_cents = 50000"),
            "likely_duplicate_of_manual " + manual);

  // B's identical lines are new to B.
  http::Values theirs = f.previewForm(kCsvImportPgB, tpl);
  EXPECT_EQ(f.confirm(kCsvImportPgB, theirs), "/app/transactions?flash=flash.csv_imported|count.transactions:3");
  EXPECT_EQ(f.text(kCsvImportPgB, "SELECT COUNT(*)::text FROM transactions"), "3");
  EXPECT_EQ(f.text(kCsvImportPgB, "SELECT COUNT(*)::text FROM transactions WHERE reconciliation_status <> 'fresh'"),
            "0");

  // Waiting statements older than a day go in the sweep with their bytes, every owner's; the
  // finished imports and their files stay. A preview wrote no file.
  f.previewForm(kCsvImportPgA, tpl);
  const std::string waiting = f.text(kCsvImportPgA, "SELECT id::text FROM statement_imports WHERE status = 'preview'");
  EXPECT_EQ(f.text(kCsvImportPgA, "SELECT length(upload)::text FROM statement_imports WHERE id = $1::uuid", {waiting}),
            "735");
  EXPECT_EQ(docs.objects.size(), 2u);
  f.clock.Advance(std::chrono::hours(25));
  EXPECT_EQ(removeStaleStatementImports(f.h, f.clock.Now() - std::chrono::hours(24)), 1);
  EXPECT_EQ(f.text(kCsvImportPgA, "SELECT COUNT(*)::text FROM statement_import_lines"), "0");
  EXPECT_EQ(f.text(kCsvImportPgA, "SELECT string_agg(status, ' ') FROM statement_imports"), "done");
  EXPECT_EQ(docs.objects.size(), 2u);

  // Two identical lines: two rows, once.
  const std::string twice =
      "Date,Description,Amount,Reference\n15/03/2026,Direct Credit,500,\n15/03/2026,Direct Credit,500,\n";
  EXPECT_EQ(f.confirm(kCsvImportPgA, f.previewForm(kCsvImportPgA, twice)),
            "/app/transactions?flash=flash.csv_imported|count.transactions:2");
  EXPECT_TRUE(has(f.run(UICSVImportPreview, upload(kCsvImportPgA, "x.csv", twice)).body, "2 already in system"));
}

// A statement longer than a request stores: every line once with its fields as the file has them,
// the file kept byte for byte, its bytes out of the import's record; the other owner sees none of it.
TEST(CSVImportOnPostgres, LongStatementKeepsEveryLineAndItsFileByteForByte) {
  CsvImportPgPG f;
  FakeDocs docs;
  f.h.DocumentStore = &docs;
  const int n = 2600;
  const std::string file = crlfStatement(n);
  auto page = f.run(UICSVImportPreview, upload(kCsvImportPgA, "big.csv", file));
  ASSERT_EQ(page.status, 200);
  EXPECT_TRUE(has(page.body, "2600 new"));
  const std::string id = f.text(kCsvImportPgA, "SELECT id::text FROM statement_imports WHERE status = 'preview'");
  EXPECT_EQ(f.text(kCsvImportPgA, "SELECT COUNT(*)::text FROM statement_import_lines WHERE import_id = $1::uuid", {id}),
            std::to_string(n));
  EXPECT_EQ(f.text(kCsvImportPgA, "SELECT length(upload)::text FROM statement_imports WHERE id = $1::uuid", {id}),
            std::to_string(file.size()));
  http::Values idOnly;
  idOnly.Set("import_id", id);
  EXPECT_EQ(f.confirm(kCsvImportPgA, idOnly), "/app/transactions/import/" + id + "/progress");
  ASSERT_TRUE(runtime::WaitForBackgroundTasks(std::chrono::seconds(60)));

  EXPECT_EQ(f.text(kCsvImportPgA,
                   "SELECT COUNT(DISTINCT description)::text || ' ' || SUM(amount_cents)::text FROM "
                   "transactions WHERE description LIKE 'RENT, FLAT % \"B\"'"),
            std::to_string(n) + " " + std::to_string(crlfStatementCents(n)));
  EXPECT_EQ(f.text(kCsvImportPgA,
                   "SELECT txn_date::text || ' ' || amount_cents::text FROM transactions WHERE "
                   "description = 'RENT, FLAT 1234 \"B\"'"),
            "2025-05-03 124434");
  const std::string key = kCsvImportPgA + "/imports/" + id + "/big.csv";
  ASSERT_EQ(docs.objects.count(key), 1u);
  EXPECT_TRUE(docs.objects.at(key) == file);
  EXPECT_EQ(f.text(kCsvImportPgA,
                   "SELECT status || ' ' || file_size::text || ' ' || (upload IS NULL)::text FROM "
                   "statement_imports WHERE id = $1::uuid",
                   {id}),
            "done " + std::to_string(file.size()) + " true");
  EXPECT_EQ(f.text(kCsvImportPgA, "SELECT COUNT(*)::text FROM statement_import_lines"), "0");
  EXPECT_EQ(f.text(kCsvImportPgB, "SELECT COUNT(*)::text FROM transactions"), "0");
}

// A statement longer than a slice, its lines jumping from day to day, is listed as the ledger lists
// any lines: the newest day first, within a day the later line of the file first.
TEST(CSVImportOnPostgres, SlicedStatementIsListedNewestDayFirstLaterLineFirst) {
  CsvImportPgPG f;
  const int n = 5300;
  ASSERT_EQ(f.run(UICSVImportPreview, upload(kCsvImportPgA, "days.csv", daysApartStatement(n))).status, 200);
  const std::string id = f.text(kCsvImportPgA, "SELECT id::text FROM statement_imports WHERE status = 'preview'");
  http::Values idOnly;
  idOnly.Set("import_id", id);
  EXPECT_EQ(f.confirm(kCsvImportPgA, idOnly), "/app/transactions/import/" + id + "/progress");
  ASSERT_TRUE(runtime::WaitForBackgroundTasks(std::chrono::seconds(120)));
  http::Request list = getLedgerExport(kCsvImportPgA);
  http::Response listed;
  UITransactionsCSV(f.h, list, listed);
  ASSERT_EQ(listed.status, 200);
  EXPECT_EQ(descriptionsOf(listed), daysApartListed(n));
}

TEST(CSVImportOnPostgres, SavedMappingServesItsOwnerOnly) {
  CsvImportPgPG f;
  const std::string coop =
      "Statement for account 12-3456\nExported 2025-03-20\nPosted,Narrative,Money\n10/03/2025,J SMITH RENT,500.00\n";
  auto page = f.run(UICSVImportPreview, upload(kCsvImportPgA, "coop.csv", coop));
  http::Values v = formOf(page.body, "/app/transactions/import/mapping/preview");
  ASSERT_EQ(v.Get("skip_lines"), "2");
  v.Set("bank_name", "Coop");
  v.Add("col_0", "date");
  v.Add("col_1", "description");
  v.Add("col_2", "amount");
  auto preview = f.run(UICSVImportMappingPreview, post(kCsvImportPgA, "/app/transactions/import/mapping/preview", v));
  EXPECT_TRUE(has(preview.body, ">Coop<"));
  EXPECT_EQ(f.text(kCsvImportPgA, "SELECT template_spec FROM csv_import_templates WHERE bank_name = 'Coop'"),
            "skip:2\nheaders:2\ndate=A\ndescription=B\namount=C\n");
  EXPECT_TRUE(has(f.run(UICSVImportPreview, upload(kCsvImportPgA, "coop.csv", coop)).body, ">Coop<"));
  EXPECT_TRUE(has(f.run(UICSVImportPreview, upload(kCsvImportPgB, "coop.csv", coop)).body, "Map CSV Columns"));
}

}  // namespace handler
