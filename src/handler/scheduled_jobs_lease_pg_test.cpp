// The scheduled jobs' run claims and leases on PostgreSQL, as the application role (the cases are
// told in scheduled_jobs_cases.h).
#include "handler/scheduled_jobs_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

struct JobsPGEnv {
  runtime::FakeClock clock{runtime::TimePoint(std::chrono::seconds(1767225600))};
  std::unique_ptr<store::PostgresStore> pg =
      pgtest::OpenWithTwoOwners("jobruns", "aaaaaaaa-0000-4000-8000-000000000001",
                                "bbbbbbbb-0000-4000-8000-000000000002", &clock);
  store::Store* db() { return pg.get(); }
};

TEST(ScheduledJobRunsPG, LeasesAndTakeover) { jobcases::leasesAndTakeover<JobsPGEnv>(); }
TEST(ScheduledJobRunsPG, AClaimTheDatabaseRefusedIsClaimedAgainOnceItAnswers) {
  jobcases::unclaimedRunsClaimedAgain<JobsPGEnv>();
}

}  // namespace
}  // namespace handler
