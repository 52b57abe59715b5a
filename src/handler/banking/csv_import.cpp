// The bank statement import's handlers. Nothing is kept on the server between the posts: the
// mapping page carries the statement, the preview page carries every offered line.
#include "handler/banking/csv_import.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <unordered_map>

#include "csvimport/template.h"
#include "handler/activity.h"
#include "handler/documents/documents.h"
#include "handler/csv_download.h"
#include "handler/helpers.h"
#include "http/url.h"
#include "matching/matching.h"
#include "runtime/encoding.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/documents.h"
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

// The owner's saved templates, newest first; the first that yields rows reads the statement.
std::optional<csvimport::Result> parseWithSavedTemplate(Handler& h, const std::string& owner, std::string_view content,
                                                        int firstLine) {
  std::vector<std::pair<std::string, std::string>> templates;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      auto rows = q.Query("SELECT bank_name, template_spec FROM csv_import_templates WHERE owner_id = $1::uuid "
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
      auto r = csvimport::ParseWithTemplate(content, spec, bank, firstLine);
      if (!r.Rows.empty()) return r;
    } catch (const csvimport::ParseError&) {
    }
  }
  return std::nullopt;
}

void archive(Handler& h, const std::string& owner, const std::string& filename, const std::string& bank,
             std::string_view raw) {
  store::DocumentStore* docs = s3Client(h);
  if (!docs || raw.empty()) return;
  const std::string id = runtime::New();
  const std::string key = owner + "/imports/" + id + "/" + keySegment(filename);
  try {
    docs->PutObject(key, "text/csv", raw);
  } catch (const std::exception& e) {
    logging::Warn("CSV import: archive failed", {{"err", e.what()}});
    return;
  }
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      q.Exec("INSERT INTO documents (id, owner_id, s3_key, filename, content_type, size_bytes, doc_type, description) "
             "VALUES ($1::uuid, $2::uuid, $3, $4, 'text/csv', $5, 'other', $6)",
             {id, q.OwnerID(), key, filename, static_cast<std::int64_t>(raw.size()), "Bank CSV import (" + bank + ")"});
    });
    logging::Info("CSV import: raw file archived", {{"doc_id", id}, {"filename", filename}});
  } catch (const std::exception& e) {
    logging::Warn("CSV import: archive row failed", {{"err", e.what()}});
  }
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

csvimport::DuplicateIndex loadDuplicateIndex(store::Querier& q) {
  csvimport::DuplicateIndex idx;
  // A manual entry is open for pairing while it is fresh and no bank row is flagged against it.
  auto rows = q.Query(
      "SELECT t.id::text, COALESCE(t.import_hash, ''), t.txn_date::text, t.amount_cents, t.description, "
      "CASE WHEN COALESCE(t.source, 'manual') = 'manual' AND t.reconciliation_status = 'fresh' AND NOT EXISTS ("
      "SELECT 1 FROM transactions b WHERE b.owner_id = t.owner_id AND b.replaces_transaction_id = t.id "
      "AND b.reconciliation_status = 'likely_duplicate_of_manual') THEN 1 ELSE 0 END "
      "FROM transactions t WHERE t.owner_id = $1::uuid",
      {q.OwnerID()});
  while (rows.Next()) {
    csvimport::StoredTxn t;
    int open = 0;
    rows.Scan(t.ID, t.ImportHash, t.Date, t.AmountCents, t.Description, open);
    t.OpenManual = open != 0;
    idx.Add(std::move(t));
  }
  return idx;
}

