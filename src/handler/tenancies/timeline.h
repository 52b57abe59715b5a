// The tenancy timeline page.
#pragma once
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// GET /app/tenancies/{id}/timeline
void UITenancyTimeline(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
