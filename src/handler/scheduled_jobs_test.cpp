// Which scheduled jobs each edition's start-up runs.
#include "handler/scheduled_jobs.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

using Names = std::vector<std::string_view>;

TEST(ScheduledJobs,
     TheCloudRunsEveryDailyJobOfTheSelfHostedEditionButItsCloudLinkAndPurgesDeletedAccountsAndSweepsCreditChecks) {
  handler::Handler h;
  EXPECT_EQ(scheduler::scheduledNames(handler::ScheduledJobs(h, scheduler::Edition::Cloud)),
            (Names{"reminders", "rent-increase reminders", "signing-request expiry", "abandoned uploads",
                   "orphan object sweep", "deleted-account purge", "stale credit-check sweep", "reconciliation reports",
                   "arrears figures", "run takeover", "platform totals", "kept figures check"}));
  EXPECT_EQ(scheduler::scheduledNames(handler::ScheduledJobs(h, scheduler::Edition::SelfHosted)),
            (Names{"reminders", "rent-increase reminders", "signing-request expiry", "payment-reputation push",
                   "abandoned uploads", "orphan object sweep", "market-rent seeding", "reconciliation reports",
                   "arrears figures", "run takeover"}));
}

// An hourly run's key is its New Zealand hour; the hour a clock change repeats is one run.
TEST(ScheduledJobs, AnHourlyRunIsNamedByItsHourInNewZealand) {
  using namespace std::chrono;
  const sys_days apr5 = year(2025) / 4 / 5;
  // Summer time ends at 03:00 on 6 April 2025: 13:40 UTC on the 5th is 02:40 in summer time,
  // 14:40 UTC 02:40 again in standard time, and 21:40 UTC 09:40.
  EXPECT_EQ(handler::jobRunKey(apr5 + 21h + 40min, handler::RunEvery::Hour), "2025-04-06T09");
  EXPECT_EQ(handler::jobRunKey(apr5 + 13h + 40min, handler::RunEvery::Hour), "2025-04-06T02");
  EXPECT_EQ(handler::jobRunKey(apr5 + 14h + 40min, handler::RunEvery::Hour), "2025-04-06T02");
  EXPECT_EQ(handler::jobRunKey(apr5 + 12h + 59min, handler::RunEvery::Hour), "2025-04-06T01");
}
