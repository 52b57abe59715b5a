// The tenants' routes: their pages and posts in the signed-in /app group and their JSON API.
#pragma once
#include <string_view>

#include "handler/handler.h"
#include "http/router.h"

namespace server {

// On app, below appPrefix: the list, form pages and posts and the status actions of /tenants, and
// the utility recharges of a tenancy under /tenancies/{id}/recharges.
// On api, below apiPrefix: GET, POST /tenants and GET, PUT, DELETE /tenants/{id}. Both groups
// must authenticate first: the handlers take the owner from the request context.
void addTenantRoutes(http::Router& app, http::Router& api, handler::Handler& h, std::string_view appPrefix = "",
                     std::string_view apiPrefix = "");

}  // namespace server
