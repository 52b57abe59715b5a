// The public pages of imported property-manager profiles and their flows (cloud edition).
#pragma once
#include "http/router.h"
#include "server/routes.h"

namespace server {

// The profile pages (office and agent depth), the enquiry and its consent, the claim and its
// verification, the opt-out and its mailed link, the operator's removal link and the logo. The
// first segment after /property-managers is always named {city}, as the directory's city page
// names it: a literal segment (claim, optout, unsub, logo, admin-remove, enquiry-consent) wins
// over it, and the enquiry's address reads the profile id from it.
void addPMProfileRoutes(http::Router& r, const RouterDeps& d);

}  // namespace server
