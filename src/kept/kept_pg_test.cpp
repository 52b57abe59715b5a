// The kept figures against their definitions on PostgreSQL, as the application role.
#include "kept/kept_cases_test.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

TEST(KeptPG, MovesKeepEveryFigure) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  const std::string a = runtime::New(), b = runtime::New();
  auto db = pgtest::OpenWithTwoOwners("kept_moves", a, b, nullptr);
  kepttest::RunMovesKeepEveryFigure(*db, a, b);
}

TEST(KeptPG, CheckReportsAndRebuildRepairs) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  const std::string a = runtime::New(), b = runtime::New();
  auto db = pgtest::OpenWithTwoOwners("kept_rebuild", a, b, nullptr);
  kepttest::RunCheckReportsAndRebuildRepairs(*db, a, b);
}

TEST(KeptPG, EachFigureCorruptedIsReportedAndRebuilt) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  const std::string a = runtime::New(), b = runtime::New();
  auto db = pgtest::OpenWithTwoOwners("kept_corrupt", a, b, nullptr);
  kepttest::RunEachFigureCorruptedIsReportedAndRebuilt(*db, a, b);
}
