// The applicant's applications, open homes and listing links on PostgreSQL (the cases are told in
// applicant_applications_cases.h).
#include "handler/portals/applicant_applications_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

// Runs five shared applicant cases against a PostgreSQL store, with PGEnv as the template argument
// that names the environment. Members initialise in declaration order, so the clock and both owner
// ids must stand above pg, whose initialiser takes them. Destruction runs the other way, so the
// store goes before the clock it points to.
struct PGEnv {
  runtime::FakeClock clock{*store::ParseTime("2025-06-15 00:00:00")};
  std::string ownerA = "aaaaaaaa-0000-4000-8000-000000000001", ownerB = "bbbbbbbb-0000-4000-8000-000000000002";
  std::unique_ptr<store::PostgresStore> pg =
      pgtest::OpenWithTwoOwners("applicant_applications", ownerA, ownerB, &clock);
  store::Store* db() { return pg.get(); }
};

TEST(ApplicantApplicationsPG, SubmitAndLookup) { appcases::submitAndLookup<PGEnv>(); }
TEST(ApplicantApplicationsPG, WithdrawAndCoApplicants) { appcases::withdrawAndCoApplicants<PGEnv>(); }
TEST(ApplicantApplicationsPG, Viewings) { appcases::viewings<PGEnv>(); }
TEST(ApplicantApplicationsPG, ApplyListing) { appcases::applyListing<PGEnv>(); }
TEST(ApplicantApplicationsPG, ReadPagesTakeNoWriter) { appcases::readPagesTakeNoWriter<PGEnv>(); }

}  // namespace
}  // namespace handler
