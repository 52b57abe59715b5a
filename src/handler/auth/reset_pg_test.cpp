// The password reset on PostgreSQL with row-level security, as the application role (the cases
// are told in reset_cases.h).
#include "handler/auth/reset_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

struct ResetPgPGEnv {
  runtime::FakeClock clock{std::chrono::system_clock::now()};
  std::string ownerA = "aaaaaaaa-0000-4000-8000-000000000001", ownerB = "bbbbbbbb-0000-4000-8000-000000000002";
  std::unique_ptr<store::PostgresStore> pg = pgtest::OpenWithTwoOwners("reset", ownerA, ownerB, &clock);
  store::Store* db() { return pg.get(); }
};

TEST(PasswordResetPG, TokenStore) { resetcases::tokenStore<ResetPgPGEnv>(); }
TEST(PasswordResetPG, ResetPage) { resetcases::resetPage<ResetPgPGEnv>(); }
TEST(PasswordResetPG, ResetSubmitCloud) { resetcases::resetSubmit<ResetPgPGEnv>(resetcases::Edition::Cloud); }
TEST(PasswordResetPG, ResetSubmitSelfHosted) { resetcases::resetSubmit<ResetPgPGEnv>(resetcases::Edition::SelfHosted); }
TEST(PasswordResetPG, ForgotMail) { resetcases::forgotMail<ResetPgPGEnv>(); }

}  // namespace
}  // namespace handler
