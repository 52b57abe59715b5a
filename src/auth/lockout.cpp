// Sign-in account rows and the lockout.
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
      q.QueryRow("UPDATE owners SET failed_login_attempts = failed_login_attempts + 1 WHERE id = $1 "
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

PasswordGate passwordGate(store::Store& db, std::string_view ownerID, std::string_view client, const runtime::Clock& clock) {
  PasswordGate g;
  const auto now = clock.Now();
  try {
    std::int64_t locked = 0, others = 0;
    db.QueryRowNoRLS("SELECT COALESCE(MAX(CASE WHEN client_key = $2 AND locked_until > $3 THEN 1 ELSE 0 END), 0), "
                     "COALESCE(SUM(CASE WHEN client_key <> $2 AND last_failed_at > $4 THEN failures ELSE 0 END), 0) "
                     "FROM login_failures WHERE owner_id = $1::uuid",
                     {ownerID, client, now, now - kLoginLockDuration})
        .Scan(locked, others);
    g.locked = locked != 0;
    if (others >= kMaxFailedLogins) {
      const auto doublings = std::min<std::int64_t>(others - kMaxFailedLogins, 3);
      g.delay = std::min<std::chrono::milliseconds>(std::chrono::seconds(1) * (std::int64_t{1} << doublings), kMaxPasswordDelay);
    }
  } catch (const std::exception& e) {
    logging::Error("passwordGate", {{"owner", std::string(ownerID)}, {"err", e.what()}});
    g.locked = true;
  }
  return g;
}

namespace {

// One wrong password of an account (idColumn of table) from the address, in the caller's
// transaction: the pair's count within the window goes up, and the fifth locks the pair.
int countFailedPassword(store::Querier& q, std::string_view table, std::string_view idColumn, std::string_view id,
                        std::string_view client, runtime::TimePoint now) {
  const std::string t(table), col(idColumn);
  // Pairs of the account idle for a day are forgotten, so the table holds recent attempts only.
  q.Exec("DELETE FROM " + t + " WHERE " + col + " = $1::uuid AND last_failed_at < $2 AND "
         "(locked_until IS NULL OR locked_until < $3)",
         {id, now - std::chrono::hours(24), now});
  q.Exec("INSERT INTO " + t + " (" + col + ", client_key, failures, last_failed_at) VALUES ($1::uuid, $2, 0, $3) "
         "ON CONFLICT (" + col + ", client_key) DO NOTHING",
         {id, client, now});
  // Failures older than the window start the count afresh.
  int count = 0;
  q.QueryRow("UPDATE " + t + " SET failures = CASE WHEN last_failed_at > $4 THEN failures + 1 ELSE 1 END, "
             "locked_until = CASE WHEN (CASE WHEN last_failed_at > $4 THEN failures + 1 ELSE 1 END) >= $5 THEN $6 "
             "ELSE locked_until END, last_failed_at = $3 WHERE " + col + " = $1::uuid AND client_key = $2 RETURNING failures",
             {id, client, now, now - kLoginLockDuration, kMaxFailedLogins, now + kLoginLockDuration})
      .Scan(count);
  return count;
}

}  // namespace

int recordFailedPassword(store::Store& db, std::string_view ownerID, std::string_view client, const runtime::Clock& clock) {
  const auto now = clock.Now();
  int count = 0;
  try {
    db.WithAdmin([&](store::Querier& q) { count = countFailedPassword(q, "login_failures", "owner_id", ownerID, client, now); });
  } catch (const std::exception& e) {
    logging::Error("recordFailedPassword", {{"owner", std::string(ownerID)}, {"err", e.what()}});
    return 0;
  }
  if (count == kMaxFailedLogins)
    logging::Warn("sign-in locked for one address", {{"owner_id", std::string(ownerID)}, {"client", std::string(client)}});
  return count;
}

bool operatorLoginLocked(store::Store& db, std::string_view adminID, std::string_view client, const runtime::Clock& clock) {
  const auto now = clock.Now();
  try {
    std::int64_t locked = 0;
    db.QueryRowNoRLS("SELECT CASE WHEN EXISTS (SELECT 1 FROM admin_users WHERE id = $1::uuid AND login_locked_until > $3) "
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
      count = countFailedPassword(q, "admin_login_failures", "admin_id", adminID, client, now);
      std::int64_t recent = 0;
      q.QueryRow("SELECT COALESCE(SUM(failures), 0) FROM admin_login_failures WHERE admin_id = $1::uuid AND last_failed_at > $2",
                 {adminID, now - kLoginLockDuration})
          .Scan(recent);
      if (recent >= kMaxOperatorAccountFailures)
        accountLocked = q.Exec("UPDATE admin_users SET login_locked_until = $2 WHERE id = $1::uuid AND "
                               "(login_locked_until IS NULL OR login_locked_until <= $3)",
                               {adminID, now + kLoginLockDuration, now}) == 1;
    });
  } catch (const std::exception& e) {
    logging::Error("recordOperatorFailedPassword", {{"admin_id", std::string(adminID)}, {"err", e.what()}});
    return 0;
  }
  if (count == kMaxFailedLogins)
    logging::Warn("console sign-in locked for one address", {{"admin_id", std::string(adminID)}, {"client", std::string(client)}});
  if (accountLocked) logging::Warn("console sign-in locked for the operator", {{"admin_id", std::string(adminID)}});
  return count;
}

void clearOperatorFailedPasswords(store::Store& db, std::string_view adminID, std::string_view client) {
  try {
    db.ExecNoRLS("DELETE FROM admin_login_failures WHERE admin_id = $1::uuid AND client_key = $2", {adminID, client});
  } catch (const std::exception& e) {
    logging::Error("clearOperatorFailedPasswords", {{"admin_id", std::string(adminID)}, {"err", e.what()}});
  }
}

void clearFailedPasswords(store::Store& db, std::string_view ownerID, std::string_view client) {
  try {
    db.ExecNoRLS("DELETE FROM login_failures WHERE owner_id = $1::uuid AND client_key = $2", {ownerID, client});
  } catch (const std::exception& e) {
    logging::Error("clearFailedPasswords", {{"owner", std::string(ownerID)}, {"err", e.what()}});
  }
}

void resetFailedLogins(store::Store& db, std::string_view ownerID) {
  try {
    db.WithOwner(ownerID, [&](store::Querier& q) {
      q.Exec("UPDATE owners SET failed_login_attempts = 0, failed_totp_attempts = 0, "
             "failed_login_locked_until = NULL WHERE id = $1",
             {ownerID});
    });
  } catch (const std::exception& e) {
    logging::Error("resetFailedLogins", {{"owner", std::string(ownerID)}, {"err", e.what()}});
  }
}

}  // namespace auth
