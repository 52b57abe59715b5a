// The tribunal cases' routes: register, case page, damage items, report, evidence bundle.
#include "server/tribunal_routes.h"

#include "handler/tribunal/cases.h"
#include "handler/tribunal/evidence.h"
#include "server/routes.h"

namespace server {

// Binds the case pages, the damage posts and the evidence steps to handlers that share h, with
// {id} naming the case throughout. The paths are complete from "/app" on. GET "/new" and
// "/tenancy-search" also fit "/{id}", so fixed segments have to win over the parameter.
void addTribunalRoutes(http::Router& app, handler::Handler& h) {
  app.Get("/app/tribunal", bind(h, handler::UITribunalList));
  app.Post("/app/tribunal", bind(h, handler::UITribunalCreate));
  app.Get("/app/tribunal/new", bind(h, handler::UITribunalNew));
  app.Get("/app/tribunal/tenancy-search", bind(h, handler::UITribunalTenancySearch));
  app.Get("/app/tribunal/{id}", bind(h, handler::UITribunalView));
  app.Post("/app/tribunal/{id}", bind(h, handler::UITribunalUpdate));
  app.Post("/app/tribunal/{id}/damage", bind(h, handler::UITribunalDamageAdd));
  app.Post("/app/tribunal/{id}/damage/{item_id}/delete", bind(h, handler::UITribunalDamageDelete));
  app.Get("/app/tribunal/{id}/report", bind(h, handler::UITribunalReport));
  app.Get("/app/tribunal/{id}/evidence", bind(h, handler::UITribunalEvidencePage));
  app.Post("/app/tribunal/{id}/evidence", bind(h, handler::UITribunalEvidenceCreate));
  // The fixed "builds" segment keeps {build} apart from the {pkg_id} of the download route, which
  // ends in "/download" at the same depth.
  app.Get("/app/tribunal/{id}/evidence/builds/{build}", bind(h, handler::UITribunalEvidenceBuild));
  app.Get("/app/tribunal/{id}/evidence/{pkg_id}/download", bind(h, handler::UITribunalEvidenceDownload));
}

}  // namespace server
