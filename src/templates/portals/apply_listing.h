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

}  // namespace html
