// The console's maintenance list and its cost entry.
#pragma once
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

void UIPMMaintenanceList(Handler& h, http::Request& req, http::Response& res);  // GET /app/pm/maintenance
void UIPMMaintenanceCost(Handler& h, http::Request& req, http::Response& res);  // POST /app/pm/maintenance/{id}/cost
// GET, POST /app/pm/maintenance/{id}/bill: a job's cost as a maintenance line of a draft statement of
// the job's own landlord, once per job.
void UIPMMaintenanceBill(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
