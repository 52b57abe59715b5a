// The money area's routes: expenses and the water-charge form, depreciation and land tax, mileage.
#pragma once
#include <string_view>

#include "handler/handler.h"
#include "http/router.h"

namespace server {

void addMoneyRoutes(http::Router& app, handler::Handler& h, std::string_view appPrefix);

}  // namespace server
