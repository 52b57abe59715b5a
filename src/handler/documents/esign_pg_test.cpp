// Two-party e-signing on PostgreSQL with row-level security, as the application role.
#include "handler/documents/esign_cases_test.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace {

const std::string kA = "aaaaaaaa-0000-4000-8000-0000000000f1";
const std::string kB = "bbbbbbbb-0000-4000-8000-0000000000f2";

struct PG {
  runtime::FakeClock clock{sigtest::kSignTime};
  std::unique_ptr<store::PostgresStore> db = pgtest::OpenWithTwoOwners("esign", kA, kB, &clock);
  esigntest::Harness f{*db, kA, kB};
};

TEST(ESignPostgres, Ceremony) {
  PG p;
  esigntest::ceremonyCases(p.f);
}
TEST(ESignPostgres, Expiry) {
  PG p;
  esigntest::expiryCases(p.f);
}
TEST(ESignPostgres, CancelAndResend) {
  PG p;
  esigntest::cancelAndResendCases(p.f);
}
TEST(ESignPostgres, RefusalsIsolationAndSelfHosted) {
  PG p;
  esigntest::refusalCases(p.f);
}
TEST(ESignPostgres, RacingPostsOfOneLink) {
  PG p;
  esigntest::racingPostsCases(p.f);
}

}  // namespace
