// One tenancy's papers and one property's figures on the property's own date, on SQLite in the
// self-hosted edition.
#include "server/tenancy_dates_cases.h"
#include "store/testing/testdb.h"

namespace {

struct TenancyDatesSQLite {
  runtime::FakeClock clock{propertyzones::utc(2026, 12, 1, 0, 0)};
  storetest::TestDB db{store::SQLiteOptions{&clock}};
  std::string owner = db.AddOwner("dates@example.com");
};

}  // namespace

TEST(TenancyDates, EachPaperOnItsPropertysDate) {
  for (bool accountFollowsPerth : {false, true}) {
    TenancyDatesSQLite s;
    tenancydates::RunEachPaperOnItsPropertysDate(s.db.db(), s.clock, s.owner, true, accountFollowsPerth);
  }
}
