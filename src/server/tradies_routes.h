// The contractor address book's routes.
#pragma once

#include "handler/handler.h"
#include "http/router.h"

namespace server {

void addTradieRoutes(http::Router& app, handler::Handler& h);

}  // namespace server
