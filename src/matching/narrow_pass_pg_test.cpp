// The passes over what a write changed, on PostgreSQL as the application role.
#include "matching/narrow_pass_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

TEST(NarrowPassPG, RentChangesMatchAsTheWholePass) {
  // An empty URL fails the test instead of skipping it, and the fatal assertion returns before
  // anything tries to open a database.
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  const std::string a = runtime::New(), b = runtime::New();
  // The first argument differs in each of the four tests, while the two fresh ids become the
  // owners that the shared case works with.
  auto db = pgtest::OpenWithTwoOwners("narrow_pass_rent", a, b, nullptr);
  // The checks live in the shared case, which the SQLite test of the same name runs too, so a
  // change to a case must hold on both stores.
  matchingtest::RunRentChangesMatchAsTheWholePass(*db, a, b);
}

TEST(NarrowPassPG, RentChangeCasesMatchAsTheWholePass) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  const std::string a = runtime::New(), b = runtime::New();
  auto db = pgtest::OpenWithTwoOwners("narrow_pass_rent_cases", a, b, nullptr);
  matchingtest::RunRentChangeCasesMatchAsTheWholePass(*db, a, b);
}

TEST(NarrowPassPG, NewLinesMatchAsTheWholePass) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  const std::string a = runtime::New(), b = runtime::New();
  auto db = pgtest::OpenWithTwoOwners("narrow_pass_lines", a, b, nullptr);
  matchingtest::RunNewLinesMatchAsTheWholePass(*db, a, b);
}

TEST(NarrowPassPG, LetsMatchAsTheWholePass) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  const std::string a = runtime::New(), b = runtime::New();
  auto db = pgtest::OpenWithTwoOwners("narrow_pass_lets", a, b, nullptr);
  matchingtest::RunLetsMatchAsTheWholePass(*db, a, b);
}
