// Access questions asked before any owner is known to a request, read across all accounts in the
// operator scope: which active share a share link opens, and whether an account is locked.
#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "runtime/clock.h"

namespace store {
class Store;
}

namespace auth {

struct ActiveShare {
  std::string ID;
  std::string FromOwnerID;
  std::string RecipientEmail;
  std::string RecipientName;  // empty when the share names nobody
  std::string Role;
  std::optional<runtime::TimePoint> ExpiresAt;  // shares are written with one; none when absent
};

struct OwnerLockState {
  bool AdminLocked = false;            // locked_at set: suspended by an administrator
  std::string AdminLockedReason;       // locked_reason while suspended, else empty
  bool LoginLocked = false;            // failed_login_locked_until later than now
  runtime::TimePoint LoginUnlockAt{};  // that lock's end while LoginLocked, else the epoch
};

// No share matches the token, or it was revoked or has expired.
class NoActiveShare : public std::runtime_error {
 public:
  NoActiveShare() : std::runtime_error("authz: no active share") {}
};

// The active share of a share link's token. Throws NoActiveShare, or std::runtime_error
// "authz.ShareByToken: <cause>" when the database fails.
ActiveShare ShareByToken(store::Store& db, std::string_view token,
                         const runtime::Clock& clock = runtime::SystemClock());

// The lock state of an account. Throws std::runtime_error "authz.OwnerLock: <cause>" for an empty
// id, a missing row ("... store: not found") or a failing database.
OwnerLockState OwnerLock(store::Store& db, std::string_view ownerID,
                         const runtime::Clock& clock = runtime::SystemClock());

}  // namespace auth
