// The banking area's routes: the bank statement import.
#include "server/banking_routes.h"

#include <string>

#include "handler/banking/csv_import.h"
#include "server/routes.h"

namespace server {

void addBankingRoutes(http::Router& app, handler::Handler& h, std::string_view appPrefix) {
  std::string i = std::string(appPrefix) + "/transactions/import";
  app.Get(i, bind(h, handler::UICSVImportPage));
  app.Post(i, bind(h, handler::UICSVImportPreview));
  app.Get(i + "/template.csv", bind(h, handler::UICSVTemplate));
  app.Post(i + "/mapping/preview", bind(h, handler::UICSVImportMappingPreview));
  app.Post(i + "/confirm", bind(h, handler::UICSVImportConfirm));
}

}  // namespace server
