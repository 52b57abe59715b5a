// The arrears page and its reminder on PostgreSQL with row-level security, as the application role.
#include <gtest/gtest.h>

#include "handler/ledger/arrears_cases.h"
#include "handler/ledger/arrears_watch_cases.h"
#include "handler/tenancies/tenancy_fixture_testing.h"
#include "runtime/clock.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace {
const std::string kA = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string kB = "bbbbbbbb-0000-4000-8000-000000000002";

// A database of its own with owners kA and kB, and a handler over it.
struct Opened {
  // Members are built in this order and destroyed in reverse: db's initializer takes &clock, so
  // clock must come before it, and h goes before the store, settings and clock it points at.
  runtime::FakeClock clock{tenancytest::kNow};
  std::unique_ptr<store::PostgresStore> db;
  runtime::Config cfg;
  handler::Handler h;
  explicit Opened(const std::string& prefix) : db(pgtest::OpenWithTwoOwners(prefix, kA, kB, &clock)) {
    // h points into this same object, so an Opened stays where it was built; moved elsewhere, its
    // handler would still refer to the old cfg and clock.
    h.DB = db.get();
    h.Cfg = &cfg;
    h.Clock = &clock;
  }
};
}  // namespace

TEST(ArrearsPagePG, FiguresReminderAndOwnerIsolation) {
  // Without a cluster the test fails instead of being skipped, and ASSERT returns here, before
  // Opened asks for a database.
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  Opened o("arrears");
  // h.Cfg points at o.cfg, so a value set after construction still reaches the handler.
  o.cfg.AppDomain = "tallowbrook.test";
  arrearspagetest::RunPageAndReminder(o.h, o.cfg, kA, "a@example.com", kB);
}

TEST(ArrearsPagePG, PagesShowEveryTenantNameOfTheirRows) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  Opened o("arrears_names");
  arrearspagetest::RunPagedTenantNames(o.h, kA);
}

TEST(ArrearsPagePG, KeptRowsGiveTheFiguresWorkedOutInFullAfterEveryWrite) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  Opened o("arrears_watch");
  // The case moves o.clock day by day and the handler reads that same object, so the page and the
  // job change date together.
  arrearswatchtest::RunKeptRowsFollowEveryWrite(o.h, o.clock, kA, kB);
}

TEST(ArrearsPagePG, PagesPastTheFirstPropertiesInAddressOrder) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  Opened o("arrears_bound");
  arrearswatchtest::RunPagesPastTheFirstProperties(o.h, kA, kB);
}

TEST(ArrearsPagePG, FiguresKeptOverSeveralWriteScopes) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  // KeepFigures is given no owner and must return exactly the number of tenancies this case makes,
  // so another test's rows in the same database could upset the count.
  Opened o("arrears_scopes");
  arrearswatchtest::RunFiguresKeptOverSeveralWriteScopes(o.h, kA);
}

TEST(ArrearsPagePG, OwnerReadAgainstItsOwnPlacesDates) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  Opened o("arrears_places");
  arrearswatchtest::RunOwnPlacesDates(o.h, o.clock, kA);
}

TEST(ArrearsPagePG, KeptRowTestsInSQLAndCppAgreeWithCalcArrears) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  Opened o("arrears_tests");
  arrearswatchtest::RunKeptRowTestsAgreeWithCalcArrears(o.h, o.clock, kA);
}
