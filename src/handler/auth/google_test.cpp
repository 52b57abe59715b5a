// Sign-in with Google on SQLite (the cases are told in google_cases.h).
#include "handler/auth/google_cases.h"
#include "store/testing/testdb.h"

namespace handler {
namespace {

// Runs the same shared cases against SQLite, each test instantiating one googlecases template with
// an environment of clock, test database and two owners.
struct SQLiteEnv {
  runtime::FakeClock clock{std::chrono::system_clock::now()};
  // The options carry a pointer to this object's clock, so the clock must be declared, and thus
  // built, before the database.
  storetest::TestDB test{[this] {
    store::SQLiteOptions o;
    o.clock = &clock;
    return o;
  }()};
  // Both ids come from the database, which must already exist here.
  std::string ownerA = test.AddOwner("a@example.com"), ownerB = test.AddOwner("b@example.com");
  store::Store* db() { return &test.db(); }
};

TEST(GoogleSignIn, NotConfigured) { googlecases::notConfigured<SQLiteEnv>(); }
TEST(GoogleSignIn, Start) { googlecases::start<SQLiteEnv>(); }
TEST(GoogleSignIn, NewAccount) { googlecases::newAccount<SQLiteEnv>(); }
TEST(GoogleSignIn, Refusals) { googlecases::refusals<SQLiteEnv>(); }
TEST(GoogleSignIn, ExistingAccounts) { googlecases::existingAccounts<SQLiteEnv>(); }
TEST(GoogleSignIn, Connect) { googlecases::connect<SQLiteEnv>(); }
TEST(GoogleSignIn, Applicant) { googlecases::applicant<SQLiteEnv>(); }
TEST(GoogleSignIn, OneTap) { googlecases::oneTap<SQLiteEnv>(); }

}  // namespace
}  // namespace handler
