// The accounting area's cloud routes: the Xero connection, tab, sync now, audit and webhook, and
// team access.
#pragma once
#include "handler/handler.h"
#include "http/router.h"

namespace server {

// Inside the signed-in application group.
void addAccountingAppRoutes(http::Router& app, handler::Handler& h);
// Public: Xero's return from its authorisation and its webhook.
void addAccountingPublicRoutes(http::Router& r, handler::Handler& h);

}  // namespace server
