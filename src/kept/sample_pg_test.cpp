// The sample check of the kept figures on PostgreSQL, as the application role.
#include "kept/sample_cases.h"

#include <algorithm>
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

TEST(KeptSamplePG, FindsLogsAndRepairsInTurn) {
  // A missing cluster fails the test here rather than skipping it, before any database is opened.
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  const std::string a = runtime::New(), b = runtime::New(), c = runtime::New();
  auto db = pgtest::OpenWithTwoOwners("kept_sample", a, b, nullptr);
  // The shared case asserts exactly three owners, one more than the helper is given.
  db->ExecNoRLS("INSERT INTO owners (id, email, full_name) VALUES ($1, 'c@example.com', 'C')", {c});
  kepttest::RunSampleCheckFindsLogsAndRepairs(*db, {a, b, c});
}

TEST(KeptSamplePG, LargeOwnerInSteps) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  const std::string a = runtime::New(), b = runtime::New();
  auto db = pgtest::OpenWithTwoOwners("kept_sample_steps", a, b, nullptr);
  // The case asks for one owner per run, so with the greater id the turn would fall to the other
  // owner, which has no lets, and the corrupted row would not be found.
  kepttest::RunLargeOwnerInSteps(*db, std::min(a, b));  // the first owner in turn
}

TEST(KeptSamplePG, SlicesFindWhatTheWholeFinds) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  const std::string a = runtime::New(), b = runtime::New();
  auto db = pgtest::OpenWithTwoOwners("kept_sample_parts", a, b, nullptr);
  // Either owner will do: the case checks this one directly, without taking turns.
  kepttest::RunSlicesFindWhatTheWholeFinds(*db, a);
}
