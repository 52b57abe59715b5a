// The statement import through its handlers on SQLite: the template download, the upload of each
// kind of file, the column mapping, the preview's duplicate marks and the confirm with its
// duplicate rule, flags and matching; two owners never see each other's rows or templates.
#include "handler/banking/csv_import.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "handler/banking/csv_import_cases.h"
#include "handler/ledger/transactions.h"
#include "handler/tenancies/tenancy_fixture_testing.h"
#include "handler/tenancies/tenancy_tx.h"
#include "ledger/money_seed_testing.h"
#include "runtime/go.h"

using namespace handler;
using namespace csvtest;

namespace {

const std::string kCoop =
    "Statement for account 12-3456\nExported 2025-03-20\nPosted,Narrative,Money\n10/03/2025,J SMITH RENT,500.00\n"
    "11/03/2025,PLUMBER,-120.50\n";

struct F : tenancytest::Fixture {
  std::string other = t.AddOwner("other@example.com");
  std::vector<std::string> usage;

  F() {
    h.TrackUsage = [this](const std::string& k) { usage.push_back(k); };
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
  // The page at a kept statement's location.
  http::Response page(const std::string& who, const std::string& loc, bool partial = false) {
    http::Response res;
    http::Request get = getImport(who, loc, partial);
    if (loc.find("/progress") != std::string::npos) UICSVImportProgress(h, get, res);
    else UICSVImportStaged(h, get, res);
    return res;
  }
  std::string lastImport(const std::string& who) {
    return text("SELECT id FROM statement_imports WHERE owner_id = $1 ORDER BY created_at DESC, rowid DESC LIMIT 1",
                {who});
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
    std::string id;
    t->WithOwner(who, [&](store::Querier& q) { id = moneyseed::line(q, who, date, cents, desc); });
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
  for (const std::string& data :
       {std::string(csvimport::kImportTemplate), crlf, "\xEF\xBB\xBF" + std::string(csvimport::kImportTemplate)}) {
    auto page = f.uploadAs(f.owner, "x.CSV", data);
    ASSERT_EQ(page.status, 200);
    EXPECT_TRUE(has(page.body, ">TallowBrook<"));
    EXPECT_TRUE(has(page.body, "3 new"));
    // Newest first: the 17 March line (the third of the file) heads the table; the lines are kept
    // on the server with their import hashes.
    const std::string id = f.lastImport(f.owner);
    EXPECT_EQ(f.text("SELECT line_index || ' ' || import_hash FROM statement_import_lines WHERE import_id = $1 AND "
                     "seq = 0",
                     {id}),
              "2 " + f.text("SELECT import_hash FROM statement_import_lines WHERE import_id = $1 AND line_index = 2",
                            {id}));
    EXPECT_EQ(f.text("SELECT import_hash FROM statement_import_lines WHERE import_id = $1 AND line_index = 0", {id}),
              "03d2d48637092d0ecef431e2ecbbf36f");
    EXPECT_EQ(formOf(page.body, "/app/transactions/import/confirm").Get("import_id"), id);
  }
  auto first = f.uploadAs(f.owner, "x.csv", std::string(csvimport::kImportTemplate));
  const http::Values form = formOf(first.body, "/app/transactions/import/confirm");
  auto confirm = [&] {
    return location(f.run(UICSVImportConfirm, post(f.owner, "/app/transactions/import/confirm", form)));
  };
  EXPECT_EQ(confirm(), "/app/transactions?flash=flash.csv_imported|count.transactions:3");
  EXPECT_EQ(f.text("SELECT t.description || ' ' || m.tenancy_id FROM transactions t JOIN transaction_matches m ON "
                   "m.transaction_id = t.id WHERE t.amount_cents = 50000"),
            "John Smith weekly rent " + john);
  EXPECT_EQ(f.text("SELECT source || ' ' || match_status || ' ' || COALESCE(meta_reference, '-') FROM transactions "
                   "WHERE amount_cents = -35000"),
            "csv_import unmatched Invoice #1234");
  EXPECT_EQ(f.usage, std::vector<std::string>{"bank_import_csv"});

  // The kept lines are gone; the same form again stores none and shows the first confirm's result.
  const std::string id = form.Get("import_id");
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM statement_import_lines WHERE import_id = $1", {id}), 0);
  EXPECT_EQ(confirm(), "/app/transactions/import/" + id + "/progress");
  EXPECT_TRUE(has(f.page(f.owner, "/app/transactions/import/" + id + "/progress").body, "Imported 3 transactions"));
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM transactions WHERE owner_id = $1", {f.owner}), 3);
  // A new upload's preview says every line is in the ledger.
  auto again = f.uploadAs(f.owner, "x.csv", std::string(csvimport::kImportTemplate));
  EXPECT_TRUE(has(again.body, "3 already in system"));
  EXPECT_TRUE(has(again.body, "All transactions in this file are already in the system."));
  EXPECT_FALSE(has(again.body, "class=\"import-cb\""));
  // Owner B's ledger is its own: A's rows make none of B's lines duplicates.
  EXPECT_EQ(f.importAll(f.other, std::string(csvimport::kImportTemplate)),
            "/app/transactions?flash=flash.csv_imported|count.transactions:3");
}

TEST(CSVImport, OnlyAConfirmedImportKeepsItsFileAndNoneIsADocument) {
  F f;
  FakeDocs docs;
  f.h.DocumentStore = &docs;
  const std::string tpl(csvimport::kImportTemplate);
  auto keptFile = [&](const std::string& id) {
    return f.text(
        "SELECT status || ' ' || file_key || ' ' || file_size || ' ' || (upload IS NULL) FROM "
        "statement_imports WHERE id = $1",
        {id});
  };
  // A preview writes no file; the bytes wait with the import, and a cancel takes them.
  f.uploadAs(f.owner, "asb.csv", tpl);
  const std::string cancelled = f.lastImport(f.owner);
  EXPECT_TRUE(docs.objects.empty());
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM statement_imports WHERE id = $1 AND length(upload) = 735", {cancelled}), 1);
  f.run(UICSVImportCancel, postImport(f.owner, cancelled, "cancel", {}));
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM statement_imports WHERE id = $1", {cancelled}), 0);

  // The confirm stores the file once, named by the import's record; the waiting bytes go.
  auto page = f.uploadAs(f.owner, "asb.csv", "\xEF\xBB\xBF" + tpl);
  const std::string id = f.lastImport(f.owner);
  EXPECT_EQ(location(f.run(UICSVImportConfirm, post(f.owner, "/app/transactions/import/confirm",
                                                    formOf(page.body, "/app/transactions/import/confirm")))),
            "/app/transactions?flash=flash.csv_imported|count.transactions:3");
  const std::string key = f.owner + "/imports/" + id + "/asb.csv";
  ASSERT_EQ(docs.objects.size(), 1u);
  EXPECT_EQ(docs.objects.at(key), "\xEF\xBB\xBF" + tpl);
  EXPECT_EQ(keptFile(id), "done " + key + " 738 1");
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM pending_objects"), 0);

  // The same statement again: every line is in the ledger, so its confirm writes no file.
  f.uploadAs(f.owner, "asb.csv", tpl);
  const std::string repeat = f.lastImport(f.owner);
  http::Values idOnly;
  idOnly.Set("import_id", repeat);
  EXPECT_EQ(location(f.run(UICSVImportConfirm, post(f.owner, "/app/transactions/import/confirm", idOnly))),
            "/app/transactions?flash=flash.csv_imported|count.transactions:0");
  EXPECT_EQ(keptFile(repeat), "done  0 1");
  EXPECT_EQ(docs.objects.size(), 1u);
  EXPECT_EQ(docs.puts, 1);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM pending_objects"), 0);

  // A preview left waiting goes with the sweep, bytes and all; the finished imports and the kept
  // file stay. The document library lists none of them.
  f.uploadAs(f.owner, "asb.csv", tpl);
  f.clock.Advance(std::chrono::hours(25));
  EXPECT_EQ(removeStaleStatementImports(f.h, f.clock.Now() - std::chrono::hours(24)), 1);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM statement_imports WHERE owner_id = $1", {f.owner}), 2);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM statement_imports WHERE upload IS NOT NULL"), 0);
  EXPECT_EQ(docs.objects.size(), 1u);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM documents"), 0);
}

TEST(CSVImport, ManualEntryOfTheSameDayAndAmountIsFlaggedNotSkipped) {
  F f;
  std::string m = f.manual(f.owner, "2026-03-15", 50000, "Payment received");
  EXPECT_EQ(f.importAll(f.owner, std::string(csvimport::kImportTemplate)),
            "/app/transactions?flash=flash.csv_imported|count.transactions:3");
  EXPECT_EQ(f.text("SELECT reconciliation_status || ' ' || replaces_transaction_id FROM transactions WHERE "
                   "source = 'csv_import' AND amount_cents = 50000"),
            "likely_duplicate_of_manual " + m);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM transactions WHERE reconciliation_status = 'likely_duplicate_of_manual'"), 1);

  // A stored row of the same size, a day apart, with the same words is the same payment.
  f.manual(f.owner, "2026-04-02", 12000, "Water rates");
  const std::string rates = "Date,Description,Amount\n03/04/2026,WATER RATES,120\n04/04/2026,WATER RATES,120\n";
  EXPECT_TRUE(has(f.uploadAs(f.owner, "x.csv", rates).body, "1 already in system"));
  EXPECT_EQ(f.importAll(f.owner, rates), "/app/transactions?flash=flash.csv_imported|count.transactions:1");
}

TEST(CSVImport, IdenticalLinesOfOneFileAreEachStoredOnce) {
  F f;
  const std::string file =
      "Date,Description,Amount,Reference\n15/03/2026,Direct Credit,500,\n15/03/2026,Direct Credit,500,\n";
  auto page = f.uploadAs(f.owner, "x.csv", file);
  EXPECT_TRUE(has(page.body, "2 new"));
  EXPECT_EQ(f.importAll(f.owner, file), "/app/transactions?flash=flash.csv_imported|count.transactions:2");
  auto again = f.uploadAs(f.owner, "x.csv", file);
  EXPECT_TRUE(has(again.body, "2 already in system"));
  EXPECT_FALSE(has(again.body, "/app/transactions/import/confirm"));
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM transactions"), 2);
}

TEST(CSVImport, UnreadableLinesAreListed) {
  F f;
  auto page =
      f.uploadAs(f.owner, "x.csv", "Date,Description,Amount\n01/03/2026,ok,5\n02/03/2026,x,$12.00\n31/02/2026,y,5\n");
  EXPECT_TRUE(has(page.body, "1 transaction<"));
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
  EXPECT_EQ(f.text("SELECT import_hash FROM statement_import_lines WHERE import_id = $1 AND line_index = 0",
                   {f.lastImport(f.owner)}),
            "d080227370d0c33420ed7d78f2b595ac");
  EXPECT_EQ(f.text("SELECT template_spec FROM csv_import_templates WHERE owner_id = $1 AND bank_name = 'Coop'",
                   {f.owner}),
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

// Values less every pair of the name and value.
http::Values without(const http::Values& v, const std::string& name, const std::string& value) {
  http::Values out;
  for (const auto& [k, val] : v.Pairs())
    if (k != name || val != value) out.Add(k, val);
  return out;
}

TEST(CSVImport, ConfirmPostsTheImportIdAndThePagesTicks) {
  F f;
  auto page = f.uploadAs(f.owner, "x.csv", std::string(csvimport::kImportTemplate));
  http::Values form = formOf(page.body, "/app/transactions/import/confirm");
  const std::string id = form.Get("import_id");
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(form.Get("from"), "0");
  EXPECT_EQ(form.Get("to"), "2");
  auto confirm = [&](const std::string& who, const http::Values& v) {
    return location(f.run(UICSVImportConfirm, post(who, "/app/transactions/import/confirm", v)));
  };
  // Another owner's id, no id, a range that is no page: refused, nothing stored, the import waits.
  http::Values bad = form;
  bad.Set("to", "999");
  const struct {
    std::string who;
    http::Values v;
    std::string flash;
  } refusals[] = {
      {f.other, form, "flash.csv_import_gone"},
      {f.owner, without(form, "import_id", id), "flash.csv_import_gone"},
      {f.owner, bad, "flash.invalid_form"},
  };
  for (const auto& r : refusals)
    EXPECT_EQ(confirm(r.who, r.v), "/app/transactions/import?flash=" + http::QueryEscape("ERR:" + r.flash)) << r.flash;
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM transactions"), 0);
  // Another owner can neither see, tick nor cancel it.
  EXPECT_EQ(location(f.page(f.other, "/app/transactions/import/" + id)),
            "/app/transactions/import?flash=" + http::QueryEscape("ERR:flash.csv_import_gone"));
  f.run(UICSVImportCancel, postImport(f.other, id, "cancel", {}));
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM statement_import_lines WHERE import_id = $1", {id}), 3);

  // Unticking a line answers the new count to htmx and keeps the tick on the server.
  auto ticked = f.run(UICSVImportLines, postImport(f.owner, id, "lines", without(form, "keep", "1"), true));
  EXPECT_EQ(ticked.body, "2 selected");
  EXPECT_TRUE(has(f.page(f.owner, "/app/transactions/import/" + id).body, "2 selected"));
  // The confirm of the page as shown imports the two ticked lines, in one go with nothing else.
  EXPECT_EQ(confirm(f.owner, without(form, "keep", "1")),
            "/app/transactions?flash=flash.csv_imported|count.transactions:2");
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM transactions WHERE owner_id = $1", {f.owner}), 2);
  EXPECT_EQ(f.text("SELECT status || ' ' || imported_count FROM statement_imports WHERE id = $1", {id}), "done 2");
  EXPECT_TRUE(f.usage == std::vector<std::string>{"bank_import_csv"});

  // The next upload offers the third line; cancel drops it and its lines.
  auto next = f.uploadAs(f.owner, "x.csv", std::string(csvimport::kImportTemplate));
  EXPECT_TRUE(has(next.body, "1 new"));
  const std::string second = f.lastImport(f.owner);
  EXPECT_EQ(location(f.run(UICSVImportCancel, postImport(f.owner, second, "cancel", {}))), "/app/transactions/import");
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM statement_imports WHERE id = $1", {second}), 0);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM statement_import_lines WHERE import_id = $1", {second}), 0);
}

// A statement of `lines` lines "PAYMENT i" in 2025, `perMonth` a month (days 1-28), each of its own
// amount.
std::string paymentLines(int lines, int perMonth) {
  std::string file = "Date,Description,Amount\n";
  for (int i = 0; i < lines; ++i)
    file +=
        fmt::format("{:02d}/{:02d}/2025,PAYMENT {},{}.{:02d}\n", 1 + i % 28, 1 + i / perMonth % 12, i, 10 + i, i % 100);
  return file;
}

TEST(CSVImport, ConfirmReadInSlicesStoresEachTickedLineOnce) {
  F f;
  // 11,001 lines: the confirm reads them in three slices. The first line is already in the ledger
  // (a duplicate); one line is unticked on the page shown.
  const std::string file = paymentLines(11001, 28);
  f.uploadAs(f.owner, "one.csv", "Date,Description,Amount\n01/01/2025,PAYMENT 0,10.00\n");
  f.run(UICSVImportConfirm, post(f.owner, "/app/transactions/import/confirm",
                                 formOf(f.page(f.owner, "/app/transactions/import/" + f.lastImport(f.owner)).body,
                                        "/app/transactions/import/confirm")));
  ASSERT_EQ(f.count("SELECT COUNT(*) FROM transactions WHERE owner_id = $1", {f.owner}), 1);

  auto page = f.uploadAs(f.owner, "long.csv", file);
  EXPECT_TRUE(has(page.body, "11000 new"));
  const std::string id = f.lastImport(f.owner);
  http::Values form = formOf(page.body, "/app/transactions/import/confirm");
  const std::string unticked = form.Get("keep");
  const std::string untickedLine =
      f.text("SELECT description FROM statement_import_lines WHERE import_id = $1 AND seq = $2",
             {id, std::int64_t(std::stoll(unticked))});
  form = without(form, "keep", unticked);
  EXPECT_EQ(location(f.run(UICSVImportConfirm, post(f.owner, "/app/transactions/import/confirm", form))),
            "/app/transactions/import/" + id + "/progress");
  ASSERT_TRUE(runtime::WaitForBackgroundTasks(std::chrono::seconds(120)));
  EXPECT_TRUE(
      has(f.page(f.owner, "/app/transactions/import/" + id + "/progress", true).body, "Imported 10999 transactions"));
  // Every other line once, the slices' edges too; the unticked line not at all.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM transactions WHERE owner_id = $1", {f.owner}), 11000);
  EXPECT_EQ(f.count("SELECT COUNT(DISTINCT import_hash) FROM transactions WHERE owner_id = $1", {f.owner}), 11000);
  for (const char* d : {"PAYMENT 0", "PAYMENT 1", "PAYMENT 4999", "PAYMENT 5000", "PAYMENT 10000", "PAYMENT 11000"})
    if (d != untickedLine) {
      EXPECT_EQ(f.count("SELECT COUNT(*) FROM transactions WHERE owner_id = $1 AND description = $2", {f.owner, d}), 1)
          << d;
    }
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM transactions WHERE owner_id = $1 AND description = $2",
                    {f.owner, untickedLine}),
            0);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM statement_import_lines"), 0);
}

