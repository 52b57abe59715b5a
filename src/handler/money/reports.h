// The reports area (a tax year's income and costs by property and month, the property and tenancy
// summaries) and the JSON profit and loss of a calendar year.
#pragma once
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// GET /reports/pl, optional calendar `year` (2000-2100; else 400 "invalid year"): matched rent and the
// owner's expenses (money::forEachExpense) per property and month.
void GetPLReport(Handler& h, http::Request& req, http::Response& res);
// GET /app/reports, optional `year`: the owner's tax year, as the accounting pages take it.
void UIReportsPage(Handler& h, http::Request& req, http::Response& res);
// GET /app/reports/property.
void UIReportsPropertyPage(Handler& h, http::Request& req, http::Response& res);
// GET /app/reports/tenancy.
void UIReportsTenancyPage(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
