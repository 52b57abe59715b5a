// Applicant accounts on SQLite (the cases are told in applicant_auth_cases.h).
#include "handler/portals/applicant_auth_cases.h"
#include "store/testing/testdb.h"

namespace handler {
namespace {

// Runs the shared applicant account cases against SQLite. Each test passes this environment type
// to one case template, which works through db(), ownerA and the clock. The test database is
// opened with options that point at the fake clock.
struct ApplicantAuthSQLiteEnv {
  runtime::FakeClock clock{std::chrono::system_clock::now()};
  // The lambda runs at once, during construction, and captures this to take the clock's address.
  // The clock must therefore stay declared above test, and the environment must not be moved while
  // the database uses it.
  storetest::TestDB test{[this] {
    store::SQLiteOptions o;
    o.clock = &clock;
    return o;
  }()};
  // Needs the open database, so it follows test in declaration order.
  std::string ownerA = test.AddOwner("a@example.com");
  store::Store* db() { return &test.db(); }
};

TEST(ApplicantAccounts, FormChecks) { applicantcases::formChecks<ApplicantAuthSQLiteEnv>(); }
TEST(ApplicantAccounts, NewAccountAndMail) { applicantcases::newAccountAndMail<ApplicantAuthSQLiteEnv>(); }
TEST(ApplicantAccounts, ReRegistrationAndVerification) {
  applicantcases::reRegistrationAndVerification<ApplicantAuthSQLiteEnv>();
}
TEST(ApplicantAccounts, Resend) { applicantcases::resend<ApplicantAuthSQLiteEnv>(); }
TEST(ApplicantAccounts, LoginAndLogout) { applicantcases::loginAndLogout<ApplicantAuthSQLiteEnv>(); }
TEST(ApplicantAccounts, Invitation) { applicantcases::invitation<ApplicantAuthSQLiteEnv>(); }
TEST(ApplicantAccounts, ForgottenPassword) { applicantcases::forgottenPassword<ApplicantAuthSQLiteEnv>(); }
TEST(ApplicantAccounts, DashboardAndContact) { applicantcases::dashboardAndContact<ApplicantAuthSQLiteEnv>(); }
TEST(ApplicantAccounts, InspectionSignup) { applicantcases::inspectionSignup<ApplicantAuthSQLiteEnv>(); }
TEST(ApplicantAccounts, GuessingLimits) { applicantcases::guessingLimits<ApplicantAuthSQLiteEnv>(); }
TEST(ApplicantAccounts, OperatorSetPasswordEndsSessions) {
  applicantcases::operatorSetPassword<ApplicantAuthSQLiteEnv>();
}

}  // namespace
}  // namespace handler
