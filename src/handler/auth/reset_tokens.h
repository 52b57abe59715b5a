// Password-reset tokens: one-hour, single-use links kept only as the SHA-256 of their 32 random
// bytes in password_reset_tokens. Shared by the landlord reset and (later) the applicant portal's.
// Every statement runs outside any owner scope: the person resetting is not signed in.
#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace store {
class Store;
}

namespace handler {

// A token that cannot be used: "invalid token format", "token not found or expired",
// "token invalid or expired: store: not found".
class ResetTokenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ResetToken {
  std::string Token;  // 64 lower-case hex characters of the 32 raw bytes: the link carries it
  std::string Hash;   // 64 lower-case hex characters of SHA-256 over the raw bytes: the row keeps it
};

// A new token from the system's random source. Throws "generate token: ..." when it fails.
ResetToken generateResetToken();

// The stored hash of a link token (either letter case); nothing when it is not 32 bytes of hex.
std::optional<std::string> resetTokenHash(std::string_view token);

// Stores an owner's token valid one hour from the database's now, after marking every open token
// of the owner used (so only the newest link works). The supersede is best effort; the insert's
// failure throws.
void storeResetToken(store::Store& db, std::string_view ownerID, std::string_view hash);

// The same for an applicant profile's token (profile_id set, owner_id none).
void storeProfileResetToken(store::Store& db, std::string_view profileID, std::string_view hash);

// Whether the token is usable, without spending it. Throws ResetTokenError: "invalid token format"
// (no database access) or "token not found or expired" (also when the read fails).
void verifyResetToken(store::Store& db, std::string_view token);

// The kind of account a spend is for: a token of another kind matches no row and stays usable.
enum class ResetAccount { Owner, Profile };

struct SpentResetToken {
  std::string OwnerID;
  std::string ProfileID;
};

// Whose a usable token is (owner or profile id, the other empty), without spending it; nothing
// for a malformed, unknown, spent or expired token, or when the read fails.
std::optional<SpentResetToken> liveResetToken(store::Store& db, std::string_view token);

// Spends a usable token of the kind in one conditional UPDATE ... RETURNING, so of two concurrent
// spends one wins. Throws ResetTokenError: "invalid token format", or "token invalid or expired: "
// with the store's error (a missing row: "store: not found").
SpentResetToken useResetTokenGeneric(store::Store& db, std::string_view token, ResetAccount kind);

// The landlord application's spend: an owner token's owner id.
std::string useResetToken(store::Store& db, std::string_view token);

// Whether the owner has an open token issued less than a minute ago (an open token expiring more
// than 59 but at most 60 minutes from now); longer-lived tokens of other features do not count.
bool hasFreshResetToken(store::Store& db, std::string_view ownerID);

}  // namespace handler
