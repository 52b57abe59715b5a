// Password-reset tokens: generation, storage, the check and the one-statement spend.
#include "handler/auth/reset_tokens.h"

#include "runtime/ids.h"
#include "runtime/sha256.h"
#include "store/store.h"

namespace handler {
namespace {

// Makes reset tokens and moves their rows from open to used. Generation draws 32 random bytes and
// returns them as hex together with their hash; storing closes the account's open rows, then
// inserts the new hash. A token coming back from a link is decoded and hashed again by
// resetTokenHash, and that hash finds the row. The checks and the spend share one condition,
// unused and not yet expired by the database's clock, so they agree on which tokens still work.
std::string sha256Hex(const unsigned char* bytes, size_t n) {
  return runtime::Sha256Hex(std::string_view(reinterpret_cast<const char*>(bytes), n));
}

// Gives 0 to 15 for a hex digit of either case ('b' and 'B' both give 11) and -1 for anything
// else, so a caller must test the sign before combining two digits.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Turns a malformed token into the exception that verifyResetToken and useResetTokenGeneric
// promise, before either reaches the database. liveResetToken calls resetTokenHash itself because
// it answers with nothing instead.
std::string hashOrThrow(std::string_view token) {
  auto hash = resetTokenHash(token);
  if (!hash) throw ResetTokenError("invalid token format");
  return *hash;
}

}  // namespace

ResetToken generateResetToken() {
  unsigned char raw[32];
  try {
    runtime::RandomBytes(raw, sizeof raw);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("generate token: ") + e.what());
  }
  // The hash covers the raw bytes, not their hex text. resetTokenHash must do the same, or no link
  // would find its row.
  return {runtime::Hex(std::string_view(reinterpret_cast<const char*>(raw), sizeof raw)), sha256Hex(raw, sizeof raw)};
}

std::optional<std::string> resetTokenHash(std::string_view token) {
  // The exact length is checked first because the loop reads up to index 63.
  if (token.size() != 64) return std::nullopt;
  unsigned char raw[32];
  for (size_t i = 0; i < 32; ++i) {
    int hi = hexDigit(token[2 * i]), lo = hexDigit(token[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // For example, "4f" gives 4 * 16 + 15 = 79.
    raw[i] = static_cast<unsigned char>(hi * 16 + lo);
  }
  return sha256Hex(raw, sizeof raw);
}

void storeResetToken(store::Store& db, std::string_view ownerID, std::string_view hash) {
  const std::string owner = store::NormalizeID(ownerID);
  try {
    // Runs before the insert: the other way round it would mark the new row used as well.
    db.ExecNoRLS("UPDATE password_reset_tokens SET used_at = NOW() WHERE owner_id = $1::uuid AND used_at IS NULL",
                 {owner});
  } catch (const store::Error&) {
    // Older links then stay usable beside the new one until they expire.
  }
  // Outside the try, so a failed insert reaches the caller: a link without a row could not be
  // used.
  db.ExecNoRLS(
      "INSERT INTO password_reset_tokens (owner_id, token_hash, expires_at) "
      "VALUES ($1::uuid, $2, NOW() + INTERVAL '1 hour')",
      {owner, std::string(hash)});
}

void storeProfileResetToken(store::Store& db, std::string_view profileID, std::string_view hash) {
  const std::string profile = store::NormalizeID(profileID);
  try {
    // Matches on profile_id, so open owner tokens are left alone.
    db.ExecNoRLS("UPDATE password_reset_tokens SET used_at = NOW() WHERE profile_id = $1::uuid AND used_at IS NULL",
                 {profile});
  } catch (const store::Error&) {
    // Older links then stay usable beside the new one until they expire.
  }
  db.ExecNoRLS(
      "INSERT INTO password_reset_tokens (profile_id, token_hash, expires_at) "
      "VALUES ($1::uuid, $2, NOW() + INTERVAL '1 hour')",
      {profile, std::string(hash)});
}

std::optional<SpentResetToken> liveResetToken(store::Store& db, std::string_view token) {
  auto hash = resetTokenHash(token);
  if (!hash) return std::nullopt;
  SpentResetToken out;
  try {
    if (!db.QueryRowNoRLS(
               "SELECT COALESCE(owner_id::text, ''), COALESCE(profile_id::text, '') FROM password_reset_tokens "
               "WHERE token_hash = $1 AND used_at IS NULL AND expires_at > NOW()",
               {*hash})
             .TryScan(out.OwnerID, out.ProfileID))
      return std::nullopt;
  } catch (const store::Error&) {
    return std::nullopt;
  }
  return out;
}

void verifyResetToken(store::Store& db, std::string_view token) {
  const std::string hash = hashOrThrow(token);
  bool found = false;
  try {
    std::string id;
    found = db.QueryRowNoRLS(
                  "SELECT id::text FROM password_reset_tokens "
                  "WHERE token_hash = $1 AND used_at IS NULL AND expires_at > NOW()",
                  {hash})
                .TryScan(id);
  } catch (const store::Error&) {
    found = false;
  }
  if (!found) throw ResetTokenError("token not found or expired");
}

SpentResetToken useResetTokenGeneric(store::Store& db, std::string_view token, ResetAccount kind) {
  const std::string hash = hashOrThrow(token);
  // The kind is part of the match: a token of another kind is neither spent nor returned.
  std::string_view kindCond;
  // Without this condition an owner spend given a profile's token would use it up and return an
  // empty OwnerID.
  switch (kind) {
    case ResetAccount::Owner: kindCond = " AND owner_id IS NOT NULL"; break;
    case ResetAccount::Profile: kindCond = " AND profile_id IS NOT NULL"; break;
  }
  SpentResetToken out;
  try {
    // Scan throws when no row comes back, where TryScan would return false, so a spent, expired or
    // unknown token ends in the catch below.
    db.QueryRowNoRLS(
          "UPDATE password_reset_tokens SET used_at = NOW() "
          "WHERE token_hash = $1 AND used_at IS NULL AND expires_at > NOW()" +
              std::string(kindCond) + " RETURNING COALESCE(owner_id::text, ''), COALESCE(profile_id::text, '')",
          {hash})
        .Scan(out.OwnerID, out.ProfileID);
  } catch (const store::Error& e) {
    throw ResetTokenError(std::string("token invalid or expired: ") + e.what());
  }
  return out;
}

std::string useResetToken(store::Store& db, std::string_view token) {
  return useResetTokenGeneric(db, token, ResetAccount::Owner).OwnerID;
}

// Works out the age from the expiry, which storeResetToken sets one hour ahead. Issued 30 seconds
// ago, a token has 59:30 left and counts; after 61 seconds it has 58:59 left and does not.
bool hasFreshResetToken(store::Store& db, std::string_view ownerID) {
  long long n = 0;
  try {
    db.QueryRowNoRLS(
          "SELECT COUNT(*) FROM password_reset_tokens WHERE owner_id = $1::uuid AND used_at IS NULL "
          "AND expires_at > NOW() + INTERVAL '59 minutes' AND expires_at <= NOW() + INTERVAL '60 minutes'",
          {store::NormalizeID(ownerID)})
        .Scan(n);
  } catch (const store::Error&) {
    n = 0;
  }
  return n > 0;
}

}  // namespace handler
