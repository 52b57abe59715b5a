// The applicant's rental profile routes: the signed-in pages and posts below one country prefix,
// and the public share links (no session).
#pragma once
#include <string>

#include "http/router.h"
#include "server/routes.h"

namespace server {

void addApplicantProfileRoutes(http::Router& g, const RouterDeps& d, const std::string& prefix);
// The main site's forwarding of RealMe's return to the applicant host (cloud edition).
void addRealMeForwardRoute(http::Router& r, const RouterDeps& d);
void addApplicantPublicShareRoutes(http::Router& r, const RouterDeps& d, const std::string& prefix);

}  // namespace server
