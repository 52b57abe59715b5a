// Applicant accounts on SQLite (the cases are told in applicant_auth_cases.h).
#include "handler/portals/applicant_auth_cases.h"
#include "store/testing/testdb.h"

namespace handler {
namespace {

struct SQLiteEnv {
  runtime::FakeClock clock{std::chrono::system_clock::now()};
  storetest::TestDB test{[this] {
    store::SQLiteOptions o;
    o.clock = &clock;
    return o;
  }()};
  std::string ownerA = test.AddOwner("a@example.com");
  store::Store* db() { return &test.db(); }
};

TEST(ApplicantAccounts, FormChecks) { applicantcases::formChecks<SQLiteEnv>(); }
TEST(ApplicantAccounts, NewAccountAndMail) { applicantcases::newAccountAndMail<SQLiteEnv>(); }
TEST(ApplicantAccounts, ReRegistrationAndVerification) { applicantcases::reRegistrationAndVerification<SQLiteEnv>(); }
TEST(ApplicantAccounts, Resend) { applicantcases::resend<SQLiteEnv>(); }
TEST(ApplicantAccounts, LoginAndLogout) { applicantcases::loginAndLogout<SQLiteEnv>(); }
TEST(ApplicantAccounts, Invitation) { applicantcases::invitation<SQLiteEnv>(); }
TEST(ApplicantAccounts, ForgottenPassword) { applicantcases::forgottenPassword<SQLiteEnv>(); }
TEST(ApplicantAccounts, DashboardAndContact) { applicantcases::dashboardAndContact<SQLiteEnv>(); }
TEST(ApplicantAccounts, InspectionSignup) { applicantcases::inspectionSignup<SQLiteEnv>(); }

}  // namespace
}  // namespace handler
