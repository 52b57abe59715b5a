// The property manager's pages on each property's own today, on SQLite in the cloud edition.
#include "server/pm_zones_cases.h"
#include "store/testing/testdb.h"

TEST(PMZones, PagesReadEachPropertyOnItsOwnToday) {
  storetest::TestDB db;
  pmzones::RunPagesReadEachPropertyOnItsOwnToday(db.db());
}

TEST(PMZones, OverviewArrearsAsWorkedOut) {
  storetest::TestDB db;
  pmzones::RunOverviewArrearsAsWorkedOut(db.db());
}
