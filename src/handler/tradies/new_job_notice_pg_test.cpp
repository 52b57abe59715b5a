// The contractor's new-job notice on PostgreSQL with row-level security, as the application role.
#include <memory>

#include "handler/tradies/new_job_notice_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace mainttest {
namespace {

TEST(TradieNewJobNoticeOnPostgres, MailedOncePerNewAssignee) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  Env e;
  auto pg = pgtest::OpenWithTwoOwners("tradienotice", kA, kB, &e.clock);
  e.start(pg.get());
  newJobNoticeCases(e);
}

TEST(TradieNewJobNoticeOnPostgres, InvitationOnTheFirstAddress) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  Env e;
  auto pg = pgtest::OpenWithTwoOwners("tradieinvite", kA, kB, &e.clock);
  e.start(pg.get());
  tradieInviteCases(e);
}

}  // namespace
}  // namespace mainttest
