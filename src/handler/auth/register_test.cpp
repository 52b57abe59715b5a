// Registration on SQLite (the cases are told in register_cases.h).
#include "handler/auth/register_cases.h"
#include "store/testing/testdb.h"

namespace handler {
namespace {

struct SQLiteEnv {
  runtime::FakeClock clock{runtime::TimePoint(std::chrono::seconds(1764633600))};
  storetest::TestDB test{[this] {
    store::SQLiteOptions o;
    o.clock = &clock;
    return o;
  }()};
  std::string ownerA = test.AddOwner("a@example.com"), ownerB = test.AddOwner("b@example.com");
  store::Store* db() { return &test.db(); }
};

TEST(Registration, FormChecks) { registercases::formChecks<SQLiteEnv>(); }
TEST(Registration, NewAccountAndMail) { registercases::newAccountAndMail<SQLiteEnv>(); }
TEST(Registration, ReRegistrationAndLink) { registercases::reRegistrationAndLink<SQLiteEnv>(); }
TEST(Registration, Resend) { registercases::resend<SQLiteEnv>(); }
TEST(Registration, PropertyManagerForm) { registercases::pmRegistration<SQLiteEnv>(); }
TEST(Registration, Invitation) { registercases::invitation<SQLiteEnv>(); }
TEST(Registration, InvitationLanding) { registercases::invitationLanding<SQLiteEnv>(); }
TEST(Registration, Activation) { registercases::activation<SQLiteEnv>(); }
TEST(Registration, Pages) { registercases::pages<SQLiteEnv>(); }
TEST(Registration, OwnersAPI) { registercases::ownersAPI<SQLiteEnv>(); }

// A unique violation on the address is "taken", never a failure.
TEST(Registration, InsertRefusesATakenAddress) {
  SQLiteEnv env;
  NewAccount a;
  a.email = "x@example.nz", a.fullName = "X", a.passwordHash = "h", a.tokenHash = "t";
  InsertResult first = insertNewOwner(*env.db(), env.clock, a);
  ASSERT_EQ(first.outcome, Inserted::Created);
  EXPECT_EQ(insertNewOwner(*env.db(), env.clock, a).outcome, Inserted::EmailTaken);
}

}  // namespace
}  // namespace handler
