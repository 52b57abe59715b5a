// The one way a CSV file leaves the system as a download.
#pragma once
#include <string_view>

#include "http/response.h"
#include "http/spooled_body.h"
#include "store/store.h"

namespace handler {

// Answers a CSV download: 200, "text/csv; charset=utf-8", an attachment of that file name, and the
// records after the UTF-8 byte-order mark (without it a spreadsheet reads the file as Windows-1252
// and "Tāmaki" turns to mojibake). Every CSV the system offers goes out this way.
void sendCSV(http::Response& res, std::string_view filename, std::string_view records);

// A CSV download of any length, written record by record as its rows are read (a ledger read through
// QueryInBatches): memory holds a bounded buffer, the rest waits in a temporary file until the
// answer is sent, so the size of the file never shows in the server's memory. The reads made while
// it lives are a download's (store::DownloadReads). Send answers as sendCSV does, with the same
// bytes.
class CSVDownload {
 public:
  CSVDownload();
  // Appends records (made by money::csvRecord, or fields joined as it does). Throws
  // std::runtime_error when the temporary file cannot be written.
  void Add(std::string_view records) { body_.Append(records); }
  CSVDownload& operator+=(std::string_view records) {
    Add(records);
    return *this;
  }
  void Send(http::Response& res, std::string_view filename);

 private:
  store::DownloadReads reads_;
  http::SpooledBody body_;
};

}  // namespace handler
