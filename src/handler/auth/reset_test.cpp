// The password reset on SQLite (the cases are told in reset_cases.h).
#include "handler/auth/reset_cases.h"
#include "store/testing/testdb.h"

namespace handler {
namespace {

struct ResetSQLiteEnv {
  runtime::FakeClock clock{runtime::TimePoint(std::chrono::seconds(1750000000))};
  storetest::TestDB test{[this] {
    store::SQLiteOptions o;
    o.clock = &clock;
    return o;
  }()};
  std::string ownerA = test.AddOwner("a@example.com"), ownerB = test.AddOwner("b@example.com");
  store::Store* db() { return &test.db(); }
};

TEST(PasswordReset, TokenStore) { resetcases::tokenStore<ResetSQLiteEnv>(); }
TEST(PasswordReset, ResetPage) { resetcases::resetPage<ResetSQLiteEnv>(); }
TEST(PasswordReset, ResetSubmitCloud) { resetcases::resetSubmit<ResetSQLiteEnv>(resetcases::Edition::Cloud); }
TEST(PasswordReset, ResetSubmitSelfHosted) { resetcases::resetSubmit<ResetSQLiteEnv>(resetcases::Edition::SelfHosted); }
TEST(PasswordReset, ForgotMail) { resetcases::forgotMail<ResetSQLiteEnv>(); }
TEST(PasswordReset, SelfHostedTransports) { resetcases::selfHostedTransports<ResetSQLiteEnv>(); }

// The store's clock: a link stays one hour, and "fresh" (no new mail) lasts one minute.
TEST(PasswordReset, LifetimeFollowsTheStoreClock) {
  ResetSQLiteEnv env;
  store::Store& db = *env.db();
  ResetToken t = generateResetToken();
  storeResetToken(db, env.ownerA, t.Hash);
  env.clock.Advance(std::chrono::seconds(59));
  EXPECT_TRUE(hasFreshResetToken(db, env.ownerA));
  env.clock.Advance(std::chrono::seconds(2));
  EXPECT_FALSE(hasFreshResetToken(db, env.ownerA));
  env.clock.Advance(std::chrono::minutes(58) + std::chrono::seconds(58));
  EXPECT_NO_THROW(verifyResetToken(db, t.Token));
  env.clock.Advance(std::chrono::seconds(1));  // exactly the expiry: no longer usable
  EXPECT_THROW(verifyResetToken(db, t.Token), ResetTokenError);
  EXPECT_THROW(useResetToken(db, t.Token), ResetTokenError);
}

}  // namespace
}  // namespace handler
