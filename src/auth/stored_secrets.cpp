// Sealed second-factor secrets and hashed share tokens, and their start-up steps.
#include "auth/stored_secrets.h"

#include <utility>
#include <vector>

#include "auth/token.h"
#include "crypto/crypto.h"
#include "runtime/log.h"
#include "runtime/sha256.h"
#include "store/store.h"

namespace auth {
namespace {

// The SQL pattern 'totp1:%' in SealClearTOTPSecrets repeats this text, so the two must change
// together or sealed rows would be picked up and sealed again.
constexpr std::string_view kSealedPrefix = "totp1:";

// The label gives these secrets a key of their own, apart from the link-token keys derived from
// the same server secret. Changing it would leave the values already stored unreadable.
std::string totpKey(std::string_view serverSecret) {
  return crypto::DeriveHKDFKey(serverSecret, "tallowbrook:totp-secret");
}

// Upper-case digits are refused because Sha256Hex output is lower-case; a 48-character link token
// already fails on length.
bool isHashHex(std::string_view s) {
  if (s.size() != 64) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

// Sealing the same secret twice gives different texts, so stored values cannot be compared with
// each other; they have to be opened.
std::string SealTOTPSecret(std::string_view secret, std::string_view serverSecret) {
  return std::string(kSealedPrefix) + crypto::Encrypt(secret, totpKey(serverSecret));
}

// Looks at the prefix alone. Whether the rest opens is known only after OpenTOTPSecret.
bool IsSealedTOTPSecret(std::string_view stored) { return stored.starts_with(kSealedPrefix); }

std::optional<std::string> OpenTOTPSecret(std::string_view stored, std::string_view serverSecret) {
  if (!IsSealedTOTPSecret(stored)) return std::nullopt;
  try {
    // Only crypto::Error becomes "nothing"; other exceptions go on to the caller.
    return crypto::Decrypt(stored.substr(kSealedPrefix.size()), totpKey(serverSecret));
  } catch (const crypto::Error&) {
    return std::nullopt;
  }
}

int SealClearTOTPSecrets(store::Store& db, std::string_view serverSecret) {
  int sealed = 0;
  db.WithAdmin([&](store::Querier& q) {
    // The rows are collected first and updated after the result has been read to its end.
    std::vector<std::pair<std::string, std::string>> clear;
    auto rows = q.Query(
        "SELECT id::text, totp_secret FROM owners WHERE totp_secret IS NOT NULL AND totp_secret <> '' AND "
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
  // Adds up the row counts of the updates, so a row whose secret changed in between adds 0.
  return sealed;
}

std::string ShareTokenHash(std::string_view token) { return runtime::Sha256Hex(token); }

// The same secret, purpose and subject give the same token each time, which is why a page can show
// it again without its being stored. A different purpose means a different key, so equal subjects
// do not share a token.
std::string DerivedLinkToken(std::string_view serverSecret, std::string_view purpose, std::string_view subject) {
  const std::string key = crypto::DeriveHKDFKey(serverSecret, "tallowbrook:" + std::string(purpose));
  const std::string mac = HmacSHA256(key, subject);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // Uses 24 of the 32 bytes of the HMAC, two digits each, hence 48 characters. That length also
  // keeps isHashHex from taking such a token for a stored hash.
  for (size_t i = 0; i < 24; ++i) {
    // char may be signed; without the cast a byte from 0x80 up would shift to a negative index. As
    // unsigned, 0xaf gives 'a' and then 'f'.
    const auto c = static_cast<unsigned char>(mac[i]);
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

int HashClearShareTokens(store::Store& db) {
  int hashed = 0;
  // Table and token column; each row is told by its id.
  static constexpr std::pair<std::string_view, std::string_view> kTables[] = {{"owner_shares", "share_token"},
                                                                              {"profile_shares", "share_token"},
                                                                              {"invite_refs", "token"},
                                                                              {"bond_refund_claims", "response_token"}};
  db.WithAdmin([&](store::Querier& q) {
    // Table and column names cannot be bound as parameters, so they are joined into the SQL from
    // the constant list above; ids and tokens are bound.
    for (const auto& [table, column] : kTables) {
      std::vector<std::pair<std::string, std::string>> clear;
      auto rows = q.Query("SELECT id::text, " + std::string(column) + " FROM " + std::string(table) + " WHERE " +
                          std::string(column) + " IS NOT NULL AND " + std::string(column) + " <> ''");
      while (rows.Next()) {
        std::string id, token;
        rows.Scan(id, token);
        // A stored hash is 64 lower-case hex characters; no token as mailed has that form.
        if (!isHashHex(token)) clear.emplace_back(std::move(id), std::move(token));
      }
      // The old token in the condition means a row changed since the read is left alone and not
      // counted.
      const std::string update = "UPDATE " + std::string(table) + " SET " + std::string(column) +
                                 " = $3 WHERE id = $1::uuid AND " + std::string(column) + " = $2";
      for (const auto& [id, token] : clear)
        hashed += static_cast<int>(q.Exec(update, {id, token, ShareTokenHash(token)}));
    }
  });
  return hashed;
}

}  // namespace auth
