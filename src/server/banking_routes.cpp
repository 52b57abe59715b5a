// The banking area's routes: the bank pages and connection flows, the statement import.
#include "server/banking_routes.h"

#include <string>

#include "handler/banking/bank_connect.h"
#include "handler/banking/bank_pages.h"
#include "handler/banking/csv_import.h"
#include "server/routes.h"

namespace server {

// Registers the bank pages and the statement import on a group that has already authenticated the
// request. Paths are built from two bases, /bank and /transactions/import, each below the given
// prefix. The return from an open-banking consent differs by edition: self-hosted gets a page
// inside the group, the cloud gets callbacks on a router without a session.
void addBankingRoutes(http::Router& app, handler::Handler& h, std::string_view appPrefix) {
  const std::string b = std::string(appPrefix) + "/bank";
  app.Get(b, bind(h, handler::UIBankConnectionsList));
  app.Get(b + "/connect", bind(h, handler::UIBankConnectPage));
  app.Post(b + "/connect", bind(h, handler::UIBankConnect));
  app.Get(b + "/cdr/start", bind(h, handler::UIBankCDROAuth));
  app.Get(b + "/asb/start", bind(h, handler::UIBankASBOAuth));
  app.Delete(b + "/connections/{id}", bind(h, handler::UIBankDisconnect));
  app.Delete(b + "/{provider}/all", bind(h, handler::UIBankDisconnectProvider));
  if (h.cfg().IsSelfHosted()) app.Get(b + "/sh/cdr/done", bind(h, handler::UIBankSHCDRDone));
  app.Get("/import-bank", bind(h, handler::UIImportBankWizard));

  std::string i = std::string(appPrefix) + "/transactions/import";
  app.Get(i, bind(h, handler::UICSVImportPage));
  app.Post(i, bind(h, handler::UICSVImportPreview));
  app.Get(i + "/template.csv", bind(h, handler::UICSVTemplate));
  app.Post(i + "/mapping/preview", bind(h, handler::UICSVImportMappingPreview));
  app.Post(i + "/confirm", bind(h, handler::UICSVImportConfirm));
  // A GET of template.csv also fits this pattern, so the fixed path needs its own route beside it.
  app.Get(i + "/{id}", bind(h, handler::UICSVImportStaged));
  app.Post(i + "/{id}/lines", bind(h, handler::UICSVImportLines));
  app.Post(i + "/{id}/cancel", bind(h, handler::UICSVImportCancel));
  app.Get(i + "/{id}/progress", bind(h, handler::UICSVImportProgress));
}

// The second path begins with /app but must be registered outside the authenticated group, since
// the bank's return may arrive without a session.
void addBankCallbackRoutes(http::Router& r, handler::Handler& h) {
  if (h.cfg().IsSelfHosted()) return;
  r.Get("/callback/cdr", bind(h, handler::UIBankCDRCallback));
  r.Get("/app/bank/cdr/callback", bind(h, handler::UIBankCDRCallback));
}

}  // namespace server
