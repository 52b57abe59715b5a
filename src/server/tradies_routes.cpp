// The contractor address book's routes.
#include "server/tradies_routes.h"

#include "handler/tradies/tradies.h"
#include "server/routes.h"

namespace server {

// Binds the address book's pages and posts to handlers that share h. The paths already carry
// "/app", so the router passed in must not add that prefix again.
void addTradieRoutes(http::Router& app, handler::Handler& h) {
  app.Get("/app/tradies", bind(h, handler::UITradiesList));
  app.Post("/app/tradies", bind(h, handler::UITradieCreate));
  app.Get("/app/tradies/new", bind(h, handler::UITradieNew));
  app.Get("/app/tradies/search", bind(h, handler::UITradieSearch));
  app.Get("/app/tradies/{id}/edit", bind(h, handler::UITradieEdit));
  app.Post("/app/tradies/{id}", bind(h, handler::UITradieUpdate));
  app.Delete("/app/tradies/{id}", bind(h, handler::UITradieDelete));
}

}  // namespace server
