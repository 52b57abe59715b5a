// Letters filed, signed and mailed, and the library's actions, on PostgreSQL with row-level security.
#include "handler/documents/letters_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace {

// Runs the shared letter cases against a PostgreSQL store. A test builds its own fixture, which
// opens a database holding two owners, and passes the fixture's harness to one case function in
// lettertest. The assertions live in those functions, so a changed expectation there reaches this
// suite without an edit here.
const std::string kLettersPgA = "aaaaaaaa-0000-4000-8000-0000000000e1";
const std::string kLettersPgB = "bbbbbbbb-0000-4000-8000-0000000000e2";

struct LettersPgPG {
  // Order matters: db's initializer takes the address of clock and f's dereferences db, so clock
  // comes first. Destruction runs in reverse, so the store goes away before the clock it was
  // given.
  runtime::FakeClock clock{sigtest::kSignTime};
  std::unique_ptr<store::PostgresStore> db = pgtest::OpenWithTwoOwners("letters", kLettersPgA, kLettersPgB, &clock);
  lettertest::Harness f{*db, kLettersPgA, kLettersPgB};
};

TEST(LettersPostgres, EmailLetter) {
  LettersPgPG p;
  lettertest::emailLetterCases(p.f);
}
TEST(LettersPostgres, Refusals) {
  LettersPgPG p;
  lettertest::refusalCases(p.f);
}
TEST(LettersPostgres, UnsignedAndNames) {
  LettersPgPG p;
  lettertest::unsignedAndNamesCases(p.f);
}
TEST(LettersPostgres, SelfHostedRelayFailure) {
  LettersPgPG p;
  lettertest::selfHostedRelayFailureCases(p.f);
}
TEST(LettersPostgres, SelfHostedLinkedSignsInsideThePDF) {
  LettersPgPG p;
  lettertest::selfHostedLinkedCases(p.f);
}
TEST(LettersPostgres, Library) {
  LettersPgPG p;
  lettertest::libraryCases(p.f);
}
TEST(LettersPostgres, CertifiedCopy) {
  LettersPgPG p;
  lettertest::certifiedCases(p.f);
}

}  // namespace
