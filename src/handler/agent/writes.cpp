// The agent workspace's writes: maintenance requests and their status, inspections, their items
// and their completion. Each write checks the delegation and writes in one operator-scope
// transaction, stores the row under the property owner, names the agent as its author and adds
// the owner's activity row with the agent as actor, so a delegation ended a moment before the
// write refuses it.
#include <array>

#include "handler/activity.h"
#include "handler/agent/agent.h"
#include "handler/agent/scope.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/search.h"
#include "model/delegation.h"
#include "model/inspection.h"
#include "model/maintenance.h"
#include "model/text.h"
#include "rent/periods.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/agent/agent.h"
#include "templates/helpers.h"

namespace handler {
namespace {

// Answers the agent's forms for maintenance requests and inspections. A post is parsed and refused
// before the database is opened for writing; then one transaction finds the property's owner
// through the agent's delegation, writes under that owner and ends with the activity row. The
// transaction body can't answer the request itself, so it leaves an Outcome in a local variable,
// which is turned into a status code or a redirect once the transaction is over. An exception from
// the store becomes a logged 500.
constexpr input::Field kProperty{"property_id", "Property", 36}, kTitle{"title", "Title", 200},
    kDescription{"description", "Description", input::kNotesChars}, kPriority{"priority", "Priority", 20},
    kStatus{"status", "Status", 30}, kInspectionDate{"inspection_date", "Date", 10},
    kInspectionType{"inspection_type", "Type", 30}, kOverallNotes{"overall_notes", "Notes", input::kNotesChars},
    kRoom{"room", "Room", 200}, kCondition{"condition", "Condition", 30}, kItemNotes{"notes", "Notes", 2000};

// What a checked write found.
enum class Outcome { Done, NotDelegated, Completed };

// The owner's activity row, written in the caller's transaction with the agent as actor (or the
// person acting for the agent's account).
void agentActivity(store::Querier& q, const http::Request& req, const std::string& agent, const std::string& owner,
                   std::string_view propertyID, std::string_view action, std::string_view summary) {
  // The request is const and its context is used as it came elsewhere, so the actor is filled in
  // on a copy. An actingAsUser already set is kept; only an empty one becomes the agent's id.
  http::RequestContext actor = req.ctx;
  if (actor.actingAsUser.empty()) actor.actingAsUser = agent;
  logActivityTx(q, &actor, owner, "", propertyID, action, summary);
}

// A refused form's property choice: the first page of the agent's properties, with the property
// posted when the agent reaches it; empty when the store fails.
html::AgentPropertyChoices propertiesOrEmpty(Handler& h, const std::string& agent, const std::string& chosen) {
  html::AgentPropertyChoices props;
  try {
    // No search text is passed, only the chosen id, which may be empty when the posted property
    // was missing or refused.
    h.DB->WithAdminRead([&](store::Querier& q) { props = agentPropertyChoices(q, agent, "", chosen); });
  } catch (const std::exception& e) {
    // Only a warning, as the 422 page still goes out with its message and the typed values;
    // rethrowing would replace the agent's input with an error page.
    logging::Warn("agent: property list for a refused form", {{"agent", agent}, {"err", e.what()}});
  }
  return props;
}

// Optional text is stored as NULL rather than as an empty string: "" gives NULL, while "Leaking
// tap" is stored as it is.
std::optional<std::string> nullIfEmpty(const std::string& s) {
  if (s.empty()) return std::nullopt;
  return s;
}

// The path id of an inspection or request: lower-cased, or 404 answered.
std::optional<std::string> pathID(const http::Request& req, http::Response& res) {
  // The check comes before any query, because the id is later cast with ::uuid and malformed text
  // would fail there as a database error instead of a 404. On nullopt the response is already
  // written, so the caller must return at once.
  const std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) {
    res.Error(kNotFound, 404);
    return std::nullopt;
  }
  return store::NormalizeID(raw);
}

}  // namespace

// ---- maintenance ----

