// Reminders on PostgreSQL with row-level security, as the application role.
#include <gtest/gtest.h>

#include "handler/reminders/reminders_cases.h"
#include "handler/tenancies/tenancy_fixture_testing.h"
#include "runtime/clock.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace {
// The ids are written as full lower-case UUIDs because the scenarios cast them with ::uuid and
// compare them as text with the owner_id in the answers.
const std::string kA = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string kB = "bbbbbbbb-0000-4000-8000-000000000002";

// The handler holds plain pointers to the other members, so a PG must stay where it was built and
// not be copied. Members go in reverse order of declaration: the handler first, then the
// configuration, the store, and last the clock the store was given.
struct PG {
  runtime::FakeClock clock{tenancytest::kNow};
  std::unique_ptr<store::PostgresStore> db;
  runtime::Config cfg;
  handler::Handler h;
  // Each PG in these tests is opened under a name of its own; a new test should pick an unused
  // one.
  explicit PG(const std::string& name) {
    db = pgtest::OpenWithTwoOwners(name, kA, kB, &clock);
    cfg.AppDomain = "tallowbrook.test";
    h.DB = db.get();
    h.Cfg = &cfg;
    h.Clock = &clock;
  }
};
}  // namespace

TEST(RemindersAPIPG, RefusalsLifecycleAndOwnerIsolation) {
  // A missing cluster fails the test instead of skipping it, and returns before PG tries to open a
  // store.
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  PG pg("reminders_api");
  reminderstest::RunAPI(pg.h, kA, kB);
}

#include "handler/reminders/auto_reminders_cases.h"

TEST(ArrearsJobPG, StagesMailsRerunsAndDismissal) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  PG pg("reminders_job");
  autoremindertest::RunArrearsJob(pg.h, pg.cfg, pg.clock, kA, "a@example.com");
  // The second scenario gets its own store and clock, so the reminders filed and the clock moves
  // of the first can't change its counts. The first stays open until the test ends.
  PG pg2("reminders_job_tick");
  autoremindertest::RunLandlordDismissal(pg2.h, pg2.cfg, pg2.clock, kA);
}

TEST(ArrearsJobPG, FirstSeenLateAndStaleData) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  PG pg("reminders_job_late");
  autoremindertest::RunFirstSeenLate(pg.h, pg.cfg, pg.clock, kA);
}

TEST(ArrearsJobPG, TenantOptOuts) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  PG pg("reminders_job_optouts");
  autoremindertest::RunTenantOptOuts(pg.h, pg.cfg, pg.clock, kA, "a@example.com");
}

// This scenario takes no configuration, only the handler, clock and owner.
TEST(RentIncreaseJobPG, CutOffAndText) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  PG pg("reminders_rent_increase");
  autoremindertest::RunRentIncrease(pg.h, pg.clock, kA);
}

#include "handler/reminders/reminder_pages_cases.h"

TEST(ReminderPagesPG, FormListTickAndOwnerIsolation) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  PG pg("reminder_pages");
  reminderpagestest::RunPages(pg.h, pg.clock, kA, kB);
}

TEST(ReminderPagesPG, FieldRefusals) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  PG pg("reminder_fields");
  reminderpagestest::RunFieldRefusals(pg.h, kA);
}

// Both owners are passed, as in the other page scenarios except the field refusals, which need
// only one.
TEST(ReminderPagesPG, AMonthsCountStopsPastTheCap) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  PG pg("reminder_month_cap");
  reminderpagestest::RunMonthCountCap(pg.h, pg.clock, kA, kB);
}

TEST(ReminderPagesPG, AMonthAtATime) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  PG pg("reminder_months");
  reminderpagestest::RunMonths(pg.h, pg.clock, kA, kB);
}
