// The library's actions on stored documents: merging PDFs into a new document, deleting (refused
// for signed documents and for documents an expense or damage item names), renaming, and showing
// a tenancy's document to its tenant.
#include <fmt/format.h>

#include <map>

#include "handler/documents/documents.h"
#include "handler/documents/letters.h"
#include "handler/documents/library_actions.h"
#include "handler/documents/signatures.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/mail/mail.h"
#include "http/url.h"
#include "pdf/qpdf.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/documents.h"
#include "store/store.h"

namespace handler {
namespace {

// Merges, deletes, renames and shares an owner's stored documents, where a database row points to
// its file in object storage through s3_key. The handlers check the posted ids, do their database
// work inside a WithOwner or WithOwnerRead callback that leaves its result in captured locals, and
// choose the response once the callback has returned. The order of writes ties row and file
// together: a merge uploads before it inserts, and a delete removes the row before the file.
// Results shown on the list page travel as flash keys in a redirect, and libraryFlash marks those
// that are refusals.
constexpr std::string_view kList = "/app/documents?flash=";
constexpr size_t kMergeMaxIDs = 50;
// Applied twice in a merge: to the recorded sizes before any download, and to the bytes actually
// fetched.
constexpr std::int64_t kMergeMaxBytes = 100 * 1024 * 1024;

// Text that is all whitespace, or empty, gives an empty string. The test on b is what keeps npos
// from being used as an offset.
std::string libraryActionsTrim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b, e - b + 1));
}

// The flash text goes into the query string as it is, so a caller that adds free text after the
// key must escape it first.
void toList(http::Response& res, const http::Request& req, std::string_view flash) {
  uiRedirect(res, req, std::string(kList) + std::string(flash));
}

// The refusals the actions above send back to the list without "ERR:".
constexpr std::string_view kRefusals[] = {
    "flash.doc_storage_not_configured",
    "flash.no_docs_selected",
    "flash.merge_min_two_docs",
    "flash.merge_too_large",
    "flash.invalid_doc_id",
    "flash.doc_merge_failed",
    "flash.download_failed",
    "flash.upload_merged_failed",
    "flash.db_error_merged_doc",
    "flash.signed_doc_cannot_delete",
};

// What a merge needs from a documents row: key fetches the file, filename goes into messages and
// the description, contentType and size are checked before any download.
struct MergeSource {
  std::string key, filename, contentType;
  std::int64_t size = 0;
};

}  // namespace

std::string libraryFlash(std::string_view flash) {
  // Details may follow the key after a bar, so "flash.doc_merge_failed|document 7 not found" is
  // matched on "flash.doc_merge_failed" and returned whole behind "ERR:". Without a bar, find
  // gives npos and substr takes the full text.
  const std::string_view key = flash.substr(0, flash.find('|'));
  for (std::string_view r : kRefusals)
    if (key == r) return "ERR:" + std::string(flash);
  return std::string(flash);
}

