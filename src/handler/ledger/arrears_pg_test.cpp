// The arrears page and its reminder on PostgreSQL with row-level security, as the application role.
#include <gtest/gtest.h>

#include "handler/ledger/arrears_scenario_test.h"
#include "handler/ledger/arrears_watch_scenario_test.h"
#include "handler/tenancies/tenancy_fixture_test.h"
#include "runtime/clock.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace {
const std::string kA = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string kB = "bbbbbbbb-0000-4000-8000-000000000002";
}  // namespace

TEST(ArrearsPagePG, FiguresReminderAndOwnerIsolation) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  runtime::FakeClock clock{tenancytest::kNow};
  auto db = pgtest::OpenWithTwoOwners("arrears", kA, kB, &clock);
  runtime::Config cfg;
  cfg.AppDomain = "tallowbrook.test";
  handler::Handler h;
  h.DB = db.get();
  h.Cfg = &cfg;
  h.Clock = &clock;
  arrearspagetest::RunPageAndReminder(h, cfg, kA, "a@example.com", kB);
}

TEST(ArrearsPagePG, PagesShowEveryTenantNameOfTheirRows) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  runtime::FakeClock clock{tenancytest::kNow};
  auto db = pgtest::OpenWithTwoOwners("arrears_names", kA, kB, &clock);
  runtime::Config cfg;
  handler::Handler h;
  h.DB = db.get();
  h.Cfg = &cfg;
  h.Clock = &clock;
  arrearspagetest::RunPagedTenantNames(h, kA);
}

TEST(ArrearsPagePG, KeptRowsGiveTheFiguresWorkedOutInFullAfterEveryWrite) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  runtime::FakeClock clock{tenancytest::kNow};
  auto db = pgtest::OpenWithTwoOwners("arrears_watch", kA, kB, &clock);
  runtime::Config cfg;
  handler::Handler h;
  h.DB = db.get();
  h.Cfg = &cfg;
  h.Clock = &clock;
  arrearswatchtest::RunKeptRowsFollowEveryWrite(h, clock, kA, kB);
}

TEST(ArrearsPagePG, PagesPastTheFirstPropertiesInAddressOrder) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  runtime::FakeClock clock{tenancytest::kNow};
  auto db = pgtest::OpenWithTwoOwners("arrears_bound", kA, kB, &clock);
  runtime::Config cfg;
  handler::Handler h;
  h.DB = db.get();
  h.Cfg = &cfg;
  h.Clock = &clock;
  arrearswatchtest::RunPagesPastTheFirstProperties(h, kA, kB);
}
