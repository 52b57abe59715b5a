// The public page of New Zealand's regional rental medians.
#pragma once
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// GET /data/nz/rental-medians: always 200, signed in or not.
void UIDataRentalMedians(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
