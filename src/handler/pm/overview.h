// The portfolio overview (GET /app/pm/overview).
#pragma once
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "templates/pm/overview.h"

namespace handler {

// The overview's figures for the manager, with the pages asked of its two lists (from 1; one past
// the last gives the last). Throws the store's errors.
html::PMOverviewData loadPMOverview(Handler& h, std::string_view managerID, int arrearsPage = 1, int renewalsPage = 1);

void UIPMOverview(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
