// The reports area's market rent comparison and the accounting area's mortgage rate-shock page.
#pragma once
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// GET /app/reports/market-rent.
void UIMarketRentPage(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler

namespace handler {

// GET /app/accounting/rate-shock, optional `scenario` (an annual rate in percent, 0-30 exclusive).
void UIRateShockPage(Handler& h, http::Request& req, http::Response& res);
// POST /app/accounting/rate-shock/{propertyID}/mortgage: balance, rate, fixed_until, interest_only.
// A property not the owner's is 404; a non-empty value that does not read keeps the stored details.
void UIRateShockSaveMortgage(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
