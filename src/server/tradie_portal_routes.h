// The tradesperson's job portal on the applicant router: the job list and its posts.
#pragma once
#include <string>

#include "http/router.h"
#include "server/routes.h"

namespace server {

// Registers the job portal below prefix ("", "/nz" or "/au") in the signed-in group g (cloud
// edition only).
void tradiePortalRoutes(http::Router& g, const RouterDeps& d, const std::string& p);

}  // namespace server
