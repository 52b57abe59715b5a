// The communications log's routes: the JSON API under /crm.
#pragma once
#include "handler/handler.h"
#include "http/router.h"

namespace server {

// On api: GET, POST /crm and DELETE /crm/{id}. The group must authenticate first.
void addCommsRoutes(http::Router& api, handler::Handler& h);

}  // namespace server