std::string quoteForMessage(std::string_view s) {
  std::string out = "\"";
  // Unsigned matters here: with a signed char, the bytes of UTF-8 text would be negative, fall
  // below 0x20 and be escaped as control characters.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Other control bytes become two hex digits, so byte 1 is written as \x01. Bytes from 0x80
        // up pass through unchanged.
        if (c < 0x20 || c == 0x7f) out += fmt::format("\\x{:02x}", c);
        else out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string mergedDescription(const std::vector<std::string>& filenames) {
  std::string d = "Merged: ";
  for (size_t i = 0; i < filenames.size(); ++i) d += (i ? ", " : "") + filenames[i];
  if (d.size() <= 200) return d;
  // The limit of 200 counts bytes: 197 at most from the text plus three dots. utf8Prefix may
  // return fewer so that a character is not split.
  return utf8Prefix(d, 197) + "...";
}

// Checks run from cheap to costly: the posted list, then the rows, then the downloads, the merge
// and the writes. Nothing is stored until the merged PDF exists, so a refusal before that leaves
// storage and database unchanged.
void UIDocumentMerge(Handler& h, http::Request& req, http::Response& res) {
  auto* docs = s3Client(h);
  if (!docs) return toList(res, req, "flash.doc_storage_not_configured");
  const std::string raw = req.FormValue("doc_ids");
  if (raw.empty()) return toList(res, req, "flash.no_docs_selected");
  std::vector<std::string> ids;
  // Splits on commas and keeps empty pieces, so "a,,b" gives three entries and the empty one still
  // goes through validDocID below.
  for (size_t start = 0;;) {
    size_t comma = raw.find(',', start);
    ids.push_back(libraryActionsTrim(
        std::string_view(raw).substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (ids.size() < 2) return toList(res, req, "flash.merge_min_two_docs");
  if (ids.size() > kMergeMaxIDs) return toList(res, req, "flash.merge_too_large");
  for (auto& id : ids) {
    if (!validDocID(id)) return toList(res, req, "flash.invalid_doc_id");
    // Put in the same form as the map keys built from the rows, or the lookup by id would miss.
    id = store::NormalizeID(id);
  }
  std::string filename = libraryActionsTrim(req.FormValue("filename"));
  if (filename.empty()) filename = "merged-document.pdf";
  std::string lower = filename;
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!lower.ends_with(".pdf")) filename += ".pdf";
  // Runs last so that the extension is already in place and the name used in both the storage key
  // and the row is the cleaned one.
  filename = letterFileName(filename);

  // The rows, read at once; then checked in list order so the first bad one is the one named.
  std::map<std::string, MergeSource> rows;
  std::string failure;
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      // A repeated id comes back as one row, but the loop over ids looks it up each time, so a
      // document listed twice appears twice in the merged PDF.
      auto r = q.Query(
          "SELECT id::text, s3_key, filename, content_type, size_bytes FROM documents "
          "WHERE owner_id = $1::uuid AND id = ANY($2::uuid[])",
          {q.OwnerID(), ids});
      while (r.Next()) {
        std::string id;
        MergeSource s;
        r.Scan(id, s.key, s.filename, s.contentType, s.size);
        rows[store::NormalizeID(id)] = std::move(s);
      }
    });
  } catch (const std::exception& e) {
    failure = std::string("read documents: ") + e.what();
  }
  std::int64_t total = 0;
  std::vector<const MergeSource*> sources;
  for (const auto& id : ids) {
    if (!failure.empty()) break;
    auto it = rows.find(id);
    if (it == rows.end()) failure = "document " + id + " not found";
    else if (it->second.contentType != "application/pdf")
      failure = "document " + quoteForMessage(it->second.filename) + " is not a PDF";
    else {
      sources.push_back(&it->second);
      total += it->second.size;
    }
  }
  if (!failure.empty()) {
    // A failed read is logged as an error. A missing or non-PDF document is a user's mistake and
    // is just reported.
    if (failure.starts_with("read documents: ")) logging::Error("UIDocumentMerge", {{"err", failure}});
    // The message holds spaces, a bar and possibly a quoted filename, so key and details are
    // escaped together.
    return toList(res, req, http::QueryEscape("flash.doc_merge_failed|" + failure));
  }
  if (total > kMergeMaxBytes) return toList(res, req, "flash.merge_too_large");

  std::vector<std::string> bytes;
  std::vector<std::string> names;
  std::int64_t fetched = 0;
  try {
    for (const auto* s : sources) {
      bytes.push_back(docs->GetObject(s->key));
      names.push_back(s->filename);
      // Counts real bytes because the recorded size may differ from the stored file. The check
      // follows each download, so the total can pass the limit by one file before the merge stops.
      fetched += static_cast<std::int64_t>(bytes.back().size());
      if (fetched > kMergeMaxBytes) return toList(res, req, "flash.merge_too_large");
    }
  } catch (const std::exception& e) {
    logging::Error("UIDocumentMerge: download", {{"err", e.what()}});
    return toList(res, req, "flash.download_failed");
  }
  std::string merged;
  try {
    // The views point into bytes, which must stay unchanged until mergePDFs returns.
    std::vector<std::string_view> views(bytes.begin(), bytes.end());
    merged = pdf::mergePDFs(views);
  } catch (const std::exception& e) {
    logging::Error("pdf merge failed", {{"err", e.what()}});
    // This key is not in kRefusals, so it carries its own "ERR:".
    return toList(res, req, "ERR:flash.pdf_merge_error");
  }
  const std::string digest = sha256Hex(merged);
  const std::string id = runtime::New();
  const std::string key = documentKey(req.ctx.ownerID, id, filename);
  try {
    // Uploading first means a failed upload leaves no row naming a file that isn't there.
    docs->PutObject(key, "application/pdf", merged);
  } catch (const std::exception& e) {
    logging::Error("UIDocumentMerge: store", {{"err", e.what()}});
    return toList(res, req, "flash.upload_merged_failed");
  }
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      q.Exec(
          "INSERT INTO documents (id, owner_id, s3_key, filename, content_type, size_bytes, doc_type, description, "
          "sha256, created_at) VALUES ($1::uuid, $2::uuid, $3, $4, 'application/pdf', $5, 'other', $6, $7, $8)",
          {id, q.OwnerID(), key, filename, static_cast<std::int64_t>(merged.size()), mergedDescription(names), digest,
           h.clock().Now()});
    });
  } catch (const std::exception& e) {
    logging::Error("UIDocumentMerge: insert", {{"err", e.what()}});
    return toList(res, req, "flash.db_error_merged_doc");
  }
  toList(res, req, "flash.docs_merged");
}

