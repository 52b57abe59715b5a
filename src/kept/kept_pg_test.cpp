// The kept figures against their definitions on PostgreSQL, as the application role.
#include "kept/batch_cases.h"
#include "kept/kept_cases.h"
#include "kept/kept_parity_cases.h"
#include "kept/period_arithmetic_cases.h"
#include "store/postgres/migrate.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"
#include "store/testing/testdb.h"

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

TEST(KeptPG, ArrearsFigureClearedWhole) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  const std::string a = runtime::New(), b = runtime::New();
  auto db = pgtest::OpenWithTwoOwners("kept_arrears_whole", a, b, nullptr);
  kepttest::RunArrearsFigureClearedWhole(*db, a, b);
}

TEST(KeptPG, AwaitingFollowsEveryMove) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  const std::string a = runtime::New(), b = runtime::New();
  auto db = pgtest::OpenWithTwoOwners("kept_awaiting", a, b, nullptr);
  kepttest::RunAwaitingFollowsEveryMove(*db, a, b);
}

TEST(KeptPG, EachFigureCorruptedIsReportedAndRebuilt) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  const std::string a = runtime::New(), b = runtime::New();
  auto db = pgtest::OpenWithTwoOwners("kept_corrupt", a, b, nullptr);
  kepttest::RunEachFigureCorruptedIsReportedAndRebuilt(*db, a, b);
}

TEST(KeptPG, OwnerRebuildInTheWritersTransaction) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  const std::string a = runtime::New(), b = runtime::New();
  auto db = pgtest::OpenWithTwoOwners("kept_owner_rebuild", a, b, nullptr);
  kepttest::RunOwnerRebuildInTheWritersTransaction(*db, a, b, true);
}

// Every fed column of every figure fires the figure's upkeep on both databases, as migrated; and
// every table and column each definition reads is in its feeds, and its insert, its delete and the
// update of each of those columns fire the upkeep (but for the known gaps, which it prints).
TEST(KeptPG, FedColumnsFireTheUpkeepOnBothDatabases) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  storetest::TestDB lite;
  const std::string a = runtime::New(), b = runtime::New();
  auto pg = pgtest::OpenWithTwoOwners("kept_parity", a, b, nullptr);
  const auto sqlite = keptparity::readSQLite(lite.db());
  const auto postgres = keptparity::readPostgres(*pg);
  ASSERT_GT(sqlite.triggers.size(), 50u);
  ASSERT_GT(postgres.triggers.size(), 50u);
  EXPECT_EQ(keptparity::unknownFaults(keptparity::faults(sqlite, "SQLite") +
                                      keptparity::faults(postgres, "PostgreSQL")),
            "");
}

// A definition that reads a table and columns its upkeep does not follow (planted in the test, on
// tables the migrations have) is reported for the insert, the update and the delete, on both
// databases, whether or not its feeds list them.
TEST(KeptPG, ReadsNoUpkeepFollowsAreReportedOnBothDatabases) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  storetest::TestDB lite;
  const std::string a = runtime::New(), b = runtime::New();
  auto pg = pgtest::OpenWithTwoOwners("kept_parity_planted", a, b, nullptr);
  const auto sqlite = keptparity::readSQLite(lite.db());
  const auto postgres = keptparity::readPostgres(*pg);
  for (bool listed : {false, true}) {
    const std::vector<kept::Figure> planted = {keptparity::plantedFigure(listed)};
    EXPECT_EQ(keptparity::faults(sqlite, "SQLite", planted), keptparity::plantedFaults("SQLite", listed)) << listed;
    EXPECT_EQ(keptparity::faults(postgres, "PostgreSQL", planted), keptparity::plantedFaults("PostgreSQL", listed))
        << listed;
  }
}

TEST(KeptPG, BatchKeepsEveryFigure) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  const std::string a = runtime::New(), b = runtime::New();
  auto db = pgtest::OpenWithTwoOwners("kept_batch", a, b, nullptr);
  batchtest::RunBatchKeepsEveryFigure(*db, a, b);
}

// The kept arrears rows are kept by copies and sums only: the rule is the C++ one.
TEST(KeptPG, ArrearsRowsHoldNoSecondArrearsRule) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  const std::string a = runtime::New(), b = runtime::New();
  auto pg = pgtest::OpenWithTwoOwners("kept_arrears_rule", a, b, nullptr);
  const auto schema = keptparity::readPostgres(*pg);
  std::vector<std::string> columns;
  pg->WithAdminRead([&](store::Querier& q) {
    auto rows = q.Query(
        "SELECT column_name::text FROM information_schema.columns WHERE table_schema = 'public' AND "
        "table_name = 'tenancy_arrears_watch'");
    while (rows.Next()) columns.emplace_back(rows.Get(0).s);
  });
  ASSERT_FALSE(columns.empty());
  EXPECT_EQ(keptparity::arrearsRuleFaults(schema, columns, "PostgreSQL"), "");
}

// A generated function lost is made again, with its triggers, by the next migration run; the set
// it holds is left as it is.
TEST(KeptPG, MigrateMakesTheGeneratedUpkeepAgain) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  const std::string url = pgtest::NewMigratedDatabase("kept_upkeep_again");
  store::PostgresOptions o;
  o.url = url;
  o.poolSize = 1;
  auto count = [&] {
    auto db = store::PostgresStore::Open(o);
    int64_t n = 0;
    db->WithAdminRead([&](store::Querier& q) {
      q.QueryRow("SELECT COUNT(*) FROM pg_trigger WHERE NOT tgisinternal AND tgname LIKE 'upkeep\\_%'").Scan(n);
    });
    return n;
  };
  const int64_t made = count();
  ASSERT_GT(made, 0);
  pgtest::AdminExec(url, "DROP FUNCTION upkeep_owner_record_counts_properties() CASCADE");
  EXPECT_LT(count(), made);
  store::MigratePostgres(url);
  EXPECT_EQ(count(), made);
  store::MigratePostgres(url);
  EXPECT_EQ(count(), made);
}

// No trigger, function or view of a freshly migrated PostgreSQL database counts rent periods.
TEST(KeptPG, NoSQLCountsRentPeriods) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  const std::string a = runtime::New(), b = runtime::New();
  auto pg = pgtest::OpenWithTwoOwners("kept_rent_periods", a, b, nullptr);
  const auto schema = keptparity::readPostgres(*pg);
  ASSERT_GT(schema.functions.size(), 50u);
  EXPECT_EQ(periodsql::schemaFaults(schema, "PostgreSQL"), "");
  periodsql::RunPlantedPeriodArithmeticIsFound(schema, "PostgreSQL");
}