// A statement longer than a slice, its lines jumping from day to day, is listed as the ledger lists
// any lines: the newest day first, within a day the later line of the file first, the slices' edges
// as anywhere else.
TEST(CSVImport, SlicedStatementIsListedNewestDayFirstLaterLineFirst) {
  F f;
  const int n = 5300;
  auto page = f.uploadAs(f.owner, "days.csv", daysApartStatement(n));
  ASSERT_EQ(page.status, 200);
  const std::string id = f.lastImport(f.owner);
  http::Values idOnly;
  idOnly.Set("import_id", id);
  EXPECT_EQ(location(f.run(UICSVImportConfirm, post(f.owner, "/app/transactions/import/confirm", idOnly))),
            "/app/transactions/import/" + id + "/progress");
  ASSERT_TRUE(runtime::WaitForBackgroundTasks(std::chrono::seconds(120)));
  http::Request list = getLedgerExport(f.owner);
  http::Response listed;
  UITransactionsCSV(f.h, list, listed);
  ASSERT_EQ(listed.status, 200);
  EXPECT_EQ(descriptionsOf(listed), daysApartListed(n));
}

TEST(CSVImport, LongStatementIsPagedAndImportedBehindProgress) {
  F f;
  // 2,450 lines over 13 pages, and one line whose date does not read.
  std::string file = paymentLines(2450, 250) + "30/02/2025,BAD DAY,5\n";
  auto first = f.uploadAs(f.owner, "long.csv", file);
  ASSERT_EQ(first.status, 200);
  EXPECT_TRUE(has(first.body, "2450 new"));
  EXPECT_TRUE(has(first.body, "Lines 1-200 of 2450"));
  EXPECT_TRUE(has(first.body, "Not imported: line 2452 (date)"));
  EXPECT_LT(first.body.size(), 200u << 10);
  const std::string id = f.lastImport(f.owner);
  http::Values form = formOf(first.body, "/app/transactions/import/confirm");
  EXPECT_EQ(std::count_if(form.Pairs().begin(), form.Pairs().end(), [](auto& p) { return p.first == "keep"; }), 200);

  // "Next" keeps this page's ticks (one line unticked) and shows the next page.
  http::Values next = without(form, "keep", "7");
  next.Set("page", "2");
  auto moved = f.run(UICSVImportLines, postImport(f.owner, id, "lines", next));
  EXPECT_TRUE(has(moved.body, "Lines 201-400 of 2450"));
  EXPECT_TRUE(has(moved.body, "2449 selected"));
  auto last = f.page(f.owner, "/app/transactions/import/" + id + "?page=99");
  EXPECT_TRUE(has(last.body, "Lines 2401-2450 of 2450"));

  // More lines than a request stores go to the background; the progress page tells the end.
  http::Values lastForm = formOf(last.body, "/app/transactions/import/confirm");
  EXPECT_EQ(location(f.run(UICSVImportConfirm, post(f.owner, "/app/transactions/import/confirm", lastForm))),
            "/app/transactions/import/" + id + "/progress");
  ASSERT_TRUE(runtime::WaitForBackgroundTasks(std::chrono::seconds(60)));
  auto done = f.page(f.owner, "/app/transactions/import/" + id + "/progress", true);
  EXPECT_TRUE(has(done.body, "Imported 2449 transactions"));
  EXPECT_FALSE(has(done.body, "hx-trigger"));
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM transactions WHERE owner_id = $1", {f.owner}), 2449);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM statement_import_lines"), 0);

  // Imports waiting for more than a day go: the owner's at their next upload, all in the sweep;
  // the finished import stays.
  f.uploadAs(f.other, "x.csv", std::string(csvimport::kImportTemplate));
  f.uploadAs(f.owner, "x.csv", std::string(csvimport::kImportTemplate));
  f.clock.Advance(std::chrono::hours(25));
  f.uploadAs(f.owner, "x.csv", std::string(csvimport::kImportTemplate));
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM statement_imports WHERE owner_id = $1", {f.owner}), 2);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM statement_imports WHERE owner_id = $1", {f.other}), 1);
  EXPECT_EQ(removeStaleStatementImports(f.h, f.clock.Now() - std::chrono::hours(24)), 1);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM statement_imports"), 2);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM statement_imports WHERE id = $1 AND status = 'done'", {id}), 1);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM statement_import_lines WHERE owner_id = $1", {f.other}), 0);
}

