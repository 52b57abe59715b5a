// The profit and loss report of a tax year in the owner's jurisdiction, as a page and as CSV.
#pragma once
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// GET /app/accounting/pnl, optional `year`.
void UIPnLReport(Handler& h, http::Request& req, http::Response& res);
// GET /app/accounting/pnl.csv, optional `year`: the same year's lines as a file,
// tallowbrook-pnl-<year>.csv (income, recorded expenses by category, completed maintenance, rates).
void UIPnLReportCSV(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
