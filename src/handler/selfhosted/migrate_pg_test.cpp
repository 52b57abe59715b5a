// The cloud's import of an instance's ZIP account export on PostgreSQL with row-level security, as
// the application role (the cases are told in migrate_cases.h).
#include "handler/selfhosted/migrate_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

struct PGEnv {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2026} / 3 / 1}};
  std::string ownerA = "aaaaaaaa-0000-4000-8000-000000000001", ownerB = "bbbbbbbb-0000-4000-8000-000000000002";
  std::unique_ptr<store::PostgresStore> pg = pgtest::OpenWithTwoOwners("zipimport", ownerA, ownerB, &clock);
  store::Store* db() { return pg.get(); }
};

TEST(ZipImportPG, ArchiveArrivesOnceUnderTheAccount) { migratecases::archiveArrivesOnceUnderTheAccount<PGEnv>(); }
TEST(ZipImportPG, RefusedArchivesWriteNothing) { migratecases::refusedArchivesWriteNothing<PGEnv>(); }
TEST(ZipImportPG, DocumentsCheckedAgainstTheManifest) { migratecases::documentsCheckedAgainstTheManifest<PGEnv>(); }
TEST(ZipImportPG, OfficeMovesWholeAndForgedLinksAreRefused) {
  migratecases::officeMovesWholeAndForgedLinksAreRefused<PGEnv>();
}

}  // namespace
}  // namespace handler
