// Actions held until their e-mail is confirmed, on PostgreSQL (the cases are told in pending_actions_cases.h).
#include "handler/public/pending_actions_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

struct PendingActionsPgPGEnv {
  runtime::FakeClock clock{std::chrono::system_clock::now()};
  std::string ownerA = "aaaaaaaa-0000-4000-8000-000000000001", ownerB = "bbbbbbbb-0000-4000-8000-000000000002";
  std::unique_ptr<store::PostgresStore> pg = pgtest::OpenWithTwoOwners("pending", ownerA, ownerB, &clock);
  store::Store* db() { return pg.get(); }
};

TEST(PendingActionsPG, CreationAndShares) { pendingcases::creationAndShares<PendingActionsPgPGEnv>(); }
TEST(PendingActionsPG, ConfirmAndRelease) { pendingcases::confirmAndRelease<PendingActionsPgPGEnv>(); }
TEST(PendingActionsPG, EnquiryPageAndSpinup) { pendingcases::enquiryPageAndSpinup<PendingActionsPgPGEnv>(); }

}  // namespace
}  // namespace handler