void UIAgentMaintenanceNew(Handler& h, http::Request& req, http::Response& res) {
  const std::string agent = agentID(req);
  const std::string search = searchText(req);
  html::AgentPropertyChoices props;
  try {
    // The search text goes in and no property is preselected. Without the list a new form is of no
    // use, so a store failure here is a 500, unlike in propertiesOrEmpty.
    h.DB->WithAdminRead([&](store::Querier& q) { props = agentPropertyChoices(q, agent, search, ""); });
  } catch (const std::exception& e) {
    logging::Error("UIAgentMaintenanceNew: properties", {{"agent", agent}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  render(res, req, [&](html::Html& b) { html::AgentMaintenanceNewPage(b, req.ctx, props, ""); });
}

// Every field is read before the first test, so a refusal of any of them is seen in one place. The
// owner is never taken from the form; it comes from the delegation lookup on the posted property.
void UIAgentMaintenanceCreate(Handler& h, http::Request& req, http::Response& res) {
  const std::string agent = agentID(req);
  input::Form in(req);
  const std::string prop = in.ID(kProperty).value_or("");
  // Trimmed before the empty test, so a title of spaces alone is refused like a missing one.
  const std::string title = model::TrimSpace(in.Text(kTitle));
  const std::string desc = model::TrimSpace(in.Text(kDescription));
  // Has "normal" as its fallback, which is why the test below asks for a property and a title but
  // not for a priority.
  const std::string priority = in.OneOf(kPriority, model::kMaintenancePriorities, "normal");
  if (in.refusal() || prop.empty() || title.empty()) {
    // The form gets back the text as typed, not the trimmed values. The initialisers are
    // positional, so their order must follow the struct: property, title, description, priority.
    const html::AgentFormTyped typed{in.Typed(kProperty.name), in.Typed(kTitle.name), in.Typed(kDescription.name),
                                     in.Typed(kPriority.name)};
    auto props = propertiesOrEmpty(h, agent, prop);
    res.status = 422;
    return render(res, req, [&](html::Html& b) {
      html::AgentMaintenanceNewPage(b, req.ctx, props,
                                    in.refusal() ? in.refusal()->message
                                                 : html::T(req.ctx, "agent.maintenance.err_title"),
                                    typed);
    });
  }
  Outcome out = Outcome::Done;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      // This lookup is what limits the agent to delegated properties, since the transaction runs
      // in operator scope. It must stay ahead of the insert, and its result is the owner id the
      // row is stored under.
      auto owner = agentOwnerForProperty(q, agent, prop);
      if (!owner) {
        out = Outcome::NotDelegated;
        return;
      }
      // Read once and bound as $8 for both timestamps, so a new request has equal created_at and
      // updated_at.
      const auto now = h.clock().Now();
      q.Exec(
          "INSERT INTO maintenance_requests (id, owner_id, property_id, title, description, priority, status, "
          "requested_by_owner_id, created_at, updated_at) VALUES ($1::uuid, $2::uuid, $3::uuid, $4, $5, $6, 'reported', "
          "$7::uuid, $8, $8)",
          {runtime::New(), *owner, prop, title, nullIfEmpty(desc), priority, agent, now});
      // Shares the transaction with the insert, so the request and its activity row are kept or
      // lost together.
      agentActivity(q, req, agent, *owner, prop, "maintenance.create", "Agent logged maintenance request: " + title);
    });
  } catch (const std::exception& e) {
    logging::Error("UIAgentMaintenanceCreate: db", {{"agent", agent}, {"prop", prop}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  // A property id from the form body gets 403 here; the handlers that take an id from the path
  // answer 404 for the same outcome.
  if (out == Outcome::NotDelegated) return res.Error("forbidden", 403);
  uiRedirect(res, req, "/app/agent/maintenance?flash=flash.maintenance_created");
}

void UIAgentMaintenanceUpdateStatus(Handler& h, http::Request& req, http::Response& res) {
  auto id = pathID(req, res);
  if (!id) return;
  const std::string agent = agentID(req);
  input::Form in(req);
  // No fallback is given, so a missing status arrives empty and is refused below with a plain 422
  // message, not a redrawn page.
  const std::string status = in.OneOf(kStatus, model::kMaintenanceStatuses);
  if (in.refusal() || status.empty())
    return res.Error(in.refusal() ? in.refusal()->message : std::string(kStatus.label) + ": choose a status.", 422);
  Outcome out = Outcome::Done;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      // No owner means that the agent can't reach the request, and it ends in the same 404 as a
      // malformed id.
      auto owner = agentOwnerForMaintenance(q, agent, *id);
      if (!owner) {
        out = Outcome::NotDelegated;
        return;
      }
      std::string prop;
      // The form carries no property, so it is read from the request for the activity row.
      q.QueryRow("SELECT property_id::text FROM maintenance_requests WHERE id = $1::uuid AND owner_id = $2::uuid",
                 {*id, *owner})
          .Scan(prop);
      // completed_at follows the status: "completed" sets it to now, any other status clears it to
      // NULL. A request completed, moved to another status and completed again therefore carries
      // the later time. An update that doesn't touch exactly one row throws, so no activity is
      // logged for a change that didn't happen.
      const auto now = h.clock().Now();
      if (q.Exec(
              "UPDATE maintenance_requests SET status = $3, completed_at = $4, updated_at = $5 WHERE id = $1::uuid AND "
              "owner_id = $2::uuid",
              {*id, *owner, status, status == "completed" ? store::Arg(now) : store::Arg(nullptr), now}) != 1)
        throw store::NotFound();
      agentActivity(q, req, agent, *owner, store::NormalizeID(prop), "maintenance.status",
                    "Agent changed maintenance status to " + status);
    });
  } catch (const std::exception& e) {
    logging::Error("UIAgentMaintenanceUpdateStatus: db", {{"agent", agent}, {"id", *id}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (out == Outcome::NotDelegated) return res.Error(kNotFound, 404);
  uiRedirect(res, req, "/app/agent/maintenance?flash=flash.status_updated");
}

// ---- inspections ----

void UIAgentInspectionNew(Handler& h, http::Request& req, http::Response& res) {
  const std::string agent = agentID(req);
  const std::string search = searchText(req);
  html::AgentPropertyChoices props;
  try {
    // Same list as for a new maintenance request: filtered by the search text, nothing
    // preselected.
    h.DB->WithAdminRead([&](store::Querier& q) { props = agentPropertyChoices(q, agent, search, ""); });
  } catch (const std::exception& e) {
    logging::Error("UIAgentInspectionNew: properties", {{"agent", agent}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  render(res, req, [&](html::Html& b) { html::AgentInspectionNewPage(b, req.ctx, props, ""); });
}

// Follows the same steps as UIAgentMaintenanceCreate, but date and type have no fallback, so each
// must be posted. The later uses of *date rely on the refusal below having returned when it is
// empty.
void UIAgentInspectionCreate(Handler& h, http::Request& req, http::Response& res) {
  const std::string agent = agentID(req);
  input::Form in(req);
  const std::string prop = in.ID(kProperty).value_or("");
  const auto date = in.Date(kInspectionDate);
  const std::string type = in.OneOf(kInspectionType, model::kInspectionTypes);
  const std::string notes = model::TrimSpace(in.Text(kOverallNotes));
  if (in.refusal() || prop.empty() || !date || type.empty()) {
    // Members are named here because an inspection fills only some of the struct that both forms
    // share; those left out keep their defaults.
    html::AgentFormTyped typed{.PropertyID = in.Typed(kProperty.name),
                               .Date = in.Typed(kInspectionDate.name),
                               .Type = in.Typed(kInspectionType.name),
                               .Notes = in.Typed(kOverallNotes.name)};
    auto props = propertiesOrEmpty(h, agent, prop);
    res.status = 422;
    return render(res, req, [&](html::Html& b) {
      html::AgentInspectionNewPage(b, req.ctx, props,
                                   in.refusal() ? in.refusal()->message
                                                : html::T(req.ctx, "agent.inspections.err_fields"),
                                   typed);
    });
  }
  // Made before the transaction because the redirect needs it too, to open the new inspection's
  // page.
  const std::string id = runtime::New();
  Outcome out = Outcome::Done;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      auto owner = agentOwnerForProperty(q, agent, prop);
      if (!owner) {
        out = Outcome::NotDelegated;
        return;
      }
      const auto now = h.clock().Now();
      q.Exec(
          "INSERT INTO inspections (id, owner_id, property_id, inspection_date, inspection_type, overall_notes, status, "
          "performed_by_owner_id, created_at, updated_at) VALUES ($1::uuid, $2::uuid, $3::uuid, $4::date, $5, $6, 'scheduled', "
          "$7::uuid, $8, $8)",
          {id, *owner, prop, *date, type, nullIfEmpty(notes), agent, now});
      // For type "routine" and date "2025-03-01" the summary reads "Agent logged routine
      // inspection for 2025-03-01".
      agentActivity(q, req, agent, *owner, prop, "inspection.create",
                    "Agent logged " + type + " inspection for " + *date);
    });
  } catch (const std::exception& e) {
    logging::Error("UIAgentInspectionCreate: db", {{"agent", agent}, {"prop", prop}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (out == Outcome::NotDelegated) return res.Error("forbidden", 403);
  uiRedirect(res, req, "/app/agent/inspections/" + id + "?flash=flash.inspection_created");
}

namespace {

// The inspection's page; with a refused item, its message and the item as typed (422).
void showInspection(Handler& h, http::Request& req, http::Response& res, const std::string* id,
                    html::AgentInspectionViewPage d = {}) {
  const std::string agent = agentID(req);
  // The page data is taken by value: the caller may have filled in the refused item's fields, and
  // the rest is added here. The id pointer is dereferenced unchecked, so it must not be null.
  d.InspID = *id;
  Outcome out = Outcome::Done;
  try {
    h.DB->WithAdminRead([&](store::Querier& q) {
      // The inspection with its owner, when the agent reaches its property (the check and the
      // page's head in one statement).
      std::string owner;
      // $1 is the agent, used by the delegation condition, and $2 the inspection. No row means
      // either that the inspection doesn't exist or that the agent has no delegation for it, and
      // both end in 404. The selected columns must stay in the order of the TryScan arguments;
      // COALESCE lets NULL columns be read into plain strings.
      if (!q.QueryRow(
                "SELECT i.owner_id::text, " + agentAddressSQL("p") +
                    ", COALESCE(i.inspection_date::text, ''), "
                    "COALESCE(i.inspection_type, ''), COALESCE(i.overall_notes, ''), COALESCE(i.status, 'scheduled') "
                    "FROM inspections i JOIN properties p ON p.id = i.property_id AND p.owner_id = i.owner_id WHERE i.id = "
                    "$2::uuid AND EXISTS (SELECT 1 FROM pm_property_agents d WHERE " +
                    model::AgentDelegationSQL("d", "p", 1) + ")",
                {agent, *id})
               .TryScan(owner, d.PropertyAddress, d.Date, d.Type, d.Notes, d.Status)) {
        out = Outcome::NotDelegated;
        return;
      }
      owner = store::NormalizeID(owner);
      // Keeps the day only: "2025-03-01 00:00:00" becomes "2025-03-01", and a shorter or empty
      // value is left alone.
      if (d.Date.size() > 10) d.Date.resize(10);
      // The id breaks ties between items created at the same moment, so their order doesn't change
      // from one view to the next.
      auto items = q.Query(
          "SELECT id::text, room, condition, COALESCE(notes, '') FROM inspection_items WHERE inspection_id = "
          "$1::uuid AND owner_id = $2::uuid ORDER BY created_at, id",
          {*id, owner});
      while (items.Next()) {
        html::AgentInspectionItem it;
        items.Scan(it.ID, it.Room, it.Condition, it.Notes);
        d.Items.push_back(std::move(it));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UIAgentInspectionView: db", {{"inspID", *id}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  // Tested before the item error, so a refused item posted to an inspection out of the agent's
  // reach gives 404, not a 422 page.
  if (out == Outcome::NotDelegated) return res.Error(kNotFound, 404);
  // A non-empty ItemError is the sign that the page is being redrawn for a refused item; a plain
  // view leaves it empty.
  if (!d.ItemError.empty()) res.status = 422;
  render(res, req, [&](html::Html& b) { html::AgentInspectionView(b, req.ctx, d); });
}

}  // namespace

void UIAgentInspectionView(Handler& h, http::Request& req, http::Response& res) {
  auto id = pathID(req, res);
  if (!id) return;
  showInspection(h, req, res, &*id);
}

// Only the room is required; the condition falls back to "good" and the notes may be empty. A
// refused item goes back through showInspection, which makes its own delegation check, so this
// path needs none before it.
void UIAgentInspectionAddItem(Handler& h, http::Request& req, http::Response& res) {
  auto id = pathID(req, res);
  if (!id) return;
  const std::string agent = agentID(req);
  const std::string back = "/app/agent/inspections/" + *id;
  input::Form in(req);
  const std::string room = model::TrimSpace(in.Text(kRoom));
  const std::string notes = model::TrimSpace(in.Text(kItemNotes));
  const std::string condition = in.OneOf(kCondition, model::kInspectionConditions, "good");
  if (in.refusal() || room.empty()) {
    html::AgentInspectionViewPage typed;
    typed.ItemError = in.refusal() ? in.refusal()->message : html::T(req.ctx, "flash.room_required");
    typed.ItemRoom = in.Typed(kRoom.name);
    typed.ItemCondition = in.Typed(kCondition.name);
    typed.ItemNotes = in.Typed(kItemNotes.name);
    return showInspection(h, req, res, &*id, std::move(typed));
  }
  Outcome out = Outcome::Done;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      auto owner = agentOwnerForInspection(q, agent, *id);
      if (!owner) {
        out = Outcome::NotDelegated;
        return;
      }
      std::string status, prop;
      // The status is read in the transaction that inserts the item, and a NULL status counts as
      // "scheduled", as it does on the page. The property is for the activity row.
      q.QueryRow(
           "SELECT COALESCE(status, 'scheduled'), property_id::text FROM inspections WHERE id = $1::uuid AND owner_id = $2::uuid",
           {*id, *owner})
          .Scan(status, prop);
      // Comes after the delegation check, so an agent without access gets 404 and isn't told that
      // the inspection is completed. Returning here writes neither item nor activity; the answer
      // is 409.
      if (status == "completed") {
        out = Outcome::Completed;
        return;
      }
      // created_at is what showInspection sorts by, so a new item goes to the end of the list.
      // Empty notes are stored as NULL and read back there as an empty string.
      q.Exec(
          "INSERT INTO inspection_items (id, owner_id, inspection_id, room, condition, notes, created_at) VALUES ($1::uuid, "
          "$2::uuid, $3::uuid, $4, $5, $6, $7)",
          {runtime::New(), *owner, *id, room, condition, nullIfEmpty(notes), h.clock().Now()});
      agentActivity(q, req, agent, *owner, store::NormalizeID(prop), "inspection.item",
                    "Agent recorded " + room + ": " + condition);
    });
  } catch (const std::exception& e) {
    logging::Error("UIAgentInspectionAddItem: db", {{"inspID", *id}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (out == Outcome::NotDelegated) return res.Error(kNotFound, 404);
  if (out == Outcome::Completed)
    return res.Error("This inspection is completed; its items can no longer be changed.", 409);
  uiRedirect(res, req, back + "?flash=flash.item_added");
}

// Takes nothing but the path id, and doesn't require the inspection to have items.
void UIAgentInspectionComplete(Handler& h, http::Request& req, http::Response& res) {
  auto id = pathID(req, res);
  if (!id) return;
  const std::string agent = agentID(req);
  Outcome out = Outcome::Done;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      auto owner = agentOwnerForInspection(q, agent, *id);
      if (!owner) {
        out = Outcome::NotDelegated;
        return;
      }
      std::string prop;
      q.QueryRow("SELECT property_id::text FROM inspections WHERE id = $1::uuid AND owner_id = $2::uuid", {*id, *owner})
          .Scan(prop);
      // One reading serves both columns. Completed first at 10:00 and again at 11:00, an
      // inspection keeps completed_at 10:00 while updated_at moves to 11:00, and the second call
      // logs its own activity row.
      const auto now = h.clock().Now();
      // A completed inspection keeps its first completion time (the landlord's sign-off reads it).
      if (q.Exec(
              "UPDATE inspections SET status = 'completed', completed_at = COALESCE(completed_at, $3), updated_at = $3 WHERE "
              "id = $1::uuid AND owner_id = $2::uuid",
              {*id, *owner, now}) != 1)
        throw store::NotFound();
      // Reached only when exactly one row was updated, as any other count throws first.
      agentActivity(q, req, agent, *owner, store::NormalizeID(prop), "inspection.complete",
                    "Agent completed the inspection");
    });
  } catch (const std::exception& e) {
    logging::Error("UIAgentInspectionComplete: db", {{"inspID", *id}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (out == Outcome::NotDelegated) return res.Error(kNotFound, 404);
  uiRedirect(res, req, "/app/agent/inspections?flash=flash.inspection_completed");
}

}  // namespace handler