// Must run inside the caller's transaction, since it changes several tables. Signed and InUse
// return before any write, and key is filled in only when the outcome is Deleted. A document that
// is both signed and in use reports Signed, as that test comes first.
DeleteOutcome deleteDocumentTx(store::Querier& q, std::string_view documentID, runtime::TimePoint now,
                               std::string* key) {
  const std::string id = store::NormalizeID(documentID);
  if (documentSignedTx(q, id, now)) return DeleteOutcome::Signed;
  bool named = false;
  q.QueryRow(
       "SELECT EXISTS (SELECT 1 FROM expenses WHERE receipt_doc_id = $1::uuid AND owner_id = $2::uuid) "
       "OR EXISTS (SELECT 1 FROM tribunal_damage_items WHERE quote_document_id = $1::uuid AND owner_id = $2::uuid)",
       {id, q.OwnerID()})
      .Scan(named);
  if (named) return DeleteOutcome::InUse;
  // Foreign keys are off in SQLite: the dependants go here, in the same transaction.
  q.Exec(
      "DELETE FROM signing_events WHERE owner_id = $2::uuid AND signing_request_id IN "
      "(SELECT r.id FROM signing_requests r WHERE r.document_id = $1::uuid AND r.owner_id = $2::uuid)",
      {id, q.OwnerID()});
  // The events had to go first: they are found through these requests, and no subquery could reach
  // them once the requests are gone.
  q.Exec("DELETE FROM signing_requests WHERE document_id = $1::uuid AND owner_id = $2::uuid", {id, q.OwnerID()});
  // Inspections outlive the document and just lose their link to it.
  q.Exec("UPDATE inspections SET document_id = NULL WHERE document_id = $1::uuid AND owner_id = $2::uuid",
         {id, q.OwnerID()});
  std::string k;
  // RETURNING hands back the storage key from the row being removed, so no earlier read is needed.
  // No row means the id is unknown or belongs to another owner.
  if (!q.QueryRow("DELETE FROM documents WHERE id = $1::uuid AND owner_id = $2::uuid RETURNING s3_key",
                  {id, q.OwnerID()})
           .TryScan(k))
    return DeleteOutcome::NotFound;
  if (key) *key = k;
  return DeleteOutcome::Deleted;
}

