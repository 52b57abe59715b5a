// Which scheduled jobs each edition's start-up runs.
#include "handler/scheduled_jobs.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

using Names = std::vector<std::string_view>;

TEST(ScheduledJobs, TheCloudRunsEveryDailyJobOfTheSelfHostedEditionButItsCloudLinkAndPurgesDeletedAccountsAndSweepsCreditChecks) {
  handler::Handler h;
  EXPECT_EQ(scheduler::scheduledNames(handler::ScheduledJobs(h, scheduler::Edition::Cloud)),
            (Names{"reminders", "rent-increase reminders", "signing-request expiry", "abandoned uploads",
                   "orphan object sweep", "deleted-account purge", "stale credit-check sweep", "reconciliation reports",
                   "arrears figures", "run takeover", "platform totals"}));
  EXPECT_EQ(scheduler::scheduledNames(handler::ScheduledJobs(h, scheduler::Edition::SelfHosted)),
            (Names{"reminders", "rent-increase reminders", "signing-request expiry", "payment-reputation push",
                   "abandoned uploads", "orphan object sweep", "market-rent seeding", "reconciliation reports",
                   "arrears figures", "run takeover"}));
}
