// The mail routes of the landlord application's router: unsubscribe links and mail-service webhooks.
#pragma once
#include "handler/handler.h"
#include "http/router.h"

namespace server {

// GET and POST /unsub/{token}, POST /webhooks/ses and /callback/ses; outside every signed-in group
// and the CSRF check.
void addMailRoutes(http::Router& r, handler::Handler& h);

}  // namespace server
