// Link tokens kept out of the logs, on SQLite, in both editions.
#include "server/token_routes_cases.h"
#include "store/testing/testdb.h"

TEST(TokenRoutes, CloudEditionKeepsEveryTokenOutOfTheLogs) {
  storetest::TestDB db;
  db.AddOwner("first@example.com");
  tokenroutes::RunEveryTokenRouteKeepsItsTokenOutOfLogs(db.db(), false);
}

TEST(TokenRoutes, SelfHostedEditionKeepsEveryTokenOutOfTheLogs) {
  storetest::TestDB db;
  db.AddOwner("first@example.com");
  tokenroutes::RunEveryTokenRouteKeepsItsTokenOutOfLogs(db.db(), true);
}
