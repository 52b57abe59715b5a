// The routes of letters from templates and of the communications log.
#include "server/comms_routes.h"

#include "handler/comms/crm.h"
#include "handler/documents/comm_templates.h"
#include "server/routes.h"

namespace server {

void addCommsRoutes(http::Router& app, http::Router& api, handler::Handler& h) {
  app.Get("/app/templates/{slug}/fill", bind(h, handler::UICommTemplateFill));
  app.Post("/app/templates/{slug}/print", bind(h, handler::UICommTemplatePrint));
  app.Post("/app/templates/{slug}/send", bind(h, handler::UICommTemplateSend));

  api.Get("/crm", bind(h, handler::ListCRMEntries));
  api.Post("/crm", bind(h, handler::CreateCRMEntry));
  api.Delete("/crm/{id}", bind(h, handler::DeleteCRMEntry));
}

}  // namespace server
