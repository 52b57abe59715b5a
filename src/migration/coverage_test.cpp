// What moves with an account against the SQLite catalogue after every migration (the cases in
// coverage_cases.h).
#include <sqlite3.h>

#include "migration/coverage_cases.h"
#include "store/testing/testdb.h"

namespace migration {
namespace {

TEST(MigrationCoverage, EveryOwnerTableMovesOrHasAReason) {
  storetest::TestDB t;
  sqlite3* db = nullptr;
  // A second connection to the test database's file, opened read-only because the catalogue is
  // only inspected.
  ASSERT_EQ(sqlite3_open_v2(t.path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  cases::Catalogue catalogue;
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "SELECT m.name, p.name FROM sqlite_master m, pragma_table_info(m.name) p "
                               "WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite_%'",
                               -1, &st, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db);
  while (sqlite3_step(st) == SQLITE_ROW)
    catalogue[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))].insert(
        reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
  // The statement goes first, because sqlite3_close refuses with SQLITE_BUSY while a prepared
  // statement is still open.
  sqlite3_finalize(st);
  sqlite3_close(db);
  ASSERT_GT(catalogue.size(), 100u);
  cases::everyOwnerTableMovesOrHasAReason(catalogue);
}

}  // namespace
}  // namespace migration
