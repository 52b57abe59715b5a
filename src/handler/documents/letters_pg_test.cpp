// Letters filed, signed and mailed, and the library's actions, on PostgreSQL with row-level security.
#include "handler/documents/letters_cases_test.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace {

const std::string kA = "aaaaaaaa-0000-4000-8000-0000000000e1";
const std::string kB = "bbbbbbbb-0000-4000-8000-0000000000e2";

struct PG {
  runtime::FakeClock clock{sigtest::kSignTime};
  std::unique_ptr<store::PostgresStore> db = pgtest::OpenWithTwoOwners("letters", kA, kB, &clock);
  lettertest::Harness f{*db, kA, kB};
};

TEST(LettersPostgres, EmailLetter) {
  PG p;
  lettertest::emailLetterCases(p.f);
}
TEST(LettersPostgres, Refusals) {
  PG p;
  lettertest::refusalCases(p.f);
}
TEST(LettersPostgres, UnsignedAndNames) {
  PG p;
  lettertest::unsignedAndNamesCases(p.f);
}
TEST(LettersPostgres, SelfHostedRelayFailure) {
  PG p;
  lettertest::selfHostedRelayFailureCases(p.f);
}
TEST(LettersPostgres, SelfHostedLinkedSignsInsideThePDF) {
  PG p;
  lettertest::selfHostedLinkedCases(p.f);
}
TEST(LettersPostgres, Library) {
  PG p;
  lettertest::libraryCases(p.f);
}
TEST(LettersPostgres, CertifiedCopy) {
  PG p;
  lettertest::certifiedCases(p.f);
}

}  // namespace
