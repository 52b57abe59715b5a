// Reminders on SQLite: the JSON API.
#include <gtest/gtest.h>

#include "handler/reminders/reminders_scenario_test.h"
#include "handler/tenancies/tenancy_fixture_test.h"

TEST(RemindersAPI, RefusalsLifecycleAndOwnerIsolation) {
  tenancytest::Fixture f;
  std::string b = f.t.AddOwner("b@example.com");
  reminderstest::RunAPI(f.h, f.owner, b);
}

#include "handler/reminders/auto_reminders_scenario_test.h"

TEST(ArrearsJob, StagesMailsReruns) {
  tenancytest::Fixture f;
  autoremindertest::RunArrearsJob(f.h, f.cfg, f.clock, f.owner, "owner@example.com");
}

TEST(ArrearsJob, LandlordTickHoldsTheStage) {
  tenancytest::Fixture f;
  autoremindertest::RunLandlordDismissal(f.h, f.cfg, f.clock, f.owner);
}

TEST(ArrearsJob, FirstSeenLateAndStaleData) {
  tenancytest::Fixture f;
  autoremindertest::RunFirstSeenLate(f.h, f.cfg, f.clock, f.owner);
}

TEST(RentIncreaseJob, CutOffAndText) {
  tenancytest::Fixture f;
  autoremindertest::RunRentIncrease(f.h, f.clock, f.owner);
}

#include "handler/reminders/pages_scenario_test.h"

TEST(ReminderPages, FormListTickAndOwnerIsolation) {
  tenancytest::Fixture f;
  std::string b = f.t.AddOwner("b@example.com");
  reminderpagestest::RunPages(f.h, f.clock, f.owner, b);
}
