// The property manager's team and the delegations it grants. Every statement runs in the operator
// scope (the delegated properties may be a landlord's) and names the manager: its agents are the
// accounts whose agent_parent_pm_id is the manager, its delegations the rows it owns, and the
// properties it may delegate those it owns or manages under an open assignment.
#include "handler/pm/team.h"

#include <algorithm>
#include <map>
#include <set>

#include "auth/input_rules.h"
#include "auth/token.h"
#include "handler/activity.h"
#include "handler/agent/scope.h"
#include "handler/auth/passwords.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/search.h"
#include "http/url.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/helpers.h"

namespace handler {
namespace {

// Serves the pages and forms on which a manager creates and ends agents, and grants or withdraws
// their access to properties. The handlers that take ids from the path first test their form, then
// check inside the database callback that the agent or property belongs to the manager, and report
// the outcome through a `found` flag or a row count read after the callback. Access is a row in
// pm_property_agents: granting inserts one, withdrawing sets its ended_at, and a row with no
// ended_at is in force. Form posts mostly answer with a redirect that carries a flash message,
// where the prefix "ERR:" marks a failure.
constexpr std::string_view kTeam = "/app/pm/team?flash=";
constexpr std::string_view kEndedReason = "agent access ended by PM";
// Bounds the alias draws in UIPMTeamCreate: one first try and four more.
constexpr int kAliasAttempts = 5;

// Ids are compared as strings in the maps and sets below, so the manager's id is brought to the
// same normal form as those read from the database.
std::string manager(const http::Request& req) { return store::NormalizeID(req.ctx.ownerID); }

// The prefix and the translated text are escaped together, so spaces or an ampersand in a
// translation stay inside the one flash parameter.
void toTeam(http::Response& res, const http::Request& req, std::string_view key, bool error) {
  std::string text = html::T(req.ctx, key);
  uiRedirect(res, req, std::string(kTeam) + http::QueryEscape(error ? "ERR:" + text : text));
}

// "agent-" and six characters of the unpadded base64url form of six random bytes.
std::string agentAlias() {
  // Six bytes are 48 bits, which base64url writes as eight characters; the first six are kept, so
  // 36 random bits remain. Two accounts can therefore draw the same alias, and UIPMTeamCreate
  // draws again when that happens.
  std::string raw(6, '\0');
  runtime::RandomBytes(raw.data(), raw.size());
  return "agent-" + auth::Base64URLRaw(raw).substr(0, 6);
}

// The agent's display name when the id is one of the manager's agents.
std::optional<std::string> managersAgent(store::Querier& q, const std::string& agent, const std::string& pm) {
  std::string name;
  // An empty result means the id is not one of this manager's agents, and callers stop there. An
  // agent with neither name nor e-mail still yields a value, the empty string. Locked agents are
  // found too, as locked_at is not tested.
  if (!q.QueryRow(
            "SELECT COALESCE(NULLIF(full_name, ''), email, '') FROM owners WHERE id = $1::uuid AND account_type = 'agent' "
            "AND agent_parent_pm_id = $2::uuid",
            {agent, pm})
           .TryScan(name))
    return std::nullopt;
  return name;
}

// The properties the manager may delegate, one entry per property: its own current ones (no
// assignment id) and those under the manager's open assignments (the assignment id wins).
std::map<std::string, html::PMTeamAgentAssignRow> delegable(store::Querier& q, const std::string& pm) {
  std::map<std::string, html::PMTeamAgentAssignRow> out;
  auto own = q.Query("SELECT p.id::text, " + agentAddressSQL("p") +
                         " FROM properties p WHERE p.owner_id = $1::uuid AND "
                         "p.archived_at IS NULL",
                     {pm});
  while (own.Next()) {
    html::PMTeamAgentAssignRow r;
    own.Scan(r.PropertyID, r.Address);
    // The normal form is the map's key, so that ids taken from a form can be looked up in it
    // directly.
    r.PropertyID = store::NormalizeID(r.PropertyID);
    out.emplace(r.PropertyID, std::move(r));
  }
  auto managed = q.Query(
      "SELECT p.id::text, a.id::text, " + agentAddressSQL("p") +
          " FROM pm_property_assignments a JOIN properties p "
          "ON p.id = a.property_id WHERE a.pm_owner_id = $1::uuid AND a.ended_at IS NULL AND p.archived_at IS NULL "
          "ORDER BY a.id",
      {pm});
  while (managed.Next()) {
    html::PMTeamAgentAssignRow r;
    std::string aid;
    managed.Scan(r.PropertyID, aid, r.Address);
    r.PropertyID = store::NormalizeID(r.PropertyID);
    r.AssignmentID = store::NormalizeID(aid);
    // Overwrites on purpose: for a property the manager owns that also has open assignments 1 and
    // 2, the own entry is replaced by assignment 1 and then by 2. The query's order by assignment
    // id is what makes the last one win each time.
    out.insert_or_assign(r.PropertyID, std::move(r));
  }
  return out;
}

// The property ids of the agent's open delegations granted by this manager.
std::set<std::string> openDelegations(store::Querier& q, const std::string& agent, const std::string& pm) {
  // Delegations the agent holds from another owner are left out by the owner_id test, so a caller
  // comparing against this set cannot end them by mistake.
  std::set<std::string> out;
  auto rows = q.Query(
      "SELECT property_id::text FROM pm_property_agents WHERE agent_owner_id = $1::uuid AND owner_id = $2::uuid AND "
      "ended_at IS NULL",
      {agent, pm});
  while (rows.Next()) {
    std::string id;
    rows.Scan(id);
    out.insert(store::NormalizeID(id));
  }
  return out;
}

// The properties the manager may delegate as delegable() has them, one page of them by address
// (address line, then id) with a search typed over the address shown: the own half and the assigned
// half each read in that order from their indexes, only as far as the page's end, and merged; the
// counts of the list (every one and those the search finds) from the same halves' indexes. The
// page's rows carry whether the agent holds each, read for them alone.
std::vector<html::PMTeamAgentAssignRow> delegablePage(store::Querier& q, const std::string& pm,
                                                      const std::string& agent, html::ListPageView& v, int asked) {
  const std::string address = agentAddressSQL("p");
  const std::string own = " FROM properties p WHERE p.owner_id = $1::uuid AND p.archived_at IS NULL";
  // Leaving out the manager's own properties keeps one that is both owned and assigned from
  // turning up in both halves; the own half picks up its assignment id instead.
  const std::string assigned =
      " FROM pm_property_assignments a JOIN properties p ON p.id = a.property_id WHERE a.pm_owner_id = $1::uuid AND "
      "a.ended_at IS NULL AND p.archived_at IS NULL AND p.owner_id <> $1::uuid";
  std::vector<store::Arg> args{pm};
  std::string match;
  if (!v.Query.empty()) {
    // The search pattern becomes $2, so it has to be added before any later argument. It is
    // matched against the same address expression that is selected, and the escape character named
    // in the SQL has to agree with the one likeContains writes.
    args.emplace_back(likeContains(v.Query));
    match = " AND (" + address + ") ILIKE $2 ESCAPE '!'";
  }
  const auto count = [&](const std::string& where) { return "(SELECT COUNT(*)" + where + ")::bigint"; };
  // Without a search the list is every one, counted once.
  if (match.empty()) {
    q.QueryRow("SELECT " + count(own) + " + " + count(assigned), args).Scan(v.All);
    v.Matched = v.All;
  } else {
    // Each half's matches are counted up to a bound (periodCountSQL): a sum past it is past it.
    const auto matched = [&](const std::string& where) {
      return "(" + periodCountSQL("SELECT 1" + where + match) + ")::bigint";
    };
    q.QueryRow("SELECT " + count(own) + " + " + count(assigned) + ", " + matched(own) + " + " + matched(assigned), args)
        .Scan(v.All, v.Matched);
  }
  // Needs the counts already in v, and has to run before the offset is taken from it below.
  html::listPagesFor(v, asked);
  std::vector<html::PMTeamAgentAssignRow> rows;
  if (v.Matched == 0) return rows;
  // Both halves are read from their start up to `end`, not just for one page's length, because
  // either could supply every row before it. With an offset of 50 and a page size of 25, end is
  // 75: if the own half sorts wholly first, its rows 51 to 75 are the page.
  const std::int64_t first = html::listPageOffset(v), end = first + v.PageSize;
  args.emplace_back(end);
  // The bound is the last argument, so its number follows from the size: $2 without a search, $3
  // with one. Anything added to args after this point would shift the number the second query
  // computes.
  const std::string limit = " ORDER BY p.address_line1, p.id LIMIT $" + std::to_string(args.size());
  struct Entry {
    // The sort key is kept apart from the row because the row carries the display address, which
    // is a different expression from address_line1.
    std::string line1;
    html::PMTeamAgentAssignRow row;
  };
  std::vector<Entry> merged;
  // An own property under an open assignment to the manager takes the assignment's id, as
  // delegable() gives it.
  auto ownRows = q.Query(
      "SELECT p.address_line1, p.id::text, (SELECT a.id::text FROM pm_property_assignments a WHERE "
      "a.property_id = p.id AND a.pm_owner_id = $1::uuid AND a.ended_at IS NULL ORDER BY a.id DESC LIMIT 1), " +
          address + own + match + limit,
      args);
  while (ownRows.Next()) {
    Entry& e = merged.emplace_back();
    // Null when the property has no open assignment to this manager; the row then keeps an empty
    // assignment id, as an own property does in delegable().
    std::optional<std::string> assignment;
    ownRows.Scan(e.line1, e.row.PropertyID, assignment, e.row.Address);
    if (assignment) e.row.AssignmentID = store::NormalizeID(*assignment);
  }
  ownRows.Close();
  // Marks where the assigned half begins in merged, which tells below whether there are two halves
  // to interleave.
  const size_t owned = merged.size();
  // A property under two open assignments to the manager comes once, with the last assignment.
  std::map<std::string, size_t> assignedAt;
  // Reads twice the bound because a property under two open assignments takes two rows here but
  // one place in the list. With a bound of 75, 150 rows still give 75 properties when each has two
  // assignments.
  auto assignedRows =
      q.Query("SELECT p.address_line1, p.id::text, a.id::text, " + address + assigned + match +
                  " ORDER BY p.address_line1, p.id, a.id LIMIT $" + std::to_string(args.size()) + " * 2",
              args);
  while (assignedRows.Next()) {
    Entry e;
    std::string aid;
    assignedRows.Scan(e.line1, e.row.PropertyID, aid, e.row.Address);
    e.row.AssignmentID = store::NormalizeID(aid);
    e.row.PropertyID = store::NormalizeID(e.row.PropertyID);
    // The map remembers the position at which a property was first added. A repeat changes just
    // the assignment id at that position, and since rows of one property come ordered by
    // assignment id, the highest one stays.
    if (auto [it, fresh] = assignedAt.try_emplace(e.row.PropertyID, merged.size()); !fresh) {
      merged[it->second].row.AssignmentID = e.row.AssignmentID;
      continue;
    }
    merged.push_back(std::move(e));
  }
  assignedRows.Close();
  // The own rows were scanned without normalizing, so this has to come before the sort compares
  // ids and before the lookup in `held`.
  for (auto& e : merged) e.row.PropertyID = store::NormalizeID(e.row.PropertyID);
  // Either half alone is in the database's order already.
  if (owned > 0 && merged.size() > owned)
    std::stable_sort(merged.begin(), merged.end(), [](const Entry& a, const Entry& b) {
      // Equal address lines fall back to the id, the same tie-break the two queries use.
      return a.line1 != b.line1 ? a.line1 < b.line1 : a.row.PropertyID < b.row.PropertyID;
    });
  std::vector<std::string> ids;
  // Cuts the page out of the merged list. With first at 50, end at 75 and 62 entries merged, rows
  // 50 to 61 are taken; if the list is no longer than first, the page is empty.
  for (std::int64_t i = first; i < std::min<std::int64_t>(end, static_cast<std::int64_t>(merged.size())); ++i) {
    rows.push_back(std::move(merged[static_cast<size_t>(i)].row));
    ids.push_back(rows.back().PropertyID);
  }
  std::set<std::string> held;
  // Asking for the ids of this page alone keeps the query small however many delegations the agent
  // holds.
  auto open = q.Query(
      "SELECT property_id::text FROM pm_property_agents WHERE agent_owner_id = $1::uuid AND owner_id = $2::uuid AND "
      "ended_at IS NULL AND property_id = ANY($3::uuid[])",
      {agent, pm, ids});
  while (open.Next()) {
    std::string id;
    open.Scan(id);
    held.insert(store::NormalizeID(id));
  }
  for (auto& r : rows) r.Assigned = held.contains(r.PropertyID);
  return rows;
}

// The manager is written both as the one who granted and as the owner of the row, and owner_id is
// what later lookups test. An absent assignment is stored as null, which is the case of an own
// property. An insert that meets a unique conflict does nothing and raises no error, so callers
// cannot tell from here whether a row was added.
void insertDelegation(store::Querier& q, const std::optional<std::string>& assignment, const std::string& property,
                      const std::string& agent, const std::string& pm, runtime::TimePoint now) {
  q.Exec(
      "INSERT INTO pm_property_agents (id, assignment_id, property_id, agent_owner_id, granted_by, owner_id, assigned_at) VALUES "
      "($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5::uuid, $5::uuid, $6) ON CONFLICT DO NOTHING",
      {runtime::New(), assignment, property, agent, pm, now});
}

// The display address of a property in the manager's reach (its own, or under an open assignment).
std::optional<std::string> reachableAddress(store::Querier& q, const std::string& property, const std::string& pm) {
  std::string address;
  // Doubles as the permission test for the property pages: no value means the manager has no reach
  // to it. Archived properties pass here, unlike in delegable(), so their agents can still be
  // listed.
  if (!q.QueryRow(
            "SELECT " + agentAddressSQL("p") +
                " FROM properties p WHERE p.id = $1::uuid AND (p.owner_id = $2::uuid OR EXISTS "
                "(SELECT 1 FROM pm_property_assignments a WHERE a.property_id = p.id AND a.pm_owner_id = $2::uuid AND "
                "a.ended_at IS NULL))",
            {property, pm})
           .TryScan(address))
    return std::nullopt;
  return address;
}

}  // namespace

// Reads the manager's agents, newest first, with the number of delegations each holds from this
// manager. Ended agents stay in the list and are told apart by the Locked flag. Database errors
// are left to the caller, which has to turn them into an answer.
std::vector<html::PMTeamAgentRow> loadAgentsForPM(Handler& h, std::string_view managerID) {
  const std::string pm = store::NormalizeID(std::string(managerID));
  std::vector<html::PMTeamAgentRow> out;
  h.DB->WithAdminRead([&](store::Querier& q) {
    auto rows = q.Query(
        "SELECT o.id::text, COALESCE(o.email, ''), COALESCE(o.full_name, ''), o.locked_at IS NOT NULL, (SELECT COUNT(*) "
        "FROM pm_property_agents d WHERE d.agent_owner_id = o.id AND d.owner_id = $1::uuid AND d.ended_at IS NULL), "
        "o.created_at::text FROM owners o WHERE o.account_type = 'agent' AND o.agent_parent_pm_id = $1::uuid "
        "ORDER BY o.created_at DESC, o.id",
        {pm});
    while (rows.Next()) {
      html::PMTeamAgentRow r;
      std::int64_t n = 0;
      rows.Scan(r.OwnerID, r.Email, r.FullName, r.Locked, n, r.CreatedAt);
      r.OwnerID = store::NormalizeID(r.OwnerID);
      r.ActiveProps = static_cast<int>(n);
      out.push_back(std::move(r));
    }
  });
  return out;
}

namespace {

// The team's page; with a refused new agent, the field's message (422).
void showTeam(Handler& h, http::Request& req, http::Response& res, const std::string& error = "") {
  std::vector<html::PMTeamAgentRow> agents;
  try {
    agents = loadAgentsForPM(h, manager(req));
  } catch (const std::exception& e) {
    logging::Error("UIPMTeamList: loadAgentsForPM", {{"pm_owner_id", manager(req)}, {"err", e.what()}});
    return res.Error("server error", 500);
  }
  // Set after the agents have loaded, so a database failure answers 500 even when there was a
  // refused form to show.
  if (!error.empty()) res.status = 422;
  render(res, req, [&](html::Html& b) {
    // A refusal is handed to the page in the same "ERR:" form as a flash from the address, so the
    // page has one way of showing both.
    html::PMTeamPage(b, req.ctx, agents, error.empty() ? req.Query("flash") : "ERR:" + error);
  });
}

}  // namespace

void UIPMTeamList(Handler& h, http::Request& req, http::Response& res) { showTeam(h, req, res); }

// Tests the input from cheap to costly: field rules, presence, address form, password rules, then
// the database, and the password hash last. The account and its activity entry are written in one
// callback, so a failure in either leaves neither behind.
void UIPMTeamCreate(Handler& h, http::Request& req, http::Response& res) {
  const std::string pm = manager(req);
  const std::string name(auth::trimSpace(req.FormValue("full_name")));
  const std::string email = auth::normalizeEmail(req.FormValue("email"));
  const std::string password = req.FormValue("password");
  // A refusal here redraws the page with status 422; the tests after it redirect to the page with
  // a flash instead.
  if (auto r = input::Check{}
                   .Text({"full_name", "Full name", input::kNameChars}, name)
                   .Email({"email", "E-mail", input::kEmailChars}, email)
                   .refusal())
    return showTeam(h, req, res, r->message);
  if (name.empty() || email.empty()) return toTeam(res, req, "pm.team.flash_missing_fields", true);
  if (!auth::isValidEmail(email)) return toTeam(res, req, "pm.team.flash_invalid_email", true);
  // size() counts bytes, so a name in three-byte UTF-8 characters reaches this limit with a third
  // as many characters as a plain ASCII one.
  if (name.size() > auth::kMaxNameBytes) return toTeam(res, req, "pm.team.flash_name_too_long", true);
  // The validator returns finished text and not a message key, so it cannot go through toTeam,
  // which would translate it.
  if (auto weak = auth::validatePassword(password))
    return uiRedirect(res, req, std::string(kTeam) + http::QueryEscape("ERR:" + *weak));
  // Looks across accounts of every kind, not just this manager's agents, because an address may
  // belong to one account. The column is lowered but the argument is not, so email must already be
  // in normal form. Called before the insert, and again after a unique violation to find its
  // cause.
  auto emailTaken = [&] {
    int one = 0;
    return h.DB->QueryRowNoRLS("SELECT 1 FROM owners WHERE lower(email) = $1", {email}).TryScan(one);
  };
  try {
    if (emailTaken()) return toTeam(res, req, "pm.team.flash_duplicate_email", true);
  } catch (const std::exception& e) {
    logging::Error("UIPMTeamCreate: duplicate test", {{"pm_owner_id", pm}, {"err", e.what()}});
    return toTeam(res, req, "pm.team.flash_create_failed", true);
  }
  std::string hash;
  try {
    // Hashing is slow by design, so it is done once, outside the transaction and outside the retry
    // loop, and not at all for an address already taken.
    hash = hashPassword(password);
  } catch (const std::exception& e) {
    logging::Error("UIPMTeamCreate: bcrypt", {{"err", e.what()}});
    return toTeam(res, req, "pm.team.flash_server_error", true);
  }
  // Drawn once, so each attempt inserts the same id and the log line at the end names the account
  // that was stored.
  const std::string id = runtime::New();
  for (int attempt = 0;; ++attempt) {
    try {
      h.DB->WithAdmin([&](store::Querier& q) {
        const auto now = h.clock().Now();
        // agentAlias() is called among the arguments, so each attempt draws a new alias while the
        // other values stay the same, apart from the time.
        q.Exec(
            "INSERT INTO owners (id, email, full_name, account_type, agent_parent_pm_id, password_hash, email_alias, created_at, "
            "updated_at) VALUES ($1::uuid, $2, $3, 'agent', $4::uuid, $5, $6, $7, $7)",
            {id, email, name, pm, hash, agentAlias(), now});
        logActivityTx(q, &req.ctx, pm, "", "", "agent.create", "Created agent " + name + " <" + email + ">");
      });
      break;
    } catch (const store::UniqueViolation& e) {
      // Starts as true so that when the second test itself fails, the answer is the duplicate
      // message and no further attempt is made.
      bool taken = true;
      try {
        taken = emailTaken();
      } catch (const std::exception&) {
      }
      // The violation may come from the address, if another request stored it after the first
      // test, or from the alias. Asking again tells them apart: a taken address ends the request,
      // and otherwise the alias is the one to redraw.
      if (taken) return toTeam(res, req, "pm.team.flash_duplicate_email", true);
      // With a limit of 5, attempts 0 to 3 go round again and a violation on attempt 4 falls
      // through to the failure answer.
      if (attempt + 1 < kAliasAttempts) continue;  // the alias drawn was another account's
      logging::Error("UIPMTeamCreate: insert agent owner", {{"pm_owner_id", pm}, {"email", email}, {"err", e.what()}});
      return toTeam(res, req, "pm.team.flash_create_failed", true);
    } catch (const std::exception& e) {
      logging::Error("UIPMTeamCreate: insert agent owner", {{"pm_owner_id", pm}, {"email", email}, {"err", e.what()}});
      return toTeam(res, req, "pm.team.flash_create_failed", true);
    }
  }
  logging::Info("UIPMTeamCreate: agent created", {{"agent_id", id}, {"pm_owner_id", pm}, {"email", email}});
  toTeam(res, req, "pm.team.flash_created", false);
}

// Withdraws an agent by ending its delegations and locking the account; the rows are kept. Doing
// it again to an agent already ended succeeds as well and renews the lock's time.
void UIPMTeamEnd(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("agentID");
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  const std::string agent = store::NormalizeID(raw), pm = manager(req);
  bool found = false;
  try {
    // One transaction: the delegations end and the account locks (its sessions with it) together.
    h.DB->WithAdmin([&](store::Querier& q) {
      auto name = managersAgent(q, agent, pm);
      // Leaves the transaction with nothing changed and `found` still false, so another manager's
      // agent gets the same 404 as an id that does not exist.
      if (!name) return;
      found = true;
      const auto now = h.clock().Now();
      // The test on ended_at keeps the dates of delegations that ended earlier.
      q.Exec(
          "UPDATE pm_property_agents SET ended_at = $3 WHERE agent_owner_id = $1::uuid AND owner_id = $2::uuid AND ended_at IS NULL",
          {agent, pm, now});
      // Repeats the ownership conditions of the lookup and insists on exactly one row. If the
      // account stopped matching in between, the exception undoes the delegations ended just
      // above.
      if (q.Exec(
              "UPDATE owners SET locked_at = $3, locked_reason = $4, session_generation = session_generation + 1, updated_at = $3 "
              "WHERE id = $1::uuid AND account_type = 'agent' AND agent_parent_pm_id = $2::uuid",
              {agent, pm, now, kEndedReason}) != 1)
        throw store::NotFound();
      logActivityTx(q, &req.ctx, pm, "", "", "agent.end", "Ended agent " + *name);
    });
  } catch (const std::exception& e) {
    logging::Error("UIPMTeamEnd: end agent", {{"agent_id", agent}, {"pm_owner_id", pm}, {"err", e.what()}});
    return toTeam(res, req, "pm.team.flash_end_failed", true);
  }
  if (!found) return res.Error(kNotFound, 404);
  toTeam(res, req, "pm.team.flash_ended", false);
}

void UIPMTeamAgentAssign(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("agentID");
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  const std::string agent = store::NormalizeID(raw), pm = manager(req);
  html::PMTeamAgentAssignData d;
  d.AgentID = agent;
  d.List.Path = "/app/pm/team/" + agent + "/assign";
  // The search has to be in the list view before delegablePage runs, which reads it from there and
  // fills in the counts and the page.
  d.List.Query = searchText(req);
  bool found = false;
  try {
    h.DB->WithAdminRead([&](store::Querier& q) {
      auto name = managersAgent(q, agent, pm);
      if (!name) return;
      found = true;
      d.AgentName = *name;
      d.Properties = delegablePage(q, pm, agent, d.List, html::listPageNumber(req.Query("page")));
    });
  } catch (const std::exception& e) {
    logging::Error("UIPMTeamAgentAssign: load properties", {{"agent_id", agent}, {"err", e.what()}});
    return res.Error("server error", 500);
  }
  if (!found) return res.Error(kNotFound, 404);
  render(res, req, [&](html::Html& b) { html::PMTeamAgentAssignPage(b, req.ctx, d, req.Query("flash")); });
}

// Brings the agent's delegations in line with the ticked boxes by comparing two sets, so a
// delegation that stays ticked is not rewritten and keeps its date and assignment.
void UIPMTeamAgentAssignSave(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("agentID");
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  const std::string agent = store::NormalizeID(raw), pm = manager(req);
  std::set<std::string> ticked, shown;
  // Malformed ids are dropped without an error. Well-formed ones are still just a request, checked
  // against the allowed map below.
  for (const auto& v : req.PostForm().All("property_id"))
    if (runtime::Valid(v)) ticked.insert(store::NormalizeID(v));
  // The checklist's page names the properties it showed: a save changes those alone. A post that
  // names none (an older form) is the whole list.
  const auto shownValues = req.PostForm().All("shown");
  for (const auto& v : shownValues)
    if (runtime::Valid(v)) shown.insert(store::NormalizeID(v));
  // Decided by the posted values and not by the parsed set: a post whose `shown` values are all
  // malformed leaves `shown` empty, yet is not taken for the whole list, so it cannot end
  // everything that is unticked.
  const bool whole = shownValues.empty();
  const auto onForm = [&](const std::string& id) { return whole || shown.contains(id); };
  bool found = false;
  try {
    // The allowed map, the current set and every open and end: one transaction of the manager's rows.
    h.DB->WithAdmin([&](store::Querier& q) {
      if (!managersAgent(q, agent, pm)) return;
      found = true;
      // Read again here and not taken from the form, so a ticked property outside the manager's
      // reach is passed over.
      const auto allowed = delegable(q, pm);
      const auto current = openDelegations(q, agent, pm);
      const auto now = h.clock().Now();
      for (const auto& id : ticked)
        if (auto it = allowed.find(id); it != allowed.end() && !current.contains(id) && onForm(id))
          insertDelegation(q, it->second.AssignmentID, id, agent, pm, now);
      // Suppose the agent holds A and B, the page showed A and C, and C is ticked: C was opened
      // above, A ends here as shown and unticked, and B stays because it was on another page. A
      // property no longer in the allowed map ends whether it was shown or not.
      for (const auto& id : current)
        if (!allowed.contains(id) || (!ticked.contains(id) && onForm(id)))
          q.Exec(
              "UPDATE pm_property_agents SET ended_at = $4 WHERE agent_owner_id = $1::uuid AND owner_id = $2::uuid AND "
              "property_id = $3::uuid AND ended_at IS NULL",
              {agent, pm, id, now});
      // Written on each save for a known agent, even when the comparison found nothing to change.
      logActivityTx(q, &req.ctx, pm, "", "", "agent.assign", "agent.assign " + agent);
    });
  } catch (const std::exception& e) {
    logging::Error("UIPMTeamAgentAssignSave", {{"agent_id", agent}, {"err", e.what()}});
    return uiRedirect(res, req, "/app/pm/team/" + agent + "/assign?flash=ERR:flash.generic_error");
  }
  if (!found) return res.Error(kNotFound, 404);
  toTeam(res, req, "pm.team.flash_assignments_saved", false);
}

// ---- one property's agents ----

void UIPMPropertyAgentsList(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) return uiRedirect(res, req, "/app/pm/properties?flash=ERR:flash.invalid_id");
  const std::string property = store::NormalizeID(raw), pm = manager(req);
  html::PMPropertyAgentsData d;
  d.PropertyID = property;
  bool found = false;
  try {
    h.DB->WithAdminRead([&](store::Querier& q) {
      auto address = reachableAddress(q, property, pm);
      if (!address) return;
      found = true;
      d.PropertyAddress = *address;
      auto rows = q.Query(
          "SELECT d.id::text, COALESCE(o.full_name, ''), COALESCE(o.email, ''), d.assigned_at::text FROM "
          "pm_property_agents d JOIN owners o ON o.id = d.agent_owner_id WHERE d.property_id = $1::uuid AND "
          "d.owner_id = $2::uuid AND d.ended_at IS NULL ORDER BY d.assigned_at, d.id",
          {property, pm});
      while (rows.Next()) {
        html::PMAgentRow r;
        rows.Scan(r.ID, r.FullName, r.Email, r.AssignedAt);
        // This is the id of the delegation row, not of the agent's account, and it is the id by
        // which UIPMPropertyAgentRemove finds its row.
        r.ID = store::NormalizeID(r.ID);
        // Keeps the date of the timestamp's text: "2024-03-05 09:30:00+00" becomes "2024-03-05".
        if (r.AssignedAt.size() > 10) r.AssignedAt.resize(10);
        d.Agents.push_back(std::move(r));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UIPMPropertyAgentsList", {{"prop", property}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (!found) return uiRedirect(res, req, "/app/pm/properties");
  render(res, req, [&](html::Html& b) { html::PMPropertyAgentsPage(b, req.ctx, d, req.Query("flash")); });
}

void UIPMPropertyAgentAdd(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) return uiRedirect(res, req, "/app/pm/properties");
  const std::string property = store::NormalizeID(raw), pm = manager(req);
  const std::string back = "/app/pm/properties/" + property + "/agents?flash=";
  const std::string email = auth::normalizeEmail(req.FormValue("agent_email"));
  if (auto r = input::Check{}.Email({"agent_email", "Agent's e-mail", input::kEmailChars}, email).refusal())
    return res.Error(r->message, 422);
  if (email.empty())
    return uiRedirect(res, req, back + http::QueryEscape("ERR:" + html::T(req.ctx, "pm.agents.flash_email_required")));
  bool found = false;
  try {
    // Only the manager's own active agents can be granted; the answer is the same whether or not the
    // address is one, so the form tells nobody which addresses have accounts.
    h.DB->WithAdmin([&](store::Querier& q) {
      if (!reachableAddress(q, property, pm)) return;
      // Set before the agent is looked up, so an address that matches nobody returns early and
      // still reaches the same closing message as a grant.
      found = true;
      std::string agent;
      if (!q.QueryRow(
                "SELECT id::text FROM owners WHERE lower(email) = $1 AND account_type = 'agent' AND agent_parent_pm_id = "
                "$2::uuid AND locked_at IS NULL",
                {email, pm})
               .TryScan(agent))
        return;
      std::optional<std::string> assignment;
      std::string aid;
      // Takes the lowest id when several assignments are open. No row means the property is the
      // manager's own, and the delegation is stored without an assignment.
      if (q.QueryRow(
               "SELECT id::text FROM pm_property_assignments WHERE property_id = $1::uuid AND pm_owner_id = $2::uuid AND "
               "ended_at IS NULL ORDER BY id LIMIT 1",
               {property, pm})
              .TryScan(aid))
        assignment = store::NormalizeID(aid);
      // An agent who already holds the property meets the conflict clause, and the answer is again
      // the same.
      insertDelegation(q, assignment, property, store::NormalizeID(agent), pm, h.clock().Now());
    });
  } catch (const std::exception& e) {
    logging::Error("UIPMPropertyAgentAdd", {{"prop", property}, {"err", e.what()}});
    return uiRedirect(res, req, back + "ERR:flash.generic_error");
  }
  if (!found) return uiRedirect(res, req, "/app/pm/properties");
  uiRedirect(res, req, back + http::QueryEscape(html::T(req.ctx, "pm.agents.flash_added")));
}

// Ends one delegation. The path parameter is called agentID, but it is matched against the
// delegation row's own id.
void UIPMPropertyAgentRemove(Handler& h, http::Request& req, http::Response& res) {
  const std::string rawProp = req.Param("id"), rawRow = req.Param("agentID");
  if (!runtime::Valid(rawProp) || !runtime::Valid(rawRow)) return uiRedirect(res, req, "/app/pm/properties");
  const std::string property = store::NormalizeID(rawProp), row = store::NormalizeID(rawRow), pm = manager(req);
  const std::string back = "/app/pm/properties/" + property + "/agents?flash=";
  std::int64_t changed = 0;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      // The row must fit the property and the manager as well as the id, so an id from elsewhere
      // changes nothing. Reach is not tested, so a manager can still end its own grants after its
      // assignment to the property has closed.
      changed = q.Exec(
          "UPDATE pm_property_agents SET ended_at = $4 WHERE id = $1::uuid AND property_id = $2::uuid AND owner_id = "
          "$3::uuid AND ended_at IS NULL",
          {row, property, pm, h.clock().Now()});
    });
  } catch (const std::exception& e) {
    logging::Error("UIPMPropertyAgentRemove", {{"agent", row}, {"err", e.what()}});
    return uiRedirect(res, req, back + "ERR:flash.generic_error");
  }
  // Zero covers an unknown row, one of another manager or property, and one already ended, such as
  // a second click on the same button.
  if (changed == 0) return uiRedirect(res, req, back + "ERR:flash.not_found");
  uiRedirect(res, req, back + http::QueryEscape(html::T(req.ctx, "pm.agents.flash_removed")));
}

}  // namespace handler
