// The bank statement import's handlers. The mapping page carries the statement; once read, the
// statement's lines are kept in statement_import_lines against an import id, so the preview shows
// one page of them and the confirm posts only the id and the shown page's ticks.
#include "handler/banking/csv_import.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "csvimport/template.h"
#include "handler/activity.h"
#include "handler/csv_download.h"
#include "handler/documents/documents.h"
#include "handler/helpers.h"
#include "handler/stored_objects.h"
#include "http/url.h"
#include "jurisdiction/config.h"
#include "jurisdiction/todays.h"
#include "ledger/ledger.h"
#include "matching/matching.h"
#include "runtime/encoding.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "runtime/malloc_tuning.h"
#include "store/documents.h"
#include "store/sqlite/sqlite_store.h"
#include "store/store.h"
#include "templates/banking/csv_import.h"

namespace handler {
namespace {

constexpr std::string_view kImportPage = "/app/transactions/import";

void refuse(http::Request& req, http::Response& res, std::string_view flash) {
  uiRedirect(res, req, std::string(kImportPage) + "?flash=" + http::QueryEscape("ERR:" + std::string(flash)));
}

void refuseBadLine(http::Request& req, http::Response& res, const csvimport::SyntaxError& e) {
  refuse(req, res, "flash.csv_bad_line|" + std::to_string(e.line) + "|" + e.reason);
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool readInt(std::string_view s, std::int64_t& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return !s.empty() && ec == std::errc() && p == s.data() + s.size();
}

// The owner's saved templates, newest first; the first that yields rows reads the statement, its
// lines into `lines`.
std::optional<csvimport::Result> parseWithSavedTemplate(Handler& h, const std::string& owner, std::string_view content,
                                                        int firstLine, csvimport::PackedRows& lines) {
  std::vector<std::pair<std::string, std::string>> templates;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      auto rows = q.Query(
          "SELECT bank_name, template_spec FROM csv_import_templates WHERE owner_id = $1::uuid "
          "ORDER BY updated_at DESC, created_at DESC, id",
          {q.OwnerID()});
      while (rows.Next()) {
        std::pair<std::string, std::string> t;
        rows.Scan(t.first, t.second);
        templates.push_back(std::move(t));
      }
    });
  } catch (const std::exception& e) {
    logging::Warn("CSV import: saved templates", {{"err", e.what()}});
  }
  for (const auto& [bank, spec] : templates) {
    try {
      csvimport::PackedRows read;
      auto r =
          csvimport::ParseWithTemplate(content, spec, bank, firstLine, [&](csvimport::Row&& row) { read.Add(row); });
      if (r.RowCount > 0) {
        lines = std::move(read);
        return r;
      }
    } catch (const csvimport::ParseError&) {
    }
  }
  return std::nullopt;
}

html::CSVMappingData mappingData(const csvimport::UnknownFormatResult& u, const std::string& filename,
                                 std::string rawCSV, std::string error) {
  html::CSVMappingData d;
  d.Headers = u.Headers;
  d.SampleRows = u.SampleRows;
  d.SkipLines = u.SkipLines;
  d.HeaderLine = u.HeaderLine;
  d.Filename = filename;
  d.RawCSV = std::move(rawCSV);
  d.Error = std::move(error);
  return d;
}

}  // namespace

// ---- import page and template ----

void UICSVImportPage(Handler&, http::Request& req, http::Response& res) {
  const std::string flash = req.Query("flash");
  render(res, req, [&](html::Html& b) { html::CSVImportPage(b, req.ctx, flash); });
}

void UICSVTemplate(Handler&, http::Request&, http::Response& res) {
  sendCSV(res, "tallowbrook-import-template.csv", csvimport::kImportTemplate);
}

// ---- preview ----

namespace {

// The ledger as the duplicate rule reads it. A manual entry is open for pairing while it is fresh
// and no bank row is flagged against it.
constexpr std::string_view kLedgerForDuplicates =
    "SELECT t.id::text, COALESCE(t.import_hash, ''), t.txn_date::text, t.amount_cents, t.description, "
    "CASE WHEN COALESCE(t.source, 'manual') = 'manual' AND t.reconciliation_status = 'fresh' AND NOT EXISTS ("
    "SELECT 1 FROM transactions b WHERE b.owner_id = t.owner_id AND b.replaces_transaction_id = t.id "
    "AND b.reconciliation_status = 'likely_duplicate_of_manual') THEN 1 ELSE 0 END "
    "FROM transactions t WHERE t.owner_id = $1::uuid";

csvimport::StoredTxn scanStored(store::Rows& rows) {
  csvimport::StoredTxn t;
  int open = 0;
  rows.Scan(t.ID, t.ImportHash, t.Date, t.AmountCents, t.Description, open);
  t.OpenManual = open != 0;
  return t;
}

}  // namespace

csvimport::DuplicateIndex loadDuplicateIndex(store::Querier& q) {
  csvimport::DuplicateIndex idx;
  auto rows = q.Query(kLedgerForDuplicates, {q.OwnerID()});
  while (rows.Next()) idx.Add(scanStored(rows));
  return idx;
}

csvimport::DuplicateIndex loadDuplicateIndex(store::Querier& q, const csvimport::DuplicateKeys& keys) {
  csvimport::DuplicateIndex idx;
  auto rows = q.QueryInBatches(kLedgerForDuplicates, {q.OwnerID()});
  while (rows.Next()) {
    csvimport::StoredTxn t = scanStored(rows);
    if (keys.Reaches(t.ImportHash, t.AmountCents)) idx.Add(std::move(t));
  }
  return idx;
}

namespace {

constexpr size_t kStageBatch = 250;
constexpr int kStageParams = 12;
constexpr size_t kUnreadKept = 20;
// Imports of at least this many lines refresh the planner's statistics.
constexpr long kImportRefreshStatsLines = 5000;

std::string stageSQL(size_t lines) {
  std::string sql =
      "INSERT INTO statement_import_lines (import_id, owner_id, seq, line_index, txn_date, description, amount_cents, "
      "txn_type, reference, particulars, code, other_account, import_hash, is_duplicate) VALUES ";
  for (size_t i = 0; i < lines; ++i) {
    const int b = 3 + static_cast<int>(i) * kStageParams;
    if (i) sql += ", ";
    sql += "($1::uuid, $2::uuid";
    for (int k = 0; k < kStageParams; ++k) sql += ", $" + std::to_string(b + k);
    sql += ")";
  }
  return sql;
}

// Removes one owner's unfinished imports made before `before`, lines first.
void removeOwnersStale(store::Querier& q, runtime::TimePoint before) {
  q.Exec(
      "DELETE FROM statement_import_lines WHERE owner_id = $1::uuid AND import_id IN (SELECT id FROM "
      "statement_imports WHERE owner_id = $1::uuid AND created_at < $2::timestamptz AND status <> 'done')",
      {q.OwnerID(), before});
  q.Exec(
      "DELETE FROM statement_imports WHERE owner_id = $1::uuid AND created_at < $2::timestamptz AND status <> 'done'",
      {q.OwnerID(), before});
}

std::string importBase(std::string_view id) { return std::string(kImportPage) + "/" + std::string(id); }

// The import id of the path, lower-cased; empty when it is no id.
std::string pathImportID(const http::Request& req) {
  std::string id = lower(req.Param("id"));
  return runtime::Valid(id) ? id : std::string();
}

std::function<void()> statisticsRefresh;

// A statement's lines take tens of megabytes while read and stored, and the writer's page cache
// fills with the pages they went to: hand the freed memory back to the system afterwards instead
// of keeping it (the page is polled meanwhile, so the server is not quiet when the import ends).
void releaseMemory() {
  runtime::Go("statement import: release memory", [] { runtime::ReleaseMemory(); });
}

}  // namespace

