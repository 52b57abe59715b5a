// The landlord's home and work hubs.
#include "server/dashboard_routes.h"

#include "handler/dashboard/activity.h"
#include "handler/dashboard/calendar.h"
#include "handler/dashboard/dashboard.h"
#include "handler/dashboard/tasks_hub.h"
#include "server/routes.h"

namespace server {

void addDashboardRoutes(http::Router& g, handler::Handler& h) {
  g.Get("/app/", bind(h, handler::UIDashboard));
  g.Post("/app/onboarding/skip", bind(h, handler::UIOnboardingSkip));
}

void addWorkHubRoutes(http::Router& g, handler::Handler& h) {
  g.Get("/tasks", bind(h, handler::UITasksHub));
  g.Get("/app/activity", bind(h, handler::UIActivityList));
  g.Get("/app/tenancies/{id}/activity", bind(h, handler::UITenancyActivity));
  g.Get("/app/calendar", bind(h, handler::UICalendarPage));
}

}  // namespace server
