// The document library on PostgreSQL with row-level security, as the application role.
#include <gtest/gtest.h>

#include "handler/documents/documents_cases_test.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace {

const std::string kA = "aaaaaaaa-0000-4000-8000-0000000000d1";
const std::string kB = "bbbbbbbb-0000-4000-8000-0000000000d2";

struct PG {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2026} / 3 / 1}};
  std::unique_ptr<store::PostgresStore> db = pgtest::OpenWithTwoOwners("documents", kA, kB, &clock);
  doctest::Harness f{*db, kA, kB};
};

TEST(DocumentsPostgres, LibraryChipsAndPagesInSQL) {
  PG p;
  doctest::libraryPageCases(p.f);
}

TEST(DocumentsPostgres, UploadForm) {
  PG p;
  doctest::uploadFormCases(p.f);
}
TEST(DocumentsPostgres, OwnerIsolation) {
  PG p;
  doctest::isolationCases(p.f);
}
TEST(DocumentsPostgres, JSONAPI) {
  PG p;
  doctest::jsonAPICases(p.f);
}
TEST(DocumentsPostgres, AccountArchive) {
  PG p;
  doctest::archiveCases(p.f);
}
TEST(DocumentsPostgres, RetentionAndCleanup) {
  PG p;
  doctest::retentionAndCleanupCases(p.f);
}

}  // namespace
