// Registration on PostgreSQL with row-level security, as the application role (the cases are
// told in register_cases.h).
#include "handler/auth/register_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

// Gives the shared registration scenarios a PostgreSQL store to run on: each TEST hands this type
// to a template in registercases, which holds the steps and the expectations. Members are built in
// declaration order, so the clock and both owner ids exist before the store is opened with them,
// and the store is destroyed before the clock whose address it was given.
struct RegisterPgPGEnv {
  runtime::FakeClock clock{std::chrono::system_clock::now()};
  std::string ownerA = "aaaaaaaa-0000-4000-8000-000000000001", ownerB = "bbbbbbbb-0000-4000-8000-000000000002";
  std::unique_ptr<store::PostgresStore> pg = pgtest::OpenWithTwoOwners("register", ownerA, ownerB, &clock);
  // The environment keeps ownership; the pointer is good only while it lives.
  store::Store* db() { return pg.get(); }
};

TEST(RegistrationPG, FormChecks) { registercases::formChecks<RegisterPgPGEnv>(); }
TEST(RegistrationPG, NewAccountAndMail) { registercases::newAccountAndMail<RegisterPgPGEnv>(); }
TEST(RegistrationPG, ReRegistrationAndLink) { registercases::reRegistrationAndLink<RegisterPgPGEnv>(); }
TEST(RegistrationPG, Resend) { registercases::resend<RegisterPgPGEnv>(); }
TEST(RegistrationPG, FirstSignInMailsTheLink) { registercases::firstSignInMailsTheLink<RegisterPgPGEnv>(); }
TEST(RegistrationPG, PropertyManagerForm) { registercases::pmRegistration<RegisterPgPGEnv>(); }
TEST(RegistrationPG, Invitation) { registercases::invitation<RegisterPgPGEnv>(); }
TEST(RegistrationPG, InvitationLanding) { registercases::invitationLanding<RegisterPgPGEnv>(); }
TEST(RegistrationPG, Activation) { registercases::activation<RegisterPgPGEnv>(); }
TEST(RegistrationPG, Pages) { registercases::pages<RegisterPgPGEnv>(); }
TEST(RegistrationPG, OwnersAPI) { registercases::ownersAPI<RegisterPgPGEnv>(); }

}  // namespace
}  // namespace handler
