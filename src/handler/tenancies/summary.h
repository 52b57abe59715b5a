// The tenancy overview: GET /app/tenancies/{id} and /app/tenancies/{id}/summary.
#pragma once
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// The tenancy's rent position from the rent ledger, the five latest periods, the twelve-month
// chart, the market comparison, bonds, reminders, checklist, maintenance, activity (times in the
// owner's zone) and documents; for a draft the state of its agreement. Only reads.
void UITenancySummary(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
