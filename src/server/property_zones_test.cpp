// Several properties' dates each on its own property's today, and the kept jurisdiction, on SQLite
// in the self-hosted edition.
#include "server/property_zones_cases.h"
#include "store/testing/testdb.h"

namespace {

struct SQLiteSite {
  runtime::FakeClock clock{propertyzones::utc(2027, 1, 10, 2, 0)};
  storetest::TestDB db{store::SQLiteOptions{&clock}};
  std::string owner = db.AddOwner("zones@example.com");
};

}  // namespace

TEST(PropertyZones, KeptJurisdictionFollowsCountryAndState) {
  SQLiteSite s;
  propertyzones::RunKeptJurisdictionFollowsCountryAndState(s.db.db(), s.clock, s.owner, true);
}

TEST(PropertyZones, TenancyListReadsEachRowOnItsOwnToday) {
  SQLiteSite s;
  propertyzones::RunTenancyListReadsEachRowOnItsOwnToday(s.db.db(), s.clock, s.owner, true);
}

TEST(PropertyZones, CurrentTenanciesOnTheirOwnToday) {
  SQLiteSite s;
  propertyzones::RunCurrentTenanciesOnTheirOwnToday(s.db.db(), s.clock, s.owner, true);
}

TEST(PropertyZones, TenancyReadsJudgeEachTenancyOnItsOwnToday) {
  SQLiteSite s;
  propertyzones::RunTenancyReadsJudgeEachTenancyOnItsOwnToday(s.db.db(), s.clock, s.owner, true);
}
