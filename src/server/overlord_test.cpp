// The operator console on SQLite, cloud edition; and its absence from the self-hosted edition.
#include "server/overlord_accounts_cases.h"
#include "server/overlord_security_cases.h"
#include "store/testing/testdb.h"

namespace {

TEST(OperatorSignIn, PasswordCodeStepAndSignOut) {
  // Each test opens its own database, so accounts, failures and audit entries from one never reach
  // another. The scenarios live in headers and take a store, which lets them run on another
  // database too.
  storetest::TestDB db;
  overlordtest::RunSignIn(db.db());
}

// The sign-in posts of one address share the sign-in limit (10 in 10 minutes); the pages do not count.
TEST(OperatorSignIn, PostsAreLimitedPerAddress) {
  storetest::TestDB db;
  overlordtest::Console c(db.db());
  // The limiters belong to the process and not to the database, so counts left by an earlier test
  // would use up part of the ten allowed here.
  middleware::ResetRateLimiters();
  for (int i = 0; i < 10; ++i) {
    // Even turns post the password step and odd turns the code step, five of each. Counted
    // separately, neither would reach ten and the eleventh post would pass; the refusal below
    // shows that they share one count.
    const char* path = i % 2 ? "/overlord/login/2fa" : "/overlord/login";
    // Only the limiter's 429 is ruled out. The credentials are wrong anyway, so what the page
    // answers does not matter here.
    EXPECT_NE(c.call("POST", path, "", "email=a%40example.test&password=x", {}, true).status, 429) << i;
    EXPECT_EQ(c.call("GET", "/overlord/login", "", "", {}, true).status, 200) << i;
    // The site-wide limit also counts these requests, page views included. Clearing it each turn
    // leaves the sign-in limit as the only one that can refuse the eleventh post.
    middleware::ProcessLimiter(middleware::Limit::Global).Reset();
  }
  auto refused = c.call("POST", "/overlord/login", "", "email=a%40example.test&password=x", {}, true);
  EXPECT_EQ(refused.status, 429);
  // Retry-After is in seconds, so the client is told to wait one minute.
  EXPECT_EQ(refused.headers.Get("Retry-After"), "60");
  // The console's limit is its own: the customers' sign-in from the same address still answers.
  EXPECT_NE(c.call("POST", "/app/auth/login", "", "email=a%40example.test&password=x", {}, true).status, 429);
  // Leaves no used-up limit behind for the tests that follow in this process.
  middleware::ResetRateLimiters();
}

TEST(OperatorSignIn, SignOutEndsEveryCopyAndTheViewsOpenedFromIt) {
  storetest::TestDB db;
  overlordtest::RunSignOutEndsCopies(db.db());
}

TEST(OperatorSignIn, WrongPasswordsLockTheAddressThenTheOperator) {
  storetest::TestDB db;
  overlordtest::RunLockout(db.db());
}

TEST(Overlord, EveryChangingRouteWritesOneAuditEntry) {
  storetest::TestDB db;
  overlordtest::RunEveryChangeIsAudited(db.db());
}

TEST(Overlord, GuardAndFirstOperator) {
  storetest::TestDB db;
  overlordtest::RunGuardAndFirstAdmin(db.db());
}

TEST(Overlord, AuditTrailAndTeam) {
  storetest::TestDB db;
  overlordtest::RunAuditAndTeam(db.db());
}

TEST(Overlord, OwnSecondFactor) {
  storetest::TestDB db;
  overlordtest::RunOwnSecondFactor(db.db());
}

TEST(Overlord, DashboardFiguresAndBadges) {
  storetest::TestDB db;
  overlordtest::RunDashboardAndBadges(db.db());
}

TEST(Overlord, DashboardTransactionCountsOfEveryAge) {
  storetest::TestDB db;
  overlordtest::RunDashboardTransactionAges(db.db());
}

TEST(Overlord, DashboardKeptLedgerTotals) {
  storetest::TestDB db;
  overlordtest::RunDashboardKeptLedgerTotals(db.db());
}

TEST(Overlord, DashboardKeptTenancyTotals) {
  storetest::TestDB db;
  overlordtest::RunDashboardKeptTenancyTotals(db.db());
}

TEST(Overlord, AccountCountsAsTheScheduledJobLastCountedThem) {
  storetest::TestDB db;
  overlordtest::RunAccountCountsAsTheJobLastCounted(db.db());
}

TEST(Overlord, PagesThatOnlyReadOpenNoWritingScope) {
  storetest::TestDB db;
  overlordtest::RunReadOnlyPages(db.db());
}

TEST(Overlord, InboxesBugReportsSurveysVideosAndBoard) {
  storetest::TestDB db;
  overlordtest::RunInboxes(db.db());
}

TEST(Overlord, ConsoleFormsRefuseControlCharacters) {
  storetest::TestDB db;
  overlordtest::RunConsoleFormsRefuseControlCharacters(db.db());
}

TEST(Overlord, CleanTestUsers) {
  storetest::TestDB db;
  overlordtest::RunCleanTestUsers(db.db());
}

TEST(Overlord, NotMountedInTheSelfHostedEdition) {
  storetest::TestDB db;
  // With an owner already present, the 404s below cannot be put down to an installation that still
  // has no account.
  db.AddOwner("first@example.com");
  // The second argument selects the self-hosted edition. The scenarios that pass false or leave it
  // out run the cloud router.
  overlordtest::Console c(db.db(), true);
  for (auto [method, path] : std::vector<std::pair<std::string, std::string>>{{"GET", "/overlord/login"},
                                                                              {"POST", "/overlord/login"},
                                                                              {"GET", "/overlord"},
                                                                              {"GET", "/overlord/"},
                                                                              {"GET", "/overlord/audit"},
                                                                              {"POST", "/overlord/logout"}})
    EXPECT_EQ(c.call(method, path, "", method == "POST" ? "email=a&password=b" : "").status, 404)
        << method << " " << path;
}

TEST(OperatorAccounts, CreateSearchAndPages) {
  storetest::TestDB db;
  overlordtest::RunOwnerAccounts(db.db());
}

TEST(OperatorAccounts, OwnerDetailActionsAndImpersonation) {
  storetest::TestDB db;
  overlordtest::RunOwnerDetailAndActions(db.db());
}

TEST(OperatorAccounts, OwnerDetailPropertyPages) {
  storetest::TestDB db;
  overlordtest::RunOwnerDetailPropertyPages(db.db());
}

TEST(OperatorAccounts, OwnerDetailKeptCounts) {
  storetest::TestDB db;
  overlordtest::RunOwnerDetailKeptCounts(db.db());
}

TEST(OperatorAccounts, Applicants) {
  storetest::TestDB db;
  overlordtest::RunApplicantAccounts(db.db());
}

}  // namespace
