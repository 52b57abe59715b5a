// The applicant's rental profile on SQLite (the cases are told in applicant_profile_cases.h).
#include "handler/portals/applicant_profile_cases.h"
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
  store::Store* db() { return &test.db(); }
};

TEST(ApplicantProfile, Save) { profilecases::profileSave<SQLiteEnv>(); }
TEST(ApplicantProfile, HistoryAndCompleteness) { profilecases::historyAndCompleteness<SQLiteEnv>(); }

TEST(ApplicantProfile, Documents) { profilecases::documentsFlow<SQLiteEnv>(); }

TEST(ApplicantProfile, Shares) { profilecases::sharesFlow<SQLiteEnv>(); }

TEST(ApplicantProfile, Income) { profilecases::incomeFlow<SQLiteEnv>(); }

TEST(ApplicantProfile, RealMe) { profilecases::realMeFlow<SQLiteEnv>(); }

}  // namespace
}  // namespace handler
