// The communications log on PostgreSQL with row-level security, as the application role.
#include <gtest/gtest.h>

#include "handler/comms/crm_cases.h"
#include "handler/tenancies/tenancy_fixture_testing.h"
#include "runtime/clock.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace {
// The same two ids go to OpenWithTwoOwners and then to the cases, so both owners a case acts as
// are ones the store was opened with.
const std::string kA = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string kB = "bbbbbbbb-0000-4000-8000-000000000002";

// The handler holds bare pointers to db, cfg and clock, and the store is given the clock's
// address, so h is declared last and destroyed first.
struct PG {
  runtime::FakeClock clock{tenancytest::kNow};
  std::unique_ptr<store::PostgresStore> db;
  runtime::Config cfg;
  handler::Handler h;
  explicit PG(const std::string& name) {
    db = pgtest::OpenWithTwoOwners(name, kA, kB, &clock);
    cfg.AppDomain = "tallowbrook.test";
    h.DB = db.get();
    h.Cfg = &cfg;
    h.Clock = &clock;
  }
};
}  // namespace

TEST(CRMAPIPG, RefusalsLifecycleTimesAndOwnerIsolation) {
  // A failed ASSERT returns at once: without a cluster the test fails here, before a store is
  // opened.
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  PG pg("crm_api");
  crmtest::RunAPI(pg.h, kA, kB);
}

TEST(CRMPagesPG, ListFiltersFormAndDelete) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  PG pg("crm_pages");
  crmtest::RunPages(pg.h, kA, kB);
}

TEST(CRMPagesPG, Search) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  PG pg("crm_search");
  crmtest::RunSearch(pg.h, kA, kB);
}

TEST(CRMPagesPG, SearchAnswersAsAPlainMatch) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  PG pg("crm_search_plain");
  crmtest::RunSearchAsPlain(pg.h, kA, kB);
}

TEST(CRMPagesPG, AMonthAtATime) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  PG pg("crm_months");
  // h.Clock points at this clock, so a time set after construction still counts. At 21:00 UTC it
  // is already 10 March in zones three or more hours ahead.
  pg.clock.Set(std::chrono::sys_days{std::chrono::year{2026} / 3 / 9} + std::chrono::hours{21});
  crmtest::RunMonths(pg.h, kA, kB);
}
