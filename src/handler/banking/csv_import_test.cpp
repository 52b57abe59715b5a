// The statement import through its handlers on SQLite: the template download, the upload of each
// kind of file, the column mapping, the preview's duplicate marks and the confirm with its
// duplicate rule, flags and matching; two owners never see each other's rows or templates.
#include "handler/banking/csv_import.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <map>

#include "handler/banking/csv_import_cases_test.h"
#include "store/documents.h"
#include "handler/tenancies/tenancy_fixture_test.h"
#include "handler/tenancies/tenancy_tx.h"

using namespace handler;
using namespace csvtest;

namespace {

const std::string kCoop =
    "Statement for account 12-3456\nExported 2025-03-20\nPosted,Narrative,Money\n10/03/2025,J SMITH RENT,500.00\n"
    "11/03/2025,PLUMBER,-120.50\n";

// Keeps what is stored, by key.
struct FakeDocs : store::DocumentStore {
  std::map<std::string, std::string> objects;
  void Delete(std::string_view key) override { objects.erase(std::string(key)); }
  std::string GetObject(std::string_view key) override { return objects.at(std::string(key)); }
  std::string PresignGet(std::string_view, std::string_view) override { return ""; }
  std::string PresignGetInline(std::string_view, std::string_view) override { return ""; }
  std::string PresignPut(std::string_view, std::string_view) override { return ""; }
  void PutObject(std::string_view key, std::string_view, std::string_view data) override {
    objects[std::string(key)] = std::string(data);
  }
  void SetRetention(std::string_view, std::chrono::system_clock::time_point) override {}
};

struct F : tenancytest::Fixture {
  std::string other = t.AddOwner("other@example.com");
  std::vector<std::string> usage;

  F() {
    h.TrackUsage = [this](const std::string& k) { usage.push_back(k); };
  }
  http::Response run(void (*fn)(Handler&, http::Request&, http::Response&), http::Request req) {
    http::Response res;
    fn(h, req, res);
    return res;
  }
  http::Response uploadAs(const std::string& who, const std::string& name, const std::string& data) {
    return run(UICSVImportPreview, upload(who, name, data));
  }
  // Uploads and confirms every offered line.
  std::string importAll(const std::string& who, const std::string& data) {
    auto page = uploadAs(who, "x.csv", data);
    return location(run(UICSVImportConfirm, post(who, "/app/transactions/import/confirm",
                                                  formOf(page.body, "/app/transactions/import/confirm"))));
  }
  std::string tenancy(const std::string& who, const std::string& name, int weekly) {
    TenancyParams p;
    p.PropertyID = property(who);
    p.TenantID = tenant(who, name);
    p.StartDate = "2026-01-05";
    p.TenancyType = "periodic";
    p.PaymentFrequency = "weekly";
    p.WeeklyRentCents = weekly;
    std::string id;
    t->WithOwner(who, [&](store::Querier& q) { id = createTenancyTx(q, p, Activation::Live, clock); });
    return id;
  }
  std::string manual(const std::string& who, const std::string& date, int cents, const std::string& desc) {
    std::string id = runtime::New();
    t->ExecNoRLS("INSERT INTO transactions (id, owner_id, txn_date, description, amount_cents) VALUES ($1,$2,$3,$4,$5)",
                 {id, who, date, desc, cents});
    return id;
  }
  std::string text(const std::string& sql, store::Args args = {}) {
    std::string v;
    t->QueryRowNoRLS(sql, args).Scan(v);
    return v;
  }
};

std::string sha256Hex(const std::string& s) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(s.data()), s.size(), md);
  std::string out;
  char buf[3];
  for (unsigned char c : md) std::snprintf(buf, sizeof buf, "%02x", c), out += buf;
  return out;
}

}  // namespace

TEST(CSVImport, PageAndTemplateDownload) {
  F f;
  auto tpl = f.run(UICSVTemplate, tenancytest::request(f.owner, "GET", "/app/transactions/import/template.csv"));
  EXPECT_EQ(tpl.status, 200);
  EXPECT_EQ(tpl.headers.Get("Content-Type"), "text/csv; charset=utf-8");
  EXPECT_EQ(tpl.headers.Get("Content-Disposition"), "attachment; filename=\"tallowbrook-import-template.csv\"");
  // The byte-order mark, then the template's 735 bytes as they were.
  EXPECT_EQ(tpl.body.size(), 738u);
  EXPECT_EQ(tpl.body.rfind("\xEF\xBB\xBF", 0), 0u);
  EXPECT_EQ(sha256Hex(tpl.body.substr(3)), "eb48ace01a96c209bab1543ca2385b640b739b01fd69b3cf411a755b4616e276");

  auto page = f.run(UICSVImportPage,
                    tenancytest::request(f.owner, "GET", "/app/transactions/import?flash=ERR:flash.err_csv_only"));
  EXPECT_TRUE(has(page.body, "Only CSV files are supported"));
  EXPECT_TRUE(has(page.body, "ASB, ANZ, BNZ, Kiwibank, and Westpac"));
  EXPECT_TRUE(has(page.body, "enctype=\"multipart/form-data\""));
}

