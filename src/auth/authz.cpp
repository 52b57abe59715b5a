// Share and owner-lock lookups.
#include "auth/authz.h"

#include "auth/stored_secrets.h"
#include "store/store.h"

namespace auth {

// The result travels out of the callback through the captured s and found. All refusals end as the
// same NoActiveShare, so a caller cannot tell an unknown token from a revoked or expired one.
ActiveShare ShareByToken(store::Store& db, std::string_view token, const runtime::Clock& clock) {
  if (token.empty()) throw NoActiveShare();
  ActiveShare s;
  bool found = false;
  try {
    db.WithAdmin([&](store::Querier& q) {
      // Only the token's hash is stored.
      found =
          q.QueryRow(
               "SELECT id::text, owner_id::text, recipient_email, COALESCE(recipient_name, ''), role, expires_at FROM owner_shares "
               "WHERE share_token = $1 AND revoked_at IS NULL AND (expires_at IS NULL OR expires_at > $2)",
               {ShareTokenHash(token), clock.Now()})
              .TryScan(s.ID, s.FromOwnerID, s.RecipientEmail, s.RecipientName, s.Role, s.ExpiresAt);
    });
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("authz.ShareByToken: ") + e.what());
  }
  // Thrown outside the try on purpose: NoActiveShare is itself a std::exception, so the catch
  // above would turn it into a plain runtime_error and callers could no longer tell "no share"
  // from a failing database.
  if (!found) throw NoActiveShare();
  return s;
}

OwnerLockState OwnerLock(store::Store& db, std::string_view ownerID, const runtime::Clock& clock) {
  // Stands before the try, so the prefix is not added a second time by the catch.
  if (ownerID.empty()) throw std::runtime_error("authz.OwnerLock: empty ownerID");
  bool locked = false;
  std::string reason;
  std::optional<runtime::TimePoint> until;
  try {
    db.WithAdmin([&](store::Querier& q) {
      // Scan, unlike TryScan above, throws when no row comes back, so a missing account is an
      // error and never reads as an unlocked one.
      q.QueryRow(
           "SELECT locked_at IS NOT NULL, COALESCE(locked_reason, ''), failed_login_locked_until "
           "FROM owners WHERE id = $1",
           {ownerID})
          .Scan(locked, reason, until);
    });
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("authz.OwnerLock: ") + e.what());
  }
  OwnerLockState st;
  st.AdminLocked = locked;
  // The reason is passed on only while suspended; text left in the row without locked_at is
  // dropped.
  if (locked) st.AdminLockedReason = reason;
  // The comparison is strict: a lock ending exactly now is over, and LoginUnlockAt then keeps its
  // epoch default.
  if (until && *until > clock.Now()) {
    st.LoginLocked = true;
    st.LoginUnlockAt = *until;
  }
  return st;
}

}  // namespace auth
