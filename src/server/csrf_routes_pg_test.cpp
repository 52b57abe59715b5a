// Every unsafe route needs the CSRF token, on PostgreSQL, cloud edition, as the application role.
#include "server/csrf_routes_cases_test.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

TEST(CSRFRoutesPG, CloudEditionRefusesEveryUnsafeRouteWithoutTheToken) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  auto db = pgtest::OpenWithTwoOwners("csrf_routes", runtime::New(), runtime::New(), nullptr);
  csrfroutes::RunEveryUnsafeRouteNeedsTheToken(*db, false);
}
