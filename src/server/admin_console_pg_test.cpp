// The operator console on PostgreSQL, cloud edition, as the application role.
#include "server/admin_accounts_cases_test.h"
#include "server/admin_console_security_cases_test.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace {

// Runs the shared operator console cases against PostgreSQL, one database for each test. A test
// calls fresh with a prefix of its own, which creates a migrated database and opens a store on it,
// and hands that store to the case. The fixture first checks that a cluster is configured. The
// checks themselves live in the consoletest functions, which the SQLite tests call too, so a
// changed case affects both databases.
std::unique_ptr<store::PostgresStore> fresh(const std::string& prefix) {
  store::PostgresOptions o;
  o.url = pgtest::NewMigratedDatabase(prefix);
  o.poolSize = 2;
  return store::PostgresStore::Open(o);
}

// Holds no store: each test opens its own, so no rows pass from one test to the next.
class OperatorConsolePG : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so fresh is not reached without
  // a cluster to create its database on.
  void SetUp() override {
    ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  }
};

// The unique_ptr from fresh is a temporary that lives until the end of the full expression, so the
// store stays open until the case returns. Keeping only the reference for a later statement would
// leave it dangling.
TEST_F(OperatorConsolePG, PasswordCodeStepAndSignOut) { consoletest::RunSignIn(*fresh("console_signin")); }
TEST_F(OperatorConsolePG, SignOutEndsEveryCopyAndTheViewsOpenedFromIt) {
  consoletest::RunSignOutEndsCopies(*fresh("console_signout"));
}
TEST_F(OperatorConsolePG, WrongPasswordsLockTheAddressThenTheOperator) {
  consoletest::RunLockout(*fresh("console_lockout"));
}
TEST_F(OperatorConsolePG, EveryChangingRouteWritesOneAuditEntry) {
  consoletest::RunEveryChangeIsAudited(*fresh("console_audit_routes"));
}
TEST_F(OperatorConsolePG, GuardAndFirstOperator) { consoletest::RunGuardAndFirstAdmin(*fresh("console_guard")); }
TEST_F(OperatorConsolePG, AuditTrailAndTeam) { consoletest::RunAuditAndTeam(*fresh("console_audit")); }
TEST_F(OperatorConsolePG, OwnSecondFactor) { consoletest::RunOwnSecondFactor(*fresh("console_totp")); }
TEST_F(OperatorConsolePG, DashboardFiguresAndBadges) { consoletest::RunDashboardAndBadges(*fresh("console_dash")); }
TEST_F(OperatorConsolePG, DashboardTransactionCountsOfEveryAge) {
  consoletest::RunDashboardTransactionAges(*fresh("console_ages"));
}
TEST_F(OperatorConsolePG, DashboardKeptLedgerTotals) {
  consoletest::RunDashboardKeptLedgerTotals(*fresh("console_kept"));
}
TEST_F(OperatorConsolePG, DashboardKeptTenancyTotals) {
  consoletest::RunDashboardKeptTenancyTotals(*fresh("console_kept_tenancies"));
}
TEST_F(OperatorConsolePG, AccountCountsAsTheScheduledJobLastCountedThem) {
  consoletest::RunAccountCountsAsTheJobLastCounted(*fresh("console_account_counts"));
}
TEST_F(OperatorConsolePG, PagesThatOnlyReadOpenNoWritingScope) {
  consoletest::RunReadOnlyPages(*fresh("console_reads"));
}
TEST_F(OperatorConsolePG, InboxesBugReportsSurveysVideosAndBoard) { consoletest::RunInboxes(*fresh("console_inbox")); }
TEST_F(OperatorConsolePG, CleanTestUsers) { consoletest::RunCleanTestUsers(*fresh("console_clean")); }

TEST_F(OperatorConsolePG, OwnerAccountsCreateSearchAndPages) {
  consoletest::RunOwnerAccounts(*fresh("console_owners"));
}
TEST_F(OperatorConsolePG, OwnerDetailActionsAndImpersonation) {
  consoletest::RunOwnerDetailAndActions(*fresh("console_owner_detail"));
}
TEST_F(OperatorConsolePG, OwnerDetailPropertyPages) {
  consoletest::RunOwnerDetailPropertyPages(*fresh("console_owner_pages"));
}
TEST_F(OperatorConsolePG, OwnerDetailKeptCounts) {
  consoletest::RunOwnerDetailKeptCounts(*fresh("console_owner_counts"));
}
TEST_F(OperatorConsolePG, Applicants) { consoletest::RunApplicantAccounts(*fresh("console_applicants")); }

}  // namespace
