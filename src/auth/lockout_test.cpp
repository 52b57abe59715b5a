// Tests of the lockout and the account lookups against a real database.
#include "auth/lockout.h"

#include <gtest/gtest.h>

#include "auth/authz.h"
#include "auth/sessions.h"
#include "runtime/ids.h"
#include "store/testing/testdb.h"

using namespace auth;
using namespace std::chrono;

namespace {
runtime::FakeClock fixedClock() { return runtime::FakeClock(runtime::TimePoint(seconds(1750000000))); }
store::SQLiteOptions at(const runtime::Clock& c) {
  store::SQLiteOptions o;
  o.clock = &c;
  return o;
}
}  // namespace

TEST(Lockout, FifthFailureLocksAndEveryLaterOneRelocks) {
  auto clock = fixedClock();
  storetest::TestDB t(at(clock));
  const std::string id = t.AddOwner("a@example.com");
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(recordFailedLogin(t.db(), id, clock), i);
    EXPECT_FALSE(isLoginLocked(t.db(), id, clock));
  }
  EXPECT_EQ(SessionGeneration(t.db(), id), 0);
  EXPECT_EQ(recordFailedLogin(t.db(), id, clock), 5);
  EXPECT_TRUE(isLoginLocked(t.db(), id, clock));
  EXPECT_EQ(SessionGeneration(t.db(), id), 1);  // the lock ends every session of the account
  auto acct = FindLoginAccountByEmail(t.db(), "a@example.com");
  ASSERT_TRUE(acct);
  EXPECT_EQ(acct->lockedUntil, clock.Now() + minutes(15));

  // After the lock runs out, the counter is still 5: one more failure locks again at once.
  clock.Advance(minutes(15));
  EXPECT_FALSE(isLoginLocked(t.db(), id, clock));
  EXPECT_EQ(recordFailedLogin(t.db(), id, clock), 6);
  EXPECT_TRUE(isLoginLocked(t.db(), id, clock));

  resetFailedLogins(t.db(), id);
  EXPECT_FALSE(isLoginLocked(t.db(), id, clock));
  EXPECT_EQ(recordFailedLogin(t.db(), id, clock), 1);
}

TEST(Lockout, ReadFailuresCountAsLocked) {
  auto clock = fixedClock();
  storetest::TestDB t(at(clock));
  const std::string id = t.AddOwner("a@example.com");
  t.db().ExecNoRLS("ALTER TABLE owners RENAME COLUMN failed_login_locked_until TO gone");
  t.db().ResetStatements();
  EXPECT_TRUE(isLoginLocked(t.db(), id, clock));
  EXPECT_THROW(FindLoginAccountByEmail(t.db(), "a@example.com"), std::exception);
}

TEST(Lockout, AccountLookupReadsEveryCheck) {
  auto clock = fixedClock();
  storetest::TestDB t(at(clock));
  const std::string id = t.AddOwner("b@example.com");
  t.db().ExecNoRLS(
      "UPDATE owners SET full_name = 'Bea', password_hash = 'h', password_peppered = 1, totp_enabled = 1, subdomain = 'acme', "
      "email_verified_at = '2025-01-01 00:00:00', locked_at = '2025-01-02 00:00:00' WHERE id = $1",
      {id});
  auto a = FindLoginAccountBySubdomain(t.db(), "acme");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->id, id);
  EXPECT_EQ(a->fullName, "Bea");
  EXPECT_EQ(a->passwordHash, "h");
  EXPECT_EQ(a->passwordPeppered, 1);
  EXPECT_TRUE(a->totpEnabled);
  EXPECT_TRUE(a->emailVerified);
  EXPECT_TRUE(a->adminLocked);
  EXPECT_FALSE(a->deletionRequested);
  EXPECT_FALSE(FindLoginAccountByEmail(t.db(), "B@example.com"));
}

TEST(Authz, OwnerLock) {
  auto clock = fixedClock();
  storetest::TestDB t(at(clock));
  const std::string id = t.AddOwner("c@example.com");
  auto st = OwnerLock(t.db(), id, clock);
  EXPECT_FALSE(st.AdminLocked);
  EXPECT_FALSE(st.LoginLocked);

  // A sign-in lock that ended a minute ago is not reported; a suspension without reason is.
  t.db().ExecNoRLS("UPDATE owners SET locked_at = '2025-01-01 00:00:00', failed_login_locked_until = $2 WHERE id = $1",
                   {id, clock.Now() - minutes(1)});
  st = OwnerLock(t.db(), id, clock);
  EXPECT_TRUE(st.AdminLocked);
  EXPECT_EQ(st.AdminLockedReason, "");
  EXPECT_FALSE(st.LoginLocked);
  EXPECT_EQ(st.LoginUnlockAt, runtime::TimePoint{});

  t.db().ExecNoRLS("UPDATE owners SET locked_reason = 'fraud', failed_login_locked_until = $2 WHERE id = $1",
                   {id, clock.Now() + minutes(3)});
  st = OwnerLock(t.db(), id, clock);
  EXPECT_EQ(st.AdminLockedReason, "fraud");
  EXPECT_TRUE(st.LoginLocked);
  EXPECT_EQ(st.LoginUnlockAt, clock.Now() + minutes(3));

  try {
    OwnerLock(t.db(), "00000000-0000-4000-8000-000000000000", clock);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "authz.OwnerLock: store: not found");
  }
  EXPECT_THROW(OwnerLock(t.db(), "", clock), std::runtime_error);
}

TEST(Authz, ShareByTokenOnlyActiveShares) {
  auto clock = fixedClock();
  storetest::TestDB t(at(clock));
  const std::string id = t.AddOwner("d@example.com");
  auto add = [&](const char* token, runtime::TimePoint expires, bool revoked) {
    t.db().ExecNoRLS(
        "INSERT INTO owner_shares (id, owner_id, recipient_email, role, share_token, expires_at, revoked_at) "
        "VALUES ($1, $2, 'r@example.com', 'viewer', $3, $4, $5)",
        {runtime::New(), id, token, expires,
         revoked ? store::Arg(clock.Now()) : store::Arg(nullptr)});
  };
  add("live", clock.Now() + hours(1), false);
  add("revoked", clock.Now() + hours(1), true);
  add("expired", clock.Now() - seconds(1), false);
  auto s = ShareByToken(t.db(), "live", clock);
  EXPECT_EQ(s.FromOwnerID, id);
  EXPECT_EQ(s.RecipientEmail, "r@example.com");
  EXPECT_EQ(s.Role, "viewer");
  EXPECT_EQ(s.ExpiresAt, clock.Now() + hours(1));
  for (const char* tok : {"revoked", "expired", "unknown", ""}) EXPECT_THROW(ShareByToken(t.db(), tok, clock), NoActiveShare) << tok;
}
