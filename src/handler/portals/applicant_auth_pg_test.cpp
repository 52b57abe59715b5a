// Applicant accounts on PostgreSQL (the cases are told in applicant_auth_cases.h).
#include "handler/portals/applicant_auth_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

// Runs the shared applicant account cases against PostgreSQL. Each test passes this environment
// type to one case template, which reaches the database through db() and can refer to the owners
// and the clock by name. The store is opened with both owner ids and a pointer to the fake clock.
struct ApplicantAuthPgPGEnv {
  runtime::FakeClock clock{std::chrono::system_clock::now()};
  // Declared before pg, as is the clock: members are built in declaration order, and pg's
  // initialiser uses all three. Moving pg up would hand it strings and a clock not yet
  // constructed.
  std::string ownerA = "aaaaaaaa-0000-4000-8000-000000000001", ownerB = "bbbbbbbb-0000-4000-8000-000000000002";
  std::unique_ptr<store::PostgresStore> pg = pgtest::OpenWithTwoOwners("applicant", ownerA, ownerB, &clock);
  // Borrowed pointer; pg keeps ownership, so it is valid only while this environment lives.
  store::Store* db() { return pg.get(); }
};

TEST(ApplicantAccountsPG, FormChecks) { applicantcases::formChecks<ApplicantAuthPgPGEnv>(); }
TEST(ApplicantAccountsPG, NewAccountAndMail) { applicantcases::newAccountAndMail<ApplicantAuthPgPGEnv>(); }
TEST(ApplicantAccountsPG, ReRegistrationAndVerification) {
  applicantcases::reRegistrationAndVerification<ApplicantAuthPgPGEnv>();
}
TEST(ApplicantAccountsPG, Resend) { applicantcases::resend<ApplicantAuthPgPGEnv>(); }
TEST(ApplicantAccountsPG, LoginAndLogout) { applicantcases::loginAndLogout<ApplicantAuthPgPGEnv>(); }
TEST(ApplicantAccountsPG, Invitation) { applicantcases::invitation<ApplicantAuthPgPGEnv>(); }
TEST(ApplicantAccountsPG, ForgottenPassword) { applicantcases::forgottenPassword<ApplicantAuthPgPGEnv>(); }
TEST(ApplicantAccountsPG, DashboardAndContact) { applicantcases::dashboardAndContact<ApplicantAuthPgPGEnv>(); }
TEST(ApplicantAccountsPG, InspectionSignup) { applicantcases::inspectionSignup<ApplicantAuthPgPGEnv>(); }
TEST(ApplicantAccountsPG, GuessingLimits) { applicantcases::guessingLimits<ApplicantAuthPgPGEnv>(); }
TEST(ApplicantAccountsPG, OperatorSetPasswordEndsSessions) {
  applicantcases::operatorSetPassword<ApplicantAuthPgPGEnv>();
}

}  // namespace
}  // namespace handler