TEST(CSVImport, UploadRefusals) {
  F f;
  std::string badLine(csvimport::kImportTemplate);
  badLine.replace(badLine.find("John Smith weekly rent"), 22, "John \"JJ\" Smith");
  struct Case {
    std::string name, data, flash;
  } cases[] = {
      {"x.txt", "Date,Description,Amount\n", "flash.err_csv_only"},
      {"", "x", "flash.err_no_file"},
      {"x.csv", " \r\n\t", "flash.err_empty_file"},
      {"x.csv", badLine, "flash.csv_bad_line|14|a quote inside an unquoted field"},
      {"x.csv", "Title\nWhen,What,Sum\n1/02/2024,\"x,5\n", "flash.csv_bad_line|3|a quoted field is not closed"},
      {"x.csv", "Date,Amount,Description\n", "flash.csv_parse_failed"},
      {"x.csv", "Date,Description,Amount\n,,\n", "flash.csv_no_transactions"},
      {"x.csv", "Date,Description,Amount\n,,\n01/02/2026,x,$5\n", "flash.csv_none_readable|3|amount"},
      {"x.csv", std::string(10u << 20, 'a'), "flash.csv_read_failed"},  // a 10 MiB file is read
      {"x.csv", std::string((10u << 20) + 1, 'a'), "flash.err_file_too_large"},
  };
  for (const auto& c : cases) {
    auto res = f.uploadAs(f.owner, c.name, c.data);
    EXPECT_EQ(location(res), "/app/transactions/import?flash=" + http::QueryEscape("ERR:" + c.flash)) << c.name;
  }
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM transactions"), 0);
}

TEST(CSVImport, TemplateFileImportsOnceAndMeetsTheMatcher) {
  F f;
  std::string john = f.tenancy(f.owner, "John Smith", 50000);
  std::string crlf;
  for (char c : csvimport::kImportTemplate) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  for (const std::string& data : {std::string(csvimport::kImportTemplate), crlf,
                                  "\xEF\xBB\xBF" + std::string(csvimport::kImportTemplate)}) {
    auto page = f.uploadAs(f.owner, "x.CSV", data);
    ASSERT_EQ(page.status, 200);
    EXPECT_TRUE(has(page.body, ">TallowBrook<"));
    EXPECT_TRUE(has(page.body, "3 new"));
    // Newest first: the 17 March line (the third of the file) heads the table.
    EXPECT_LT(page.body.find("name=\"row_2_hash\""), page.body.find("name=\"row_0_hash\""));
    EXPECT_EQ(formOf(page.body, "/app/transactions/import/confirm").Get("row_0_hash"),
              "03d2d48637092d0ecef431e2ecbbf36f");
  }
  FakeDocs docs;
  f.h.DocumentStore = &docs;
  auto first = f.uploadAs(f.owner, "x.csv", std::string(csvimport::kImportTemplate));
  // The parsed upload is archived: the raw file and its documents row.
  ASSERT_EQ(docs.objects.size(), 1u);
  EXPECT_EQ(docs.objects.begin()->first.rfind(f.owner + "/imports/", 0), 0u);
  EXPECT_EQ(docs.objects.begin()->second, csvimport::kImportTemplate);
  EXPECT_EQ(f.text("SELECT filename || ' ' || content_type || ' ' || size_bytes || ' ' || description || ' ' || "
                   "(s3_key = $2) FROM documents WHERE owner_id = $1",
                   {f.owner, docs.objects.begin()->first}),
            "x.csv text/csv 735 Bank CSV import (TallowBrook) 1");
  const http::Values form = formOf(first.body, "/app/transactions/import/confirm");
  auto confirm = [&] { return location(f.run(UICSVImportConfirm, post(f.owner, "/app/transactions/import/confirm", form))); };
  EXPECT_EQ(confirm(), "/app/transactions?flash=Imported+3+transactions");
  EXPECT_EQ(f.text("SELECT t.description || ' ' || m.tenancy_id FROM transactions t JOIN transaction_matches m ON "
                   "m.transaction_id = t.id WHERE t.amount_cents = 50000"),
            "John Smith weekly rent " + john);
  EXPECT_EQ(f.text("SELECT source || ' ' || match_status || ' ' || COALESCE(meta_reference, '-') FROM transactions "
                   "WHERE amount_cents = -35000"),
            "csv_import unmatched Invoice #1234");
  EXPECT_EQ(f.usage, std::vector<std::string>{"bank_import_csv"});

  // Again: the same form stores none; a new upload's preview says every line is in the ledger.
  EXPECT_EQ(confirm(), "/app/transactions?flash=Imported+0+transactions+(3+skipped)");
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM transactions WHERE owner_id = $1", {f.owner}), 3);
  auto again = f.uploadAs(f.owner, "x.csv", std::string(csvimport::kImportTemplate));
  EXPECT_TRUE(has(again.body, "3 already in system"));
  EXPECT_TRUE(has(again.body, "All transactions in this file are already in the system."));
  EXPECT_FALSE(has(again.body, "row_0_hash"));
  // Owner B's ledger is its own: A's rows make none of B's lines duplicates.
  EXPECT_EQ(f.importAll(f.other, std::string(csvimport::kImportTemplate)), "/app/transactions?flash=Imported+3+transactions");
}