void csvImportShowPreview(Handler& h, http::Request& req, http::Response& res, const std::string& ownerID,
                          const csvimport::Result& result, csvimport::PackedRows lines, const std::string& filename,
                          std::string_view upload) {
  // Each line's duplicate mark, from the ledger's index, which goes before the lines are stored
  // (on a large ledger it holds tens of megabytes).
  std::vector<char> dup(lines.size());
  {
    csvimport::DuplicateIndex idx;
    try {
      csvimport::DuplicateKeys keys;
      for (size_t i = 0; i < lines.size(); ++i) {
        const auto r = lines[i];
        keys.Add(r.ImportHash, r.AmountCents);
      }
      h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) { idx = loadDuplicateIndex(q, keys); });
    } catch (const std::exception& e) {
      // Every line then shows as new; the confirm still stores none twice.
      logging::Warn("CSV import: preview read", {{"err", e.what()}});
    }
    for (size_t i = 0; i < lines.size(); ++i) {
      const auto r = lines[i];
      dup[i] = idx.IsDuplicate(r.ImportHash, r.Date, r.AmountCents, r.Description);
    }
  }
  // The ledger's pages the read left in the reader's cache go before the writer's cache fills with
  // the lines (the statement's lines are held meanwhile: the two caches at once made the upload's peak).
  if (lines.size() > static_cast<size_t>(kImportInlineLines)) runtime::ReleaseMemory();
  // The preview's order: newest first, file order within a day.
  std::vector<int> order(lines.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return lines[a].Date > lines[b].Date; });
  long newCount = 0, dupCount = 0;
  std::int64_t credit = 0, debit = 0;
  std::string first, last;
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto r = lines[i];
    (dup[i] ? dupCount : newCount)++;
    (r.AmountCents >= 0 ? credit : debit) += r.AmountCents;
    if (first.empty() || r.Date < first) first = r.Date;
    if (last.empty() || r.Date > last) last = r.Date;
  }
  std::string unread;
  for (size_t i = 0; i < result.Skipped.size() && i < kUnreadKept; ++i)
    unread += std::to_string(result.Skipped[i].Line) + ":" + result.Skipped[i].Field + "\n";

  const std::string id = runtime::New();
  const runtime::TimePoint now = h.clock().Now();
  const std::int64_t lineCount = static_cast<std::int64_t>(lines.size());
  try {
    h.DB->WithOwner(ownerID, [&](store::Querier& q) {
      removeOwnersStale(q, now - std::chrono::hours(24));
      // The import's record with the file's bytes first, then its lines, in one transaction: the
      // bytes' copies (the argument's, the database's record) are gone before the lines' pages
      // fill the writer's cache. Written after the lines, the copies came on top of that cache
      // and the lines' packed copy, the upload's peak.
      q.Exec(
          "INSERT INTO statement_imports (id, owner_id, filename, bank, line_count, new_count, dup_count, "
          "credit_cents, debit_cents, first_date, last_date, unread_count, unread_lines, created_at, upload) VALUES "
          "($1::uuid, $2::uuid, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14::timestamptz, $15)",
          {id, q.OwnerID(), filename, result.Bank, lineCount, newCount, dupCount, credit, debit, first, last,
           static_cast<std::int64_t>(result.Skipped.size()), unread, now, store::Bytes(upload.begin(), upload.end())});
      static const std::string kFull = stageSQL(kStageBatch);
      std::vector<store::Arg> args;
      size_t pending = 0;
      auto flush = [&] {
        if (!pending) return;
        q.Exec(pending == kStageBatch ? kFull : stageSQL(pending), args);
        args.clear();
        pending = 0;
      };
      for (size_t seq = 0; seq < order.size(); ++seq) {
        const auto r = lines[order[seq]];
        if (args.empty()) {
          args.emplace_back(id);
          args.emplace_back(q.OwnerID());
        }
        args.emplace_back(static_cast<std::int64_t>(seq));
        args.emplace_back(order[seq]);
        args.emplace_back(r.Date);
        args.emplace_back(r.Description);
        args.emplace_back(r.AmountCents);
        args.emplace_back(r.TxnType);
        args.emplace_back(r.Reference);
        args.emplace_back(r.Particulars);
        args.emplace_back(r.Code);
        args.emplace_back(r.OtherAccount);
        args.emplace_back(r.ImportHash);
        args.emplace_back(dup[order[seq]] != 0);
        if (++pending == kStageBatch) flush();
      }
      flush();
      lines = csvimport::PackedRows();  // stored: the packed copy goes before the commit
    });
  } catch (const std::exception& e) {
    logging::Error("CSV import: keeping the statement failed", {{"err", e.what()}});
    return refuse(req, res, "flash.import_failed");
  }
  // Handed back before the answer, not on a thread of its own: the browser's next requests (the
  // preview, the confirm and its import) came while the upload's memory was still held, and the
  // import's own peak came on top of it.
  if (lineCount > kImportInlineLines) runtime::ReleaseMemory();
  uiRedirect(res, req, importBase(id));
}

void SetStatisticsRefreshAfterImport(std::function<void()> refresh) { statisticsRefresh = std::move(refresh); }

int removeStaleStatementImports(Handler& h, runtime::TimePoint before) {
  int removed = 0;
  h.DB->WithAdmin([&](store::Querier& q) {
    // An import a node is working on right now (its lease running) is not cut short.
    auto rows = q.Query(
        "DELETE FROM statement_imports WHERE created_at < $1::timestamptz AND status <> 'done' AND "
        "NOT (status = 'importing' AND lease_until IS NOT NULL AND lease_until > $2::timestamptz) "
        "RETURNING id::text",
        {before, h.clock().Now()});
    while (rows.Next()) ++removed;
    q.Exec(
        "DELETE FROM statement_import_lines WHERE NOT EXISTS (SELECT 1 FROM statement_imports i WHERE "
        "i.id = statement_import_lines.import_id AND i.owner_id = statement_import_lines.owner_id)");
  });
  return removed;
}

