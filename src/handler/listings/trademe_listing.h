// The Trade Me listing of a property: the status card the property summary fetches once loaded.
#pragma once
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// GET /app/properties/{id}/trademe-status: the status card, or 204 with no body when the id is not
// UUID text or the site is not configured; another account's property is 404.
void TradeStatus(Handler& h, http::Request& req, http::Response& res);

// A live listing's page on the site: the production site's short link, or the sandbox's page.
std::string tradeListingURL(bool sandbox, std::string_view listingID);

}  // namespace handler
