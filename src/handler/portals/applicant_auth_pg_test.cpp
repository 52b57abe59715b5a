// Applicant accounts on PostgreSQL (the cases are told in applicant_auth_cases.h).
#include "handler/portals/applicant_auth_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

struct PGEnv {
  runtime::FakeClock clock{std::chrono::system_clock::now()};
  std::string ownerA = "aaaaaaaa-0000-4000-8000-000000000001", ownerB = "bbbbbbbb-0000-4000-8000-000000000002";
  std::unique_ptr<store::PostgresStore> pg = pgtest::OpenWithTwoOwners("applicant", ownerA, ownerB, &clock);
  store::Store* db() { return pg.get(); }
};

TEST(ApplicantAccountsPG, FormChecks) { applicantcases::formChecks<PGEnv>(); }
TEST(ApplicantAccountsPG, NewAccountAndMail) { applicantcases::newAccountAndMail<PGEnv>(); }
TEST(ApplicantAccountsPG, ReRegistrationAndVerification) { applicantcases::reRegistrationAndVerification<PGEnv>(); }
TEST(ApplicantAccountsPG, Resend) { applicantcases::resend<PGEnv>(); }
TEST(ApplicantAccountsPG, LoginAndLogout) { applicantcases::loginAndLogout<PGEnv>(); }
TEST(ApplicantAccountsPG, Invitation) { applicantcases::invitation<PGEnv>(); }
TEST(ApplicantAccountsPG, ForgottenPassword) { applicantcases::forgottenPassword<PGEnv>(); }
TEST(ApplicantAccountsPG, DashboardAndContact) { applicantcases::dashboardAndContact<PGEnv>(); }
TEST(ApplicantAccountsPG, InspectionSignup) { applicantcases::inspectionSignup<PGEnv>(); }

}  // namespace
}  // namespace handler
