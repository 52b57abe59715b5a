// The routes of letters from templates and of the communications log.
#pragma once
#include "handler/handler.h"
#include "http/router.h"

namespace server {

// On app: the letter fill, print and send routes under /app/templates. On api: GET, POST /crm and
// DELETE /crm/{id}. Both groups must authenticate first.
void addCommsRoutes(http::Router& app, http::Router& api, handler::Handler& h);

}  // namespace server