namespace {

struct StagedImport {
  std::string Filename, Bank, Status, FirstDate, LastDate, Unread;
  std::int64_t Lines = 0, New = 0, Dup = 0, Credit = 0, Debit = 0, UnreadCount = 0, Imported = 0, Skipped = 0;
  std::int64_t ProgressDone = 0, ProgressTotal = 0;
};

std::optional<StagedImport> readImport(store::Querier& q, const std::string& id) {
  StagedImport s;
  auto rows = q.Query(
      "SELECT filename, bank, status, line_count, new_count, dup_count, credit_cents, debit_cents, first_date, "
      "last_date, unread_count, unread_lines, imported_count, skipped_count, progress_done, progress_total "
      "FROM statement_imports WHERE id = $1::uuid AND owner_id = $2::uuid",
      {id, q.OwnerID()});
  if (!rows.Next()) return std::nullopt;
  rows.Scan(s.Filename, s.Bank, s.Status, s.Lines, s.New, s.Dup, s.Credit, s.Debit, s.FirstDate, s.LastDate,
            s.UnreadCount, s.Unread, s.Imported, s.Skipped, s.ProgressDone, s.ProgressTotal);
  return s;
}

// Lines of the import the landlord has left ticked: its new lines (each of them ticked when the
// statement was read) less those unticked since.
std::int64_t selectedCount(store::Querier& q, const std::string& id) {
  std::int64_t n = 0;
  q.QueryRow(
       "SELECT COALESCE((SELECT new_count FROM statement_imports WHERE id = $1::uuid AND owner_id = $2::uuid), 0) "
       "- (SELECT COUNT(*) FROM statement_import_lines WHERE import_id = $1::uuid AND owner_id = $2::uuid "
       "AND excluded AND NOT is_duplicate)",
       {id, q.OwnerID()})
      .Scan(n);
  return n;
}

// Keeps the ticks of the page the form showed (lines from..to; the ticked ones are posted as
// keep) while the import waits. False when the posted range is no page of the import.
bool applyTicks(store::Querier& q, const std::string& id, const http::Values& form) {
  std::int64_t from = 0, to = 0;
  if (!readInt(form.Get("from"), from) || !readInt(form.Get("to"), to) || from < 0 || to < from ||
      to - from >= kImportPageLines)
    return false;
  std::vector<store::Arg> args{id, q.OwnerID(), from, to};
  std::string keep;
  for (const auto& [k, v] : form.Pairs()) {
    std::int64_t seq = 0;
    if (k != "keep" || !readInt(v, seq) || seq < from || seq > to || args.size() >= 4 + kImportPageLines) continue;
    keep += (keep.empty() ? "$" : ", $") + std::to_string(args.size() + 1);
    args.emplace_back(seq);
  }
  q.Exec("UPDATE statement_import_lines SET excluded = " +
             (keep.empty() ? std::string("TRUE") : "seq NOT IN (" + keep + ")") +
             " WHERE import_id = $1::uuid AND owner_id = $2::uuid AND seq BETWEEN $3 AND $4 AND NOT is_duplicate "
             "AND EXISTS (SELECT 1 FROM statement_imports i WHERE i.id = $1::uuid AND i.owner_id = $2::uuid AND "
             "i.status = 'preview')",
         args);
  return true;
}

std::string resultFlash(std::int64_t imported, std::int64_t skipped) {
  if (skipped > 0)
    return "flash.csv_imported_skipped|count.transactions:" + std::to_string(imported) + "|" + std::to_string(skipped);
  return "flash.csv_imported|count.transactions:" + std::to_string(imported);
}

}  // namespace

void UICSVImportStaged(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  const std::string id = pathImportID(req);
  if (id.empty()) return refuse(req, res, "flash.csv_import_gone");
  std::int64_t page = 1;
  if (!readInt(req.Query("page"), page) || page < 1) page = 1;
  html::CSVPreviewData d;
  std::optional<StagedImport> s;
  const auto read = [&](store::Querier& q) {
    d.Rows.clear();
    s = readImport(q, id);
    if (!s || s->Status != "preview") return;
    d.Pages = static_cast<int>(std::max<std::int64_t>(1, (s->Lines + kImportPageLines - 1) / kImportPageLines));
    page = std::min<std::int64_t>(page, d.Pages);
    auto rows = q.Query(
        "SELECT seq, txn_date, description, amount_cents, is_duplicate, excluded FROM "
        "statement_import_lines WHERE import_id = $1::uuid AND owner_id = $2::uuid AND seq >= $3 "
        "AND seq < $4 ORDER BY seq",
        {id, q.OwnerID(), (page - 1) * kImportPageLines, page * kImportPageLines});
    while (rows.Next()) {
      html::CSVPreviewRow r;
      rows.Scan(r.Seq, r.Date, r.Description, r.AmountCents, r.IsDuplicate, r.Excluded);
      d.Rows.push_back(std::move(r));
    }
    d.Selected = static_cast<int>(selectedCount(q, id));
  };
  h.DB->WithOwnerRead(owner, read);
  // An import just uploaded may not have reached the replica yet: the primary has it.
  if (!s) h.DB->WithOwner(owner, read);
  if (!s) return refuse(req, res, "flash.csv_import_gone");
  if (s->Status != "preview") return uiRedirect(res, req, importBase(id) + "/progress");
  d.ImportID = id;
  d.Bank = s->Bank;
  d.Filename = s->Filename;
  d.Total = static_cast<int>(s->Lines);
  d.NewCount = static_cast<int>(s->New);
  d.DupCount = static_cast<int>(s->Dup);
  d.CreditCents = s->Credit;
  d.DebitCents = s->Debit;
  d.FirstDate = s->FirstDate;
  d.LastDate = s->LastDate;
  d.UnreadCount = static_cast<int>(s->UnreadCount);
  d.Page = static_cast<int>(page);
  d.PageSize = kImportPageLines;
  for (size_t at = 0; at < s->Unread.size();) {
    size_t nl = s->Unread.find('\n', at);
    if (nl == std::string::npos) nl = s->Unread.size();
    std::string_view item = std::string_view(s->Unread).substr(at, nl - at);
    std::int64_t line = 0;
    size_t colon = item.find(':');
    if (colon != std::string_view::npos && readInt(item.substr(0, colon), line))
      d.NotImported.push_back({static_cast<int>(line), std::string(item.substr(colon + 1))});
    at = nl + 1;
  }
  render(res, req, [&](html::Html& b) { html::CSVImportPreviewPage(b, req.ctx, d); });
}

