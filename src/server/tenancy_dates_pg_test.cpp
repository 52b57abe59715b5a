// One tenancy's papers and one property's figures on the property's own date, on PostgreSQL in the
// cloud edition, as the application role.
#include "runtime/ids.h"
#include "server/tenancy_dates_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace {

struct TenancyDatesPGSite {
  runtime::FakeClock clock{propertyzones::utc(2026, 12, 1, 0, 0)};
  std::string owner = runtime::New();
  std::unique_ptr<store::PostgresStore> db;
  explicit TenancyDatesPGSite(const std::string& name)
      : db(pgtest::OpenWithTwoOwners(name, owner, runtime::New(), &clock)) {}
};

}  // namespace

TEST(TenancyDatesPG, EachPaperOnItsPropertysDate) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  for (bool accountFollowsPerth : {false, true}) {
    TenancyDatesPGSite s(accountFollowsPerth ? "tenancy_dates_wa" : "tenancy_dates_nz");
    tenancydates::RunEachPaperOnItsPropertysDate(*s.db, s.clock, s.owner, false, accountFollowsPerth);
  }
}
