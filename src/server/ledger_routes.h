// The rent ledger's routes: a tenancy's rent summary page and CSV in the signed-in /app group, the
// rent schedule JSON API, and the public pages of the tenant's receipt and payment notice links.
#pragma once
#include <string_view>

#include "handler/handler.h"
#include "http/router.h"

namespace server {

// On app, below appPrefix: the money ledger under /transactions (list, entry, match, ignore and
// restore, expense, run matching, sync, CSV, duplicate queue); GET /tenancies/{id}/rent-summary
// and /tenancies/{id}/rent-summary.csv.
// On api, below apiPrefix: GET, POST /rent-schedule/{propertyID} and GET
// /rent-schedule/{propertyID}/effective. Both groups must authenticate first.
void addLedgerRoutes(http::Router& app, http::Router& api, handler::Handler& h, std::string_view appPrefix = "",
                     std::string_view apiPrefix = "");

// The tenant's signed links, outside any sign-in: GET and POST /receipt-pref[/{p}] and
// /payment-notifications/unsubscribe[/{p}] (GET asks, POST records).
void addTenantLinkRoutes(http::Router& r, handler::Handler& h);

}  // namespace server