void UICSVImportLines(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  const std::string id = pathImportID(req);
  if (id.empty()) return refuse(req, res, "flash.csv_import_gone");
  const http::Values& form = req.PostForm();
  bool known = false, applied = false;
  std::int64_t selected = 0;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      auto s = readImport(q, id);
      if (!s || s->Status != "preview") return;
      known = true;
      applied = applyTicks(q, id, form);
      selected = selectedCount(q, id);
    });
  } catch (const std::exception& e) {
    logging::Error("CSV import: ticks", {{"err", e.what()}});
    return refuse(req, res, "flash.import_failed");
  }
  if (!known) return refuse(req, res, "flash.csv_import_gone");
  if (!applied) return refuse(req, res, "flash.invalid_form");
  if (req.Header("HX-Request") == "true")
    return render(res, req,
                  [&](html::Html& b) { html::CSVImportSelectedCount(b, req.ctx, static_cast<int>(selected)); });
  std::int64_t page = 1;
  if (!readInt(form.Get("page"), page) || page < 1) page = 1;
  uiRedirect(res, req, importBase(id) + "?page=" + std::to_string(page));
}

void UICSVImportCancel(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  const std::string id = pathImportID(req);
  if (!id.empty()) {
    try {
      h.DB->WithOwner(owner, [&](store::Querier& q) {
        auto gone = q.Query(
            "DELETE FROM statement_imports WHERE id = $1::uuid AND owner_id = $2::uuid AND "
            "status = 'preview' RETURNING id::text",
            {id, q.OwnerID()});
        bool removed = gone.Next();
        gone.Close();
        if (removed)
          q.Exec("DELETE FROM statement_import_lines WHERE import_id = $1::uuid AND owner_id = $2::uuid",
                 {id, q.OwnerID()});
      });
    } catch (const std::exception& e) {
      logging::Error("CSV import: cancel", {{"err", e.what()}});
      return refuse(req, res, "flash.import_failed");
    }
  }
  uiRedirect(res, req, std::string(kImportPage));
}

void UICSVImportProgress(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  const std::string id = pathImportID(req);
  if (id.empty()) return refuse(req, res, "flash.csv_import_gone");
  std::optional<StagedImport> s;
  const auto read = [&](store::Querier& q) { s = readImport(q, id); };
  h.DB->WithOwnerRead(owner, read);
  if (!s) h.DB->WithOwner(owner, read);  // just made, and not on the replica yet
  if (!s) return refuse(req, res, "flash.csv_import_gone");
  if (s->Status == "preview") return uiRedirect(res, req, importBase(id));
  html::CSVImportProgressData d;
  d.ImportID = id;
  d.Status = s->Status;
  d.Imported = static_cast<long>(s->Imported);
  d.Skipped = static_cast<long>(s->Skipped);
  // The same on every node: the import's row says how far it has come.
  d.Done = static_cast<long>(s->ProgressDone);
  d.Total = static_cast<long>(s->ProgressTotal);
  if (req.Header("HX-Request") == "true")
    return render(res, req, [&](html::Html& b) { html::CSVImportProgressStatus(b, req.ctx, d); });
  render(res, req, [&](html::Html& b) { html::CSVImportProgressPage(b, req.ctx, d); });
}

// ---- upload ----

void UICSVImportPreview(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  std::string ctype = lower(req.Header("Content-Type"));
  // A 10 MiB file needs room for its multipart framing; the file itself is held to 10 MiB.
  if (req.body.size() > kCSVUploadMaxBytes + (64u << 10) || ctype.rfind("multipart/form-data", 0) != 0)
    return refuse(req, res, "flash.err_file_too_large");
  const http::FilePart* file = req.File("csv_file");
  if (!file || file->filename.empty()) return refuse(req, res, "flash.err_no_file");
  if (file->data.size() > kCSVUploadMaxBytes) return refuse(req, res, "flash.err_file_too_large");
  const std::string filename = clientFileName(file->filename);
  if (!lower(filename).ends_with(".csv")) return refuse(req, res, "flash.err_csv_only");
  const std::string& raw = file->data;
  // The form is read: the request's copy of the body goes (the part's bytes are the file kept).
  std::string().swap(req.body);

  csvimport::Content content = csvimport::Normalise(raw);
  if (content.text.empty()) return refuse(req, res, "flash.err_empty_file");

  // The lines go straight into the packed list as they are read: a statement of 100,000 lines
  // held as Rows beside the file's records was the upload's peak.
  csvimport::Result result;
  csvimport::PackedRows lines;
  const csvimport::Bank bank = csvimport::detectBank(content.text);
  if (bank != csvimport::kUnknown) {
    try {
      result = csvimport::ParseContent(content.text, content.firstLine, [&](csvimport::Row&& row) { lines.Add(row); });
    } catch (const csvimport::SyntaxError& e) {
      logging::Warn("CSV import: parse failed", {{"err", e.what()}, {"filename", filename}});
      return refuseBadLine(req, res, e);
    } catch (const csvimport::ParseError& e) {
      logging::Warn("CSV import: parse failed", {{"err", e.what()}, {"filename", filename}});
      return refuse(req, res, "flash.csv_parse_failed");
    }
  } else if (auto fitted = parseWithSavedTemplate(h, owner, content.text, content.firstLine, lines)) {
    result = std::move(*fitted);
    logging::Info("CSV import: used saved template", {{"bank", result.Bank}, {"filename", filename}});
  } else {
    csvimport::UnknownFormatResult u;
    try {
      u = csvimport::DetectUnknownFormat(content.text);
    } catch (const csvimport::ParseError& e) {
      logging::Warn("CSV import: unknown format detection failed", {{"err", e.what()}, {"filename", filename}});
      return refuse(req, res, "flash.csv_read_failed");
    }
    // A file that breaks the CSV rules below its header line can never be mapped: say where.
    size_t at = 0;
    for (std::int64_t i = 0; i < u.HeaderLine; ++i) at = content.text.find('\n', at) + 1;
    try {
      csvimport::ReadRecords(std::string_view(content.text).substr(at),
                             {.firstLine = content.firstLine + static_cast<int>(u.HeaderLine)});
    } catch (const csvimport::SyntaxError& e) {
      return refuseBadLine(req, res, e);
    }
    auto d = mappingData(u, filename, runtime::base64Encode(content.text), "");
    return render(res, req, [&](html::Html& b) { html::CSVImportMappingPage(b, req.ctx, d); });
  }

  if (lines.empty() && !result.Skipped.empty()) {
    // Lines were there, but none could be read: say which, rather than "no transactions".
    const auto& first = result.Skipped.front();
    return refuse(req, res, "flash.csv_none_readable|" + std::to_string(first.Line) + "|" + first.Field);
  }
  if (lines.empty()) return refuse(req, res, "flash.csv_no_transactions");
  std::string().swap(content.text);  // read into the lines; the upload's own bytes are kept
  csvImportShowPreview(h, req, res, owner, result, std::move(lines), filename, raw);
}

// ---- column mapping ----

