// The apply-to-listing confirmation: the page a signed-in applicant sees after following a
// listing's apply link, and the offer the dashboard shows for a remembered listing.
#pragma once
#include "handler/portals/apply_listing.h"
#include "http/context.h"
#include "templates/html.h"

namespace html {

// The form that applies for the offered listing (and shares the profile with its landlord).
void ApplyListingOfferForm(Html& h, const http::RequestContext& ctx, const handler::ListingOffer& o, bool withDismiss);
// The whole page (public frame) with the offer.
void ApplyListingConfirmPage(Html& h, const http::RequestContext& ctx, const handler::ListingOffer& o);
// The page of a listing's apply link once its property has been let: says so and links to the
// listings board (listingsURL).
void ApplyListingLetPage(Html& h, const http::RequestContext& ctx, std::string_view address,
                         std::string_view listingsURL);

}  // namespace html
