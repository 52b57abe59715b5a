// The bank statement import: the import page and template download, the upload that recognises
// the layout (or a saved column mapping, or asks for one), the mapping post, the preview that
// marks lines already in the ledger, and the confirm that stores the ticked lines once each and
// runs the rent matcher.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "csvimport/csvimport.h"
#include "csvimport/duplicates.h"
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace store {
class Querier;
}

namespace handler {

// The largest statement file an upload takes.
inline constexpr std::size_t kCSVUploadMaxBytes = 10u << 20;

// GET /app/transactions/import and /app/transactions/import/template.csv.
void UICSVImportPage(Handler& h, http::Request& req, http::Response& res);
void UICSVTemplate(Handler& h, http::Request& req, http::Response& res);
// POST /app/transactions/import (multipart, field csv_file).
void UICSVImportPreview(Handler& h, http::Request& req, http::Response& res);
// POST /app/transactions/import/mapping/preview.
void UICSVImportMappingPreview(Handler& h, http::Request& req, http::Response& res);
// POST /app/transactions/import/confirm.
void UICSVImportConfirm(Handler& h, http::Request& req, http::Response& res);

// The preview page of a parse result with at least one row.
void csvImportShowPreview(Handler& h, http::Request& req, http::Response& res, const std::string& ownerID,
                          const csvimport::Result& result, const std::string& filename);

// Every transaction of the scope's owner as the duplicate rule sees it. Throws the store's errors.
csvimport::DuplicateIndex loadDuplicateIndex(store::Querier& q);

// One line of a confirm.
struct ImportLine {
  std::string Hash, Date, Description;
  std::int32_t AmountCents = 0;
  std::string TxnType, Reference, Particulars, Code, OtherAccount;
};
struct ImportCounts {
  long imported = 0, skipped = 0;
};
// The confirm's write inside the caller's owner transaction: each line that the rows stored
// before it make a duplicate is skipped; the rest are inserted unmatched from "csv_import", a line
// of the same date and amount as an open manual entry flagged "likely_duplicate_of_manual" to it,
// and a hash the ledger already holds skipped by the insert's conflict rule. Throws on any failure
// of the store (the caller's transaction then stores none).
ImportCounts importStatementLines(store::Querier& q, const std::vector<ImportLine>& lines);

}  // namespace handler
