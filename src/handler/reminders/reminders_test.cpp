// Reminders on SQLite: the JSON API.
#include <gtest/gtest.h>

#include "handler/reminders/reminders_cases.h"
#include "handler/tenancies/tenancy_fixture_testing.h"

// The fixture brings one owner; the scenario needs a second for its isolation checks, so it is
// added first.
TEST(RemindersAPI, RefusalsLifecycleAndOwnerIsolation) {
  tenancytest::Fixture f;
  std::string b = f.t.AddOwner("b@example.com");
  reminderstest::RunAPI(f.h, f.owner, b);
}

#include "handler/reminders/auto_reminders_cases.h"

TEST(ArrearsJob, StagesMailsReruns) {
  tenancytest::Fixture f;
  autoremindertest::RunArrearsJob(f.h, f.cfg, f.clock, f.owner, "owner@example.com");
}

// A test of its own here, while the PostgreSQL tests run the same scenario as the second half of
// their first job test.
TEST(ArrearsJob, LandlordTickHoldsTheStage) {
  tenancytest::Fixture f;
  autoremindertest::RunLandlordDismissal(f.h, f.cfg, f.clock, f.owner);
}

TEST(ArrearsJob, FirstSeenLateAndStaleData) {
  tenancytest::Fixture f;
  autoremindertest::RunFirstSeenLate(f.h, f.cfg, f.clock, f.owner);
}

TEST(ArrearsJob, TenantOptOuts) {
  tenancytest::Fixture f;
  autoremindertest::RunTenantOptOuts(f.h, f.cfg, f.clock, f.owner, "owner@example.com");
}

// Without the paid totals every tenancy would look unpaid: the run ends, filing nothing.
TEST(ArrearsJob, FailedPaidTotalsReadEndsTheRun) {
  // Sets up a tenancy and a ledger row first, so that the run has data to work on and a count of
  // zero comes from the failed read, not from an empty store.
  tenancytest::Fixture f;
  autoremindertest::World w{f.h, f.clock, f.owner};
  f.clock.Set(autoremindertest::morning(1, 20));
  w.tenancy();
  w.ledgerRowAged(std::chrono::hours(48));
  // The second argument stands in for the read of the paid totals and throws as a failing store
  // would. The job must catch this itself: an exception leaving it would fail the test before the
  // checks.
  const auto run = handler::SendAutoReminders(
      f.h, [](handler::Handler&, std::string_view) -> std::unordered_map<std::string, arrears::ArrearsResult> {
        throw store::Error("paid totals unreadable");
      });
  EXPECT_TRUE(run.failed);
  EXPECT_EQ(run.remindersCreated, 0);
  // Counts what is stored as well as what the run reported, so a reminder filed but not counted
  // would show.
  EXPECT_EQ(w.allReminders(), 0);
}

TEST(RentIncreaseJob, CutOffAndText) {
  tenancytest::Fixture f;
  autoremindertest::RunRentIncrease(f.h, f.clock, f.owner);
}

#include "handler/reminders/reminder_pages_cases.h"

TEST(ReminderPages, FormListTickAndOwnerIsolation) {
  tenancytest::Fixture f;
  std::string b = f.t.AddOwner("b@example.com");
  reminderpagestest::RunPages(f.h, f.clock, f.owner, b);
}

TEST(ReminderPages, FieldRefusals) {
  tenancytest::Fixture f;
  reminderpagestest::RunFieldRefusals(f.h, f.owner);
}

// The scenario is handed the fixture's own clock, the one its handler works with, so that it can
// set the date itself.
TEST(ReminderPages, AMonthsCountStopsPastTheCap) {
  tenancytest::Fixture f;
  std::string b = f.t.AddOwner("b@example.com");
  reminderpagestest::RunMonthCountCap(f.h, f.clock, f.owner, b);
}

TEST(ReminderPages, AMonthAtATime) {
  tenancytest::Fixture f;
  std::string b = f.t.AddOwner("b@example.com");
  reminderpagestest::RunMonths(f.h, f.clock, f.owner, b);
}
