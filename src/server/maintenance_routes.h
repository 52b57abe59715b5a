// The maintenance area's routes: the list, the request form, create and update, status changes,
// delete, the sidebar badge and a tenancy's maintenance tab.
#pragma once

#include "handler/handler.h"
#include "http/router.h"

namespace server {

void addMaintenanceRoutes(http::Router& app, handler::Handler& h);

}  // namespace server
