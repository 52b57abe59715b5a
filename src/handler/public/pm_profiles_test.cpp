// Public property-manager profiles on SQLite (the cases are told in pm_profiles_cases.h).
#include "handler/public/pm_profiles_cases.h"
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

TEST(PMProfiles, PageRedirectsAndMetadata) { pmprofilecases::pageRedirectsAndMetadata<SQLiteEnv>(); }
TEST(PMProfiles, EnquiryConfirmReleaseAndConsent) { pmprofilecases::enquiryConfirmReleaseAndConsent<SQLiteEnv>(); }
TEST(PMProfiles, ClaimAndVerify) { pmprofilecases::claimAndVerify<SQLiteEnv>(); }
TEST(PMProfiles, OptoutAndOperatorRemoval) { pmprofilecases::optoutAndOperatorRemoval<SQLiteEnv>(); }
TEST(PMProfiles, EditorAndLogo) { pmprofilecases::editorAndLogo<SQLiteEnv>(); }

}  // namespace
}  // namespace handler
