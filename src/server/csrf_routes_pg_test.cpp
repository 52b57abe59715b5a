// Every unsafe route needs the CSRF token, and flash texts are keys or signed, on PostgreSQL, cloud
// edition, as the application role.
#include "server/flash_routes_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

TEST(CSRFRoutesPG, CloudEditionRefusesEveryUnsafeRouteWithoutTheToken) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  auto db = pgtest::OpenWithTwoOwners("csrf_routes", runtime::New(), runtime::New(), nullptr);
  csrfroutes::RunEveryUnsafeRouteNeedsTheToken(*db, false);
}

TEST(FlashRoutesPG, OnlyKeysAndTheServersOwnTextsReachTheBanner) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  auto db = pgtest::OpenWithTwoOwners("flash_routes", runtime::New(), runtime::New(), nullptr);
  flashroutes::RunOnlyKeysAndTheServersOwnTextsReachTheBanner(*db);
}
