// The applicant's applications, open homes and listing links on SQLite (the cases are told in
// applicant_applications_cases.h).
#include "handler/portals/applicant_applications_cases.h"
#include "store/testing/testdb.h"

namespace handler {
namespace {

// Runs the shared applicant cases on a SQLite store, with SQLiteEnv as the template argument. The
// clock must come first, because the lambda that builds the store's options takes its address
// through this. The test database must precede ownerA and ownerB, whose ids come from adding
// owners to it.
struct SQLiteEnv {
  runtime::FakeClock clock{*store::ParseTime("2025-06-15 00:00:00")};
  storetest::TestDB test{[this] {
    store::SQLiteOptions o;
    o.clock = &clock;
    return o;
  }()};
  std::string ownerA = test.AddOwner("a@example.com"), ownerB = test.AddOwner("b@example.com");
  store::Store* db() { return &test.db(); }
};

TEST(ApplicantApplications, SubmitAndLookup) { appcases::submitAndLookup<SQLiteEnv>(); }
TEST(ApplicantApplications, WithdrawAndCoApplicants) { appcases::withdrawAndCoApplicants<SQLiteEnv>(); }
TEST(ApplicantApplications, Viewings) { appcases::viewings<SQLiteEnv>(); }
TEST(ApplicantApplications, ApplyListing) { appcases::applyListing<SQLiteEnv>(); }
TEST(ApplicantApplications, ReadPagesTakeNoWriter) { appcases::readPagesTakeNoWriter<SQLiteEnv>(); }

}  // namespace
}  // namespace handler
