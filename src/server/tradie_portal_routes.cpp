// The tradesperson's job portal: the open jobs, starting and completing one, its photos, quotes
// and invoices.
#include "server/tradie_portal_routes.h"

#include "handler/portals/tradie_jobs.h"

namespace server {

void tradiePortalRoutes(http::Router& g, const RouterDeps& d, const std::string& p) {
  if (d.cfg.IsSelfHosted()) return;
  g.Get(p + "/tradie/jobs", bind(d.h, handler::UITradieJobsList));
  g.Post(p + "/tradie/jobs/{id}/status", bind(d.h, handler::UITradieJobStatus));
  g.Post(p + "/tradie/jobs/{id}/photo", bind(d.h, handler::UITradieJobPhoto));
  g.Post(p + "/tradie/jobs/{id}/quote", bind(d.h, handler::UITradieJobQuote));
  g.Post(p + "/tradie/jobs/{id}/invoice", bind(d.h, handler::UITradieJobInvoice));
}

}  // namespace server
