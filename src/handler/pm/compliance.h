// The property manager's compliance checklist: list (seeding the defaults once), add, tick, expiry
// and delete.
#pragma once
#include <string_view>
#include <vector>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "templates/pm/compliance.h"

namespace handler {

// The manager's items by sort order then title, with their expiry states on today's local date.
// Throws the store's errors.
std::vector<html::PMComplianceItem> loadComplianceItems(Handler& h, std::string_view managerID);
// Stores the seven default items (each only when the manager has no item of that title).
void seedComplianceDefaults(Handler& h, std::string_view managerID);

void UIPMComplianceList(Handler& h, http::Request& req, http::Response& res);    // GET /app/pm/compliance
void UIPMComplianceAdd(Handler& h, http::Request& req, http::Response& res);     // POST /app/pm/compliance
void UIPMComplianceToggle(Handler& h, http::Request& req, http::Response& res);  // POST /app/pm/compliance/{id}/toggle
void UIPMComplianceUpdateExpiry(Handler& h, http::Request& req,
                                http::Response& res);                            // POST /app/pm/compliance/{id}/expiry
void UIPMComplianceDelete(Handler& h, http::Request& req, http::Response& res);  // POST /app/pm/compliance/{id}/delete

}  // namespace handler
