// The bond service's routes: the connection flow, the tenancy's bond pages, the lodge-bond wizard
// and the tenant's answer to a refund proposal.
#pragma once
#include "handler/handler.h"
#include "http/router.h"

namespace server {

// In the signed-in group: the connection's start, the tenancy's bond pages, the wizard.
void addBondRoutes(http::Router& app, handler::Handler& h);
// Open without sign-in: the identity provider's return, the tenant's answer page.
void addBondPublicRoutes(http::Router& r, handler::Handler& h);

}  // namespace server
