// The operator console on PostgreSQL, cloud edition, as the application role.
#include "server/overlord_accounts_cases.h"
#include "server/overlord_security_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace {

// Asks for a database under the given prefix, then opens a store on the URL it gets back. The
// caller owns the result and no reference is kept here, so two calls never share a store object.
std::unique_ptr<store::PostgresStore> fresh(const std::string& prefix) {
  store::PostgresOptions o;
  // Has to come before Open, which reads the URL from these options.
  o.url = pgtest::NewMigratedDatabase(prefix);
  o.poolSize = 2;
  return store::PostgresStore::Open(o);
}

// Holds no store: each test makes its own by calling fresh in its body, and the fixture only
// checks that a cluster is configured.
class OverlordPG : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so fresh is not reached when
    // the admin URL is empty. The test then counts as failed, not as skipped.
    ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  }
};

// The temporary unique_ptr lives until the end of the full expression, so the store outlasts the
// whole case and is destroyed right after it. Nothing the case leaves behind may still refer to
// it.
TEST_F(OverlordPG, PasswordCodeStepAndSignOut) { overlordtest::RunSignIn(*fresh("console_signin")); }
TEST_F(OverlordPG, SignOutEndsEveryCopyAndTheViewsOpenedFromIt) {
  overlordtest::RunSignOutEndsCopies(*fresh("console_signout"));
}
TEST_F(OverlordPG, WrongPasswordsLockTheAddressThenTheOperator) { overlordtest::RunLockout(*fresh("console_lockout")); }
TEST_F(OverlordPG, EveryChangingRouteWritesOneAuditEntry) {
  overlordtest::RunEveryChangeIsAudited(*fresh("console_audit_routes"));
}
TEST_F(OverlordPG, GuardAndFirstOperator) { overlordtest::RunGuardAndFirstAdmin(*fresh("console_guard")); }
TEST_F(OverlordPG, AuditTrailAndTeam) { overlordtest::RunAuditAndTeam(*fresh("console_audit")); }
TEST_F(OverlordPG, OwnSecondFactor) { overlordtest::RunOwnSecondFactor(*fresh("console_totp")); }
TEST_F(OverlordPG, DashboardFiguresAndBadges) { overlordtest::RunDashboardAndBadges(*fresh("console_dash")); }
TEST_F(OverlordPG, DashboardTransactionCountsOfEveryAge) {
  overlordtest::RunDashboardTransactionAges(*fresh("console_ages"));
}
// Prefixes differ from test to test, even where one begins another, as console_kept does
// console_kept_tenancies below; give a new test its own.
TEST_F(OverlordPG, DashboardKeptLedgerTotals) { overlordtest::RunDashboardKeptLedgerTotals(*fresh("console_kept")); }
TEST_F(OverlordPG, DashboardKeptTenancyTotals) {
  overlordtest::RunDashboardKeptTenancyTotals(*fresh("console_kept_tenancies"));
}
TEST_F(OverlordPG, AccountCountsAsTheScheduledJobLastCountedThem) {
  overlordtest::RunAccountCountsAsTheJobLastCounted(*fresh("console_account_counts"));
}
TEST_F(OverlordPG, PagesThatOnlyReadOpenNoWritingScope) { overlordtest::RunReadOnlyPages(*fresh("console_reads")); }
TEST_F(OverlordPG, InboxesBugReportsSurveysVideosAndBoard) { overlordtest::RunInboxes(*fresh("console_inbox")); }
TEST_F(OverlordPG, ConsoleFormsRefuseControlCharacters) {
  overlordtest::RunConsoleFormsRefuseControlCharacters(*fresh("console_controls"));
}

TEST_F(OverlordPG, CleanTestUsers) { overlordtest::RunCleanTestUsers(*fresh("console_clean")); }

// The owner tests pass no store from one to the next, so each can be run alone with a filter.
TEST_F(OverlordPG, OwnerAccountsCreateSearchAndPages) { overlordtest::RunOwnerAccounts(*fresh("console_owners")); }
TEST_F(OverlordPG, OwnerDetailActionsAndImpersonation) {
  overlordtest::RunOwnerDetailAndActions(*fresh("console_owner_detail"));
}
TEST_F(OverlordPG, OwnerDetailPropertyPages) {
  overlordtest::RunOwnerDetailPropertyPages(*fresh("console_owner_pages"));
}
TEST_F(OverlordPG, OwnerDetailKeptCounts) { overlordtest::RunOwnerDetailKeptCounts(*fresh("console_owner_counts")); }
TEST_F(OverlordPG, Applicants) { overlordtest::RunApplicantAccounts(*fresh("console_applicants")); }

}  // namespace
