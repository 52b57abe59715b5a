// Several properties' dates each on its own property's today, and the kept jurisdiction, on
// PostgreSQL in the cloud edition, as the application role.
#include "runtime/ids.h"
#include "server/property_zones_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace {

// The store takes the address of the clock and the owner's id when it is built, and members are
// built in the order they stand here, so both must stay above db. They are destroyed in reverse,
// so the store goes before the clock it points to.
struct PGSite {
  runtime::FakeClock clock{propertyzones::utc(2027, 1, 10, 2, 0)};
  std::string owner = runtime::New();
  std::unique_ptr<store::PostgresStore> db = pgtest::OpenWithTwoOwners("property_zones", owner, runtime::New(), &clock);
};

}  // namespace

TEST(PropertyZonesPG, KeptJurisdictionFollowsCountryAndState) {
  // A missing cluster fails the test instead of skipping it, and ASSERT returns before PGSite
  // would try to open a database.
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  PGSite s;
  propertyzones::RunKeptJurisdictionFollowsCountryAndState(*s.db, s.clock, s.owner, false);
}

TEST(PropertyZonesPG, TenancyListReadsEachRowOnItsOwnToday) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  PGSite s;
  // The last argument is false in these cloud runs and true in the SQLite runs of the same shared
  // cases.
  propertyzones::RunTenancyListReadsEachRowOnItsOwnToday(*s.db, s.clock, s.owner, false);
}

TEST(PropertyZonesPG, CurrentTenanciesOnTheirOwnToday) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  PGSite s;
  propertyzones::RunCurrentTenanciesOnTheirOwnToday(*s.db, s.clock, s.owner, false);
}

TEST(PropertyZonesPG, TenancyReadsJudgeEachTenancyOnItsOwnToday) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  PGSite s;
  propertyzones::RunTenancyReadsJudgeEachTenancyOnItsOwnToday(*s.db, s.clock, s.owner, false);
}
