// The cloud's import of an instance's ZIP account export into the signed-in account: the archive is
// checked whole before anything is written (entry names, entry count, uncompressed bytes, every
// entry read to its end), the rows go in through the shared row importer (one transaction, rows of
// other accounts and foreign references refused, a re-run changes nothing), then the documents are
// stored under the account's own keys, each checked against the manifest's digest and size.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace store {
class Store;
class DocumentStore;
}  // namespace store

namespace migration {

inline constexpr std::uint64_t kZipImportMaxBody = 500ull << 20;        // the upload
inline constexpr std::uint64_t kZipImportMaxUncompressed = 2ull << 30;  // all entries together
inline constexpr std::uint64_t kZipImportMaxEntries = 100000;

struct ZipImportResult {
  int tablesImported = 0;
  std::vector<std::pair<std::string, std::int64_t>> rowsImported;  // rows changed, per table in the archive
  int docsUploaded = 0, docsSkipped = 0, docsVerified = 0;
  std::vector<std::string> docsCorrupt, docsMissing, exportMissing;
  std::string oldOwnerID, newOwnerID, ownerEmail, ownerName;
};

// Where the archive's bytes are: in memory, or `size` bytes of an open file from `offset` (an
// upload kept on disk), read from there a piece at a time.
struct ArchiveSource {
  std::string_view bytes;
  int fd = -1;
  std::uint64_t offset = 0, size = 0;
};

// Imports the archive into ownerID's account. docs may be null (no documents stored). Throws
// ImportError whose text is shown to the user ("cloudmigration: ..." for the archive, "<table>: ..."
// for a refused row); database errors pass through.
ZipImportResult ImportZip(store::Store& db, store::DocumentStore* docs, const ArchiveSource& archive,
                          const std::string& ownerID);
inline ZipImportResult ImportZip(store::Store& db, store::DocumentStore* docs, std::string_view archive,
                                 const std::string& ownerID) {
  return ImportZip(db, docs, ArchiveSource{archive}, ownerID);
}

// The answer of a successful import: a JSON object, members in name order, empty lists as null.
std::string ZipImportSummary(const ZipImportResult& r);

// The content type of a stored document from its first bytes.
std::string_view SniffContentType(std::string_view bytes);

}  // namespace migration
