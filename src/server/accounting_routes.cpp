// The accounting area's cloud routes: the Xero connection, tab, sync now, audit and webhook.
#include "server/accounting_routes.h"

#include "handler/accounting/accounting.h"
#include "server/routes.h"

namespace server {

// Maps URL paths to accounting handlers on two routers handed in by the caller. The first function
// expects a router whose chain already checks the session, as the main application group's does;
// the second fills one for requests without a session. Paths are written in full because neither
// function adds a prefix.
void addAccountingAppRoutes(http::Router& app, handler::Handler& h) {
  app.Get("/app/settings/xero/connect", bind(h, handler::XeroConnect));
  app.Post("/app/settings/xero/disconnect", bind(h, handler::XeroDisconnect));
  app.Get("/app/accounting/xero", bind(h, handler::UIAccountingXero));
  app.Post("/app/accounting/xero/sync-now", bind(h, handler::UIAccountingXeroSyncNow));
  app.Get("/app/accounting/xero/audit", bind(h, handler::UIAccountingXeroAudit));
  app.Get("/app/accounting/team", bind(h, handler::UIAccountingTeam));
  app.Post("/app/accounting/team/invite", bind(h, handler::UIAccountingTeamInvite));
  app.Post("/app/accounting/team/revoke", bind(h, handler::UIAccountingTeamRevoke));
  app.Post("/app/accounting/team/cancel", bind(h, handler::UIAccountingTeamCancel));
}

void addAccountingPublicRoutes(http::Router& r, handler::Handler& h) {
  r.Get("/xero/callback", bind(h, handler::XeroCallback));
  // The same handler as the line above, under a second path, so a change to it reaches both
  // addresses.
  r.Get("/callback/xero", bind(h, handler::XeroCallback));
  r.Post("/xero/webhook", bind(h, handler::XeroWebhook));
  r.Post("/callback/xero/webhook", bind(h, handler::XeroWebhook));
}

}  // namespace server