void UICSVImportMappingPreview(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  const http::Values& form = req.PostForm();
  if (form.Pairs().empty()) return refuse(req, res, "flash.invalid_form");
  const std::string csvData = form.Get("csv_data"), filename = form.Get("filename");
  const std::string bank(csvimport::Trim(form.Get("bank_name")));
  if (csvData.empty() || filename.empty()) return refuse(req, res, "flash.csv_missing_data");
  if (bank.empty()) return refuse(req, res, "flash.bank_name_required");
  auto decoded = runtime::base64Decode(csvData);
  if (!decoded) return refuse(req, res, "flash.csv_invalid_data");
  const std::string& content = *decoded;
  std::int64_t skip = 0, header = 0;
  if (!readInt(form.Get("skip_lines"), skip) || skip < 0) skip = 0;
  if (!readInt(form.Get("header_line"), header) || header < 0) header = 0;

  // The page again with a message; when the content no longer yields headers, the import page.
  auto redraw = [&](const std::string& message, const std::string& flashWhenLost) {
    csvimport::UnknownFormatResult u;
    try {
      u = csvimport::DetectUnknownFormat(content);
    } catch (const csvimport::ParseError&) {
      return refuse(req, res, flashWhenLost);
    }
    auto d = mappingData(u, filename, csvData, message);
    render(res, req, [&](html::Html& b) { html::CSVImportMappingPage(b, req.ctx, d); });
  };

  std::map<std::string, std::string> mapping;
  bool twice = false;
  for (const auto& [name, value] : form.Pairs()) {
    std::int64_t col = 0;
    if (!name.starts_with("col_") || !readInt(std::string_view(name).substr(4), col) || col < 0 || value.empty())
      continue;
    if (mapping.count(value)) twice = true;
    mapping[value] = html::csvColLetter(col);
  }
  if (twice) return redraw("Each field can be mapped to one column only.", "flash.csv_parse_error");
  if (!mapping.count("date"))
    return redraw("Date column is required. Please select which column contains dates.", "flash.csv_parse_error");
  if (!mapping.count("amount") && !(mapping.count("debit") && mapping.count("credit")))
    return redraw("Amount column is required. Map either Amount, or both Debit and Credit columns.",
                  "flash.csv_parse_error");

  const std::string spec = csvimport::BuildTemplateSpec(skip, header, mapping);
  csvimport::Result result;
  csvimport::PackedRows lines;
  try {
    result = csvimport::ParseWithTemplate(content, spec, bank, 1, [&](csvimport::Row&& row) { lines.Add(row); });
  } catch (const csvimport::ParseError& e) {
    return redraw(std::string("Could not parse with this mapping: ") + e.what(), e.what());
  }
  if (lines.empty())
    return redraw("No transactions were parsed with this mapping. Check that the date and amount columns are correct.",
                  "flash.csv_no_transactions_parsed");

  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      q.Exec(
          "INSERT INTO csv_import_templates (owner_id, bank_name, template_spec) VALUES ($1::uuid, $2, $3) "
          "ON CONFLICT (owner_id, bank_name) DO UPDATE SET template_spec = excluded.template_spec, updated_at = NOW()",
          {q.OwnerID(), bank, spec});
    });
    logging::Info("CSV import: saved template", {{"bank", bank}, {"owner", owner}});
  } catch (const std::exception& e) {
    logging::Warn("CSV import: failed to save template", {{"err", e.what()}, {"bank", bank}});
  }
  // The mapping page carries the statement as read (its text in UTF-8): that is the file kept.
  csvImportShowPreview(h, req, res, owner, result, std::move(lines), filename, content);
}

// ---- confirm ----

namespace {

constexpr size_t kBatch = 250;

std::optional<std::string> orNull(const std::string& v) {
  if (v.empty()) return std::nullopt;
  return v;
}

// importStatementLines with the ledger's duplicate index read by the caller: the lines' counts are
// added to counts, and progress is told the lines handled so far (counts') after each batch; the
// ids of the lines stored are added to stored, when given.
void importLinesWith(store::Querier& q, csvimport::DuplicateIndex& idx, const std::vector<ImportLine>& lines,
                     ImportCounts& counts, const std::function<void(long)>& progress,
                     std::vector<std::string>* stored = nullptr) {
  std::vector<ledger::NewLine> batch;
  batch.reserve(kBatch);
  auto flush = [&] {
    if (batch.empty()) return;
    std::vector<std::string> ids = ledger::RecordLines(q, q.OwnerID(), batch, ledger::Repeat::SkipSameImportHash);
    const long n = static_cast<long>(ids.size());
    counts.imported += n;
    counts.skipped += static_cast<long>(batch.size()) - n;
    if (stored) std::move(ids.begin(), ids.end(), std::back_inserter(*stored));
    batch.clear();
    if (progress) progress(counts.imported + counts.skipped);
  };
  for (const auto& l : lines) {
    if (idx.IsDuplicate(l.Hash, l.Date, l.AmountCents, l.Description)) {
      ++counts.skipped;
      continue;
    }
    std::string manual = idx.ClaimManual(l.Date, l.AmountCents);
    ledger::NewLine& n = batch.emplace_back();
    n.TxnDate = l.Date;
    n.Description = l.Description;
    n.AmountCents = l.AmountCents;
    n.TxnType = l.TxnType;
    n.Particulars = orNull(l.Particulars);
    n.Code = orNull(l.Code);
    n.Reference = orNull(l.Reference);
    n.OtherAccount = orNull(l.OtherAccount);
    n.Source = "csv_import";
    n.ImportHash = l.Hash;
    if (!manual.empty()) {
      n.ReconciliationStatus = "likely_duplicate_of_manual";
      n.ReplacesID = std::move(manual);
    }
    if (batch.size() == kBatch) flush();
  }
  flush();
}

}  // namespace

ImportCounts importStatementLines(store::Querier& q, const std::vector<ImportLine>& lines,
                                  const std::function<void(long)>& progress) {
  ImportCounts counts;
  // Nothing to store: the ledger is not read (on a large ledger, a second or so and tens of
  // megabytes for its duplicate index).
  if (lines.empty()) return counts;
  csvimport::DuplicateKeys keys;
  for (const auto& l : lines) keys.Add(l.Hash, l.AmountCents);
  csvimport::DuplicateIndex idx = loadDuplicateIndex(q, keys);
  importLinesWith(q, idx, lines, counts, progress);
  return counts;
}

namespace {

// The confirmed import's uploaded file as written to the document store, still pending.
struct StoredUpload {
  std::string Key;
  std::int64_t Size = 0;
};

// Writes the waiting import's uploaded file to the document store as a pending object. An empty key
// when there is no store or no file, or the write failed: the import then goes on without its file.
StoredUpload storeUpload(Handler& h, const std::string& owner, const std::string& id) {
  StoredUpload out;
  if (!h.DocumentStore) return out;
  try {
    std::string filename;
    store::Bytes data;
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      auto rows = q.Query(
          "SELECT filename, upload FROM statement_imports WHERE id = $1::uuid AND owner_id = $2::uuid "
          "AND upload IS NOT NULL",
          {id, q.OwnerID()});
      if (rows.Next()) rows.Scan(filename, data);
    });
    if (data.empty()) return out;
    const std::string key = owner + "/imports/" + id + "/" + keySegment(filename);
    putPendingObject(h, owner, key, "text/csv",
                     std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    out.Key = key;
    out.Size = static_cast<std::int64_t>(data.size());
  } catch (const std::exception& e) {
    logging::Warn("CSV import: storing the statement file", {{"import_id", id}, {"err", e.what()}});
  }
  return out;
}

