// The agent workspace's reach, through the one delegation condition (model::AgentDelegationSQL).
#include "handler/agent/scope.h"

#include <algorithm>

#include "handler/search.h"
#include "model/delegation.h"
#include "runtime/ids.h"
#include "store/store.h"
#include "templates/search_picker.h"

namespace handler {

std::string agentID(const http::Request& req) { return store::NormalizeID(req.ctx.ownerID); }

// `p` is pasted into the SQL as it stands, so it must be an alias from the code, never request
// text. The suburb and its comma vanish together when the suburb is null or empty: "12 Main Road",
// "Riccarton", "Christchurch" gives "12 Main Road, Riccarton, Christchurch", and no suburb gives
// "3 Own Street, Wellington".
std::string agentAddressSQL(std::string_view p) {
  const std::string a(p);
  return a + ".address_line1 || CASE WHEN COALESCE(" + a + ".suburb, '') <> '' THEN ', ' || " + a +
         ".suburb ELSE '' END || ', ' || COALESCE(" + a + ".city, '')";
}

// The text starts with a space so that it can follow a select list directly, and it carries no
// ORDER BY or LIMIT: a caller adds its own after it.
std::string agentListedSQL() { return " FROM agent_listed_delegations k WHERE k.agent_owner_id = $1::uuid"; }

std::string agentInspectionCountSQL() {
  // The agent's range of its kept list of inspections (each listed delegation's looked up in turn
  // grew with the delegations, 200 on a large portfolio).
  return "SELECT COUNT(*) FROM agent_listed_inspections l WHERE l.agent_owner_id = $1::uuid";
}

html::AgentPropertyChoices agentPropertyChoices(store::Querier& q, std::string_view agent, std::string_view search,
                                                std::string_view chosen) {
  html::AgentPropertyChoices c;
  c.Query = std::string(search);
  const std::string columns = "SELECT p.id::text, " + agentAddressSQL("p");
  // Needs an alias k with a delegation_id in front of it and the agent bound as $1. The kept list
  // only offers candidates; the delegation condition still decides each row.
  const std::string reached =
      " JOIN pm_property_agents d ON d.id = k.delegation_id JOIN properties p ON p.id = d.property_id WHERE " +
      model::AgentDelegationSQL("d", "p", 1);
  auto read = [&](store::Rows&& rows) {
    while (rows.Next()) {
      html::AgentProperty p;
      rows.Scan(p.ID, p.Address);
      p.ID = store::NormalizeID(p.ID);
      c.Properties.push_back(std::move(p));
    }
  };
  const long page = html::kPickerListMax;
  // The choices in the forms' order, from the index of the agent's listed delegations: the first
  // list's worth and one more taken from it before their delegations and properties are read (each
  // row checked against the delegation condition), or, for a search, read in that order until a
  // list's worth and one more match.
  if (search.empty())
    read(q.Query(columns + " FROM (SELECT k.delegation_id, k.address_line1, k.property_id" + agentListedSQL() +
                     " ORDER BY k.address_line1, k.property_id LIMIT $2) k" + reached +
                     " ORDER BY k.address_line1, k.property_id",
                 {std::string(agent), page + 1}));
  else
    read(q.Query(columns + " FROM agent_listed_delegations k" + reached + " AND k.agent_owner_id = $1::uuid AND (" +
                     agentAddressSQL("p") + ") ILIKE $2 ESCAPE '!' ORDER BY k.address_line1, k.property_id LIMIT $3",
                 {std::string(agent), likeContains(search), page + 1}));
  // An untyped list that fits ends here: with a page of 40, 40 rows are returned as a plain list,
  // while 41 go on and turn the form into a search.
  if (search.empty() && static_cast<long>(c.Properties.size()) <= page) return c;
  c.Search = true;
  c.More = static_cast<long>(c.Properties.size()) > page;
  // The extra row only answered whether there are more.
  if (c.More) c.Properties.resize(page);
  const std::string want = store::NormalizeID(std::string(chosen));
  // An empty or malformed choice stops here, before the ::uuid cast, and one already listed is not
  // added twice.
  if (runtime::Valid(want) &&
      std::none_of(c.Properties.begin(), c.Properties.end(), [&](const auto& p) { return p.ID == want; })) {
    html::AgentProperty p;
    // The choice came with the request, so it must pass the same delegation condition as the list;
    // one the agent cannot reach is left out without an error.
    if (q.QueryRow(
             columns +
                 " FROM pm_property_agents d JOIN properties p ON p.id = d.property_id WHERE p.id = $2::uuid AND " +
                 model::AgentDelegationSQL("d", "p", 1) + " LIMIT 1",
             {std::string(agent), want})
            .TryScan(p.ID, p.Address)) {
      p.ID = store::NormalizeID(p.ID);
      // Placed first, so the list may hold one entry more than a page.
      c.Properties.insert(c.Properties.begin(), std::move(p));
    }
  }
  return c;
}

namespace {

// `sql` must take the agent as $1 and the record's id as $2 and select one text column, the owner.
// The id is normalised but not validated here.
std::optional<std::string> ownerOf(store::Querier& q, const std::string& sql, std::string_view agent,
                                   std::string_view id) {
  std::string owner;
  if (!q.QueryRow(sql, {std::string(agent), store::NormalizeID(std::string(id))}).TryScan(owner)) return std::nullopt;
  return store::NormalizeID(owner);
}

}  // namespace

// The owner returned is the property's, not the manager who granted the delegation. LIMIT 1 is
// enough, as each matching delegation leads to the same property row.
std::optional<std::string> agentOwnerForProperty(store::Querier& q, std::string_view agent,
                                                 std::string_view propertyID) {
  return ownerOf(
      q,
      "SELECT p.owner_id::text FROM pm_property_agents d JOIN properties p ON p.id = d.property_id WHERE p.id = "
      "$2::uuid AND " +
          model::AgentDelegationSQL("d", "p", 1) + " LIMIT 1",
      agent, propertyID);
}

// Joining on owner_id as well as the property leaves out an inspection whose owner is not the
// property's present owner, even when the property itself is delegated.
std::optional<std::string> agentOwnerForInspection(store::Querier& q, std::string_view agent,
                                                   std::string_view inspectionID) {
  return ownerOf(
      q,
      "SELECT i.owner_id::text FROM inspections i JOIN properties p ON p.id = i.property_id AND p.owner_id = i.owner_id "
      "JOIN pm_property_agents d ON d.property_id = p.id WHERE i.id = $2::uuid AND " +
          model::AgentDelegationSQL("d", "p", 1) + " LIMIT 1",
      agent, inspectionID);
}

std::optional<std::string> agentOwnerForMaintenance(store::Querier& q, std::string_view agent,
                                                    std::string_view requestID) {
  return ownerOf(
      q,
      "SELECT m.owner_id::text FROM maintenance_requests m JOIN properties p ON p.id = m.property_id AND p.owner_id = "
      "m.owner_id JOIN pm_property_agents d ON d.property_id = p.id WHERE m.id = $2::uuid AND " +
          model::AgentDelegationSQL("d", "p", 1) + " LIMIT 1",
      agent, requestID);
}

}  // namespace handler
