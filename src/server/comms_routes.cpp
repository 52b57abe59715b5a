// The routes of letters from templates and of the communications log.
#include "server/comms_routes.h"

#include "handler/comms/crm.h"
#include "handler/comms/ui_crm.h"
#include "handler/documents/comm_templates.h"
#include "server/routes.h"

namespace server {

void addCommsRoutes(http::Router& app, http::Router& api, handler::Handler& h) {
  app.Get("/app/templates", bind(h, handler::UICommTemplates));
  app.Get("/app/templates/{slug}/fill", bind(h, handler::UICommTemplateFill));
  app.Post("/app/templates/{slug}/print", bind(h, handler::UICommTemplatePrint));
  app.Post("/app/templates/{slug}/send", bind(h, handler::UICommTemplateSend));

  app.Get("/app/crm", bind(h, handler::UICRMList));
  app.Get("/app/crm/new", bind(h, handler::UICRMNew));
  app.Post("/app/crm", bind(h, handler::UICRMCreate));
  app.Delete("/app/crm/{id}", bind(h, handler::UICRMDelete));

  api.Get("/crm", bind(h, handler::ListCRMEntries));
  api.Post("/crm", bind(h, handler::CreateCRMEntry));
  api.Delete("/crm/{id}", bind(h, handler::DeleteCRMEntry));
}

}  // namespace server