// Deletes a file written for an import that did not keep it, with its pending record; what fails
// here the pending sweep removes.
void dropUpload(Handler& h, const std::string& owner, const StoredUpload& file) {
  if (file.Key.empty()) return;
  try {
    h.DocumentStore->Delete(file.Key);
    h.DB->WithOwner(owner, [&](store::Querier& q) { keepObjectTx(q, file.Key); });
  } catch (const std::exception& e) {
    logging::Warn("CSV import: removing the statement file", {{"key", file.Key}, {"err", e.what()}});
  }
}

// This process as an import's lease names it: the host, the process and a random id made at start
// (a process started again is another worker).
const std::string& importWorker() {
  static const std::string name = [] {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) host[0] = 0;
    return std::string(host) + ":" + std::to_string(static_cast<long>(getpid())) + ":" + runtime::New().substr(0, 8);
  }();
  return name;
}

// The lease was taken by another node (this one was too slow to renew it): this slice is undone.
struct LeaseLost : std::runtime_error {
  LeaseLost() : std::runtime_error("CSV import: the import's lease went to another node") {}
};

// Lines stored a slice at a time: each slice commits with the import's progress and the renewal of
// its lease, so a node that goes stops at most one slice's work short (and a statement of 100,000
// lines is never held as one list, which took some 30 MB for the length of the import). Each commit
// writes again the index pages its lines went into (on SQLite, a page or a few per day of the
// statement in each of the ledger's indexes that begin with a date, the statement lines' own key
// among them, and a page per line in each index its lines go into at random places):
// at 2,000 lines a slice, four 100,000-line imports in a row into the 50-property portfolio took
// 4.6, 5.6, 6.7 and 7.1 s, at 5,000 4.5, 5.4, 5.4 and 5.1 s. A slice holds SQLite's writer for a
// quarter of a second or so.
constexpr long kImportSlice = 5000;

struct ImportClaim {
  long total = 0;
  bool resumed = false;  // an earlier holder of the lease stored lines
  StoredUpload file;
};

// Takes the import's lease for this node when it is importing and its lease free (never taken, run
// out, or this node's already); nothing when another node holds it or the import is not importing.
std::optional<ImportClaim> claimImport(Handler& h, const std::string& owner, const std::string& id) {
  std::optional<ImportClaim> c;
  const auto now = h.clock().Now();
  h.DB->WithOwner(owner, [&](store::Querier& q) {
    ImportClaim got;
    std::int64_t total = 0, size = 0, done = 0;
    if (q.QueryRow(
             "UPDATE statement_imports SET worker = $3, lease_until = $4 WHERE id = $1::uuid AND owner_id = $2::uuid "
             "AND status = 'importing' AND (worker = $3 OR lease_until IS NULL OR lease_until < $5) "
             "RETURNING progress_total, file_key, file_size, progress_done",
             {id, q.OwnerID(), importWorker(), now + kImportLease, now})
            .TryScan(total, got.file.Key, size, done)) {
      got.total = static_cast<long>(total);
      got.resumed = done > 0;
      got.file.Size = size;
      c = std::move(got);
    }
  });
  return c;
}

// Renews this node's lease inside a slice's transaction (the row lock keeps two nodes' slices
// apart); throws LeaseLost when another node has taken it.
void renewLease(Handler& h, store::Querier& q, const std::string& id) {
  if (q.Exec(
          "UPDATE statement_imports SET lease_until = $4 WHERE id = $1::uuid AND owner_id = $2::uuid AND worker = $3 "
          "AND status = 'importing'",
          {id, q.OwnerID(), importWorker(), h.clock().Now() + kImportLease}) != 1)
    throw LeaseLost();
}

// Gives the lease back (the process stops between slices): the next node takes it at once.
void releaseLease(Handler& h, const std::string& owner, const std::string& id) {
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      q.Exec(
          "UPDATE statement_imports SET lease_until = NULL, worker = '' WHERE id = $1::uuid AND owner_id = $2::uuid "
          "AND worker = $3",
          {id, q.OwnerID(), importWorker()});
    });
  } catch (const std::exception& e) {
    logging::Warn("CSV import: lease not given back (it runs out by itself)", {{"import_id", id}, {"err", e.what()}});
  }
}

bool stopping(const Handler& h) { return h.Imports && h.Imports->Stopping(); }

