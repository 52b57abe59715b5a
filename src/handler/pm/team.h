// The property manager's team: agent accounts (create, end), the per-agent property checklist and
// the per-property agents page. Every statement names the manager; the delegations it grants are
// rows of pm_property_agents under the manager.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "templates/pm/team.h"

namespace handler {

// The manager's agents, newest first, each with its count of open delegations from this manager.
// Throws the store's errors.
std::vector<html::PMTeamAgentRow> loadAgentsForPM(Handler& h, std::string_view managerID);

void UIPMTeamList(Handler& h, http::Request& req, http::Response& res);         // GET /app/pm/team
void UIPMTeamCreate(Handler& h, http::Request& req, http::Response& res);       // POST /app/pm/team/create
void UIPMTeamEnd(Handler& h, http::Request& req, http::Response& res);          // POST /app/pm/team/{agentID}/end
void UIPMTeamAgentAssign(Handler& h, http::Request& req, http::Response& res);  // GET /app/pm/team/{agentID}/assign
void UIPMTeamAgentAssignSave(Handler& h, http::Request& req,
                             http::Response& res);  // POST /app/pm/team/{agentID}/assign

void UIPMPropertyAgentsList(Handler& h, http::Request& req, http::Response& res);  // GET /app/pm/properties/{id}/agents
void UIPMPropertyAgentAdd(Handler& h, http::Request& req, http::Response& res);  // POST /app/pm/properties/{id}/agents
void UIPMPropertyAgentRemove(Handler& h, http::Request& req, http::Response& res);  // POST .../agents/{agentID}/remove

}  // namespace handler
