// The bank statement import's pages: the import page with its upload form, the column-mapping
// page of an unrecognised layout, the paged preview of a statement kept on the server, and the
// progress of a confirmed import.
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
  int Seq = 0;  // the line's place in the preview (newest first); names its tick box
  std::string Date, Description;
  std::int32_t AmountCents = 0;
  bool IsDuplicate = false;
  bool Excluded = false;  // unticked by the landlord
};
struct CSVNotImported {
  int Line = 0;
  std::string Field;  // "date" or "amount"
};
// The preview of a statement kept on the server: its summary and one page of its lines. The
// confirm posts the import id and this page's ticks, never the lines.
struct CSVPreviewData {
  std::string ImportID, Bank, Filename;
  std::vector<CSVPreviewRow> Rows;  // this page's lines, newest first
  int NewCount = 0, DupCount = 0, Total = 0, Selected = 0;
  std::int64_t CreditCents = 0, DebitCents = 0;  // money in and out of the lines read
  std::string FirstDate, LastDate;
  int UnreadCount = 0;
  std::vector<CSVNotImported> NotImported;  // the first lines whose date or amount does not read
  int Page = 1, Pages = 1, PageSize = 200;
};
void CSVImportPreviewPage(Html& h, const http::RequestContext& ctx, const CSVPreviewData& d);
// "N selected", the answer to a change of ticks.
void CSVImportSelectedCount(Html& h, const http::RequestContext& ctx, int selected);

// A confirmed import on its way: status "importing" (Done of Total lines stored so far; Total 0
// while unknown), "done" or "failed".
struct CSVImportProgressData {
  std::string ImportID, Status;
  long Done = 0, Total = 0, Imported = 0, Skipped = 0;
};
void CSVImportProgressPage(Html& h, const http::RequestContext& ctx, const CSVImportProgressData& d);
// The page's status block alone; while importing it asks for itself again.
void CSVImportProgressStatus(Html& h, const http::RequestContext& ctx, const CSVImportProgressData& d);

// Spreadsheet letters of a zero-based column (0 "A", 26 "AA"); empty for a negative index.
std::string csvColLetter(std::int64_t index);
// The row's cell at i; empty when i is negative or beyond the row.
std::string csvSafeCol(const std::vector<std::string>& row, std::int64_t i);

}  // namespace html