// A statement longer than a request stores, confirmed with a document store: every line is stored
// once with its fields as the file has them, the file is kept byte for byte, and its bytes leave
// the import's record.
TEST(CSVImport, LongStatementKeepsEveryLineAndItsFileByteForByte) {
  F f;
  FakeDocs docs;
  f.h.DocumentStore = &docs;
  const int n = 2600;
  const std::string file = crlfStatement(n);
  auto page = f.uploadAs(f.owner, "big.csv", file);
  ASSERT_EQ(page.status, 200);
  EXPECT_TRUE(has(page.body, "2600 new"));
  const std::string id = f.lastImport(f.owner);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM statement_import_lines WHERE import_id = $1", {id}), n);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM statement_imports WHERE id = $1 AND length(upload) = $2",
                    {id, std::int64_t(file.size())}),
            1);
  EXPECT_TRUE(docs.objects.empty());

  http::Values idOnly;
  idOnly.Set("import_id", id);
  EXPECT_EQ(location(f.run(UICSVImportConfirm, post(f.owner, "/app/transactions/import/confirm", idOnly))),
            "/app/transactions/import/" + id + "/progress");
  ASSERT_TRUE(runtime::WaitForBackgroundTasks(std::chrono::seconds(60)));
  EXPECT_TRUE(
      has(f.page(f.owner, "/app/transactions/import/" + id + "/progress", true).body, "Imported 2600 transactions"));

  EXPECT_EQ(f.count("SELECT COUNT(*) FROM transactions WHERE owner_id = $1", {f.owner}), n);
  EXPECT_EQ(f.count("SELECT COUNT(DISTINCT description) FROM transactions WHERE owner_id = $1 AND "
                    "description LIKE 'RENT, FLAT % \"B\"'",
                    {f.owner}),
            n);
  EXPECT_EQ(f.text("SELECT CAST(SUM(amount_cents) AS TEXT) FROM transactions WHERE owner_id = $1", {f.owner}),
            std::to_string(crlfStatementCents(n)));
  EXPECT_EQ(f.text("SELECT txn_date || ' ' || amount_cents FROM transactions WHERE owner_id = $1 AND "
                   "description = 'RENT, FLAT 1234 \"B\"'",
                   {f.owner}),
            "2025-05-03 124434");
  const std::string key = f.owner + "/imports/" + id + "/big.csv";
  ASSERT_EQ(docs.objects.count(key), 1u);
  EXPECT_TRUE(docs.objects.at(key) == file);
  EXPECT_EQ(docs.puts, 1);
  EXPECT_EQ(f.text("SELECT status || ' ' || file_key || ' ' || file_size || ' ' || (upload IS NULL) FROM "
                   "statement_imports WHERE id = $1",
                   {id}),
            "done " + key + " " + std::to_string(file.size()) + " 1");
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM statement_import_lines"), 0);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM pending_objects"), 0);
}

