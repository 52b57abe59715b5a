// The profit and loss report of a tax year in the owner's jurisdiction.
#pragma once
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// GET /app/accounting/pnl, optional `year`.
void UIPnLReport(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
