// The agent workspace's reach: which account is the agent, which properties it reaches, and whose
// rows an inspection or a maintenance request is. Every helper runs inside the caller's operator-
// scope transaction, so a page's check and its write see the same delegations.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/request.h"
#include "templates/agent/agent.h"

namespace store {
class Querier;
}

namespace handler {

// The agent: the request's owner id (lower-cased).
std::string agentID(const http::Request& req);

// The display address of every delegated property, as SQL over the properties row under `p`:
// line one, ", " and the suburb when not empty, ", " and the city.
std::string agentAddressSQL(std::string_view p);

// The agent's listed delegations, as FROM and WHERE over agent_listed_delegations k (the open
// delegations whose property is in the granting manager's reach, kept by the database's triggers,
// each with its property's address line and city), the agent bound as $1. Its indexes give the
// home's order (k.address_line1, k.city, k.property_id, k.delegation_id) and the forms'
// (k.address_line1, k.property_id), so a page reads its own rows and an index count.
std::string agentListedSQL();
// The number of inspections of the agent $1's listed delegations (the inspection queue's count), read
// from each delegation's property's inspections.
std::string agentInspectionCountSQL();

// The choice of property on the agent's new-request and new-inspection forms: every reachable
// property up to html::kPickerListMax of them; past that (or when `search` is typed) the first
// kPickerListMax, in the same order, whose display address holds `search`, and the property
// `chosen` (a refused post's) when the agent reaches it. Reads at most one row past the page.
html::AgentPropertyChoices agentPropertyChoices(store::Querier& q, std::string_view agent, std::string_view search,
                                                std::string_view chosen);

// The owner of the record when the agent reaches it through a live delegation; nothing otherwise.
// Errors of the store are thrown, never read as "not delegated".
std::optional<std::string> agentOwnerForProperty(store::Querier& q, std::string_view agent,
                                                 std::string_view propertyID);
std::optional<std::string> agentOwnerForInspection(store::Querier& q, std::string_view agent,
                                                   std::string_view inspectionID);
std::optional<std::string> agentOwnerForMaintenance(store::Querier& q, std::string_view agent,
                                                    std::string_view requestID);

}  // namespace handler
