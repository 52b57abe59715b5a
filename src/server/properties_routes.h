// The property register's routes: its pages in the signed-in /app group and its JSON API.
#pragma once
#include <string_view>

#include "handler/handler.h"
#include "http/router.h"

namespace server {

// The property pages, photo and record posts, the summary page and the market-rent hint on app,
// below appPrefix ("/app" when app is the landlord router itself, "" when it is mounted at /app);
// GET, POST /properties (also with a trailing slash) and GET, PUT, DELETE /properties/{id} on api,
// below apiPrefix. Both groups must authenticate first: the handlers take the owner from the
// request context.
void addPropertyRoutes(http::Router& app, http::Router& api, handler::Handler& h, std::string_view appPrefix = "",
                       std::string_view apiPrefix = "");

// The listing site (Trade Me) in the signed-in /app group: the connect and disconnect of the
// settings page and the place pickers of the new-listing form.
void addTradeMeAppRoutes(http::Router& app, handler::Handler& h);
// The site's return from the member's authorisation, outside any signed-in group (the owner
// travels in a signed cookie).
void addTradeMePublicRoutes(http::Router& r, handler::Handler& h);

// The postcode back-fill worker's two endpoints, on the landlord router outside any signed-in group.
void addAddressWorkerRoutes(http::Router& r, handler::Handler& h);

}  // namespace server
