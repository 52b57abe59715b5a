// The account row a sign-in checks, and the lockout shared by the password, second-factor and
// API sign-ins: five consecutive failures lock the account for 15 minutes.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "runtime/clock.h"

namespace store {
class Store;
}

namespace auth {

inline constexpr int kMaxFailedLogins = 5;
inline constexpr auto kLoginLockDuration = std::chrono::minutes(15);

// Everything a sign-in decides on, read in one statement so that no later check can be skipped
// by a failed read of its own.
struct LoginAccount {
  std::string id;
  std::string email;
  std::string fullName;
  std::string passwordHash;  // empty when none is set
  int passwordPeppered = 0;
  bool totpEnabled = false;
  std::optional<runtime::TimePoint> lockedUntil;  // failed_login_locked_until
  bool emailVerified = false;
  bool deletionRequested = false;
  bool adminLocked = false;  // locked_at set: suspended by an administrator

  bool LoginLocked(runtime::TimePoint now) const { return lockedUntil && *lockedUntil > now; }
};

// The account with exactly this e-mail / this subdomain, outside any owner scope. Nothing when
// there is none; a failing database throws store::Error.
std::optional<LoginAccount> FindLoginAccountByEmail(store::Store& db, std::string_view email);
std::optional<LoginAccount> FindLoginAccountBySubdomain(store::Store& db, std::string_view subdomain);

// True while failed_login_locked_until lies in the future. A failed read counts as locked, so a
// database fault never lets a locked account through.
bool isLoginLocked(store::Store& db, std::string_view ownerID, const runtime::Clock& clock);

// Counts one failure in one transaction of the owner's scope and, at the fifth and every later
// one, locks the account for 15 minutes from now and ends every session of the account. Returns the new count (0 when it failed; the
// failure is logged).
int recordFailedLogin(store::Store& db, std::string_view ownerID, const runtime::Clock& clock);

// Sets both failure counters to 0 and clears the lock; a failure is logged and otherwise ignored.
void resetFailedLogins(store::Store& db, std::string_view ownerID);

}  // namespace auth
