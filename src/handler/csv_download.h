// The one way a CSV file leaves the system as a download.
#pragma once
#include <string_view>

#include "http/response.h"

namespace handler {

// Answers a CSV download: 200, "text/csv; charset=utf-8", an attachment of that file name, and the
// records after the UTF-8 byte-order mark (without it a spreadsheet reads the file as Windows-1252
// and "Tāmaki" turns to mojibake). Every CSV the system offers goes out this way.
void sendCSV(http::Response& res, std::string_view filename, std::string_view records);

}  // namespace handler
