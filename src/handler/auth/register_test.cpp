// Registration on SQLite (the cases are told in register_cases.h).
#include "handler/auth/register_cases.h"
#include "store/testing/testdb.h"

namespace handler {
namespace {

// Gives the shared registration scenarios a SQLite store to run on, and adds one test of
// insertNewOwner called directly. Members are built in declaration order: the clock first, since
// the options carry its address, then the database, then the two owners added to it.
struct RegisterSQLiteEnv {
  // A fixed instant, so results that depend on the time do not vary from run to run.
  runtime::FakeClock clock{runtime::TimePoint(std::chrono::seconds(1764633600))};
  storetest::TestDB test{[this] {
    store::SQLiteOptions o;
    o.clock = &clock;
    return o;
  }()};
  std::string ownerA = test.AddOwner("a@example.com"), ownerB = test.AddOwner("b@example.com");
  store::Store* db() { return &test.db(); }
};

TEST(Registration, FormChecks) { registercases::formChecks<RegisterSQLiteEnv>(); }
TEST(Registration, NewAccountAndMail) { registercases::newAccountAndMail<RegisterSQLiteEnv>(); }
TEST(Registration, ReRegistrationAndLink) { registercases::reRegistrationAndLink<RegisterSQLiteEnv>(); }
TEST(Registration, Resend) { registercases::resend<RegisterSQLiteEnv>(); }
TEST(Registration, FirstSignInMailsTheLink) { registercases::firstSignInMailsTheLink<RegisterSQLiteEnv>(); }
TEST(Registration, PropertyManagerForm) { registercases::pmRegistration<RegisterSQLiteEnv>(); }
TEST(Registration, Invitation) { registercases::invitation<RegisterSQLiteEnv>(); }
TEST(Registration, InvitationLanding) { registercases::invitationLanding<RegisterSQLiteEnv>(); }
TEST(Registration, Activation) { registercases::activation<RegisterSQLiteEnv>(); }
TEST(Registration, Pages) { registercases::pages<RegisterSQLiteEnv>(); }
TEST(Registration, OwnersAPI) { registercases::ownersAPI<RegisterSQLiteEnv>(); }

// A unique violation on the address is "taken", never a failure.
TEST(Registration, InsertRefusesATakenAddress) {
  RegisterSQLiteEnv env;
  NewAccount a;
  a.email = "x@example.nz", a.fullName = "X", a.passwordHash = "h", a.tokenHash = "t";
  InsertResult first = insertNewOwner(*env.db(), env.clock, a);
  // Stops here on failure, because the second insert proves nothing unless the first one created
  // the account.
  ASSERT_EQ(first.outcome, Inserted::Created);
  // The same account again, token hash included; the answer still has to be EmailTaken.
  EXPECT_EQ(insertNewOwner(*env.db(), env.clock, a).outcome, Inserted::EmailTaken);
}

}  // namespace
}  // namespace handler
