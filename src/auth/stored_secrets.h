// Secrets that sign-in keeps in the database, never in the clear: second-factor (TOTP) secrets
// sealed with AES-256-GCM under a key derived from the server secret, and share-link tokens kept
// as their SHA-256. With the start-up steps that bring rows written before into that form.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace store {
class Store;
}

namespace auth {

// A second-factor secret as stored: "totp1:" and the sealed text (lower-case hex).
std::string SealTOTPSecret(std::string_view secret, std::string_view serverSecret);

// The secret of a stored value; nothing when the value is not sealed (a clear secret is never
// trusted) or does not open under this server's key (altered, or sealed by another server).
std::optional<std::string> OpenTOTPSecret(std::string_view stored, std::string_view serverSecret);

bool IsSealedTOTPSecret(std::string_view stored);

// Start-up step: seals every owner's second-factor secret that is still clear. Returns the
// number sealed; a second run finds none. A row changed meanwhile is left for the next start.
int SealClearTOTPSecrets(store::Store& db, std::string_view serverSecret);

// How a share link's token is stored and looked up: lower-case hex of its SHA-256.
std::string ShareTokenHash(std::string_view token);

// A link token that its owner's page can show again while the database keeps only its hash
// (ShareTokenHash): 48 lower-case hex characters keyed by the server secret over a purpose and the
// row it opens ("the share's id", "the claim's id at its proposal time").
std::string DerivedLinkToken(std::string_view serverSecret, std::string_view purpose, std::string_view subject);

// The link token of an applicant's profile share.
inline std::string ProfileShareToken(std::string_view serverSecret, std::string_view shareID) {
  return DerivedLinkToken(serverSecret, "profile-share-link", shareID);
}
// What profile_shares.share_token holds for the share: ShareTokenHash of its token.
inline std::string ProfileShareTokenHash(std::string_view serverSecret, std::string_view shareID) {
  return ShareTokenHash(ProfileShareToken(serverSecret, shareID));
}

// Start-up step: replaces every link token still stored as written (owner shares, applicants'
// profile shares, applicant invitations, bond refund proposals) by its hash, so links mailed before keep working.
// Returns the number hashed; a second run finds none.
int HashClearShareTokens(store::Store& db);

}  // namespace auth
