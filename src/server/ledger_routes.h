// The rent ledger's routes: a tenancy's rent summary page and CSV in the signed-in /app group, and
// the rent schedule JSON API.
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

}  // namespace server
