// The cloud's import of an instance's ZIP account export on SQLite (the cases are told in
// migrate_cases.h).
#include "handler/selfhosted/migrate_cases.h"

namespace handler {
namespace {

struct SQLiteEnv {
  storetest::TestDB t;
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2026} / 3 / 1}};
  std::string ownerA = t.AddOwner("a@example.com"), ownerB = t.AddOwner("b@example.com");
  store::Store* db() { return &t.db(); }
};

TEST(ZipImportSQLite, ArchiveArrivesOnceUnderTheAccount) {
  migratecases::archiveArrivesOnceUnderTheAccount<SQLiteEnv>();
}
TEST(ZipImportSQLite, RefusedArchivesWriteNothing) { migratecases::refusedArchivesWriteNothing<SQLiteEnv>(); }
TEST(ZipImportSQLite, DocumentsCheckedAgainstTheManifest) {
  migratecases::documentsCheckedAgainstTheManifest<SQLiteEnv>();
}
TEST(ZipImportSQLite, OfficeMovesWholeAndForgedLinksAreRefused) {
  migratecases::officeMovesWholeAndForgedLinksAreRefused<SQLiteEnv>();
}
TEST(ZipImportSQLite, InstanceHasNoImport) { migratecases::instanceHasNoImport<SQLiteEnv>(); }

}  // namespace
}  // namespace handler
