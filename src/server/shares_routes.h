// Share links' routes: the owner's panel and posts in the signed-in group, the recipient's public
// landing, code and verification routes.
#pragma once
#include "handler/handler.h"
#include "http/router.h"

namespace server {

void addShareRoutes(http::Router& app, handler::Handler& h);
void addPublicShareRoutes(http::Router& r, handler::Handler& h);

}  // namespace server
