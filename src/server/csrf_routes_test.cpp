// Every unsafe route needs the CSRF token, on SQLite, in both editions; flash texts are keys or signed.
#include "server/flash_routes_cases.h"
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

TEST(FlashRoutes, OnlyKeysAndTheServersOwnTextsReachTheBanner) {
  storetest::TestDB db;
  db.AddOwner("first@example.com");
  flashroutes::RunOnlyKeysAndTheServersOwnTextsReachTheBanner(db.db());
}