TEST(CSVImport, ManualEntryOfTheSameDayAndAmountIsFlaggedNotSkipped) {
  F f;
  std::string m = f.manual(f.owner, "2026-03-15", 50000, "Payment received");
  EXPECT_EQ(f.importAll(f.owner, std::string(csvimport::kImportTemplate)), "/app/transactions?flash=Imported+3+transactions");
  EXPECT_EQ(f.text("SELECT reconciliation_status || ' ' || replaces_transaction_id FROM transactions WHERE "
                   "source = 'csv_import' AND amount_cents = 50000"),
            "likely_duplicate_of_manual " + m);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM transactions WHERE reconciliation_status = 'likely_duplicate_of_manual'"), 1);

  // A stored row of the same size, a day apart, with the same words is the same payment.
  f.manual(f.owner, "2026-04-02", 12000, "Water rates");
  const std::string rates = "Date,Description,Amount\n03/04/2026,WATER RATES,120\n04/04/2026,WATER RATES,120\n";
  EXPECT_TRUE(has(f.uploadAs(f.owner, "x.csv", rates).body, "1 already in system"));
  EXPECT_EQ(f.importAll(f.owner, rates), "/app/transactions?flash=Imported+1+transactions");
}

TEST(CSVImport, IdenticalLinesOfOneFileAreEachStoredOnce) {
  F f;
  const std::string file = "Date,Description,Amount,Reference\n15/03/2026,Direct Credit,500,\n15/03/2026,Direct Credit,500,\n";
  auto page = f.uploadAs(f.owner, "x.csv", file);
  EXPECT_TRUE(has(page.body, "2 new"));
  EXPECT_EQ(f.importAll(f.owner, file), "/app/transactions?flash=Imported+2+transactions");
  EXPECT_EQ(f.importAll(f.owner, file), "/app/transactions?flash=Imported+0+transactions");
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM transactions"), 2);
}

TEST(CSVImport, UnreadableLinesAreListed) {
  F f;
  auto page = f.uploadAs(f.owner, "x.csv", "Date,Description,Amount\n01/03/2026,ok,5\n02/03/2026,x,$12.00\n31/02/2026,y,5\n");
  EXPECT_TRUE(has(page.body, "1 transactions"));
  EXPECT_TRUE(has(page.body, "Not imported: line 3 (amount)"));
  EXPECT_TRUE(has(page.body, "Not imported: line 4 (date)"));
}

