// The property-manager console under /app/pm: the home, client landlords, portfolio, rent roll,
// maintenance costs, compliance and management invitations.
#pragma once
#include "handler/handler.h"
#include "http/router.h"

namespace server {

// Inside a signed-in group: the /app/pm sub-router behind RequirePMAccount (every path below
// /app/pm, registered or not, needs a property manager's account), with /app/pm/team behind
// RequirePMOnly.
void addPMRoutes(http::Router& g, handler::Handler& h);

// At the top level of the landlord router (no sign-in): a management invitation's link, GET shows
// it, its two buttons post the answer (CSRF-checked).
void addManagementInviteRoutes(http::Router& r, handler::Handler& h);
// A landlord's owner portal at the top level of the landlord router, outside the signed-in area.
void addOwnerPortalRoutes(http::Router& r, handler::Handler& h);

}  // namespace server
