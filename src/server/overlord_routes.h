// The operator console's routes (cloud edition only): sign-in, code step and sign-out without a
// session, behind the sign-in limit per client address; every other page behind NewAdminAuth.
#pragma once
#include "http/router.h"
#include "server/routes.h"

namespace server {

// Registers nothing in the self-hosted edition: its /overlord paths answer 404.
void addOverlordRoutes(http::Router& r, const RouterDeps& d);

}  // namespace server
