// The one way a CSV file leaves the system as a download.
#pragma once
#include <string_view>

#include "http/response.h"

namespace handler {

// Whether a download begins with the UTF-8 byte-order mark.
enum class CSVStart {
  ByteOrderMark,  // without it a spreadsheet reads the file as Windows-1252 and "Tāmaki" turns to mojibake
  Plain,          // the records from the first byte, for files other programs read as plain UTF-8
};

// Answers a CSV download: 200, "text/csv; charset=utf-8", an attachment of that file name, and the
// records, after the byte-order mark unless `start` is Plain.
void sendCSV(http::Response& res, std::string_view filename, std::string_view records,
             CSVStart start = CSVStart::ByteOrderMark);

}  // namespace handler
