// The money area's routes: expenses and the water-charge form, depreciation and land tax, mileage,
// the accounting and reports areas.
#pragma once
#include <string_view>

#include "handler/handler.h"
#include "http/router.h"

namespace server {

// Pages go to app; the JSON profit and loss (/reports/pl) to api.
void addMoneyRoutes(http::Router& app, http::Router& api, handler::Handler& h, std::string_view appPrefix);

}  // namespace server
