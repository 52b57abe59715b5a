// The one way a CSV file leaves the system as a download.
#pragma once
#include <string>
#include <string_view>

#include "http/response.h"
#include "http/streamed_body.h"
#include "store/store.h"

namespace handler {

// Answers a CSV download: 200, "text/csv; charset=utf-8", an attachment of that file name, and the
// records after the UTF-8 byte-order mark (without it a spreadsheet reads the file as Windows-1252
// and "Tāmaki" turns to mojibake). Every CSV the system offers goes out this way.
void sendCSV(http::Response& res, std::string_view filename, std::string_view records);

// A CSV download of any length, written record by record as its rows are read (a ledger read through
// QueryInBatches). Through the server, its records go to the client in pieces as they are made
// (http::StreamedBody), the first before the last row is read; called directly, they are gathered
// in a bounded buffer and a temporary file as before. Either way memory holds a bounded buffer
// whatever the file's length, and the bytes and fields are sendCSV's. The status and fields are set
// on the answer once the first 64 KiB are made (or at Send), so a failure before then can still
// answer as any other. The reads made while it lives are a download's (store::DownloadReads).
class CSVDownload {
 public:
  CSVDownload(http::Response& res, std::string filename);
  // Appends records (made by money::csvRecord, or fields joined as it does). Throws
  // http::StreamClosed when the client takes no more (the caller stops), std::runtime_error when
  // the temporary file cannot be written.
  void Add(std::string_view records);
  CSVDownload& operator+=(std::string_view records) {
    Add(records);
    return *this;
  }
  // The file is whole: answers with it. Throws as Add.
  void Send();

 private:
  void begin();

  store::DownloadReads reads_;
  http::Response& res_;
  std::string filename_;
  std::string pending_;  // the records before the answer begins
  bool begun_ = false;
  http::StreamedBody body_;
};

}  // namespace handler
