// The property manager's console home (GET /app/pm/).
#pragma once
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "templates/pm/dashboard.h"

namespace handler {

// The home's figures for the manager: account flags (failures leave them empty), the portfolio
// figures from one statement (throws the store's errors) and the arrears of the managed current
// tenancies (a failure leaves them at 0).
html::PMDashData loadPMDashData(Handler& h, std::string_view managerID);

void UIPMDashboard(Handler& h, http::Request& req, http::Response& res);  // GET /app/pm/

}  // namespace handler