TEST(CSVImport, ColumnMappingIsSavedPerOwnerAndBank) {
  F f;
  auto page = f.uploadAs(f.owner, "coop.csv", kCoop);
  ASSERT_EQ(page.status, 200);
  EXPECT_TRUE(has(page.body, "Map CSV Columns"));
  http::Values form = formOf(page.body, "/app/transactions/import/mapping/preview");
  EXPECT_EQ(form.Get("skip_lines"), "2");
  EXPECT_EQ(form.Get("header_line"), "2");

  auto map = [&](const std::string& who, http::Values v, std::vector<std::pair<std::string, std::string>> cols,
                 const std::string& bank) {
    v.Set("bank_name", bank);
    for (auto& [k, val] : cols) v.Add(k, val);
    return f.run(UICSVImportMappingPreview, post(who, "/app/transactions/import/mapping/preview", v));
  };
  // Refusals redraw the page (the file kept, the choices not) or return to the import page.
  struct Redraw {
    std::vector<std::pair<std::string, std::string>> cols;
    std::string message;
  } redraws[] = {
      {{{"col_0", "date"}}, "Amount column is required. Map either Amount, or both Debit and Credit columns."},
      {{{"col_0", "date"}, {"col_2", "debit"}}, "Amount column is required."},
      {{{"col_1", "amount"}}, "Date column is required."},
      {{{"col_0", "date"}, {"col_1", "amount"}, {"col_2", "amount"}}, "Each field can be mapped to one column only."},
      {{{"col_1", "date"}, {"col_2", "amount"}}, "No transactions were parsed with this mapping."},
  };
  for (const auto& r : redraws) {
    auto res = map(f.owner, form, r.cols, "Coop");
    EXPECT_TRUE(has(res.body, r.message)) << r.message;
    EXPECT_EQ(formOf(res.body, "/app/transactions/import/mapping/preview").Get("csv_data"), form.Get("csv_data"));
  }
  EXPECT_EQ(location(map(f.owner, form, {{"col_0", "date"}, {"col_2", "amount"}}, "   ")),
            "/app/transactions/import?flash=ERR%3Aflash.bank_name_required");
  http::Values broken = form;
  broken.Set("csv_data", "%%%");
  EXPECT_EQ(location(map(f.owner, broken, {{"col_0", "date"}, {"col_2", "amount"}}, "Coop")),
            "/app/transactions/import?flash=ERR%3Aflash.csv_invalid_data");
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM csv_import_templates"), 0);

  auto preview = map(f.owner, form, {{"col_0", "date"}, {"col_1", "description"}, {"col_2", "amount"}}, " Coop ");
  EXPECT_TRUE(has(preview.body, ">Coop<"));
  EXPECT_EQ(formOf(preview.body, "/app/transactions/import/confirm").Get("row_0_hash"), "d080227370d0c33420ed7d78f2b595ac");
  EXPECT_EQ(f.text("SELECT template_spec FROM csv_import_templates WHERE owner_id = $1 AND bank_name = 'Coop'", {f.owner}),
            "skip:2\nheaders:2\ndate=A\ndescription=B\namount=C\n");
  // Mapping the same bank again replaces the template; a re-upload uses it at once.
  map(f.owner, form, {{"col_0", "date"}, {"col_1", "reference"}, {"col_2", "amount"}}, "Coop");
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM csv_import_templates"), 1);
  auto again = f.uploadAs(f.owner, "coop.csv", kCoop);
  EXPECT_TRUE(has(again.body, ">Coop<"));
  EXPECT_TRUE(has(again.body, "2 new"));
  // Another owner's upload never tries it.
  EXPECT_TRUE(has(f.uploadAs(f.other, "coop.csv", kCoop).body, "Map CSV Columns"));
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM documents WHERE owner_id = $1", {f.other}), 0);
}

TEST(CSVImport, AlteredConfirmIsRefusedWhole) {
  F f;
  auto page = f.uploadAs(f.owner, "x.csv", std::string(csvimport::kImportTemplate));
  http::Values form = formOf(page.body, "/app/transactions/import/confirm");
  struct Case {
    std::string field, value, flash;
  } cases[] = {
      {"row_1_amount", "12abc", "flash.import_bad_row|2|amount"},
      {"row_1_amount", "3000000000", "flash.import_bad_row|2|amount"},
      {"row_0_date", "2026-02-30", "flash.import_bad_row|1|date"},
      {"row_2_type", "REFUND", "flash.import_bad_row|3|type"},
      {"row_2_hash", "'; DROP TABLE transactions; --", "flash.import_bad_row|3|hash"},
  };
  for (const auto& c : cases) {
    http::Values v = form;
    v.Set(c.field, c.value);
    auto res = f.run(UICSVImportConfirm, post(f.owner, "/app/transactions/import/confirm", v));
    EXPECT_EQ(location(res), "/app/transactions/import?flash=" + http::QueryEscape("ERR:" + c.flash)) << c.field;
  }
  // An unticked line is not posted; nothing ticked imports nothing and runs no matcher.
  http::Values none;
  none.Add("_csrf", "tok");
  EXPECT_EQ(location(f.run(UICSVImportConfirm, post(f.owner, "/app/transactions/import/confirm", none))),
            "/app/transactions?flash=Imported+0+transactions");
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM transactions"), 0);
  EXPECT_TRUE(f.usage.empty());
}
