// The tribunal cases' routes (cloud edition: the self-hosted edition's answer is 303 to /app/).
#pragma once

#include "handler/handler.h"
#include "http/router.h"

namespace server {

void addTribunalRoutes(http::Router& app, handler::Handler& h);

}  // namespace server
