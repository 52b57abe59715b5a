// Import of a migration document on PostgreSQL with row-level security, as the application role
// (the cases in importer_cases.h).
#include "migration/importer_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace migration {
namespace {

TEST(MigrationImportPG, RowsArriveUnderTheOwnerOnceAndOnlyTheirs) {
  // The case compares owner_id::text with these strings, so they are spelled in lower case, the
  // form in which PostgreSQL prints a uuid.
  const std::string owner = "aaaaaaaa-0000-4000-8000-000000000001", other = "bbbbbbbb-0000-4000-8000-000000000002";
  auto pg = pgtest::OpenWithTwoOwners("migimport", owner, other, nullptr);
  cases::rowsArriveUnderTheOwnerOnceAndOnlyTheirs(*pg, owner, other, [](std::string c) {
    // On a timestamp with time zone, to_char alone would print in the session's zone; the shift to
    // UTC first keeps the expected text the same on any server. The tenancy's 2026-01-05
    // 08:00:00+13 thus reads 2026-01-04 19:00:00.
    return "to_char(" + c + " AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS')";
  });
}

TEST(MigrationImportPG, OfficeArrivesLinkedAndExportsAgain) {
  const std::string owner = "aaaaaaaa-0000-4000-8000-000000000001", other = "bbbbbbbb-0000-4000-8000-000000000002";
  auto pg = pgtest::OpenWithTwoOwners("migoffice", owner, other, nullptr);
  cases::officeArrivesLinkedAndExportsAgain(*pg, owner, other);
}

TEST(MigrationImportPG, KeptFiguresFollowTheImport) {
  const std::string owner = "aaaaaaaa-0000-4000-8000-000000000001", other = "bbbbbbbb-0000-4000-8000-000000000002";
  auto pg = pgtest::OpenWithTwoOwners("migkept", owner, other, nullptr);
  cases::keptFiguresFollowTheImport(*pg, owner, other);
}

}  // namespace
}  // namespace migration
