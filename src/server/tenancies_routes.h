// The tenancy record's routes: its pages and posts in the signed-in /app group and its JSON API.
#pragma once
#include <string_view>

#include "handler/handler.h"
#include "http/router.h"

namespace server {

// On app, below appPrefix ("/app" when app is the landlord router itself, "" when it is mounted at
// /app): the list, the form pages and posts, the agreement, inbox, bond top-up and timeline routes
// of /tenancies. On api, below apiPrefix: GET, POST /tenancies (also with a trailing slash) and
// GET, PUT /tenancies/{id}. Both groups must authenticate first: the handlers take the owner from
// the request context.
void addTenancyRoutes(http::Router& app, http::Router& api, handler::Handler& h, std::string_view appPrefix = "",
                      std::string_view apiPrefix = "");

// The guided tenancy wizards at the root of the landlord application, in the signed-in group app:
// the new-tenancy wizard (GET /new-tenancy and its three posts), the end-tenancy picker, and the
// move-in and move-out checklists of /app/tenancies/{id}.
void addTenancyWizardRoutes(http::Router& app, handler::Handler& h);

}  // namespace server
