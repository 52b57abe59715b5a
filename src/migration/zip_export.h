// The instance's account as a ZIP archive for the cloud's import page: every row of the exported
// tables as "data/<table>.json", each stored document as "docs/<key>", and "manifest.json" naming
// the account and each document's SHA-256 and size. Built in 0600 files of a private folder; only
// one table's JSON or one document is held in memory at a time.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/clock.h"

namespace store {
class Rows;
class Store;
class DocumentStore;
}  // namespace store

namespace migration {

// The tables of the archive: ImportOrder(), every table that moves (TablesLeftBehind() says why
// the others stay, among them the outside services' connections whose tokens are sealed with the
// instance's own key). Columns of ColumnsLeftBehind() are not written.
const std::vector<std::string_view>& ExportTables();

struct ZipExportResult {
  int docCount = 0;
  int docExpected = 0;
  std::vector<std::string> docMissing;
};

// Writes the archive to zipPath (a new file) using workDir for its parts. docs may be null (no
// documents). Throws std::runtime_error "cloudmigration: <step>: ..." (no account row, a table that
// cannot be read or written, the archive); a table whose query fails is left out.
ZipExportResult WriteZipExport(store::Store& db, store::DocumentStore* docs, const std::string& workDir,
                               const std::string& zipPath, runtime::TimePoint now, std::string_view appVersion);

// Writes every row of a result as the archive's JSON array of one table ("[row,row]", the columns
// the move leaves behind left out) to a new 0600 file, a megabyte at a time: a large ledger's table
// is never held whole in memory. Returns the number of rows. Throws FormatError on a value JSON
// cannot carry, std::runtime_error "create file: ..." or "write file: ..." on the file.
long WriteTableFile(store::Rows& rows, std::string_view table, const std::string& path);
// The same JSON handed to out in pieces of about pieceBytes as the rows are read (an archive sent
// as it is made). Throws FormatError as WriteTableFile, and what out throws.
long WriteTableJSON(store::Rows& rows, std::string_view table, const std::function<void(std::string_view)>& out,
                    size_t pieceBytes);

// Sets the modification date and time fields of every entry of a closed ZIP file (local headers
// and central directory, ZIP64 included) to zero: libzip always writes a time of its own. Throws
// std::runtime_error "zip times: ..." on a file that is not a well-formed archive.
void ZeroEntryTimes(const std::string& zipPath);

}  // namespace migration
