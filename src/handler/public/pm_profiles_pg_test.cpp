// Public property-manager profiles on PostgreSQL (the cases are told in pm_profiles_cases.h).
#include "handler/public/pm_profiles_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

// Each test creates its own environment. Members are built in this order and destroyed in reverse,
// so pg, which is given the clock's address and both owner ids, has to stay last.
struct PmProfilesPgPGEnv {
  runtime::FakeClock clock{std::chrono::system_clock::now()};
  std::string ownerA = "aaaaaaaa-0000-4000-8000-000000000001", ownerB = "bbbbbbbb-0000-4000-8000-000000000002";
  // The first part of the name differs from the one other PostgreSQL tests pass. The raw pointer
  // from db() is good only while this environment lives.
  std::unique_ptr<store::PostgresStore> pg = pgtest::OpenWithTwoOwners("pmprofiles", ownerA, ownerB, &clock);
  store::Store* db() { return pg.get(); }
};

TEST(PMProfilesPG, PageRedirectsAndMetadata) { pmprofilecases::pageRedirectsAndMetadata<PmProfilesPgPGEnv>(); }
TEST(PMProfilesPG, EnquiryConfirmReleaseAndConsent) {
  pmprofilecases::enquiryConfirmReleaseAndConsent<PmProfilesPgPGEnv>();
}
TEST(PMProfilesPG, ClaimAndVerify) { pmprofilecases::claimAndVerify<PmProfilesPgPGEnv>(); }
TEST(PMProfilesPG, OptoutAndOperatorRemoval) { pmprofilecases::optoutAndOperatorRemoval<PmProfilesPgPGEnv>(); }
TEST(PMProfilesPG, EditorAndLogo) { pmprofilecases::editorAndLogo<PmProfilesPgPGEnv>(); }

}  // namespace
}  // namespace handler
