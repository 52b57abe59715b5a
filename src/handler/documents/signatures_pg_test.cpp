// Signing and verification on PostgreSQL with row-level security, as the application role.
#include <gtest/gtest.h>

#include "handler/documents/signatures_cases_test.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace {

const std::string kA = "aaaaaaaa-0000-4000-8000-0000000000e1";
const std::string kB = "bbbbbbbb-0000-4000-8000-0000000000e2";

struct PG {
  runtime::FakeClock clock{sigtest::kSignTime};
  std::unique_ptr<store::PostgresStore> db = pgtest::OpenWithTwoOwners("signatures", kA, kB, &clock);
  sigtest::Harness f{*db, kA, kB};
};

TEST(SignaturesPostgres, SignAndVerify) {
  PG p;
  sigtest::signAndVerifyCases(p.f);
}
TEST(SignaturesPostgres, OwnerZone) {
  PG p;
  sigtest::zoneCases(p.f);
}
TEST(SignaturesPostgres, OwnerIsolation) {
  PG p;
  sigtest::isolationCases(p.f);
}

}  // namespace
