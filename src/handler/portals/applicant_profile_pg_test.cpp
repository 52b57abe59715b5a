// The applicant's rental profile on PostgreSQL (the cases are told in applicant_profile_cases.h).
#include "handler/portals/applicant_profile_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

// Runs the shared profile cases against PostgreSQL: each TEST below instantiates one case template
// with this environment, which gives it a fake clock, two owner ids and, through db(), the opened
// store.
struct ApplicantProfilePgPGEnv {
  runtime::FakeClock clock{std::chrono::system_clock::now()};
  std::string ownerA = "aaaaaaaa-0000-4000-8000-000000000001", ownerB = "bbbbbbbb-0000-4000-8000-000000000002";
  // Members are initialised in declaration order, so the clock and both ids must stay above the
  // store that is opened with them. Destruction runs in reverse.
  std::unique_ptr<store::PostgresStore> pg = pgtest::OpenWithTwoOwners("applicant_profile", ownerA, ownerB, &clock);
  store::Store* db() { return pg.get(); }
};

TEST(ApplicantProfilePG, Save) { profilecases::profileSave<ApplicantProfilePgPGEnv>(); }
TEST(ApplicantProfilePG, HistoryAndCompleteness) { profilecases::historyAndCompleteness<ApplicantProfilePgPGEnv>(); }

TEST(ApplicantProfilePG, Documents) { profilecases::documentsFlow<ApplicantProfilePgPGEnv>(); }

TEST(ApplicantProfilePG, Shares) { profilecases::sharesFlow<ApplicantProfilePgPGEnv>(); }

TEST(ApplicantProfilePG, Income) { profilecases::incomeFlow<ApplicantProfilePgPGEnv>(); }

TEST(ApplicantProfilePG, RealMe) { profilecases::realMeFlow<ApplicantProfilePgPGEnv>(); }

}  // namespace
}  // namespace handler
