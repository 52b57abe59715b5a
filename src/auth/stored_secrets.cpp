// Sealed second-factor secrets and hashed share tokens, and their start-up steps.
#include "auth/stored_secrets.h"

#include <openssl/sha.h>

#include <utility>
#include <vector>

#include "crypto/crypto.h"
#include "runtime/log.h"
#include "store/store.h"

namespace auth {
namespace {

constexpr std::string_view kSealedPrefix = "totp1:";

std::string totpKey(std::string_view serverSecret) { return crypto::DeriveHKDFKey(serverSecret, "tallowbrook:totp-secret"); }

bool isHashHex(std::string_view s) {
  if (s.size() != 64) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

std::string SealTOTPSecret(std::string_view secret, std::string_view serverSecret) {
  return std::string(kSealedPrefix) + crypto::Encrypt(secret, totpKey(serverSecret));
}

bool IsSealedTOTPSecret(std::string_view stored) { return stored.starts_with(kSealedPrefix); }

std::optional<std::string> OpenTOTPSecret(std::string_view stored, std::string_view serverSecret) {
  if (!IsSealedTOTPSecret(stored)) return std::nullopt;
  try {
    return crypto::Decrypt(stored.substr(kSealedPrefix.size()), totpKey(serverSecret));
  } catch (const crypto::Error&) {
    return std::nullopt;
  }
}

int SealClearTOTPSecrets(store::Store& db, std::string_view serverSecret) {
  int sealed = 0;
  db.WithAdmin([&](store::Querier& q) {
    std::vector<std::pair<std::string, std::string>> clear;
    auto rows = q.Query("SELECT id::text, totp_secret FROM owners WHERE totp_secret IS NOT NULL AND totp_secret <> '' AND "
                        "totp_secret NOT LIKE 'totp1:%'");
    while (rows.Next()) {
      std::string id, secret;
      rows.Scan(id, secret);
      clear.emplace_back(std::move(id), std::move(secret));
    }
    // Compared with the value read, so a secret set up meanwhile is not overwritten.
    for (const auto& [id, secret] : clear)
      sealed += static_cast<int>(q.Exec("UPDATE owners SET totp_secret = $3 WHERE id = $1::uuid AND totp_secret = $2",
                                        {id, secret, SealTOTPSecret(secret, serverSecret)}));
  });
  return sealed;
}

std::string ShareTokenHash(std::string_view token) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(token.data()), token.size(), md);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * sizeof md);
  for (unsigned char c : md) out += kHex[c >> 4], out += kHex[c & 15];
  return out;
}

int HashClearShareTokens(store::Store& db) {
  int hashed = 0;
  db.WithAdmin([&](store::Querier& q) {
    std::vector<std::pair<std::string, std::string>> clear;
    auto rows = q.Query("SELECT id::text, share_token FROM owner_shares");
    while (rows.Next()) {
      std::string id, token;
      rows.Scan(id, token);
      // A stored hash is 64 lower-case hex characters; a token as mailed is 43 URL-safe base64 ones.
      if (!isHashHex(token)) clear.emplace_back(std::move(id), std::move(token));
    }
    for (const auto& [id, token] : clear)
      hashed += static_cast<int>(q.Exec("UPDATE owner_shares SET share_token = $3 WHERE id = $1::uuid AND share_token = $2",
                                        {id, token, ShareTokenHash(token)}));
  });
  return hashed;
}

}  // namespace auth
