// The tenant portal's routes on the applicant router: the signed-in tenant's tenancy pages.
#pragma once
#include <string>

#include "http/router.h"
#include "server/routes.h"

namespace server {

// Registers the tenant portal below prefix ("", "/nz" or "/au") in the signed-in group g (cloud
// edition only).
void addTenantPortalRoutes(http::Router& g, const RouterDeps& d, const std::string& p);

}  // namespace server
