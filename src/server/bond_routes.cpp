// The bond service's routes.
#include "server/bond_routes.h"

#include "handler/bond/bond_connection.h"
#include "server/routes.h"

namespace server {

void addBondRoutes(http::Router& app, handler::Handler& h) {
  using namespace handler;
  app.Get("/api/bond/connect", bind(h, UIBondConnect));
}

void addBondPublicRoutes(http::Router& r, handler::Handler& h) {
  using namespace handler;
  // The identity provider returns here; the owner comes from the flow's signed cookie.
  r.Get("/api/bond/callback", bind(h, UIBondCallback));
  r.Get("/callback/bond", bind(h, UIBondCallback));
}

}  // namespace server
