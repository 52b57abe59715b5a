// The reports area's market rent comparison and the accounting area's mortgage rate-shock page.
#pragma once
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// GET /app/reports/market-rent.
void UIMarketRentPage(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
