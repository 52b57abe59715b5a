// Registration on PostgreSQL with row-level security, as the application role (the cases are
// told in register_cases.h).
#include "handler/auth/register_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

struct PGEnv {
  runtime::FakeClock clock{std::chrono::system_clock::now()};
  std::string ownerA = "aaaaaaaa-0000-4000-8000-000000000001", ownerB = "bbbbbbbb-0000-4000-8000-000000000002";
  std::unique_ptr<store::PostgresStore> pg = pgtest::OpenWithTwoOwners("register", ownerA, ownerB, &clock);
  store::Store* db() { return pg.get(); }
};

TEST(RegistrationPG, FormChecks) { registercases::formChecks<PGEnv>(); }
TEST(RegistrationPG, NewAccountAndMail) { registercases::newAccountAndMail<PGEnv>(); }
TEST(RegistrationPG, ReRegistrationAndLink) { registercases::reRegistrationAndLink<PGEnv>(); }
TEST(RegistrationPG, Resend) { registercases::resend<PGEnv>(); }
TEST(RegistrationPG, PropertyManagerForm) { registercases::pmRegistration<PGEnv>(); }
TEST(RegistrationPG, Invitation) { registercases::invitation<PGEnv>(); }
TEST(RegistrationPG, InvitationLanding) { registercases::invitationLanding<PGEnv>(); }
TEST(RegistrationPG, Activation) { registercases::activation<PGEnv>(); }
TEST(RegistrationPG, Pages) { registercases::pages<PGEnv>(); }
TEST(RegistrationPG, OwnersAPI) { registercases::ownersAPI<PGEnv>(); }

}  // namespace
}  // namespace handler
