// Sign-in account rows, and the lockouts of landlords' accounts and of portal profiles.
#include "auth/lockout.h"

#include <algorithm>

#include "runtime/log.h"
#include "store/store.h"

namespace auth {
namespace {

constexpr std::string_view kAccountColumns =
    "SELECT id::text, email, full_name, COALESCE(password_hash, ''), COALESCE(password_peppered, 0), "
    "totp_enabled, failed_login_locked_until, email_verified_at IS NOT NULL, deletion_requested_at IS NOT NULL, "
    "locked_at IS NOT NULL FROM owners WHERE ";

std::optional<LoginAccount> findBy(store::Store& db, std::string_view sql, std::string_view value) {
  LoginAccount a;
  auto row = db.QueryRowNoRLS(sql, {value});
  if (!row.TryScan(a.id, a.email, a.fullName, a.passwordHash, a.passwordPeppered, a.totpEnabled, a.lockedUntil,
                   a.emailVerified, a.deletionRequested, a.adminLocked))
    return std::nullopt;
  return a;
}

}  // namespace

std::optional<LoginAccount> FindLoginAccountByEmail(store::Store& db, std::string_view email) {
  static const std::string sql = std::string(kAccountColumns) + "email = $1";
  return findBy(db, sql, email);
}

std::optional<LoginAccount> FindLoginAccountBySubdomain(store::Store& db, std::string_view subdomain) {
  static const std::string sql = std::string(kAccountColumns) + "subdomain = $1";
  return findBy(db, sql, subdomain);
}

bool isLoginLocked(store::Store& db, std::string_view ownerID, const runtime::Clock& clock) {
  try {
    std::optional<runtime::TimePoint> until;
    db.QueryRowNoRLS("SELECT failed_login_locked_until FROM owners WHERE id = $1", {ownerID}).Scan(until);
    return until && *until > clock.Now();
  } catch (const std::exception& e) {
    logging::Error("isLoginLocked", {{"owner", std::string(ownerID)}, {"err", e.what()}});
    return true;
  }
}

int recordFailedLogin(store::Store& db, std::string_view ownerID, const runtime::Clock& clock) {
  int count = 0;
  try {
    db.WithOwner(ownerID, [&](store::Querier& q) {
      q.QueryRow(
           "UPDATE owners SET failed_login_attempts = failed_login_attempts + 1 WHERE id = $1 "
           "RETURNING failed_login_attempts",
           {ownerID})
          .Scan(count);
      if (count >= kMaxFailedLogins) {
        const runtime::TimePoint until = clock.Now() + kLoginLockDuration;
        q.Exec("UPDATE owners SET failed_login_locked_until = $2 WHERE id = $1", {ownerID, until});
        logging::Warn("recordFailedLogin: account locked",
                      {{"owner_id", std::string(ownerID)}, {"until", store::FormatTime(until)}});
      }
    });
  } catch (const std::exception& e) {
    logging::Error("recordFailedLogin", {{"owner", std::string(ownerID)}, {"err", e.what()}});
    return 0;
  }
  return count;
}

namespace {

// The statements of one table of wrong passwords counted per account and client address: owners'
// in login_failures, portal profiles' in profile_login_failures.
struct FailureTable {
  std::string name, gate, prune, open, count, clear;
};

FailureTable failureTable(std::string_view name, std::string_view account) {
  const std::string t(name), a(account);
  return {
      t,
      "SELECT COALESCE(MAX(CASE WHEN client_key = $2 AND locked_until > $3 THEN 1 ELSE 0 END), 0), "
      "COALESCE(SUM(CASE WHEN client_key <> $2 AND last_failed_at > $4 THEN failures ELSE 0 END), 0) FROM " +
          t + " WHERE " + a + " = $1::uuid",
      // Pairs of the account idle for a day are forgotten, so the table holds recent attempts only.
      "DELETE FROM " + t + " WHERE " + a +
          " = $1::uuid AND last_failed_at < $2 AND (locked_until IS NULL OR locked_until < $3)",
      "INSERT INTO " + t + " (" + a +
          ", client_key, failures, last_failed_at) VALUES ($1::uuid, $2, 0, $3) ON CONFLICT (" + a +
          ", client_key) DO NOTHING",
      // Failures older than the window start the count afresh.
      "UPDATE " + t +
          " SET failures = CASE WHEN last_failed_at > $4 THEN failures + 1 ELSE 1 END, "
          "locked_until = CASE WHEN (CASE WHEN last_failed_at > $4 THEN failures + 1 ELSE 1 END) >= $5 THEN $6 "
          "ELSE locked_until END, last_failed_at = $3 WHERE " +
          a + " = $1::uuid AND client_key = $2 RETURNING failures",
      "DELETE FROM " + t + " WHERE " + a + " = $1::uuid AND client_key = $2",
  };
}

const FailureTable& ownerFailures() {
  static const FailureTable t = failureTable("login_failures", "owner_id");
  return t;
}

const FailureTable& profileFailures() {
  static const FailureTable t = failureTable("profile_login_failures", "tenant_profile_id");
  return t;
}

const FailureTable& adminFailures() {
  static const FailureTable t = failureTable("admin_login_failures", "admin_id");
  return t;
}

// The gate of the read's row: (pair locked, failures of the other addresses in the window).
PasswordGate gateOf(store::SingleRow row) {
  PasswordGate g;
  std::int64_t locked = 0, others = 0;
  row.Scan(locked, others);
  g.locked = locked != 0;
  if (others >= kMaxFailedLogins) {
    g.delay =
        std::min<std::chrono::milliseconds>(std::chrono::seconds(1 + others - kMaxFailedLogins), kMaxPasswordDelay);
  }
  return g;
}

// Counts one failure of the pair inside the caller's transaction; the pair's new count.
int countFailure(store::Querier& q, const FailureTable& t, std::string_view id, std::string_view client,
                 runtime::TimePoint now) {
  int count = 0;
  q.Exec(t.prune, {id, now - std::chrono::hours(24), now});
  q.Exec(t.open, {id, client, now});
  q.QueryRow(t.count, {id, client, now, now - kLoginLockDuration, kMaxFailedLogins, now + kLoginLockDuration})
      .Scan(count);
  return count;
}

void warnLocked(int count, std::string_view key, std::string_view id, std::string_view client) {
  if (count == kMaxFailedLogins)
    logging::Warn("sign-in locked for one address",
                  {{std::string(key), std::string(id)}, {"client", std::string(client)}});
}

}  // namespace

PasswordGate passwordGate(store::Store& db, std::string_view ownerID, std::string_view client,
                          const runtime::Clock& clock) {
  try {
    const auto now = clock.Now();
    return gateOf(db.QueryRowNoRLS(ownerFailures().gate, {ownerID, client, now, now - kLoginLockDuration}));
  } catch (const std::exception& e) {
    logging::Error("passwordGate", {{"owner", std::string(ownerID)}, {"err", e.what()}});
    return {.locked = true};
  }
}

int recordFailedPassword(store::Store& db, std::string_view ownerID, std::string_view client,
                         const runtime::Clock& clock) {
  int count = 0;
  try {
    db.WithAdmin([&](store::Querier& q) { count = countFailure(q, ownerFailures(), ownerID, client, clock.Now()); });
  } catch (const std::exception& e) {
    logging::Error("recordFailedPassword", {{"owner", std::string(ownerID)}, {"err", e.what()}});
    return 0;
  }
  warnLocked(count, "owner_id", ownerID, client);
  return count;
}

bool operatorLoginLocked(store::Store& db, std::string_view adminID, std::string_view client,
                         const runtime::Clock& clock) {
  const auto now = clock.Now();
  try {
    std::int64_t locked = 0;
    db.QueryRowNoRLS(
          "SELECT CASE WHEN EXISTS (SELECT 1 FROM admin_users WHERE id = $1::uuid AND login_locked_until > $3) "
          "OR EXISTS (SELECT 1 FROM admin_login_failures WHERE admin_id = $1::uuid AND client_key = $2 AND "
          "locked_until > $3) THEN 1 ELSE 0 END",
          {adminID, client, now})
        .Scan(locked);
    return locked != 0;
  } catch (const std::exception& e) {
    logging::Error("operatorLoginLocked", {{"admin_id", std::string(adminID)}, {"err", e.what()}});
    return true;
  }
}

int recordOperatorFailedPassword(store::Store& db, std::string_view adminID, std::string_view client,
                                 const runtime::Clock& clock) {
  const auto now = clock.Now();
  int count = 0;
  bool accountLocked = false;
  try {
    db.WithAdmin([&](store::Querier& q) {
      // The operator's row is taken first, so concurrent failures on several nodes count one after another.
      q.Exec("UPDATE admin_users SET login_locked_until = login_locked_until WHERE id = $1::uuid", {adminID});
      count = countFailure(q, adminFailures(), adminID, client, now);
      std::int64_t recent = 0;
      q.QueryRow(
           "SELECT COALESCE(SUM(failures), 0) FROM admin_login_failures WHERE admin_id = $1::uuid AND last_failed_at > $2",
           {adminID, now - kLoginLockDuration})
          .Scan(recent);
      if (recent >= kMaxOperatorAccountFailures)
        accountLocked = q.Exec(
                            "UPDATE admin_users SET login_locked_until = $2 WHERE id = $1::uuid AND "
                            "(login_locked_until IS NULL OR login_locked_until <= $3)",
                            {adminID, now + kLoginLockDuration, now}) == 1;
    });
  } catch (const std::exception& e) {
    logging::Error("recordOperatorFailedPassword", {{"admin_id", std::string(adminID)}, {"err", e.what()}});
    return 0;
  }
  if (count == kMaxFailedLogins)
    logging::Warn("console sign-in locked for one address",
                  {{"admin_id", std::string(adminID)}, {"client", std::string(client)}});
  if (accountLocked) logging::Warn("console sign-in locked for the operator", {{"admin_id", std::string(adminID)}});
  return count;
}

void clearOperatorFailedPasswords(store::Store& db, std::string_view adminID, std::string_view client) {
  try {
    db.ExecNoRLS(adminFailures().clear, {adminID, client});
  } catch (const std::exception& e) {
    logging::Error("clearOperatorFailedPasswords", {{"admin_id", std::string(adminID)}, {"err", e.what()}});
  }
}

void clearFailedPasswords(store::Store& db, std::string_view ownerID, std::string_view client) {
  try {
    db.ExecNoRLS(ownerFailures().clear, {ownerID, client});
  } catch (const std::exception& e) {
    logging::Error("clearFailedPasswords", {{"owner", std::string(ownerID)}, {"err", e.what()}});
  }
}

PasswordGate profilePasswordGate(store::Store& db, std::string_view profileID, std::string_view client,
                                 const runtime::Clock& clock) {
  PasswordGate g;
  try {
    db.WithProfile(profileID, [&](store::Querier& q) {
      const auto now = clock.Now();
      g = gateOf(q.QueryRow(profileFailures().gate, {profileID, client, now, now - kLoginLockDuration}));
    });
  } catch (const std::exception& e) {
    logging::Error("profilePasswordGate", {{"profile", std::string(profileID)}, {"err", e.what()}});
    return {.locked = true};
  }
  return g;
}

int recordFailedProfilePassword(store::Store& db, std::string_view profileID, std::string_view client,
                                const runtime::Clock& clock) {
  int count = 0;
  try {
    db.WithProfile(profileID, [&](store::Querier& q) {
      count = countFailure(q, profileFailures(), profileID, client, clock.Now());
    });
  } catch (const std::exception& e) {
    logging::Error("recordFailedProfilePassword", {{"profile", std::string(profileID)}, {"err", e.what()}});
    return 0;
  }
  warnLocked(count, "profile_id", profileID, client);
  return count;
}

void clearFailedProfilePasswords(store::Store& db, std::string_view profileID, std::string_view client) {
  try {
    db.WithProfile(profileID, [&](store::Querier& q) { q.Exec(profileFailures().clear, {profileID, client}); });
  } catch (const std::exception& e) {
    logging::Error("clearFailedProfilePasswords", {{"profile", std::string(profileID)}, {"err", e.what()}});
  }
}

void resetFailedLogins(store::Store& db, std::string_view ownerID) {
  try {
    db.WithOwner(ownerID, [&](store::Querier& q) {
      q.Exec(
          "UPDATE owners SET failed_login_attempts = 0, failed_totp_attempts = 0, "
          "failed_login_locked_until = NULL WHERE id = $1",
          {ownerID});
    });
  } catch (const std::exception& e) {
    logging::Error("resetFailedLogins", {{"owner", std::string(ownerID)}, {"err", e.what()}});
  }
}

}  // namespace auth