// Stores the import's ticked lines (within a day, in statement order) a slice at a time, each
// slice in one transaction with the lines it took off the waiting list and the import's progress;
// then drops the lines left waiting (unticked, duplicates), keeps the uploaded file in the document
// store when lines were stored, runs the rent matcher and marks the import done. Runs under the
// import's lease; when another node holds it, nothing is done. The process stopping, the database
// out of reach or the lease lost end the run between slices with the import still importing, for
// the next holder of the lease to go on. Any other failure marks the import failed (the slices
// stored stay, and the page says how many). The counts when this run finished the import.
std::optional<ImportCounts> runImport(Handler& h, const std::string& owner, const std::string& id) {
  StatementImportRunner::Running running(h.Imports);
  std::optional<ImportClaim> claim;
  try {
    claim = claimImport(h, owner, id);
  } catch (const std::exception& e) {
    logging::Warn("CSV import: claim", {{"import_id", id}, {"err", e.what()}});
    return std::nullopt;
  }
  if (!claim) return std::nullopt;
  const long total = claim->total;
  // The file goes to the document store once, by the first holder of the lease.
  StoredUpload file = claim->file;
  if (file.Key.empty() && total > 0) {
    // Each statement that reads or rewrites the record while it holds the file's bytes (the claim
    // just now, the read below, the note that takes them out) copies them several times and walks
    // their pages into a page cache: a large file's copies go before the next such step, or each
    // step's peak came on top of the last one's.
    const bool large = total > kImportInlineLines;
    if (large) runtime::ReleaseMemory();
    file = storeUpload(h, owner, id);
    if (large) runtime::ReleaseMemory();
    if (!file.Key.empty()) {
      try {
        h.DB->WithOwner(owner, [&](store::Querier& q) {
          // The file's bytes leave the import's record once the document store has them: on SQLite
          // every later update of the record (each slice's progress and lease) rewrote them, and
          // each read of the progress past them walked them into a reader's page cache. They leave
          // before the lease is renewed in the same transaction, so the renewal rewrites a small record.
          q.Exec(
              "UPDATE statement_imports SET file_key = $3, file_size = $4, upload = NULL WHERE id = $1::uuid AND "
              "owner_id = $2::uuid",
              {id, q.OwnerID(), file.Key, file.Size});
          renewLease(h, q, id);
        });
      } catch (const std::exception& e) {
        logging::Warn("CSV import: noting the statement file", {{"import_id", id}, {"err", e.what()}});
        dropUpload(h, owner, file);
        return std::nullopt;
      }
      // The file's pages the writer walked to free them leave its cache before the ledger's index
      // and the first slice are read.
      if (large) runtime::ReleaseMemory();
    }
  }

  ImportCounts counts;
  std::optional<csvimport::DuplicateIndex> idx;  // the ledger's, read once per run
  std::int64_t left = 0;                         // the waiting lines removed at the end
  std::vector<std::string> storedIDs;            // the lines this run stored, for the matcher
  // On SQLite a large statement's slices run with the writer's larger cache and the WAL copied
  // after several of them (store::SQLiteStore::BulkWrites): the lines' dates and ids scatter over
  // the ledger's indexes, so each slice wrote again most of the index pages the slice before it
  // wrote, and each import into the same owner took some 8 % longer than the one before it.
  std::optional<store::SQLiteStore::BulkWrites> bulk;
  if (auto* lite = dynamic_cast<store::SQLiteStore*>(h.DB); lite && total > kImportInlineLines) bulk.emplace(*lite);
  try {
    for (bool more = true; more;) {
      if (stopping(h)) {
        logging::Info("CSV import: stopped between slices, left for the next node", {{"import_id", id}});
        releaseLease(h, owner, id);
        return std::nullopt;
      }
      std::vector<std::string> sliceIDs;
      h.DB->WithOwner(owner, [&](store::Querier& q) {
        sliceIDs.clear();
        renewLease(h, q, id);
        // The ticked lines in the order they wait in (the preview's: newest day first, statement
        // order within a day, which is all that pairing a line with a manual entry of its day and
        // amount depends on), read by the key.
        std::vector<ImportLine> lines;
        std::int64_t last = -1;
        auto rows = q.Query(
            "SELECT seq, import_hash, txn_date, description, amount_cents, txn_type, "
            "reference, particulars, code, other_account FROM statement_import_lines "
            "WHERE import_id = $1::uuid AND owner_id = $2::uuid AND NOT is_duplicate AND NOT excluded "
            "ORDER BY seq LIMIT $3",
            {id, q.OwnerID(), std::int64_t(kImportSlice)});
        while (rows.Next()) {
          ImportLine& l = lines.emplace_back();
          rows.Scan(last, l.Hash, l.Date, l.Description, l.AmountCents, l.TxnType, l.Reference, l.Particulars, l.Code,
                    l.OtherAccount);
        }
        rows.Close();
        more = lines.size() == size_t(kImportSlice);
        if (lines.empty()) return;
        if (!idx) {
          // Of the ledger, what the lines still to store can reach (all of them, not this slice's:
          // the index is read once per run, as the lines stored by its slices are not judged again).
          csvimport::DuplicateKeys keys;
          auto waiting = q.QueryInBatches(
              "SELECT import_hash, amount_cents FROM statement_import_lines "
              "WHERE import_id = $1::uuid AND owner_id = $2::uuid AND NOT is_duplicate "
              "AND NOT excluded",
              {id, q.OwnerID()});
          std::string hash;
          std::int64_t cents = 0;
          while (waiting.Next()) {
            waiting.Scan(hash, cents);
            keys.Add(hash, cents);
          }
          idx = loadDuplicateIndex(q, keys);
        }
        ImportCounts slice;
        importLinesWith(q, *idx, lines, slice, nullptr, &sliceIDs);
        q.Exec(
            "DELETE FROM statement_import_lines WHERE import_id = $1::uuid AND owner_id = $2::uuid AND seq <= $3 "
            "AND NOT is_duplicate AND NOT excluded",
            {id, q.OwnerID(), last});
        q.Exec(
            "UPDATE statement_imports SET progress_done = progress_done + $3, imported_count = imported_count + $4, "
            "skipped_count = skipped_count + $5 WHERE id = $1::uuid AND owner_id = $2::uuid",
            {id, q.OwnerID(), std::int64_t(lines.size()), std::int64_t(slice.imported), std::int64_t(slice.skipped)});
      });
      std::move(sliceIDs.begin(), sliceIDs.end(), std::back_inserter(storedIDs));
    }
    bulk.reset();
    // The ledger's index (tens of megabytes on a large ledger) goes before the memory is handed back.
    idx.reset();
    // The end: the lines left waiting go, the file is kept when lines were stored.
    std::int64_t imported = 0, skipped = 0;
    bool keep = false;
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      renewLease(h, q, id);
      left = q.Exec("DELETE FROM statement_import_lines WHERE import_id = $1::uuid AND owner_id = $2::uuid",
                    {id, q.OwnerID()});
      q.QueryRow(
           "SELECT imported_count, skipped_count FROM statement_imports WHERE id = $1::uuid AND owner_id = $2::uuid",
           {id, q.OwnerID()})
          .Scan(imported, skipped);
      keep = !file.Key.empty() && imported > 0;
      q.Exec(
          "UPDATE statement_imports SET upload = NULL, file_key = $3, file_size = $4 WHERE id = $1::uuid AND "
          "owner_id = $2::uuid",
          {id, q.OwnerID(), keep ? file.Key : std::string(), keep ? file.Size : std::int64_t{0}});
      if (keep) keepObjectTx(q, file.Key);
    });
    if (!keep) dropUpload(h, owner, file);
    counts.imported = static_cast<long>(imported);
    counts.skipped = static_cast<long>(skipped);
  } catch (const LeaseLost& e) {
    logging::Warn("CSV import: lease lost, the other node goes on", {{"import_id", id}});
    return std::nullopt;
  } catch (const store::Unavailable& e) {
    logging::Warn("CSV import: database out of reach, left for the next holder of the lease",
                  {{"import_id", id}, {"err", e.what()}});
    return std::nullopt;
  } catch (const std::exception& e) {
    logging::Error("CSV import: failed", {{"import_id", id}, {"err", e.what()}});
    try {
      h.DB->WithOwner(owner, [&](store::Querier& q) {
        q.Exec("DELETE FROM statement_import_lines WHERE import_id = $1::uuid AND owner_id = $2::uuid",
               {id, q.OwnerID()});
        q.Exec(
            "UPDATE statement_imports SET status = 'failed', upload = NULL, lease_until = NULL, worker = '' "
            "WHERE id = $1::uuid AND owner_id = $2::uuid",
            {id, q.OwnerID()});
      });
    } catch (const std::exception& e2) {
      logging::Warn("CSV import: marking the import failed", {{"err", e2.what()}});
    }
    dropUpload(h, owner, file);
    return std::nullopt;
  }
  // The import shows as running (lines all handled) until the matcher has run over its lines: the
  // page then ends on a matched ledger. The lines are new and change no pattern or candidate, so
  // only they are decided; a run that took the import over from another holder of the lease does
  // not know the lines stored before it, and runs the owner's whole pass.
  if (counts.imported > 0) {
    const auto todays = jurisdiction::Todays::At(h.clock().Now(), ownerJurisdiction(h, owner));
    try {
      h.DB->WithOwner(owner, [&](store::Querier& q) {
        if (claim->resumed) matching::runMatchingTx(q, todays);
        else matching::runMatchingOnLinesTx(q, todays, storedIDs);
      });
    } catch (const std::exception& e) {
      logging::Warn("CSV import: matching", {{"err", e.what()}});
    }
    std::vector<std::string>().swap(storedIDs);
    if (h.TrackUsage) h.TrackUsage("bank_import_csv");
  }
  // A statement of this size changes what the planner should know of the ledger: the statistics
  // are refreshed before the import shows as done (so they are not read beside the next pages,
  // with the import's memory still held).
  if (counts.imported >= kImportRefreshStatsLines && statisticsRefresh) statisticsRefresh();
  // A large import hands the memory it took back (on a thread of its own it would be kept) before
  // it shows as done; removing many waiting lines fills the writer's page cache too, when few
  // were stored.
  if (total > kImportInlineLines) runtime::ReleaseMemory();
  else if (left > kImportInlineLines) releaseMemory();
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      q.Exec(
          "UPDATE statement_imports SET status = 'done', lease_until = NULL, worker = '' WHERE id = $1::uuid AND "
          "owner_id = $2::uuid AND worker = $3",
          {id, q.OwnerID(), importWorker()});
    });
  } catch (const std::exception& e) {
    // Matched and stored; the next holder of the lease finds nothing waiting and ends it.
    logging::Warn("CSV import: marking the import done", {{"import_id", id}, {"err", e.what()}});
  }
  return counts;
}

}  // namespace

