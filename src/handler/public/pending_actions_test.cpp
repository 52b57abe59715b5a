// Actions held until their e-mail is confirmed, on SQLite (the cases are told in pending_actions_cases.h).
#include "handler/public/pending_actions_cases.h"
#include "store/testing/testdb.h"

namespace handler {
namespace {

struct PendingActionsSQLiteEnv {
  runtime::FakeClock clock{std::chrono::system_clock::now()};
  storetest::TestDB test{[this] {
    store::SQLiteOptions o;
    o.clock = &clock;
    return o;
  }()};
  store::Store* db() { return &test.db(); }
};

TEST(PendingActions, CreationAndShares) { pendingcases::creationAndShares<PendingActionsSQLiteEnv>(); }
TEST(PendingActions, ConfirmAndRelease) { pendingcases::confirmAndRelease<PendingActionsSQLiteEnv>(); }
TEST(PendingActions, EnquiryPageAndSpinup) { pendingcases::enquiryPageAndSpinup<PendingActionsSQLiteEnv>(); }

}  // namespace
}  // namespace handler
