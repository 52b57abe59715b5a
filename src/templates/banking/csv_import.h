// The bank statement import's pages: the import page with its upload form, the column-mapping
// page of an unrecognised layout, and the preview whose form carries every offered line to the
// confirm.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace html {

void CSVImportPage(Html& h, const http::RequestContext& ctx, std::string_view flash);

struct CSVMappingData {
  std::vector<std::string> Headers;
  std::vector<std::vector<std::string>> SampleRows;
  std::int64_t SkipLines = 0, HeaderLine = 0;
  std::string Filename;
  std::string RawCSV;  // the normalised statement in standard base64
  std::string Error;
};
void CSVImportMappingPage(Html& h, const http::RequestContext& ctx, const CSVMappingData& d);

struct CSVPreviewRow {
  int Index = 0;  // the line's place in the parse result; names its form fields
  std::string Date, Description;
  std::int32_t AmountCents = 0;
  std::string TxnType, Reference, Particulars, Code, OtherAccount, ImportHash;
  bool IsDuplicate = false;
};
struct CSVNotImported {
  int Line = 0;
  std::string Field;  // "date" or "amount"
};
struct CSVPreviewData {
  std::string Bank, Filename;
  std::vector<CSVPreviewRow> Rows;  // newest first
  int NewCount = 0, DupCount = 0, Total = 0;
  std::vector<CSVNotImported> NotImported;  // lines whose date or amount does not read
};
void CSVImportPreviewPage(Html& h, const http::RequestContext& ctx, const CSVPreviewData& d);

// Spreadsheet letters of a zero-based column (0 "A", 26 "AA"); empty for a negative index.
std::string csvColLetter(std::int64_t index);
// The row's cell at i; empty when i is negative or beyond the row.
std::string csvSafeCol(const std::vector<std::string>& row, std::int64_t i);

}  // namespace html
