// A property manager's posts on a managed property's summary page: linking it to one of the
// manager's landlord contacts (or unlinking it) and keeping its public listing.
#pragma once
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

void UIPMAssignContact(Handler& h, http::Request& req, http::Response& res);  // POST /app/pm/properties/{id}/assign-contact
void UIPMListingUpdate(Handler& h, http::Request& req, http::Response& res);  // POST /app/pm/properties/{id}/listing

// The listing address of a property: the address, suburb and city in lower case, every run of
// other characters a single "-", none at either end ("12 Kauri St", "Te Aro", "Wellington" ->
// "12-kauri-st-te-aro-wellington").
std::string listingSlugBase(std::string_view address, std::string_view suburb, std::string_view city);

}  // namespace handler
