// The communications log's routes.
#include "server/comms_routes.h"

#include "handler/comms/crm.h"
#include "server/routes.h"

namespace server {

void addCommsRoutes(http::Router& api, handler::Handler& h) {
  api.Get("/crm", bind(h, handler::ListCRMEntries));
  api.Post("/crm", bind(h, handler::CreateCRMEntry));
  api.Delete("/crm/{id}", bind(h, handler::DeleteCRMEntry));
}

}  // namespace server
