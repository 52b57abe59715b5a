// Sign-in with Google on PostgreSQL with row-level security, as the application role (the cases
// are told in google_cases.h).
#include "handler/auth/google_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

// Runs the shared Google sign-in cases against PostgreSQL: each test instantiates one googlecases
// template with this environment, which supplies a fake clock, two owner ids and a store through
// db().
struct PGEnv {
  runtime::FakeClock clock{std::chrono::system_clock::now()};
  std::string ownerA = "aaaaaaaa-0000-4000-8000-000000000001", ownerB = "bbbbbbbb-0000-4000-8000-000000000002";
  // Members are initialised in declaration order, so the clock and both ids must stay above the
  // store opened with them; destruction runs in reverse.
  std::unique_ptr<store::PostgresStore> pg = pgtest::OpenWithTwoOwners("google", ownerA, ownerB, &clock);
  store::Store* db() { return pg.get(); }
};

TEST(GoogleSignInPG, NotConfigured) { googlecases::notConfigured<PGEnv>(); }
TEST(GoogleSignInPG, Start) { googlecases::start<PGEnv>(); }
TEST(GoogleSignInPG, NewAccount) { googlecases::newAccount<PGEnv>(); }
TEST(GoogleSignInPG, Refusals) { googlecases::refusals<PGEnv>(); }
TEST(GoogleSignInPG, ExistingAccounts) { googlecases::existingAccounts<PGEnv>(); }
TEST(GoogleSignInPG, Connect) { googlecases::connect<PGEnv>(); }
TEST(GoogleSignInPG, Applicant) { googlecases::applicant<PGEnv>(); }
TEST(GoogleSignInPG, OneTap) { googlecases::oneTap<PGEnv>(); }

}  // namespace
}  // namespace handler
