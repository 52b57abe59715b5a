// The agent workspace's route table.
#include "server/agent_routes.h"

#include "handler/agent/agent.h"
#include "server/routes.h"

namespace server {

// Builds the agent workspace as a sub-router with a check of its own in front of the handlers. The
// paths inside are relative to the prefix, so "/properties/{id}" is served at
// "/app/agent/properties/{id}". The check reads actingAsUser, so the caller's group must resolve
// share links and the session before a request gets here.
void addAgentRoutes(http::Router& g, handler::Handler& h) {
  g.Route("/app/agent", [&](http::Router& a) {
    // A share link shows the sharing owner's own pages, never the delegations of that account.
    a.Use([](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
      // Returning without calling next ends the request, so no handler runs for an acting-as value
      // such as "share:abc".
      if (req.ctx.actingAsUser.starts_with("share:")) return res.Error("404 page not found", 404);
      next(req, res);
    });
    a.Get("/", bind(h, handler::UIAgentDashboard));
    a.Get("/properties/{id}", bind(h, handler::UIAgentPropertyDetail));
    a.Get("/maintenance", bind(h, handler::UIAgentMaintenanceQueue));
    a.Get("/maintenance/new", bind(h, handler::UIAgentMaintenanceNew));
    a.Post("/maintenance/new", bind(h, handler::UIAgentMaintenanceCreate));
    a.Post("/maintenance/{id}/status", bind(h, handler::UIAgentMaintenanceUpdateStatus));
    a.Get("/inspections", bind(h, handler::UIAgentInspectionQueue));
    a.Get("/inspections/new", bind(h, handler::UIAgentInspectionNew));
    a.Post("/inspections/new", bind(h, handler::UIAgentInspectionCreate));
    a.Get("/inspections/{id}", bind(h, handler::UIAgentInspectionView));
    a.Post("/inspections/{id}/items", bind(h, handler::UIAgentInspectionAddItem));
    a.Post("/inspections/{id}/complete", bind(h, handler::UIAgentInspectionComplete));
  });
}

}  // namespace server
