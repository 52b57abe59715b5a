// The shared demo account on PostgreSQL as the application role (the cases are told in
// demo_account_cases.h).
#include "server/demo_account_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace {

// Opens a pooled store on a newly migrated database for each test, so one case's writes cannot
// disturb the row counts another compares.
std::unique_ptr<store::PostgresStore> demoAccountPgFresh(const std::string& prefix) {
  store::PostgresOptions o;
  o.url = pgtest::NewMigratedDatabase(prefix);
  o.poolSize = 2;
  return store::PostgresStore::Open(o);
}

class DemoAccountPG : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes gtest skip the test body, so no database is requested without a
    // cluster.
    ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  }
};

// The temporary store lives until the full expression ends, outlasting the run; true makes the
// case list its tables from pg_tables.
TEST_F(DemoAccountPG, SeedTwiceGivesTheSameRows) { demoaccount::RunSeed(*demoAccountPgFresh("demo_seed"), true); }
TEST_F(DemoAccountPG, VisitorReachesTheReadOnlyDashboard) {
  demoaccount::RunVisitor(*demoAccountPgFresh("demo_visit"), true);
}
TEST_F(DemoAccountPG, EveryAppGetWritesNothing) {
  demoaccount::RunEveryGetWritesNothing(*demoAccountPgFresh("demo_gets"), true);
}

}  // namespace
