// The property manager's pages on each property's own today, on PostgreSQL in the cloud edition, as
// the application role.
#include "server/pm_zones_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

TEST(PMZonesPG, PagesReadEachPropertyOnItsOwnToday) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  store::PostgresOptions o;
  o.url = pgtest::NewMigratedDatabase("pm_zones");
  o.poolSize = 2;
  auto db = store::PostgresStore::Open(o);
  pmzones::RunPagesReadEachPropertyOnItsOwnToday(*db);
}

TEST(PMZonesPG, OverviewArrearsAsWorkedOut) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  store::PostgresOptions o;
  o.url = pgtest::NewMigratedDatabase("pm_zones_overview");
  o.poolSize = 2;
  auto db = store::PostgresStore::Open(o);
  pmzones::RunOverviewArrearsAsWorkedOut(*db);
}
