// Two-party e-signing on PostgreSQL with row-level security, as the application role.
#include "handler/documents/esign_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace {

// Both ids go to OpenWithTwoOwners and again to the harness, so the cases act as the owners the
// store was opened with.
const std::string kEsignPgA = "aaaaaaaa-0000-4000-8000-0000000000f1";
const std::string kEsignPgB = "bbbbbbbb-0000-4000-8000-0000000000f2";

struct EsignPgPG {
  runtime::FakeClock clock{sigtest::kSignTime};
  // The store takes the clock's address, so clock is declared first: it is built before db and
  // destroyed after it. The harness dereferences db and therefore comes last.
  std::unique_ptr<store::PostgresStore> db = pgtest::OpenWithTwoOwners("esign", kEsignPgA, kEsignPgB, &clock);
  esigntest::Harness f{*db, kEsignPgA, kEsignPgB};
};

TEST(ESignPostgres, Ceremony) {
  EsignPgPG p;
  esigntest::ceremonyCases(p.f);
}
TEST(ESignPostgres, Expiry) {
  EsignPgPG p;
  esigntest::expiryCases(p.f);
}
TEST(ESignPostgres, CancelAndResend) {
  EsignPgPG p;
  esigntest::cancelAndResendCases(p.f);
}
TEST(ESignPostgres, RefusalsIsolationAndSelfHosted) {
  EsignPgPG p;
  esigntest::refusalCases(p.f);
}
TEST(ESignPostgres, RacingPostsOfOneLink) {
  EsignPgPG p;
  esigntest::racingPostsCases(p.f);
}

}  // namespace
