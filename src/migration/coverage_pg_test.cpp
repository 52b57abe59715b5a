// What moves with an account against the PostgreSQL catalogue after every migration (the cases in
// coverage_cases.h).
#include "migration/coverage_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"
#include "store/store.h"

namespace migration {
namespace {

// Builds the catalogue from the live schema instead of a fixed list, so the shared case also sees
// a table or column as soon as the schema has it.
TEST(MigrationCoveragePG, EveryOwnerTableMovesOrHasAReason) {
  auto pg = pgtest::OpenWithTwoOwners("migcover", "aaaaaaaa-0000-4000-8000-000000000001",
                                      "bbbbbbbb-0000-4000-8000-000000000002", nullptr);
  cases::Catalogue catalogue;
  pg->WithAdmin([&](store::Querier& q) {
    // information_schema.columns describes views as well; the join on table_type leaves only real
    // tables.
    auto rows = q.Query(
        "SELECT c.table_name::text, c.column_name::text FROM information_schema.columns c "
        "JOIN information_schema.tables t ON t.table_schema = c.table_schema AND t.table_name = c.table_name "
        "WHERE c.table_schema = 'public' AND t.table_type = 'BASE TABLE'");
    while (rows.Next()) {
      std::string table, column;
      rows.Scan(table, column);
      catalogue[table].insert(column);
    }
  });
  // Keeps the test from passing on an empty or badly cut catalogue; exactly 100 tables would still
  // fail.
  ASSERT_GT(catalogue.size(), 100u);
  cases::everyOwnerTableMovesOrHasAReason(catalogue);
}

}  // namespace
}  // namespace migration