void csvImportShowPreview(Handler& h, http::Request& req, http::Response& res, const std::string& ownerID,
                          const csvimport::Result& result, const std::string& filename) {
  csvimport::DuplicateIndex idx;
  try {
    h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) { idx = loadDuplicateIndex(q); });
  } catch (const std::exception& e) {
    // Every line then shows as new; the confirm still stores none twice.
    logging::Warn("CSV import: preview read", {{"err", e.what()}});
  }
  html::CSVPreviewData d;
  d.Bank = result.Bank;
  d.Filename = filename;
  d.Total = static_cast<int>(result.Rows.size());
  d.Rows.reserve(result.Rows.size());
  for (size_t i = 0; i < result.Rows.size(); ++i) {
    const auto& r = result.Rows[i];
    html::CSVPreviewRow p{static_cast<int>(i), r.Date,        r.Description, r.AmountCents, r.TxnType, r.Reference,
                          r.Particulars,       r.Code,        r.OtherAccount, r.ImportHash,  false};
    p.IsDuplicate = idx.IsDuplicate(r.ImportHash, r.Date, r.AmountCents, r.Description);
    (p.IsDuplicate ? d.DupCount : d.NewCount)++;
    d.Rows.push_back(std::move(p));
  }
  std::stable_sort(d.Rows.begin(), d.Rows.end(),
                   [](const html::CSVPreviewRow& a, const html::CSVPreviewRow& b) { return a.Date > b.Date; });
  for (const auto& s : result.Skipped) d.NotImported.push_back({s.Line, s.Field});
  render(res, req, [&](html::Html& b) { html::CSVImportPreviewPage(b, req.ctx, d); });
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

  csvimport::Content content = csvimport::Normalise(raw);
  if (content.text.empty()) return refuse(req, res, "flash.err_empty_file");

  csvimport::Result result;
  const csvimport::Bank bank = csvimport::detectBank(content.text);
  if (bank != csvimport::kUnknown) {
    try {
      result = csvimport::ParseContent(content.text, content.firstLine);
    } catch (const csvimport::SyntaxError& e) {
      logging::Warn("CSV import: parse failed", {{"err", e.what()}, {"filename", filename}});
      return refuseBadLine(req, res, e);
    } catch (const csvimport::ParseError& e) {
      logging::Warn("CSV import: parse failed", {{"err", e.what()}, {"filename", filename}});
      return refuse(req, res, "flash.csv_parse_failed");
    }
  } else if (auto fitted = parseWithSavedTemplate(h, owner, content.text, content.firstLine)) {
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

  archive(h, owner, filename, result.Bank, raw);
  if (result.Rows.empty() && !result.Skipped.empty()) {
    // Lines were there, but none could be read: say which, rather than "no transactions".
    const auto& first = result.Skipped.front();
    return refuse(req, res, "flash.csv_none_readable|" + std::to_string(first.Line) + "|" + first.Field);
  }
  if (result.Rows.empty()) return refuse(req, res, "flash.csv_no_transactions");
  csvImportShowPreview(h, req, res, owner, result, filename);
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
  try {
    result = csvimport::ParseWithTemplate(content, spec, bank);
  } catch (const csvimport::ParseError& e) {
    return redraw(std::string("Could not parse with this mapping: ") + e.what(), e.what());
  }
  if (result.Rows.empty())
    return redraw("No transactions were parsed with this mapping. Check that the date and amount columns are correct.",
                  "flash.csv_no_transactions_parsed");

  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      q.Exec("INSERT INTO csv_import_templates (owner_id, bank_name, template_spec) VALUES ($1::uuid, $2, $3) "
             "ON CONFLICT (owner_id, bank_name) DO UPDATE SET template_spec = excluded.template_spec, updated_at = NOW()",
             {q.OwnerID(), bank, spec});
    });
    logging::Info("CSV import: saved template", {{"bank", bank}, {"owner", owner}});
  } catch (const std::exception& e) {
    logging::Warn("CSV import: failed to save template", {{"err", e.what()}, {"bank", bank}});
  }
  csvImportShowPreview(h, req, res, owner, result, filename);
}

// ---- confirm ----

namespace {

constexpr size_t kBatch = 250;
constexpr int kParamsPerLine = 12;

std::string insertSQL(size_t lines) {
  std::string sql =
      "INSERT INTO transactions (id, owner_id, txn_date, description, amount_cents, txn_type, meta_particulars, "
      "meta_code, meta_reference, other_party_account, match_status, source, import_hash, reconciliation_status, "
      "replaces_transaction_id) VALUES ";
  for (size_t i = 0; i < lines; ++i) {
    const int b = 1 + static_cast<int>(i) * kParamsPerLine;
    auto p = [&](int k) { return "$" + std::to_string(b + k); };
    if (i) sql += ", ";
    sql += "(" + p(1) + "::uuid, $1::uuid, " + p(2) + "::date, " + p(3) + ", " + p(4) + ", " + p(5) + ", NULLIF(" +
           p(6) + ", ''), NULLIF(" + p(7) + ", ''), NULLIF(" + p(8) + ", ''), NULLIF(" + p(9) +
           ", ''), 'unmatched', 'csv_import', " + p(10) + ", " + p(11) + ", " + p(12) + "::uuid)";
  }
  sql += " ON CONFLICT (owner_id, import_hash) WHERE import_hash IS NOT NULL DO NOTHING RETURNING import_hash";
  return sql;
}

}  // namespace

