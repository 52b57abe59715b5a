// The operator console on SQLite, cloud edition; and its absence from the self-hosted edition.
#include "server/admin_accounts_cases_test.h"
#include "server/admin_console_security_cases_test.h"
#include "store/testing/testdb.h"

namespace {

// Runs the shared operator console cases on SQLite, with a new TestDB in each test, so the order
// of the tests does not matter to their data. Most tests only open the database and pass it to a
// consoletest function. Two are written out here: the sign-in limit, which also has to reset rate
// counters held by the process, and the console's absence from the self-hosted edition.
TEST(OperatorSignIn, PasswordCodeStepAndSignOut) {
  storetest::TestDB db;
  consoletest::RunSignIn(db.db());
}

// The sign-in posts of one address share the sign-in limit (10 in 10 minutes); the pages do not count.
TEST(OperatorSignIn, PostsAreLimitedPerAddress) {
  storetest::TestDB db;
  consoletest::Console c(db.db());
  // The counters belong to the process and not to the database, so a new TestDB does not clear
  // them. Without this, posts made by earlier tests could use up part of the ten.
  middleware::ResetRateLimiters();
  // Even passes post the password step and odd passes the code step, five of each. Neither path
  // reaches ten alone, so the refusal after the loop shows that both draw on one counter.
  for (int i = 0; i < 10; ++i) {
    const char* path = i % 2 ? "/overlord/login/2fa" : "/overlord/login";
    // Only a 429 counts as a failure here; how the sign-in itself answers these credentials is
    // left open.
    EXPECT_NE(c.call("POST", path, "", "email=a%40example.test&password=x", {}, true).status, 429) << i;
    EXPECT_EQ(c.call("GET", "/overlord/login", "", "", {}, true).status, 200) << i;
    // Each pass sends two requests that the global limit could also count. Clearing it keeps that
    // limit from causing a 429, so what is measured is the sign-in limit alone.
    middleware::ProcessLimiter(middleware::Limit::Global).Reset();
  }
  // The eleventh post within the window, one more than the limit allows.
  auto refused = c.call("POST", "/overlord/login", "", "email=a%40example.test&password=x", {}, true);
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.headers.Get("Retry-After"), "60");
  // The console's limit is its own: the customers' sign-in from the same address still answers.
  EXPECT_NE(c.call("POST", "/app/auth/login", "", "email=a%40example.test&password=x", {}, true).status, 429);
  // Leaves empty counters for later tests in the same process. The checks above are EXPECTs, which
  // do not end the test, so this line is reached even when one of them fails.
  middleware::ResetRateLimiters();
}

TEST(OperatorSignIn, SignOutEndsEveryCopyAndTheViewsOpenedFromIt) {
  storetest::TestDB db;
  consoletest::RunSignOutEndsCopies(db.db());
}

TEST(OperatorSignIn, WrongPasswordsLockTheAddressThenTheOperator) {
  storetest::TestDB db;
  consoletest::RunLockout(db.db());
}

TEST(OperatorConsole, EveryChangingRouteWritesOneAuditEntry) {
  storetest::TestDB db;
  consoletest::RunEveryChangeIsAudited(db.db());
}

TEST(OperatorConsole, GuardAndFirstOperator) {
  storetest::TestDB db;
  consoletest::RunGuardAndFirstAdmin(db.db());
}

TEST(OperatorConsole, AuditTrailAndTeam) {
  storetest::TestDB db;
  consoletest::RunAuditAndTeam(db.db());
}

TEST(OperatorConsole, OwnSecondFactor) {
  storetest::TestDB db;
  consoletest::RunOwnSecondFactor(db.db());
}

TEST(OperatorConsole, DashboardFiguresAndBadges) {
  storetest::TestDB db;
  consoletest::RunDashboardAndBadges(db.db());
}

TEST(OperatorConsole, DashboardTransactionCountsOfEveryAge) {
  storetest::TestDB db;
  consoletest::RunDashboardTransactionAges(db.db());
}

TEST(OperatorConsole, DashboardKeptLedgerTotals) {
  storetest::TestDB db;
  consoletest::RunDashboardKeptLedgerTotals(db.db());
}

TEST(OperatorConsole, DashboardKeptTenancyTotals) {
  storetest::TestDB db;
  consoletest::RunDashboardKeptTenancyTotals(db.db());
}

TEST(OperatorConsole, AccountCountsAsTheScheduledJobLastCountedThem) {
  storetest::TestDB db;
  consoletest::RunAccountCountsAsTheJobLastCounted(db.db());
}

TEST(OperatorConsole, PagesThatOnlyReadOpenNoWritingScope) {
  storetest::TestDB db;
  consoletest::RunReadOnlyPages(db.db());
}

TEST(OperatorConsole, InboxesBugReportsSurveysVideosAndBoard) {
  storetest::TestDB db;
  consoletest::RunInboxes(db.db());
}

TEST(OperatorConsole, CleanTestUsers) {
  storetest::TestDB db;
  consoletest::RunCleanTestUsers(db.db());
}

TEST(OperatorConsole, NotMountedInTheSelfHostedEdition) {
  storetest::TestDB db;
  // The 404s below are thus answered by an instance that already has an account, not by an empty
  // one.
  db.AddOwner("first@example.com");
  // The second argument selects the self-hosted edition; the other tests here leave it out.
  consoletest::Console c(db.db(), true);
  // Sign-in, sign-out and inner pages are tried, and "/overlord" both with and without its final
  // slash, since a router can treat the two as different routes.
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
  consoletest::RunOwnerAccounts(db.db());
}

TEST(OperatorAccounts, OwnerDetailActionsAndImpersonation) {
  storetest::TestDB db;
  consoletest::RunOwnerDetailAndActions(db.db());
}

TEST(OperatorAccounts, OwnerDetailPropertyPages) {
  storetest::TestDB db;
  consoletest::RunOwnerDetailPropertyPages(db.db());
}

TEST(OperatorAccounts, OwnerDetailKeptCounts) {
  storetest::TestDB db;
  consoletest::RunOwnerDetailKeptCounts(db.db());
}

TEST(OperatorAccounts, Applicants) {
  storetest::TestDB db;
  consoletest::RunApplicantAccounts(db.db());
}

}  // namespace
