// Import of a migration document's rows into one owner's account, the same on SQLite and
// PostgreSQL: every row an upsert of the columns it carries, keyed by its id and changing only a
// row of that owner; every referenced id checked as the owner's or in the same document; dates and
// timestamps normalised; null elements and empty ids refused; counts of rows actually changed.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "migration/document.h"

namespace store {
class Store;
}

namespace migration {

class ImportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Rows changed per table, in import order; tables whose list is empty are absent.
struct ImportStats {
  std::vector<std::pair<std::string, std::int64_t>> tables;
  std::int64_t Get(std::string_view name) const;
};

struct ImportOptions {
  // Storage keys (documents, inspection and property photos, statement PDFs) must be the account's
  // own (IsAccountKey): the cloud's rule, where
  // objects of every account share one store. An instance importing from the cloud keeps the keys
  // it is given.
  bool requireOwnKeys = false;
  // Copy the exported owner's profile fields onto the importing owner.
  bool ownerProfile = true;
  // The account id the rows come from: its first occurrence in a storage key is replaced by the
  // importing owner's id (the keys of an archive name the account that exported them).
  std::string keysFromOwner;
};

// One table's rows, each an object's JSON text.
struct TableRows {
  std::string table;
  std::vector<std::string_view> rows;
};

// Every table that moves with an account, in the order they are imported: the one list the
// instance's archive, the migration document's import and the account download read.
const std::vector<std::string_view>& ImportOrder();
// The columns of a moving table that the importer writes (empty for a table that does not move).
std::vector<std::string_view> ImportedColumns(std::string_view table);
// Whether the importer works a column out from the row's other columns, whatever the document
// carries of it (a rent row's year of rent, from rent::AnnualRentOf).
bool IsWorkedOutOnImport(std::string_view table, std::string_view column);

// A column of a moving table that holds another row's id: every value must name a row of the same
// account, in the same archive or already the importing account's.
struct Reference {
  std::string_view table, column, target;
};
const std::vector<Reference>& References();

// A table (or a column of a moving table) that holds an account's id and does not move, and why.
struct LeftBehind {
  std::string_view table;
  std::string_view reason;
};
struct ColumnLeftBehind {
  std::string_view table, column, reason;
};
// Every table with an account-marking column (owner_id, or a column ending in _owner_id) that is
// not in ImportOrder().
const std::vector<LeftBehind>& TablesLeftBehind();
// Columns of moving tables that no export writes and no import reads.
const std::vector<ColumnLeftBehind>& ColumnsLeftBehind();
bool IsColumnLeftBehind(std::string_view table, std::string_view column);

// Imports every row of the document for ownerID in one transaction: all or nothing; where it changed
// any row, the owner's kept figures are rebuilt in that transaction (kept::RebuildOwner). Throws
// ImportError ("<table>: ...") on a refused row; database errors pass through.
ImportStats ImportDocument(store::Store& db, const std::string& ownerID, const ExportDocument& doc,
                           ImportOptions opts = {});

// Imports rows of the tables of ImportOrder() (other names are passed over) as ImportDocument does;
// ownerRow, when given, is the exported owner's profile row.
ImportStats ImportRows(store::Store& db, const std::string& ownerID, const std::vector<TableRows>& tables,
                       ImportOptions opts = {}, std::string_view ownerRow = {});

// Whether a storage key is one of the account's own: "<owner>/..." (documents, inspection photos) or
// "property-photos/<property>/<owner>/..." (property photos), with no ".." anywhere.
bool IsAccountKey(std::string_view key, std::string_view ownerID);

// A date as "YYYY-MM-DD" from a date or timestamp text; nullopt when it is neither.
std::optional<std::string> normaliseDate(std::string_view text);
// The instant of a timestamp text ("2026-01-02T03:04:05Z", "2026-01-02 03:04:05.123456",
// "2026-01-02 03:04:05+13", a bare date as midnight UTC); nullopt when it is none.
std::optional<runtime::TimePoint> parseTimestamp(std::string_view text);

}  // namespace migration
