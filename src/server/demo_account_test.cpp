// The shared demo account on SQLite (the cases are told in demo_account_cases.h).
#include "server/demo_account_cases.h"
#include "store/testing/testdb.h"

namespace {

TEST(DemoAccount, SeedTwiceGivesTheSameRows) {
  storetest::TestDB db;
  demoaccount::RunSeed(db.db(), false);
}

TEST(DemoAccount, VisitorReachesTheReadOnlyDashboard) {
  storetest::TestDB db;
  demoaccount::RunVisitor(db.db(), false);
}

TEST(DemoAccount, EveryAppGetWritesNothing) {
  storetest::TestDB db;
  demoaccount::RunEveryGetWritesNothing(db.db(), false);
}

}  // namespace
