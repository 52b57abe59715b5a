// Every unsafe route needs the CSRF token, on SQLite, in both editions.
#include "server/csrf_routes_cases_test.h"
#include "store/testing/testdb.h"

TEST(CSRFRoutes, CloudEditionRefusesEveryUnsafeRouteWithoutTheToken) {
  storetest::TestDB db;
  db.AddOwner("first@example.com");
  csrfroutes::RunEveryUnsafeRouteNeedsTheToken(db.db(), false);
}

TEST(CSRFRoutes, SelfHostedEditionRefusesEveryUnsafeRouteWithoutTheToken) {
  storetest::TestDB db;
  db.AddOwner("first@example.com");
  csrfroutes::RunEveryUnsafeRouteNeedsTheToken(db.db(), true);
}
