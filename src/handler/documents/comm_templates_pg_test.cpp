// Letters from templates on PostgreSQL with row-level security.
#include "handler/documents/comm_templates_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace {
// Runs the shared letter-template cases against PostgreSQL, giving each test its own database,
// clock and harness so that nothing one test writes can reach another.
const std::string kA = "aaaaaaaa-0000-4000-8000-0000000000f1";
const std::string kB = "bbbbbbbb-0000-4000-8000-0000000000f2";

// Member order matters: the store is opened with the clock's address and the harness refers to the
// opened store, so each must be declared after what it uses.
struct PG {
  runtime::FakeClock clock{sigtest::kSignTime};
  std::unique_ptr<store::PostgresStore> db = pgtest::OpenWithTwoOwners("comm_templates", kA, kB, &clock);
  lettertest::Harness f{*db, kA, kB};
};
}  // namespace

TEST(CommTemplatesPostgres, FillPage) {
  PG p;
  tpltest::fillPageCases(p.f);
  tpltest::monthlyRentCases(p.f);
}
TEST(CommTemplatesPostgres, Chooser) {
  PG p;
  tpltest::chooserCases(p.f);
}
TEST(CommTemplatesPostgres, Print) {
  PG p;
  tpltest::printCases(p.f);
}
TEST(CommTemplatesPostgres, Send) {
  PG p;
  tpltest::sendCases(p.f);
}
TEST(CommTemplatesPostgres, FillRefusals) {
  PG p;
  tpltest::fillRefusalCases(p.f);
}
TEST(CommTemplatesPostgres, CustomLetters) {
  PG p;
  tpltest::customCases(p.f);
}
