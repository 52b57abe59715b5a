// The applicant's rental profile on SQLite (the cases are told in applicant_profile_cases.h).
#include "handler/portals/applicant_profile_cases.h"
#include "store/testing/testdb.h"

namespace handler {
namespace {

// Runs the shared profile cases against SQLite: each TEST below instantiates one case template
// with this environment, which supplies a fake clock and, through db(), a test database.
struct ApplicantProfileSQLiteEnv {
  runtime::FakeClock clock{std::chrono::system_clock::now()};
  // The lambda runs at once and puts the address of this object's clock in the options, so clock
  // must stay declared above test.
  storetest::TestDB test{[this] {
    store::SQLiteOptions o;
    o.clock = &clock;
    return o;
  }()};
  store::Store* db() { return &test.db(); }
};

TEST(ApplicantProfile, Save) { profilecases::profileSave<ApplicantProfileSQLiteEnv>(); }
TEST(ApplicantProfile, HistoryAndCompleteness) { profilecases::historyAndCompleteness<ApplicantProfileSQLiteEnv>(); }

TEST(ApplicantProfile, Documents) { profilecases::documentsFlow<ApplicantProfileSQLiteEnv>(); }

TEST(ApplicantProfile, Shares) { profilecases::sharesFlow<ApplicantProfileSQLiteEnv>(); }

TEST(ApplicantProfile, Income) { profilecases::incomeFlow<ApplicantProfileSQLiteEnv>(); }

TEST(ApplicantProfile, RealMe) { profilecases::realMeFlow<ApplicantProfileSQLiteEnv>(); }

}  // namespace
}  // namespace handler