void UIDocumentDelete(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = req.Param("id");
  if (!validDocID(id)) return res.Error("404 page not found", 404);
  DeleteOutcome outcome = DeleteOutcome::NotFound;
  std::string key;
  try {
    // The file is not touched in here: if the database work throws, the row may remain and still
    // needs it.
    h.DB->WithOwner(req.ctx.ownerID,
                    [&](store::Querier& q) { outcome = deleteDocumentTx(q, id, h.clock().Now(), &key); });
  } catch (const std::exception& e) {
    logging::Error("UIDocumentDelete", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  switch (outcome) {
    case DeleteOutcome::Signed: return toList(res, req, "flash.signed_doc_cannot_delete");
    case DeleteOutcome::InUse: return toList(res, req, "ERR:flash.doc_in_use_cannot_delete");
    case DeleteOutcome::NotFound: return res.Error("404 page not found", 404);
    case DeleteOutcome::Deleted: break;
  }
  // The row is already gone, so a storage error is logged as a warning and the request still
  // answers 200.
  if (auto* docs = s3Client(h); docs && !key.empty()) {
    try {
      docs->Delete(key);
    } catch (const std::exception& e) {
      logging::Warn("UIDocumentDelete: remove stored file", {{"err", e.what()}});
    }
  }
  res.status = 200;
  res.body.clear();
}

void UIDocumentRename(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = req.Param("id");
  if (!validDocID(id)) return res.Error("404 page not found", 404);
  const std::string description = libraryActionsTrim(req.FormValue("description"));
  if (description.empty()) return res.Error("Description is required", 400);
  if (auto r = input::Check{}.Text({"description", "Description", 500}, description).refusal())
    return res.Error(r->message, 422);
  // Starts as Renamed, so the callback records just the reasons for not renaming. It is declared
  // outside because the response is chosen after the callback ends.
  enum { Renamed, Signed, ESigned, NotFound } outcome = Renamed;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      const std::string doc = store::NormalizeID(id);
      if (documentSignedTx(q, doc, h.clock().Now())) {
        outcome = Signed;
        return;
      }
      bool esigned = false;
      // There is no filter on the request's state, so a document merely sent out for signing keeps
      // its description too.
      q.QueryRow("SELECT EXISTS (SELECT 1 FROM signing_requests WHERE document_id = $1::uuid AND owner_id = $2::uuid)",
                 {doc, q.OwnerID()})
          .Scan(esigned);
      if (esigned) {
        outcome = ESigned;
        return;
      }
      // No row changed: the id is not one of the caller's documents.
      if (q.Exec("UPDATE documents SET description = $3 WHERE id = $1::uuid AND owner_id = $2::uuid",
                 {doc, q.OwnerID(), description}) == 0)
        outcome = NotFound;
    });
  } catch (const std::exception& e) {
    logging::Error("UIDocumentRename", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (outcome == NotFound) return res.Error("404 page not found", 404);
  if (outcome == Signed) return res.Error("Signed documents cannot be renamed", 403);
  if (outcome == ESigned) return res.Error("E-signed documents cannot be renamed", 403);
  res.status = 200;
  res.body.clear();
}

void UIDocumentToggleTenantShare(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = req.Param("id");
  if (!validDocID(id)) return res.Error("404 page not found", 404);
  std::int64_t now = 0;
  bool found = false;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      // Flips the flag in one statement, 0 to 1 or 1 to 0, and RETURNING gives the new value for
      // the message. A document without a tenancy has no tenant to show it to, so it matches no
      // row and ends in the same refusal as an unknown id.
      found = q.QueryRow(
                   "UPDATE documents SET shared_with_tenant = 1 - shared_with_tenant WHERE id = $1::uuid AND "
                   "owner_id = $2::uuid AND tenancy_id IS NOT NULL RETURNING shared_with_tenant",
                   {store::NormalizeID(id), q.OwnerID()})
                  .TryScan(now);
    });
  } catch (const std::exception& e) {
    logging::Error("UIDocumentToggleTenantShare", {{"err", e.what()}});
    // A database error may come after the row was scanned, so found is reset and success is not
    // reported.
    found = false;
  }
  if (!found) return toList(res, req, "ERR:flash.doc_share_failed");
  toList(res, req, now ? "flash.doc_shared_tenant" : "flash.doc_unshared_tenant");
}

}  // namespace handler