void UICSVImportConfirm(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  const http::Values& form = req.PostForm();
  const std::string id = lower(form.Get("import_id"));
  if (!runtime::Valid(id)) return refuse(req, res, "flash.csv_import_gone");

  // The shown page's ticks, then the import changes from waiting to importing once.
  enum { kGone, kBadForm, kStarted, kAlready } outcome = kGone;
  std::int64_t total = 0;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      auto s = readImport(q, id);
      if (!s) return;
      if (s->Status != "preview") {
        outcome = kAlready;
        return;
      }
      if ((form.Has("from") || form.Has("to")) && !applyTicks(q, id, form)) {
        outcome = kBadForm;
        return;
      }
      total = selectedCount(q, id);
      // Importing under this node's lease from the start: no other node's runner takes it first.
      q.Exec(
          "UPDATE statement_imports SET status = 'importing', progress_total = $3, progress_done = 0, worker = $4, "
          "lease_until = $5 WHERE id = $1::uuid AND owner_id = $2::uuid",
          {id, q.OwnerID(), total, importWorker(), h.clock().Now() + kImportLease});
      outcome = kStarted;
    });
  } catch (const std::exception& e) {
    logging::Error("CSV import: confirm", {{"err", e.what()}});
    return refuse(req, res, "flash.import_failed");
  }
  if (outcome == kGone) return refuse(req, res, "flash.csv_import_gone");
  if (outcome == kBadForm) return refuse(req, res, "flash.invalid_form");
  if (outcome == kAlready) return uiRedirect(res, req, importBase(id) + "/progress");

  if (total > kImportInlineLines) {
    // The memory the confirm's transaction took rewriting the record (with the file's bytes in it)
    // is handed back first: the import's thread takes another arena for the claim's rewrite, and
    // the two came on top of each other.
    runtime::Go("statement import", [&h, owner, id] {
      runtime::ReleaseMemory();
      runImport(h, owner, id);
    });
    return uiRedirect(res, req, importBase(id) + "/progress");
  }
  auto counts = runImport(h, owner, id);
  // Left for another node (this one stopping, the database out of reach): its progress page says.
  if (!counts) return uiRedirect(res, req, importBase(id) + "/progress");
  uiRedirect(res, req, "/app/transactions?flash=" + resultFlash(counts->imported, counts->skipped));
}

// ---- imports any node finishes ----

int resumeStatementImports(Handler& h) {
  std::vector<std::pair<std::string, std::string>> free;  // import, owner
  try {
    h.DB->WithAdminTx({store::Isolation::ReadCommitted, store::Access::ReadOnly}, [&](store::Querier& q) {
      auto rows = q.Query(
          "SELECT id::text, owner_id::text FROM statement_imports WHERE status = 'importing' AND "
          "(lease_until IS NULL OR lease_until < $1) ORDER BY created_at LIMIT 20",
          {h.clock().Now()});
      while (rows.Next()) {
        std::pair<std::string, std::string> p;
        rows.Scan(p.first, p.second);
        free.push_back({store::NormalizeID(p.first), store::NormalizeID(p.second)});
      }
    });
  } catch (const std::exception& e) {
    logging::Warn("CSV import: looking for unfinished imports", {{"err", e.what()}});
    return 0;
  }
  int taken = 0;
  for (const auto& [id, owner] : free) {
    if (stopping(h)) break;
    logging::Info("CSV import: going on with an unfinished import", {{"import_id", id}});
    if (runImport(h, owner, id)) ++taken;
  }
  return taken;
}

struct StatementImportRunner::State {
  mutable std::mutex mu;
  std::condition_variable cv;
  bool stop = false;
  int running = 0;
};

StatementImportRunner::Running::Running(StatementImportRunner* r) : state_(r ? r->state_ : nullptr) {
  if (!state_) return;
  std::lock_guard<std::mutex> lock(state_->mu);
  ++state_->running;
}

StatementImportRunner::Running::~Running() {
  if (!state_) return;
  std::lock_guard<std::mutex> lock(state_->mu);
  --state_->running;
  state_->cv.notify_all();
}

StatementImportRunner::StatementImportRunner(Handler& h, std::chrono::milliseconds interval)
    : state_(std::make_shared<State>()) {
  loop_ = std::thread([state = state_, &h, interval] {
    runtime::MarkBackgroundThread();
    for (;;) {
      resumeStatementImports(h);
      std::unique_lock<std::mutex> lock(state->mu);
      if (state->cv.wait_for(lock, interval, [&] { return state->stop; })) return;
    }
  });
}

StatementImportRunner::~StatementImportRunner() { Stop(std::chrono::seconds(30)); }

bool StatementImportRunner::Stopping() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->stop;
}

bool StatementImportRunner::Stop(std::chrono::milliseconds timeout) {
  bool idle = false;
  {
    std::unique_lock<std::mutex> lock(state_->mu);
    state_->stop = true;
    state_->cv.notify_all();
    // The loop's own import counts among the running ones.
    idle = state_->cv.wait_for(lock, timeout, [this] { return state_->running == 0; });
  }
  // The loop ends at its wait, or after the slice it is storing.
  if (loop_.joinable()) loop_.join();
  return idle;
}

}  // namespace handler
