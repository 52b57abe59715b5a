// The payment-reputation identity of a tenant: one row of tenant_reputation_identities per e-mail
// digest (EmailSHA256), made when an instance first reports the address or when an applicant
// confirms it, and linked to the applicant's profile once the address is proven theirs.
#pragma once
#include <string>
#include <string_view>

#include "runtime/clock.h"

namespace store {
class Querier;
class Store;
}  // namespace store

namespace reputation {

// The identity of an address digest, made on first sight (its last_updated_at set to now after);
// its id. Errors "upsert identity by email: <cause>".
std::string UpsertIdentityByEmail(store::Querier& q, std::string_view emailSHA256, runtime::TimePoint now);

// Links the identity of an applicant's confirmed address to the applicant's profile, making the
// identity when the address has none yet. An identity already linked keeps its profile. Throws on a
// database failure ("link reputation identity: <cause>").
void LinkConfirmedAddress(store::Store& db, std::string_view profileID, std::string_view email, runtime::TimePoint now);

}  // namespace reputation
