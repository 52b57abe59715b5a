// Sign-in account rows and the lockout.
#include "auth/lockout.h"

#include "auth/sessions.h"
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
        // Someone is guessing the password: whoever holds a session of the account loses it too.
        EndAllSessions(q, ownerID);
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