ImportCounts importStatementLines(store::Querier& q, const std::vector<ImportLine>& lines) {
  ImportCounts counts;
  csvimport::DuplicateIndex idx = loadDuplicateIndex(q);
  static const std::string kFullBatch = insertSQL(kBatch);
  std::vector<store::Arg> args;
  size_t pending = 0;
  auto flush = [&] {
    if (!pending) return;
    long stored = 0;
    auto rows = q.Query(pending == kBatch ? kFullBatch : insertSQL(pending), args);
    while (rows.Next()) ++stored;
    counts.imported += stored;
    counts.skipped += static_cast<long>(pending) - stored;
    args.clear();
    pending = 0;
  };
  for (const auto& l : lines) {
    if (idx.IsDuplicate(l.Hash, l.Date, l.AmountCents, l.Description)) {
      ++counts.skipped;
      continue;
    }
    if (args.empty()) args.emplace_back(q.OwnerID());
    std::string manual = idx.ClaimManual(l.Date, l.AmountCents);
    args.emplace_back(runtime::New());
    args.emplace_back(l.Date);
    args.emplace_back(l.Description);
    args.emplace_back(l.AmountCents);
    args.emplace_back(l.TxnType);
    args.emplace_back(l.Particulars);
    args.emplace_back(l.Code);
    args.emplace_back(l.Reference);
    args.emplace_back(l.OtherAccount);
    args.emplace_back(l.Hash);
    args.emplace_back(manual.empty() ? "fresh" : "likely_duplicate_of_manual");
    args.emplace_back(manual.empty() ? store::Arg(nullptr) : store::Arg(manual));
    if (++pending == kBatch) flush();
  }
  flush();
  return counts;
}

namespace {

bool isHash(std::string_view s) {
  return s.size() == 32 && s.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

void UICSVImportConfirm(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  const http::Values& form = req.PostForm();
  if (form.Pairs().empty() && !req.body.empty()) return refuse(req, res, "flash.invalid_form");
  std::unordered_map<std::string_view, std::string_view> first;
  first.reserve(form.Pairs().size());
  for (const auto& [k, v] : form.Pairs()) first.emplace(k, v);
  auto get = [&](const std::string& name) {
    auto it = first.find(name);
    return it == first.end() ? std::string_view() : it->second;
  };

  // The ticked lines, in the order of the statement.
  std::vector<std::pair<std::int64_t, ImportLine>> ticked;
  for (const auto& [name, _] : first) {
    if (!name.starts_with("row_") || !name.ends_with("_hash")) continue;
    std::string_view mid = name.substr(4, name.size() - 9);
    std::int64_t index = 0;
    if (mid.find('_') != std::string_view::npos || !readInt(mid, index) || index < 0) continue;
    const std::string p = "row_" + std::string(mid) + "_";
    ImportLine l;
    l.Hash = std::string(get(p + "hash"));
    l.Date = std::string(get(p + "date"));
    if (l.Hash.empty() || l.Date.empty()) continue;
    std::int64_t cents = 0;
    std::string_view bad;
    if (csvimport::parseISODate(l.Date) != l.Date) bad = "date";
    else if (!readInt(get(p + "amount"), cents) || cents < INT32_MIN || cents > INT32_MAX) bad = "amount";
    else if (l.TxnType = std::string(get(p + "type")); l.TxnType != "CREDIT" && l.TxnType != "DEBIT") bad = "type";
    else if (!isHash(l.Hash)) bad = "hash";
    if (!bad.empty())
      return refuse(req, res, "flash.import_bad_row|" + std::to_string(index + 1) + "|" + std::string(bad));
    l.AmountCents = static_cast<std::int32_t>(cents);
    l.Description = std::string(get(p + "desc"));
    l.Reference = std::string(get(p + "ref"));
    l.Particulars = std::string(get(p + "part"));
    l.Code = std::string(get(p + "code"));
    l.OtherAccount = std::string(get(p + "oacct"));
    ticked.emplace_back(index, std::move(l));
  }
  std::sort(ticked.begin(), ticked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ImportLine> lines;
  lines.reserve(ticked.size());
  for (auto& [_, l] : ticked) lines.push_back(std::move(l));

  ImportCounts counts;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) { counts = importStatementLines(q, lines); });
  } catch (const std::exception& e) {
    logging::Error("CSV import: transaction failed", {{"err", e.what()}});
    return refuse(req, res, "flash.import_failed");
  }
  if (counts.imported > 0) {
    const std::string today = ownerToday(h, owner);
    try {
      h.DB->WithOwner(owner, [&](store::Querier& q) { matching::runMatchingTx(q, today); });
    } catch (const std::exception& e) {
      logging::Warn("CSV import: matching", {{"err", e.what()}});
    }
    if (h.TrackUsage) h.TrackUsage("bank_import_csv");
  }
  std::string flash = "Imported+" + std::to_string(counts.imported) + "+transactions";
  if (counts.skipped > 0) flash += "+(" + std::to_string(counts.skipped) + "+skipped)";
  uiRedirect(res, req, "/app/transactions?flash=" + flash);
}

}  // namespace handler
