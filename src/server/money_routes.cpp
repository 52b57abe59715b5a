// The money area's routes: the expense list, forms and posts, the water-charge form, and an
// Australian property's depreciation schedule and land tax, mileage claims, and the accounting
// area (tax summary, profit and loss, reconciliation, the downloads for accountants), the reports
// area and the JSON profit and loss.
#include "server/money_routes.h"

#include <string>

#include "handler/money/depreciation.h"
#include "handler/money/expenses.h"
#include "handler/money/market_report.h"
#include "handler/money/mileage.h"
#include "handler/money/pnl.h"
#include "handler/money/reconciliation.h"
#include "handler/money/reports.h"
#include "handler/money/tax_summary.h"
#include "server/routes.h"

namespace server {

// Registers the money pages section by section: each section builds its base path from appPrefix,
// then adds its pages, posts and downloads to app. The JSON profit and loss is the exception: it
// goes on api under a fixed path that appPrefix does not affect. With "/app" as the prefix the
// expense list is at /app/expenses, and with an empty one at /expenses, which suits a router
// already mounted below /app.
void addMoneyRoutes(http::Router& app, http::Router& api, handler::Handler& h, std::string_view appPrefix) {
  std::string e = std::string(appPrefix) + "/expenses";
  app.Get(e, bind(h, handler::UIExpensesList));
  app.Post(e, bind(h, handler::UIExpenseCreate));
  app.Get(e + "/new", bind(h, handler::UIExpenseNew));
  app.Get(e + "/water-charge/new", bind(h, handler::UIWaterChargeNew));
  app.Get(e + "/{id}/edit", bind(h, handler::UIExpenseEdit));
  app.Post(e + "/{id}", bind(h, handler::UIExpenseUpdate));
  // Deletion is a POST with its own last segment, which a plain HTML form can send, unlike a
  // DELETE request.
  app.Post(e + "/{id}/delete", bind(h, handler::UIExpenseDelete));

  std::string p = std::string(appPrefix) + "/properties/{id}";
  app.Get(p + "/depreciation", bind(h, handler::UIDepreciationPage));
  app.Post(p + "/depreciation/assets", bind(h, handler::UIDepreciationAssetCreate));
  // Two parameters travel together: {id} is the property and {assetId} the asset, so the handler
  // has both to check that one belongs to the other.
  app.Post(p + "/depreciation/assets/{assetId}/delete", bind(h, handler::UIDepreciationAssetDelete));
  app.Post(p + "/depreciation/capital-works", bind(h, handler::UICapitalWorksUpdate));
  app.Get(p + "/land-tax", bind(h, handler::UILandTaxPage));
  app.Post(p + "/land-tax", bind(h, handler::UILandTaxUpdate));

  std::string m = std::string(appPrefix) + "/mileage";
  app.Get(m, bind(h, handler::UIMileagePage));
  app.Post(m + "/vehicle-type", bind(h, handler::UIMileageVehicleTypeSave));
  // The vehicle type is saved without an id, the kilometres per property, so {id} here is a
  // property's.
  app.Post(m + "/property/{id}", bind(h, handler::UIMileagePropertyKmSave));

  std::string a = std::string(appPrefix) + "/accounting";
  app.Get(a, bind(h, handler::UITaxSummary));
  app.Get(a + "/pnl", bind(h, handler::UIPnLReport));
  // The CSV has a path of its own beside the page, so the URL alone selects the format and no
  // Accept header is needed.
  app.Get(a + "/pnl.csv", bind(h, handler::UIPnLReportCSV));
  app.Get(a + "/export-xero.csv", bind(h, handler::UIExportXeroCSV));
  app.Get(a + "/export-myob.ofx", bind(h, handler::UIExportMyobOFX));
  app.Get(a + "/export-accountant.csv", bind(h, handler::UIExportAccountantCSV));
  app.Get(a + "/reconciliation", bind(h, handler::UIBankReconciliation));
  app.Get(a + "/reconciliation.csv", bind(h, handler::UIBankReconciliationCSV));
  app.Get(a + "/rate-shock", bind(h, handler::UIRateShockPage));
  app.Post(a + "/rate-shock/{propertyID}/mortgage", bind(h, handler::UIRateShockSaveMortgage));

  // In this function r is a path string, not a router as in the functions that take one under that
  // name.
  std::string r = std::string(appPrefix) + "/reports";
  app.Get(r, bind(h, handler::UIReportsPage));
  app.Get(r + "/property", bind(h, handler::UIReportsPropertyPage));
  app.Get(r + "/tenancy", bind(h, handler::UIReportsTenancyPage));
  app.Get(r + "/market-rent", bind(h, handler::UIMarketRentPage));

  // This path must stay in step with where the caller mounts api, since no prefix is added here.
  api.Get("/reports/pl", bind(h, handler::GetPLReport));
}

}  // namespace server
