// Column mappings of statement layouts the system does not know: the template text a landlord's
// mapping is saved as, its reader and writer, the parse of a statement through it, and the search
// for a file's header line and first rows that the mapping page shows. Pure.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "csvimport/csvimport.h"

namespace csvimport {

// Zero-based columns; -1 for a field that is not mapped.
struct TemplateSpec {
  std::int64_t SkipLines = 0, HeaderLine = 0;
  std::int64_t DateCol = -1, DescCol = -1, PartCol = -1, CodeCol = -1, RefCol = -1;
  std::int64_t AmountCol = -1, DebitCol = -1, CreditCol = -1;
};

struct UnknownFormatResult {
  std::vector<std::string> Headers;                  // trimmed
  std::vector<std::vector<std::string>> SampleRows;  // up to 5, cells not trimmed
  std::int64_t SkipLines = 0, HeaderLine = 0;        // both the header line's index
  std::string RawContent;
};

// Reads template text ("skip:N", "headers:N", "field=LETTERS", "#" comments); throws ParseError
// with the offending line, or when date or the amount columns are missing.
TemplateSpec ParseTemplateSpec(std::string_view text);
// "skip:%d\nheaders:%d\n" then "name=letters\n" for each mapped field in the fixed order date,
// description, particulars, code, reference, amount, debit, credit.
std::string BuildTemplateSpec(std::int64_t skipLines, std::int64_t headerLine,
                              const std::map<std::string, std::string>& mapping);
// Spreadsheet column letters (A is 0, AA is 26, either case) to a zero-based index; -1 for
// anything else (also for more columns than a statement can have).
std::int64_t ColLetterToIndex(std::string_view letters);
// The inverse: 0 gives "A", 26 "AA"; empty for a negative index.
std::string ColLetter(std::int64_t index);

// Reads the statement content (normalised; its first line is the file's firstLine) through the
// template from its header line on (a negative skip or header line counts as 0). Rows without a
// date or an amount are passed over, unreadable ones noted in Skipped; a first record whose date
// cell reads as a date is a line of a file without header. Bank: bankName, or "Custom".
// Throws ParseError ("parse template spec: ...", "CSV file has fewer lines than skip/header
// setting", "No data rows found after headers") and SyntaxError. With a sink, the lines go there.
Result ParseWithTemplate(std::string_view content, std::string_view templateText, std::string_view bankName,
                         int firstLine = 1, const RowSink& sink = {});

// The first line with at least two cells that are neither empty nor numeric is the header (else
// the first non-blank line); up to five non-blank lines after it are the samples. Throws
// ParseError "Could not find any data in file" or "File has headers but no data rows".
UnknownFormatResult DetectUnknownFormat(std::string_view content);

}  // namespace csvimport
