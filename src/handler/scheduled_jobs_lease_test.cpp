// The scheduled jobs' run claims and leases on SQLite (the cases are told in scheduled_jobs_cases.h).
#include "handler/scheduled_jobs_cases.h"
#include "store/testing/testdb.h"

namespace handler {
namespace {

struct JobsSQLiteEnv {
  runtime::FakeClock clock{runtime::TimePoint(std::chrono::seconds(1767225600))};  // 2026-01-01 00:00 UTC
  storetest::TestDB test;
  store::Store* db() { return &test.db(); }
};

TEST(ScheduledJobRuns, LeasesAndTakeover) { jobcases::leasesAndTakeover<JobsSQLiteEnv>(); }
TEST(ScheduledJobRuns, AClaimTheDatabaseRefusedIsClaimedAgainOnceItAnswers) {
  jobcases::unclaimedRunsClaimedAgain<JobsSQLiteEnv>();
}

}  // namespace
}  // namespace handler
