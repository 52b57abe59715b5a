// The agent workspace under /app/agent/: the pages of the properties a property manager delegated
// to the signed-in account, and its maintenance and inspection writes on them. Every statement
// runs in the operator scope with the delegation condition; each write checks and writes in one
// transaction and stores the row under the property owner with the agent as its author.
#pragma once
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

void UIAgentDashboard(Handler& h, http::Request& req, http::Response& res);          // GET /app/agent/
void UIAgentPropertyDetail(Handler& h, http::Request& req, http::Response& res);     // GET /app/agent/properties/{id}
void UIAgentMaintenanceQueue(Handler& h, http::Request& req, http::Response& res);   // GET /app/agent/maintenance
void UIAgentInspectionQueue(Handler& h, http::Request& req, http::Response& res);    // GET /app/agent/inspections
void UIAgentMaintenanceNew(Handler& h, http::Request& req, http::Response& res);     // GET /app/agent/maintenance/new
void UIAgentMaintenanceCreate(Handler& h, http::Request& req, http::Response& res);  // POST /app/agent/maintenance/new
void UIAgentMaintenanceUpdateStatus(Handler& h, http::Request& req,
                                    http::Response& res);  // POST /app/agent/maintenance/{id}/status
void UIAgentInspectionNew(Handler& h, http::Request& req, http::Response& res);     // GET /app/agent/inspections/new
void UIAgentInspectionCreate(Handler& h, http::Request& req, http::Response& res);  // POST /app/agent/inspections/new
void UIAgentInspectionView(Handler& h, http::Request& req, http::Response& res);    // GET /app/agent/inspections/{id}
void UIAgentInspectionAddItem(Handler& h, http::Request& req,
                              http::Response& res);  // POST /app/agent/inspections/{id}/items
void UIAgentInspectionComplete(Handler& h, http::Request& req,
                               http::Response& res);  // POST /app/agent/inspections/{id}/complete

}  // namespace handler
