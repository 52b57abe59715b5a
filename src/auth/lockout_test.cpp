// Tests of the lockout and the account lookups against a real database.
#include "auth/lockout.h"

#include <gtest/gtest.h>

#include "auth/authz.h"
#include "auth/sessions.h"
#include "auth/stored_secrets.h"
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
  EXPECT_EQ(SessionGeneration(t.db(), id), 0);  // sessions already open stay open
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

// Wrong passwords lock the account for the address they came from only; other addresses wait a
// little longer the more the account failed, and no session ends.
TEST(Lockout, PasswordFailuresLockTheirAddressAndSlowTheOthers) {
  auto clock = fixedClock();
  storetest::TestDB t(at(clock));
  const std::string id = t.AddOwner("a@example.com"), other = t.AddOwner("b@example.com");
  const std::string a = "198.51.100.7", b = "203.0.113.9";
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(recordFailedPassword(t.db(), id, a, clock), i);
    EXPECT_FALSE(passwordGate(t.db(), id, a, clock).locked);
  }
  EXPECT_EQ(passwordGate(t.db(), id, b, clock).delay, milliseconds(0)) << "four failures slow no one";
  EXPECT_EQ(recordFailedPassword(t.db(), id, a, clock), 5);
  EXPECT_TRUE(passwordGate(t.db(), id, a, clock).locked);
  const auto atB = passwordGate(t.db(), id, b, clock);
  EXPECT_FALSE(atB.locked);
  EXPECT_EQ(atB.delay, seconds(1));
  EXPECT_FALSE(passwordGate(t.db(), other, a, clock).locked) << "another account from the same address";
  EXPECT_EQ(SessionGeneration(t.db(), id), 0);
  EXPECT_FALSE(isLoginLocked(t.db(), id, clock)) << "the account itself is not locked";

  // More failures from more addresses: the wait grows up to its ceiling, never a lock.
  const std::vector<std::pair<int, milliseconds>> waits = {{1, seconds(2)},
                                                           {2, seconds(3)},
                                                           {3, seconds(3)},
                                                           {39, seconds(3)}};
  int made = 0;
  for (const auto& [extra, want] : waits) {
    while (made < extra) recordFailedPassword(t.db(), id, "192.0.2." + std::to_string(++made), clock);
    EXPECT_EQ(passwordGate(t.db(), id, b, clock).delay, want) << extra;
    EXPECT_FALSE(passwordGate(t.db(), id, b, clock).locked);
  }

  // The lock runs out after 15 minutes; the count then starts afresh.
  clock.Advance(minutes(15));
  EXPECT_FALSE(passwordGate(t.db(), id, a, clock).locked);
  EXPECT_EQ(passwordGate(t.db(), id, b, clock).delay, milliseconds(0));
  EXPECT_EQ(recordFailedPassword(t.db(), id, a, clock), 1);
  clearFailedPasswords(t.db(), id, a);
  EXPECT_EQ(recordFailedPassword(t.db(), id, a, clock), 1);
}

TEST(Lockout, ReadFailuresCountAsLocked) {
  auto clock = fixedClock();
  storetest::TestDB t(at(clock));
  const std::string id = t.AddOwner("a@example.com");
  t.db().ExecNoRLS("ALTER TABLE owners RENAME COLUMN failed_login_locked_until TO gone");
  t.db().ResetStatements();
  EXPECT_TRUE(isLoginLocked(t.db(), id, clock));
  EXPECT_THROW(FindLoginAccountByEmail(t.db(), "a@example.com"), std::exception);
  t.db().ExecNoRLS("DROP TABLE login_failures");
  t.db().ResetStatements();
  EXPECT_TRUE(passwordGate(t.db(), id, "198.51.100.7", clock).locked);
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
        {runtime::New(), id, ShareTokenHash(token), expires, revoked ? store::Arg(clock.Now()) : store::Arg(nullptr)});
  };
  add("live", clock.Now() + hours(1), false);
  add("revoked", clock.Now() + hours(1), true);
  add("expired", clock.Now() - seconds(1), false);
  auto s = ShareByToken(t.db(), "live", clock);
  EXPECT_EQ(s.FromOwnerID, id);
  EXPECT_EQ(s.RecipientEmail, "r@example.com");
  EXPECT_EQ(s.Role, "viewer");
  EXPECT_EQ(s.ExpiresAt, clock.Now() + hours(1));
  for (const char* tok : {"revoked", "expired", "unknown", ""})
    EXPECT_THROW(ShareByToken(t.db(), tok, clock), NoActiveShare) << tok;
}
