#include "reputation/identity.h"

#include <optional>
#include <stdexcept>

#include "reputation/envelope.h"
#include "store/store.h"

namespace reputation {
namespace {

// The one write of an identity: made on first sight of the digest, its last_updated_at moved on
// after; a profile given links an identity that has none.
std::string upsertIdentity(store::Querier& q, std::string_view digest, std::optional<std::string_view> profileID,
                           runtime::TimePoint now) {
  std::string id;
  q.QueryRow(
       "INSERT INTO tenant_reputation_identities (payer_fingerprint, email_sha256, profile_id, created_at, "
       "last_updated_at) VALUES ($1, $2, $3::uuid, $4, $4) ON CONFLICT (email_sha256) DO UPDATE SET "
       "profile_id = COALESCE(tenant_reputation_identities.profile_id, excluded.profile_id), "
       "last_updated_at = excluded.last_updated_at RETURNING CAST(id AS TEXT)",
       {"email:" + std::string(digest), digest, profileID ? store::Arg(*profileID) : store::Arg(nullptr), now})
      .Scan(id);
  return id;
}

}  // namespace

std::string UpsertIdentityByEmail(store::Querier& q, std::string_view emailSHA256, runtime::TimePoint now) {
  try {
    return upsertIdentity(q, emailSHA256, std::nullopt, now);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("upsert identity by email: ") + e.what());
  }
}

void LinkConfirmedAddress(store::Store& db, std::string_view profileID, std::string_view email,
                          runtime::TimePoint now) {
  const std::string digest = EmailSHA256(email);
  try {
    // The identities belong to the operator's scope alone.
    db.WithAdmin([&](store::Querier& q) { upsertIdentity(q, digest, profileID, now); });
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("link reputation identity: ") + e.what());
  }
}

}  // namespace reputation
