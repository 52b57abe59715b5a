// The document library on PostgreSQL with row-level security, as the application role.
#include <gtest/gtest.h>

#include "handler/documents/documents_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace {

// Runs the shared document cases against a PostgreSQL store opened with two owners, so that a case
// can set one owner's rows against the other's. Each test builds its own fixture, which makes the
// clock, the store and the harness in that order, and hands the harness to one case function that
// holds the checks.
const std::string kDocumentsPgA = "aaaaaaaa-0000-4000-8000-0000000000d1";
const std::string kDocumentsPgB = "bbbbbbbb-0000-4000-8000-0000000000d2";

// The store is given the clock's address and the harness refers to the store, so the order of the
// members is a rule: members are destroyed in reverse, and the clock must outlive the store.
struct DocumentsPgPG {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2026} / 3 / 1}};
  std::unique_ptr<store::PostgresStore> db =
      pgtest::OpenWithTwoOwners("documents", kDocumentsPgA, kDocumentsPgB, &clock);
  doctest::Harness f{*db, kDocumentsPgA, kDocumentsPgB};
};

TEST(DocumentsPostgres, LibraryChipsAndPagesInSQL) {
  DocumentsPgPG p;
  doctest::libraryPageCases(p.f);
}

TEST(DocumentsPostgres, UploadFormChoicesPastAListsWorthAreSearched) {
  DocumentsPgPG p;
  doctest::uploadChoiceCases(p.f);
}

TEST(DocumentsPostgres, UploadForm) {
  DocumentsPgPG p;
  doctest::uploadFormCases(p.f);
}
TEST(DocumentsPostgres, OwnerIsolation) {
  DocumentsPgPG p;
  doctest::isolationCases(p.f);
}
TEST(DocumentsPostgres, JSONAPI) {
  DocumentsPgPG p;
  doctest::jsonAPICases(p.f);
}
TEST(DocumentsPostgres, AccountArchive) {
  DocumentsPgPG p;
  doctest::archiveCases(p.f);
}
TEST(DocumentsPostgres, AccountArchiveOfManyRows) {
  DocumentsPgPG p;
  doctest::archiveOfManyRowsCases(p.f);
}
TEST(DocumentsPostgres, AccountArchiveListsTheLatestLinesNewestFirst) {
  DocumentsPgPG p;
  doctest::archiveLatestLinesCases(p.f);
}
TEST(DocumentsPostgres, RetentionAndCleanup) {
  DocumentsPgPG p;
  doctest::retentionAndCleanupCases(p.f);
}

}  // namespace
