// The landlord's home and work hubs.
#include "server/dashboard_routes.h"

#include "handler/dashboard/activity.h"
#include "server/routes.h"

namespace server {

void addDashboardRoutes(http::Router&, handler::Handler&) {}

void addWorkHubRoutes(http::Router& g, handler::Handler& h) {
  g.Get("/app/activity", bind(h, handler::UIActivityList));
  g.Get("/app/tenancies/{id}/activity", bind(h, handler::UITenancyActivity));
}

}  // namespace server
