// Link tokens kept out of the logs, on PostgreSQL, cloud edition, as the application role.
#include "server/token_routes_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

TEST(TokenRoutesPG, CloudEditionKeepsEveryTokenOutOfTheLogs) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  auto db = pgtest::OpenWithTwoOwners("token_routes", runtime::New(), runtime::New(), nullptr);
  tokenroutes::RunEveryTokenRouteKeepsItsTokenOutOfLogs(*db, false);
}
