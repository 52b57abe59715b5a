// The maintenance area's routes.
#include "server/maintenance_routes.h"

#include "handler/badges.h"
#include "handler/maintenance/maintenance.h"
#include "handler/maintenance/tradie_quotes.h"
#include "handler/tenant_portal/maintenance.h"
#include "server/routes.h"

namespace server {

// Registers the maintenance pages under fixed /app paths and, unless the configuration is
// self-hosted, the quote and invoice actions as well. The edition is checked once, while the
// routes are built, so a self-hosted instance has no such paths at all.
void addMaintenanceRoutes(http::Router& app, handler::Handler& h) {
  app.Get("/app/maintenance", bind(h, handler::UIMaintenanceList));
  app.Post("/app/maintenance", bind(h, handler::UIMaintenanceCreate));
  app.Get("/app/maintenance/badge", bind(h, handler::UIMaintenanceBadge));
  app.Get("/app/maintenance/new", bind(h, handler::UIMaintenanceNew));
  app.Get("/app/maintenance/{id}/edit", bind(h, handler::UIMaintenanceEdit));
  app.Post("/app/maintenance/{id}", bind(h, handler::UIMaintenanceUpdate));
  // Update and delete share this path and differ by method alone. A plain HTML form cannot send
  // DELETE, so the page needs a script to call it.
  app.Delete("/app/maintenance/{id}", bind(h, handler::UIMaintenanceDelete));
  app.Post("/app/maintenance/{id}/status", bind(h, handler::UIMaintenanceUpdateStatus));
  app.Get("/app/maintenance/{id}/photo/{photoID}", bind(h, handler::UIMaintenancePhoto));
  app.Get("/app/tenancies/{id}/maintenance", bind(h, handler::UITenancyMaintenance));
  // The tradesperson's quotes and invoices come from the job portal of the cloud edition.
  if (!h.cfg().IsSelfHosted()) {
    // In this block {id} is a quote's or an invoice's id, not a maintenance request's.
    app.Post("/app/maintenance/quotes/{id}/accept", bind(h, handler::UIMaintenanceQuoteAccept));
    app.Post("/app/maintenance/quotes/{id}/decline", bind(h, handler::UIMaintenanceQuoteDecline));
    app.Get("/app/maintenance/invoices/{id}/download", bind(h, handler::UIMaintenanceInvoiceDownload));
    app.Post("/app/maintenance/invoices/{id}/mark-paid", bind(h, handler::UIMaintenanceInvoiceMarkPaid));
  }
}

}  // namespace server
