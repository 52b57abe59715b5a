// Public property-manager profiles on SQLite (the cases are told in pm_profiles_cases.h).
#include "handler/public/pm_profiles_cases.h"
#include "store/testing/testdb.h"

namespace handler {
namespace {

// The clock must stay declared above the database. The options built for test carry its address,
// and reverse destruction keeps the clock alive until the database is gone.
struct PmProfilesSQLiteEnv {
  runtime::FakeClock clock{std::chrono::system_clock::now()};
  // The lambda runs at once, during member initialisation, so it may touch only members declared
  // above it, here the clock.
  storetest::TestDB test{[this] {
    store::SQLiteOptions o;
    o.clock = &clock;
    return o;
  }()};
  store::Store* db() { return &test.db(); }
};

TEST(PMProfiles, PageRedirectsAndMetadata) { pmprofilecases::pageRedirectsAndMetadata<PmProfilesSQLiteEnv>(); }
TEST(PMProfiles, EnquiryConfirmReleaseAndConsent) {
  pmprofilecases::enquiryConfirmReleaseAndConsent<PmProfilesSQLiteEnv>();
}
TEST(PMProfiles, ClaimAndVerify) { pmprofilecases::claimAndVerify<PmProfilesSQLiteEnv>(); }
TEST(PMProfiles, OptoutAndOperatorRemoval) { pmprofilecases::optoutAndOperatorRemoval<PmProfilesSQLiteEnv>(); }
TEST(PMProfiles, EditorAndLogo) { pmprofilecases::editorAndLogo<PmProfilesSQLiteEnv>(); }

}  // namespace
}  // namespace handler
