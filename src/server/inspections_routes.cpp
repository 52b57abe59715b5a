// The inspections area's routes.
#include "server/inspections_routes.h"

#include "handler/inspections/compare.h"
#include "handler/inspections/complete.h"
#include "handler/inspections/inspections.h"
#include "handler/inspections/link.h"
#include "server/routes.h"

namespace server {

// Maps inspection URLs to handler functions, each bound to the one Handler passed in, so no
// request is read here. The paths under /app are written out in full, so the router given as app
// must not add that prefix again. The tenant's link goes through a second function, which
// buildLandlordRouter calls on its public router, apart from the /app groups.
void addInspectionRoutes(http::Router& app, handler::Handler& h) {
  app.Get("/app/inspections", bind(h, handler::UIInspectionsList));
  app.Post("/app/inspections", bind(h, handler::UIInspectionCreate));
  app.Get("/app/inspections/new", bind(h, handler::UIInspectionNew));
  app.Get("/app/inspections/{id}", bind(h, handler::UIInspectionView));
  app.Post("/app/inspections/{id}/complete", bind(h, handler::UIInspectionComplete));
  app.Post("/app/inspections/{id}/request-signoff", bind(h, handler::UIInspectionRequestSignoff));
  app.Post("/app/inspections/{id}/send-notice", bind(h, handler::UIInspectionSendNotice));
  app.Post("/app/inspections/{id}/items", bind(h, handler::UIInspectionAddItem));
  app.Post("/app/inspections/{id}/items/{itemID}", bind(h, handler::UIInspectionUpdateItem));
  app.Post("/app/inspections/{id}/items/{itemID}/delete", bind(h, handler::UIInspectionDeleteItem));
  app.Post("/app/inspections/{id}/items/{itemID}/delete-photo", bind(h, handler::UIInspectionDeletePhoto));
  app.Get("/app/inspections/{id}/items/{itemID}/photo", bind(h, handler::UIInspectionItemPhoto));
  // From here {id} changes meaning with the prefix: a property's id under /app/properties, a
  // tenancy's under /app/tenancies, and an inspection's again for blank.pdf.
  app.Get("/app/properties/{id}/inspection-template", bind(h, handler::UIInspectionTemplatePage));
  app.Post("/app/properties/{id}/inspection-template", bind(h, handler::UIInspectionTemplateSave));
  app.Get("/app/tenancies/{id}/inspections", bind(h, handler::UITenancyInspections));
  app.Get("/app/tenancies/{id}/inspection-comparison", bind(h, handler::UIInspectionComparison));
  app.Get("/app/inspections/{id}/blank.pdf", bind(h, handler::UIInspectionBlankPDF));
}

// The photo path repeats {token} ahead of {itemID}, because without a signed-in user the token is
// what can tie an item to its inspection.
void addInspectionLinkRoutes(http::Router& r, handler::Handler& h) {
  r.Get("/i/{token}", bind(h, handler::UIInspectionByToken));
  r.Post("/i/{token}", bind(h, handler::UIInspectionByTokenAck));
  r.Get("/i/{token}/items/{itemID}/photo", bind(h, handler::UIInspectionByTokenPhoto));
}

}  // namespace server
