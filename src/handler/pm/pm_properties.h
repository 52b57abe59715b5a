// A property manager's posts on a managed property's summary page: linking it to one of the
// manager's landlord contacts (or unlinking it) and keeping its public listing.
#pragma once
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

void UIPMAssignContact(Handler& h, http::Request& req,
                       http::Response& res);  // POST /app/pm/properties/{id}/assign-contact
void UIPMListingUpdate(Handler& h, http::Request& req, http::Response& res);  // POST /app/pm/properties/{id}/listing

// Lower case, decomposed, with the combining marks dropped: "Ōtāhuhu" -> "otahuhu". Other
// characters pass unchanged.
std::string slugify(std::string_view text);

// The public key of a listing: each non-empty part slugified and joined by "-", every run of
// characters outside a-z and 0-9 one "-", none at either end, at most 80 characters ("1/45 Ōtāhuhu
// Road", "Ōtāhuhu", "Auckland" -> "1-45-otahuhu-road-otahuhu-auckland"). Empty when nothing
// survives (the caller then makes "listing-" and 8 random hex digits).
std::string listingSlugBase(std::string_view address, std::string_view suburb, std::string_view city);

// count random lower-case hex digits.
std::string randomHex(int count);

// Gives the owner's property its public listing address (listingSlugBase, with a random suffix
// when another property holds it) unless it has one; a listed property's public page and board
// card need it. Nothing for a property that is not the owner's. Throws the store's errors.
void EnsureListingSlug(Handler& h, const std::string& owner, const std::string& propertyID);

}  // namespace handler
