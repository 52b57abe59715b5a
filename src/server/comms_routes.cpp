// The routes of letters from templates and of the communications log.
#include "server/comms_routes.h"

#include "handler/comms/crm.h"
#include "handler/comms/ui_crm.h"
#include "handler/documents/comm_templates.h"
#include "server/routes.h"

namespace server {

// Binds the pages and actions for letters and for the communications log to their handlers, all
// sharing the one handler h. Pages go on app with their full paths, while the log's JSON calls go
// on api with short ones such as /crm. The log can be listed, added to and deleted from, but has
// no route for editing.
void addCommsRoutes(http::Router& app, http::Router& api, handler::Handler& h) {
  app.Get("/app/templates", bind(h, handler::UICommTemplates));
  app.Get("/app/templates/custom/new", bind(h, handler::UICustomTemplateNew));
  app.Post("/app/templates/custom", bind(h, handler::UICustomTemplateCreate));
  app.Get("/app/templates/custom/{id}/edit", bind(h, handler::UICustomTemplateEdit));
  app.Post("/app/templates/custom/{id}", bind(h, handler::UICustomTemplateUpdate));
  app.Delete("/app/templates/custom/{id}", bind(h, handler::UICustomTemplateDelete));
  app.Get("/app/templates/custom/{id}/fill", bind(h, handler::UICustomTemplateFill));
  app.Post("/app/templates/custom/{id}/print", bind(h, handler::UICustomTemplatePrint));
  app.Post("/app/templates/custom/{id}/send", bind(h, handler::UICustomTemplateSend));
  // These patterns overlap the custom ones: a POST to /app/templates/custom/print fits
  // {slug}/print as well as custom/{id}. A built-in template should therefore not take custom as
  // its slug.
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
