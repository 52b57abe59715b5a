// The account row a sign-in checks, and the lockouts: wrong passwords are counted per account and
// client address, so five from one address lock that address out of the account for 15 minutes
// while other addresses are only slowed; wrong second-factor codes (given after the right
// password) are counted on the account. No failure ends a session that is already open.
#pragma once
#include <chrono>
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

// Counts one wrong second-factor code on the account in one transaction of the owner's scope
// and, at the fifth and every later one, locks the account for 15 minutes from now. Sessions
// already open stay open. Returns the new count (0 when it failed; the failure is logged).
int recordFailedLogin(store::Store& db, std::string_view ownerID, const runtime::Clock& clock);

// What a password attempt for an account from a client address meets before the password is
// checked: the pair locked (answered as a wrong password, not counted), or a wait that grows with
// the failures other addresses made in the last 15 minutes (1 s at five, a second more for each
// further one, at most 3 s). The answer is held for it, not a thread (http::Response::HoldFor),
// and the ceiling keeps the account's own holder, signing in from a new address while someone
// guesses from many, within a few seconds.
struct PasswordGate {
  bool locked = false;
  std::chrono::milliseconds delay{0};
};
inline constexpr auto kMaxPasswordDelay = std::chrono::seconds(3);

// A failed read counts as locked, so a database fault never lets a guess through.
PasswordGate passwordGate(store::Store& db, std::string_view ownerID, std::string_view client,
                          const runtime::Clock& clock);

// Counts one wrong password for the account from the address; the fifth within 15 minutes locks
// the pair for 15 minutes. Returns the pair's new count (0 when it failed; the failure is logged).
int recordFailedPassword(store::Store& db, std::string_view ownerID, std::string_view client,
                         const runtime::Clock& clock);

// Forgets the address's failures for the account once it gave the right password; a failure is
// logged and otherwise ignored.
void clearFailedPasswords(store::Store& db, std::string_view ownerID, std::string_view client);

// The same lockout for the portal profiles (applicants, tenants and tradespeople, who all sign in
// as tenant_profiles rows), counted in profile_login_failures within the profile's own scope.
// Each behaves as its owner-account counterpart above.
PasswordGate profilePasswordGate(store::Store& db, std::string_view profileID, std::string_view client,
                                 const runtime::Clock& clock);
int recordFailedProfilePassword(store::Store& db, std::string_view profileID, std::string_view client,
                                const runtime::Clock& clock);
void clearFailedProfilePasswords(store::Store& db, std::string_view profileID, std::string_view client);

// ---- console operators ----
// The same per-address count for operators (admin_login_failures), and a lock of the operator
// itself (admin_users.login_locked_until) once ten wrong passwords from any addresses fell within
// 15 minutes. A locked attempt is answered as a wrong password and not counted.
inline constexpr int kMaxOperatorAccountFailures = 10;

// True when the pair or the operator is locked now. A failed read counts as locked.
bool operatorLoginLocked(store::Store& db, std::string_view adminID, std::string_view client,
                         const runtime::Clock& clock);

// Counts one wrong password for the operator from the address (the fifth within 15 minutes locks
// the pair for 15 minutes) and locks the operator for 15 minutes when the failures of the last 15
// minutes reach ten. Returns the pair's new count (0 when it failed; the failure is logged).
int recordOperatorFailedPassword(store::Store& db, std::string_view adminID, std::string_view client,
                                 const runtime::Clock& clock);

// Forgets the address's failures for the operator once it gave the right password (the operator's
// own lock stays); a failure is logged and otherwise ignored.
void clearOperatorFailedPasswords(store::Store& db, std::string_view adminID, std::string_view client);

// Sets both failure counters to 0 and clears the lock; a failure is logged and otherwise ignored.
void resetFailedLogins(store::Store& db, std::string_view ownerID);

}  // namespace auth
