// The property manager's team pages: the agents with their create and end forms, one agent's
// property checklist, and one property's agents.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "http/context.h"
#include "templates/html.h"
#include "templates/list_pages.h"

namespace html {

struct PMTeamAgentRow {
  std::string OwnerID, Email, FullName;
  bool Locked = false;
  int ActiveProps = 0;
  std::string CreatedAt;
};

struct PMTeamAgentAssignRow {
  std::string PropertyID;
  std::optional<std::string> AssignmentID;
  std::string Address;
  bool Assigned = false;
};
// One page of the checklist: the properties on it (by address), and where the list stands (its
// search, page and counts).
struct PMTeamAgentAssignData {
  std::string AgentID, AgentName;
  std::vector<PMTeamAgentAssignRow> Properties;
  ListPageView List;
};

struct PMAgentRow {
  std::string ID, FullName, Email, AssignedAt;  // ID: the delegation's; AssignedAt "YYYY-MM-DD"
};
struct PMPropertyAgentsData {
  std::string PropertyID, PropertyAddress;
  std::vector<PMAgentRow> Agents;
};

void PMTeamPage(Html& h, const http::RequestContext& ctx, const std::vector<PMTeamAgentRow>& agents,
                std::string_view flash);
void PMTeamAgentAssignPage(Html& h, const http::RequestContext& ctx, const PMTeamAgentAssignData& d,
                           std::string_view flash);
void PMPropertyAgentsPage(Html& h, const http::RequestContext& ctx, const PMPropertyAgentsData& d,
                          std::string_view flash);

}  // namespace html
