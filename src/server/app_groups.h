// The landlord router's authenticated route groups: the operator console, the miscellaneous
// application group with its property-manager sub-router, the main application group and the
// JSON API. Each group has its own middleware chain after the router's global chain.
#pragma once
#include <memory>

#include "handler/auth/auth.h"
#include "http/router.h"
#include "middleware/session_auth.h"
#include "server/routes.h"

namespace server {

// The session settings of the /app groups and the JSON API (the absolute lifetime and the clock).
middleware::SessionOptions sessionOptions(const RouterDeps& d);

// The JSON API's resources, each a router of its own whose routes carry their full paths
// ("/properties", "/properties/{id}"). The API group mounts each at its prefix, so the session
// check covers every path below the prefix, registered or not.
struct APIResources {
  http::Router properties;
  http::Router tenancies;
  http::Router tenants;
  http::Router rentSchedule;
  http::Router documents;
  http::Router reports;
  http::Router reminders;
  http::Router comms;
  // Where a resource's routes are registered: the resource router with the JSON CSRF guard on
  // each route, so a method a path lacks still answers 405.
  static http::Router routes(const http::Router& resource);
};

// The operator console (cloud edition only, overlord_routes.h): its sign-in, then under /overlord
// NewAdminAuth, GET /overlord (302 to "/overlord/") and the console's pages.
void addOverlordGroup(http::Router& r, const RouterDeps& d);

// Sign-out, account switching, the dashboard redirect, badges, the update action (agents refused)
// and the /app/pm sub-router (property managers only), behind share resolution, session
// authentication, flash, access control, the demonstration account's guard and, in the cloud
// edition, the self-hosted cloud guard.
void addMiscAppGroup(http::Router& r, const RouterDeps& d, const std::shared_ptr<handler::Auth>& signIn);

// The portfolio pages (properties, tenancies, ...) behind the same chain with the managed-mode tag;
// their JSON routes go to api, which addAPIGroup mounts afterwards.
void addMainAppGroup(http::Router& r, const RouterDeps& d, APIResources& api);

// The JSON API at the top level of the main host: NewAuth, then the resources mounted at their
// prefixes.
void addAPIGroup(http::Router& r, const RouterDeps& d, APIResources& api);

}  // namespace server