// An import left by a node that stopped under it is finished by the next node that looks, each
// line once; one whose lease another node still holds is left alone until the lease runs out.
TEST(CSVImport, AnImportLeftUnfinishedIsFinishedOnceByTheNextNode) {
  F f;
  auto page = f.uploadAs(f.owner, "long.csv", paymentLines(4500, 28));
  const std::string id = f.lastImport(f.owner);
  // The confirming node is stopping: its import gives its lease back before the first slice.
  {
    StatementImportRunner stopped(f.h, std::chrono::hours(1));
    f.h.Imports = &stopped;
    stopped.Stop(std::chrono::seconds(10));
    EXPECT_EQ(location(f.run(UICSVImportConfirm, post(f.owner, "/app/transactions/import/confirm",
                                                      formOf(page.body, "/app/transactions/import/confirm")))),
              "/app/transactions/import/" + id + "/progress");
    ASSERT_TRUE(runtime::WaitForBackgroundTasks(std::chrono::seconds(60)));
    f.h.Imports = nullptr;
  }
  EXPECT_EQ(
      f.text("SELECT status || ' ' || progress_done || '/' || progress_total || ' ' || worker FROM statement_imports "
             "WHERE id = $1",
             {id}),
      "importing 0/4500 ");
  EXPECT_TRUE(
      has(f.page(f.owner, "/app/transactions/import/" + id + "/progress", true).body, "Importing 0 of 4500 lines"));

  // Another node takes the lease: while it runs, a look here leaves the import alone.
  f.t->ExecNoRLS("UPDATE statement_imports SET worker = 'other-node', lease_until = $2 WHERE id = $1",
                 {id, f.clock.Now() + std::chrono::seconds(30)});
  EXPECT_EQ(resumeStatementImports(f.h), 0);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM transactions WHERE owner_id = $1", {f.owner}), 0);
  // That node dies: once its lease has run out, the next look finishes the import.
  f.clock.Advance(kImportLease + std::chrono::seconds(31));
  EXPECT_EQ(resumeStatementImports(f.h), 1);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM transactions WHERE owner_id = $1", {f.owner}), 4500);
  EXPECT_EQ(f.count("SELECT COUNT(DISTINCT import_hash) FROM transactions WHERE owner_id = $1", {f.owner}), 4500);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM statement_import_lines"), 0);
  EXPECT_TRUE(
      has(f.page(f.owner, "/app/transactions/import/" + id + "/progress", true).body, "Imported 4500 transactions"));
  EXPECT_EQ(resumeStatementImports(f.h), 0) << "a finished import is not taken again";
}
