// The rent ledger's routes.
#include "server/ledger_routes.h"

#include <string>

#include "handler/ledger/rent_ledger.h"
#include "server/routes.h"

namespace server {

void addLedgerRoutes(http::Router& app, http::Router& api, handler::Handler& h, std::string_view appPrefix,
                     std::string_view apiPrefix) {
  std::string p = std::string(appPrefix) + "/tenancies/{id}";
  app.Get(p + "/rent-summary", bind(h, handler::UITenancyRentSummary));
  app.Get(p + "/rent-summary.csv", bind(h, handler::UITenancyRentSummaryCSV));

  std::string a = std::string(apiPrefix) + "/rent-schedule/{propertyID}";
  api.Get(a, bind(h, handler::GetRentSchedule));
  api.Post(a, bind(h, handler::CreateRentScheduleEntry));
  api.Get(a + "/effective", bind(h, handler::GetEffectiveRent));
}

}  // namespace server
