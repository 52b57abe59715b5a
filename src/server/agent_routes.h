// The agent workspace under /app/agent/ (cloud edition).
#pragma once
#include "handler/handler.h"
#include "http/router.h"

namespace server {

// Inside a signed-in group: the workspace's pages and writes. Any signed-in account may open them
// (what it reaches is its own live delegations); an owner-share visitor is answered 404.
void addAgentRoutes(http::Router& g, handler::Handler& h);

}  // namespace server
