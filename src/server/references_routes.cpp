/*
 * Binds the paths of an applicant's reference check in two groups, which belong on different
 * routers because one needs a signed-in session and the other a token alone.
 */
#include "server/references_routes.h"

#include "handler/applicants/references.h"
#include "server/routes.h"

namespace server {

// A card is created under its applicant's id; from then on the paths carry just the card's id.
void addReferenceCardRoutes(http::Router& app, handler::Handler& h) {
  app.Get("/app/applicants/{id}/reference/new", bind(h, handler::UIReferenceCardNew));
  app.Post("/app/applicants/{id}/reference", bind(h, handler::UIReferenceCardCreate));
  app.Get("/app/reference/{cardID}", bind(h, handler::UIReferenceCardView));
  app.Post("/app/reference/{cardID}/save", bind(h, handler::UIReferenceCardSave));
  app.Post("/app/reference/{cardID}/send-email", bind(h, handler::UIReferenceCardSendEmail));
}

void addReferenceRespondRoutes(http::Router& r, handler::Handler& h) {
  r.Get("/reference/respond/{token}", bind(h, handler::UIReferenceRespondPage));
  r.Post("/reference/respond/{token}", bind(h, handler::UIReferenceRespondSubmit));
}

}  // namespace server
