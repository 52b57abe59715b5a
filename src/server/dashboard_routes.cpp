// The landlord's home and work hubs.
#include "server/dashboard_routes.h"

#include "handler/dashboard/activity.h"
#include "handler/dashboard/calendar.h"
#include "handler/dashboard/dashboard.h"
#include "handler/dashboard/tasks_hub.h"
#include "server/routes.h"

namespace server {

void addDashboardRoutes(http::Router& g, handler::Handler& h) {
  // An agent's home is its workspace: the landlord's dashboard and onboarding are not its own.
  g.Get("/app/", [&h](http::Request& req, http::Response& res) {
    if (req.ctx.ownerAccountType == "agent") return res.Redirect("/app/agent/", 303);
    handler::UIDashboard(h, req, res);
  });
  g.Post("/app/onboarding/skip", bind(h, handler::UIOnboardingSkip));
}

void addWorkHubRoutes(http::Router& g, handler::Handler& h) {
  g.Get("/tasks", bind(h, handler::UITasksHub));
  g.Get("/app/activity", bind(h, handler::UIActivityList));
  g.Get("/app/tenancies/{id}/activity", bind(h, handler::UITenancyActivity));
  g.Get("/app/calendar", bind(h, handler::UICalendarPage));
}

}  // namespace server
