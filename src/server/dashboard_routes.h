// The landlord's home and work hubs: the dashboard, the tasks hub, the activity log pages and the
// calendar.
#pragma once
#include "handler/handler.h"
#include "http/router.h"

namespace server {

// In the group of small application pages: GET /app/ (the dashboard) and POST
// /app/onboarding/skip.
void addDashboardRoutes(http::Router& g, handler::Handler& h);

// In the main application group: GET /tasks, /app/activity, /app/tenancies/{id}/activity and
// /app/calendar.
void addWorkHubRoutes(http::Router& g, handler::Handler& h);

}  // namespace server
