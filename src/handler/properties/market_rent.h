// Market rents: the hint fragment the property and tenancy forms show beside a bedroom count.
#pragma once
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// GET /app/api/market-rent-hint?suburb=&bedrooms= (or property_id=, whose stored suburb and bedroom
// count are used): an HTML fragment with the latest median weekly rent known for that suburb and
// bedroom count, or an empty 200 answer when a value is missing or nothing is known.
void UIMarketRentHint(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
