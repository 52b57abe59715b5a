// Signing and verification on PostgreSQL with row-level security, as the application role.
#include <gtest/gtest.h>

#include "handler/documents/signatures_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace {

const std::string kSignaturesPgA = "aaaaaaaa-0000-4000-8000-0000000000e1";
const std::string kSignaturesPgB = "bbbbbbbb-0000-4000-8000-0000000000e2";

// Members are built in declaration order: db takes the address of clock, and f is built on *db, so
// moving either one up would use a member that does not exist yet. Teardown runs in reverse, which
// keeps the clock alive until the store is gone.
struct SignaturesPgPG {
  runtime::FakeClock clock{sigtest::kSignTime};
  std::unique_ptr<store::PostgresStore> db =
      pgtest::OpenWithTwoOwners("signatures", kSignaturesPgA, kSignaturesPgB, &clock);
  sigtest::Harness f{*db, kSignaturesPgA, kSignaturesPgB};
};

TEST(SignaturesPostgres, SignAndVerify) {
  SignaturesPgPG p;
  sigtest::signAndVerifyCases(p.f);
}
TEST(SignaturesPostgres, OwnerZone) {
  SignaturesPgPG p;
  sigtest::zoneCases(p.f);
}
TEST(SignaturesPostgres, OwnerIsolation) {
  SignaturesPgPG p;
  sigtest::isolationCases(p.f);
}

}  // namespace
