// The team pages and the agent workspace, told once and run on SQLite and on PostgreSQL: a test
// file defines Env (db(), clock, the managers Acme and Other, the landlord L) before including this.
// Fixture: Acme owns P3; L owns P4 ("12 Main Road", Riccarton, Christchurch, rent 55075 a week)
// under an open management assignment to Acme, and P2 (not delegated). The clock stands at
// 2025-03-03 10:00 in New Zealand.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tuple>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "handler/agent/agent.h"
#include "handler/auth/passwords.h"
#include "handler/inspections/inspections.h"
#include "handler/pm/team.h"
#include "handler/properties/pm_assign.h"
#include "handler/properties/properties.h"
#include "handler/properties/summary_seed_testing.h"
#include "handler/properties/transfer_invite.h"
#include "handler/settings/settings.h"
#include "http/url.h"
#include "kept/kept.h"
#include "ledger/money_seed_testing.h"
#include "middleware/session_auth.h"
#include "model/delegation.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/ids.h"
#include "store/store.h"
#include "store/testing/write_scopes.h"

namespace handler {
namespace agentcases {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

// 2025-03-03 10:00 NZDT.
inline const runtime::TimePoint kNow = std::chrono::sys_days{std::chrono::year{2025} / 3 / 2} + std::chrono::hours{21};

using Fn = void (*)(Handler&, http::Request&, http::Response&);

// One seeded database with a handler wired to it, plus helpers that post forms as a chosen account
// and read the stored rows back. The handler points at members of this object, so a fixture must
// stay where it was built and not be copied.
template <class Env>
struct Fixture {
  Env env;
  runtime::Config cfg;
  Handler h;
  // Declared after env, because members are initialised in order of declaration and both this
  // reference and the account ids below are taken from env.
  store::Store& db;
  std::string acme = env.manager, other = env.otherManager, ll = env.landlord;
  std::string p3, p4, p2, assignment;

  // Seeds the three properties, then P4's rent and tenancy, then the assignment that brings P4
  // into Acme's reach. No agent and no delegation exists yet; each case makes its own.
  Fixture() : db(*env.db()) {
    h.DB = &db;
    h.Cfg = &cfg;
    h.Clock = &env.clock;
    p3 = summaryseed::property(db, acme, {.address = "3 Own Street", .city = "Wellington"});
    p4 = summaryseed::property(db, ll, {.address = "12 Main Road", .suburb = "Riccarton", .city = "Christchurch"});
    p2 = summaryseed::property(db, ll, {.address = "2 Other Lane", .city = "Christchurch"});
    // The amount is in cents: 55075 a week is what the pages show as $550.75/wk.
    summaryseed::rent(db, ll, p4, "2024-01-01", 55075);
    summaryseed::tenancy(db, ll, p4, summaryseed::tenant(db, ll, "Tui Tenant"), "2024-06-01");
    assignment = runtime::New();
    // The assignment row is owned by the manager ($3 is used for both pm_owner_id and owner_id),
    // while the landlord is the one who granted it.
    exec(
        "INSERT INTO pm_property_assignments (id, property_id, pm_owner_id, granted_by, owner_id) VALUES ($1::uuid, $2::uuid, "
        "$3::uuid, $4::uuid, $3::uuid)",
        {assignment, p4, acme, ll});
  }
  // Writes straight to the database, past the handlers and their checks, for states that a case
  // needs and no form produces.
  void exec(const std::string& sql, store::Args args) {
    db.WithAdmin([&](store::Querier& q) { q.Exec(sql, args); });
  }
  std::string text(const std::string& sql, store::Args args) {
    std::optional<std::string> v;
    db.WithAdmin([&](store::Querier& q) {
      if (!q.QueryRow(sql, args).TryScan(v)) v = "<none>";
    });
    return v.value_or("<null>");
  }
  // For queries that return exactly one row, such as COUNT(*).
  long count(const std::string& sql, store::Args args) {
    long n = 0;
    db.WithAdmin([&](store::Querier& q) { q.QueryRow(sql, args).Scan(n); });
    return n;
  }
  // Calls the handler directly, without a router: the ids of a path must be given in `params`, and
  // the path in `target` is not matched against any route. That is why many cases can use "/x" as
  // their target.
  http::Response call(Fn fn, const std::string& owner, const std::string& method, const std::string& target,
                      std::vector<std::pair<std::string, std::string>> params = {},
                      std::vector<std::pair<std::string, std::string>> form = {}) {
    http::Request r;
    http::SetTarget(r, target);
    r.method = method;
    if (!owner.empty()) {
      // Loads the account through h.DB, the same store the handler will use, so swapping h.DB
      // affects this step too. An empty owner leaves the request signed out.
      EXPECT_TRUE(middleware::LoadSignedInAccount(*h.DB, r.ctx, owner)) << owner;
    }
    r.ctx.locale = "en";
    r.ctx.csrfToken = "tok";
    for (auto& [k, v] : params) r.params.emplace_back(k, v);
    // With no form fields the request has neither a body nor a content type, even when the method
    // is POST.
    if (!form.empty()) {
      http::Values v;
      for (const auto& [k, val] : form) v.Add(k, val);
      r.body = v.Encode();
      r.headers.Set("Content-Type", "application/x-www-form-urlencoded");
    }
    http::Response res;
    fn(h, r, res);
    return res;
  }
  // Same as call; the separate name marks at the call site that an agent is the one asking.
  http::Response agentCall(Fn fn, const std::string& agent, const std::string& method, const std::string& target,
                           std::vector<std::pair<std::string, std::string>> params = {},
                           std::vector<std::pair<std::string, std::string>> form = {}) {
    return call(fn, agent, method, target, std::move(params), std::move(form));
  }
  // An agent of the manager, made as the team page makes one.
  std::string createAgent(const std::string& pm, const std::string& email) {
    // Goes through the team page's own handler, so the account gets its parent manager and its
    // alias as in real use.
    auto r = call(UIPMTeamCreate, pm, "POST", "/app/pm/team/create", {},
                  {{"full_name", "Ana Agent"}, {"email", email}, {"password", "Abcdefgh12"}});
    EXPECT_EQ(r.status, 303);
    // The email is matched exactly as stored, and the handler stores it in lower case, so pass it
    // in lower case.
    return text("SELECT id::text FROM owners WHERE email = $1", {email});
  }
  // Posts the ticked properties without any "shown" field. Such a save covers the manager's whole
  // checklist: a property left out of `props` has its delegation ended.
  http::Response assign(const std::string& pm, const std::string& agent, std::vector<std::string> props) {
    std::vector<std::pair<std::string, std::string>> form{{"_csrf", "tok"}};
    // One field per property under the same name, as a group of checkboxes sends it.
    for (auto& p : props) form.emplace_back("property_id", p);
    return call(UIPMTeamAgentAssignSave, pm, "POST", "/app/pm/team/" + agent + "/assign", {{"agentID", agent}}, form);
  }
  // Counts rows not ended, whichever manager granted them. An open row is not the same as reach:
  // it stays open when the assignment behind it ends.
  long openRows(const std::string& agent) {
    return count("SELECT COUNT(*) FROM pm_property_agents WHERE agent_owner_id = $1::uuid AND ended_at IS NULL",
                 {agent});
  }
};

// Used to send ids in upper case and check that they are still matched. The unsigned char
// parameter matters, as std::toupper is undefined for negative values.
inline std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// Creating agents: the stored row, the refusals, the team list; ending one in one transaction.
template <class Env>
void teamAccounts() {
  // Declared before the fixture, so it is in force for each account this case creates.
  handler::ScopedPasswordHashCost productCost(handler::kPasswordHashCost);  // the stored hash is checked
  Fixture<Env> f;
  auto created =
      f.call(UIPMTeamCreate, f.acme, "POST", "/app/pm/team/create", {},
             {{"full_name", " New Agent "}, {"email", " New.Agent@Example.COM "}, {"password", "Abcdefgh12"}});
  EXPECT_EQ(created.status, 303);
  EXPECT_THAT(created.headers.Get("Location"), HasSubstr("/app/pm/team?flash=Agent"));
  const std::string agent = f.text("SELECT id::text FROM owners WHERE email = 'new.agent@example.com'", {});
  // Stops the case here if no account was made, since the queries below cast this value to uuid.
  ASSERT_TRUE(runtime::Valid(agent)) << agent;
  EXPECT_EQ(f.text("SELECT account_type FROM owners WHERE id = $1::uuid", {agent}), "agent");
  EXPECT_EQ(f.text("SELECT full_name FROM owners WHERE id = $1::uuid", {agent}), "New Agent");
  EXPECT_EQ(store::NormalizeID(f.text("SELECT agent_parent_pm_id::text FROM owners WHERE id = $1::uuid", {agent})),
            f.acme);
  EXPECT_THAT(f.text("SELECT email_alias FROM owners WHERE id = $1::uuid", {agent}),
              MatchesRegex("^agent-[A-Za-z0-9_-]{6}$"));
  // The manager's word does not verify the address: a new agent starts without a verification
  // time.
  EXPECT_EQ(f.text("SELECT email_verified_at::text FROM owners WHERE id = $1::uuid", {agent}), "<null>");
  const std::string hash = f.text("SELECT password_hash FROM owners WHERE id = $1::uuid", {agent});
  // A bcrypt hash starts with its version and its two-digit cost, so this prefix pins the cost at
  // 12.
  EXPECT_EQ(hash.substr(0, 7), "$2b$12$");
  EXPECT_TRUE(checkPasswordHash(hash, "Abcdefgh12"));
  // The creation is logged under the manager's account.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM activity_log WHERE owner_id = $1::uuid AND action = 'agent.create'",
                    {f.acme}),
            1);

  // One refused form: what is typed and the whole message expected back.
  struct Refusal {
    std::string email, password, flash;
  };
  // The first email differs from the new agent's only in case and the second is the landlord's, so
  // an address is unique across kinds of account. "abcdefghij" is long enough but uses one kind of
  // character where three are needed. An empty password meets the length rule, while an empty
  // email meets the rule on required fields.
  for (const auto& c :
       std::vector<Refusal>{{"NEW.agent@example.com", "Abcdefgh12", "ERR:An account with that email already exists."},
                            {"l@example.com", "Abcdefgh12", "ERR:An account with that email already exists."},
                            {"fresh@example.com", "abcdefghij",
                             "ERR:Password must use at least 3 of: uppercase, lowercase, number, special character"},
                            {"fresh@example.com", "", "ERR:Password must be at least 10 characters"},
                            {"", "Abcdefgh12", "ERR:Name, email and password are required."}}) {
    auto r = f.call(UIPMTeamCreate, f.acme, "POST", "/app/pm/team/create", {},
                    {{"full_name", "X"}, {"email", c.email}, {"password", c.password}});
    EXPECT_EQ(r.headers.Get("Location"), "/app/pm/team?flash=" + http::QueryEscape(c.flash))
        << c.email << " " << c.password;
  }
  // Counted over all agents, not by email: the one created above is still the only one, so none of
  // the five refusals left a row.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM owners WHERE account_type = 'agent'", {}), 1);

  auto page = f.call(UIPMTeamList, f.acme, "GET", "/app/pm/team");
  EXPECT_EQ(page.status, 200);
  EXPECT_THAT(page.body, HasSubstr("new.agent@example.com"));
  EXPECT_THAT(page.body, HasSubstr("/app/pm/team/" + agent + "/assign"));
  // A manager's list holds its own agents and not those of another manager.
  EXPECT_THAT(f.call(UIPMTeamList, f.other, "GET", "/app/pm/team").body, Not(HasSubstr("new.agent@example.com")));

  // Ending: another manager's attempt and a malformed id are 404 and change nothing.
  f.assign(f.acme, agent, {f.p3, f.p4});
  EXPECT_EQ(f.call(UIPMTeamEnd, f.other, "POST", "/x", {{"agentID", agent}}).status, 404);
  EXPECT_EQ(f.call(UIPMTeamEnd, f.acme, "POST", "/x", {{"agentID", "nope"}}).status, 404);
  EXPECT_EQ(f.openRows(agent), 2);
  // Read before the ending so that the two values can be compared; the case asks only that it
  // changes, not what it becomes.
  const std::string gen = f.text("SELECT session_generation::text FROM owners WHERE id = $1::uuid", {agent});
  // The id is sent in upper case and must still find the agent.
  auto ended = f.call(UIPMTeamEnd, f.acme, "POST", "/x", {{"agentID", upper(agent)}});
  EXPECT_EQ(ended.headers.Get("Location"), "/app/pm/team?flash=" + http::QueryEscape("Agent access ended."));
  // Ending an agent does several things together: its delegations are ended, the account is locked
  // with a reason and its session generation moves on.
  EXPECT_EQ(f.openRows(agent), 0);
  EXPECT_EQ(f.text("SELECT locked_reason FROM owners WHERE id = $1::uuid", {agent}), "agent access ended by PM");
  EXPECT_NE(f.text("SELECT locked_at::text FROM owners WHERE id = $1::uuid", {agent}), "<null>");
  EXPECT_NE(f.text("SELECT session_generation::text FROM owners WHERE id = $1::uuid", {agent}), gen);
  page = f.call(UIPMTeamList, f.acme, "GET", "/app/pm/team");
  EXPECT_THAT(page.body, HasSubstr("Ended"));
  // The ended agent stays on the list, marked as ended, but can no longer be given properties.
  EXPECT_THAT(page.body, Not(HasSubstr("/app/pm/team/" + agent + "/assign")));
}

// The checklist: what is offered and ticked, what a save opens and ends, whose rows it touches.
template <class Env>
void assignments() {
  Fixture<Env> f;
  const std::string agent = f.createAgent(f.acme, "ana@example.com");
  // Belongs to the other manager, so Acme has no claim to it at all, unlike P2, whose landlord
  // simply has not assigned it.
  const std::string foreign = summaryseed::property(f.db, f.other, {.address = "9 Foreign Way"});
  // Another manager's delegation of the same account, and an unrelated one of its own.
  f.exec(
      "INSERT INTO pm_property_agents (id, property_id, agent_owner_id, granted_by, owner_id) VALUES ($1::uuid, $2::uuid, "
      "$3::uuid, $4::uuid, $4::uuid)",
      {runtime::New(), foreign, agent, f.other});

  // Mixes two valid ids, one of them in upper case, with a property not managed, a foreign one and
  // a text that is no id. The save succeeds and passes over the last three instead of refusing the
  // whole form.
  auto save = f.assign(f.acme, agent, {f.p3, upper(f.p4), f.p2, foreign, "junk"});
  EXPECT_EQ(save.headers.Get("Location"), "/app/pm/team?flash=" + http::QueryEscape("Assignments saved"));
  EXPECT_EQ(
      f.count("SELECT COUNT(*) FROM pm_property_agents WHERE agent_owner_id = $1::uuid AND owner_id = $2::uuid AND "
              "ended_at IS NULL",
              {agent, f.acme}),
      2)
      << "P3 and P4 only: P2 is not Acme's and the foreign property is another manager's";
  // P3 is the manager's own property, so no assignment stands behind its delegation.
  EXPECT_EQ(
      f.text("SELECT assignment_id::text FROM pm_property_agents WHERE property_id = $1::uuid AND ended_at IS NULL",
             {f.p3}),
      "<null>");
  // P4 is reached through the landlord's assignment, and the delegation records which one.
  EXPECT_EQ(store::NormalizeID(f.text(
                "SELECT assignment_id::text FROM pm_property_agents WHERE property_id = $1::uuid AND ended_at IS NULL",
                {f.p4})),
            f.assignment);
  auto page = f.call(UIPMTeamAgentAssign, f.acme, "GET", "/x", {{"agentID", agent}});
  EXPECT_EQ(page.status, 200);
  EXPECT_THAT(page.body, HasSubstr("12 Main Road, Riccarton, Christchurch"));
  EXPECT_THAT(page.body, Not(HasSubstr("2 Other Lane")));
  EXPECT_THAT(page.body, Not(HasSubstr("9 Foreign Way")));
  // The box of a delegated property comes ticked, so sending the page back unchanged keeps it.
  EXPECT_THAT(page.body, HasSubstr("value=\"" + f.p4 + "\" checked"));

  // Saving again unchanged writes nothing; unticking P3 ends it and leaves the other manager's row.
  f.assign(f.acme, agent, {f.p3, f.p4});
  // Three rows in all, ended ones included: P3, P4 and the other manager's. Had the save ended and
  // reopened the two, there would be five.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM pm_property_agents WHERE agent_owner_id = $1::uuid", {agent}), 3);
  f.assign(f.acme, agent, {f.p4});
  // Unticking sets ended_at and keeps the row, so the history of a delegation remains.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM pm_property_agents WHERE property_id = $1::uuid AND ended_at IS NOT NULL",
                    {f.p3}),
            1);
  EXPECT_EQ(f.openRows(agent), 2) << "P4 (Acme) and the foreign property (the other manager's)";
  // A page of the checklist names what it showed: its save changes those alone. The search finds
  // by the address shown; a page's form names each property it lists.
  auto search = f.call(UIPMTeamAgentAssign, f.acme, "GET", "/x?q=riccarton", {{"agentID", agent}});
  // "riccarton" is the suburb in lower case, so the search ignores case and covers the whole
  // display address, not just its first line.
  EXPECT_THAT(search.body, HasSubstr("12 Main Road, Riccarton, Christchurch"));
  EXPECT_THAT(search.body, Not(HasSubstr("3 Own Street")));
  EXPECT_THAT(search.body, HasSubstr("name=\"shown\" value=\"" + f.p4 + "\""));
  EXPECT_THAT(f.call(UIPMTeamAgentAssign, f.acme, "GET", "/x?q=nowhere", {{"agentID", agent}}).body,
              HasSubstr("No property matches the search."));
  // Posts a page of the checklist. Unlike assign it sends "shown", which limits the save: a
  // property shown and not ticked is ended, and one not shown is left alone.
  const auto pageSave = [&](std::vector<std::string> shown, std::vector<std::string> ticked) {
    std::vector<std::pair<std::string, std::string>> form{{"_csrf", "tok"}};
    for (auto& p : shown) form.emplace_back("shown", p);
    for (auto& p : ticked) form.emplace_back("property_id", p);
    return f.call(UIPMTeamAgentAssignSave, f.acme, "POST", "/x", {{"agentID", agent}}, form).status;
  };
  // P3 was ended above and P4 is open. Only P3 is shown and ticked, so P3 opens and P4 must
  // survive although it is not in the form.
  EXPECT_EQ(pageSave({f.p3}, {f.p3}), 303);
  EXPECT_EQ(
      f.text("SELECT COUNT(*)::text FROM pm_property_agents WHERE agent_owner_id = $1::uuid AND ended_at IS NULL AND "
             "property_id IN ($2::uuid, $3::uuid)",
             {agent, f.p3, f.p4}),
      "2")
      << "P3 opened; P4, not on the page, kept";
  // P4 is shown and not ticked, which is how a page asks for an ending.
  EXPECT_EQ(pageSave({f.p4}, {}), 303);
  EXPECT_EQ(
      f.text("SELECT COUNT(*)::text FROM pm_property_agents WHERE agent_owner_id = $1::uuid AND ended_at IS NULL AND "
             "property_id IN ($2::uuid, $3::uuid)",
             {agent, f.p3, f.p4}),
      "1")
      << "P4 ended; P3 kept";
  // Both fields come from the browser, so naming P2 as shown and ticked must not be enough to
  // delegate it.
  EXPECT_EQ(pageSave({f.p3, f.p2}, {f.p3, f.p2}), 303);
  EXPECT_EQ(
      f.count("SELECT COUNT(*) FROM pm_property_agents WHERE property_id = $1::uuid AND agent_owner_id = $2::uuid",
              {f.p2, agent}),
      0)
      << "a property shown on a forged page but out of reach is never delegated";
  f.assign(f.acme, agent, {f.p4});
  // Another manager cannot open the page or save for Acme's agent.
  EXPECT_EQ(f.call(UIPMTeamAgentAssign, f.other, "GET", "/x", {{"agentID", agent}}).status, 404);
  // An empty list from the right manager would end its delegations. From another manager it is a
  // 404, and the count below stays at two: P4 and the foreign property.
  EXPECT_EQ(f.assign(f.other, agent, {}).status, 404);
  EXPECT_EQ(f.openRows(agent), 2);
}

// The property agents page: neutral grant, own agents only, removal of the manager's own rows.
template <class Env>
void propertyAgents() {
  Fixture<Env> f;
  const std::string agent = f.createAgent(f.acme, "ana@example.com");
  const std::string othersAgent = f.createAgent(f.other, "olly@example.com");
  // The property goes in the route and the agent's address in the form.
  auto grant = [&](const std::string& pm, const std::string& property, const std::string& email) {
    return f.call(UIPMPropertyAgentAdd, pm, "POST", "/x", {{"id", property}}, {{"agent_email", email}});
  };
  // The one answer for each grant on a property in reach. It reads the same whether or not the
  // address matched, so the page does not tell a manager which addresses have accounts.
  const std::string neutral = "/app/pm/properties/" + f.p4 + "/agents?flash=" +
                              http::QueryEscape("If that address belongs to one of your agents, they now have access.");
  // Among these are the landlord, an agent of the other manager and an address without an account.
  // None is Acme's agent, so each gets the neutral answer and no row is written.
  for (const std::string email : {"other@x.nz", "l@example.com", "olly@example.com", "nobody@example.com"})
    EXPECT_EQ(grant(f.acme, f.p4, email).headers.Get("Location"), neutral) << email;
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM pm_property_agents", {}), 0);
  EXPECT_EQ(grant(f.acme, f.p4, " ANA@Example.com ").headers.Get("Location"), neutral);
  // A repeated grant gets the same answer and must not open a second row; the count below stays at
  // one.
  EXPECT_EQ(grant(f.acme, f.p4, "ana@example.com").headers.Get("Location"), neutral);
  EXPECT_EQ(f.openRows(agent), 1);
  // A grant from this page records the assignment just as a save of the checklist does.
  EXPECT_EQ(store::NormalizeID(
                f.text("SELECT assignment_id::text FROM pm_property_agents WHERE agent_owner_id = $1::uuid", {agent})),
            f.assignment);
  // A property outside the manager's reach goes back to the list, writing nothing.
  EXPECT_EQ(grant(f.other, f.p4, "olly@example.com").headers.Get("Location"), "/app/pm/properties");
  EXPECT_EQ(f.openRows(othersAgent), 0);

  auto page = f.call(UIPMPropertyAgentsList, f.acme, "GET", "/x", {{"id", f.p4}});
  EXPECT_EQ(page.status, 200);
  EXPECT_THAT(page.body, HasSubstr("ana@example.com"));
  EXPECT_EQ(f.call(UIPMPropertyAgentsList, f.other, "GET", "/x", {{"id", f.p4}}).headers.Get("Location"),
            "/app/pm/properties");

  // The removal route's "agentID" carries the id of the delegation row read here, not the id of
  // the agent's account.
  const std::string row = f.text("SELECT id::text FROM pm_property_agents WHERE agent_owner_id = $1::uuid", {agent});
  auto remove = [&](const std::string& pm) {
    return f.call(UIPMPropertyAgentRemove, pm, "POST", "/x", {{"id", f.p4}, {"agentID", row}}).headers.Get("Location");
  };
  // Another manager's try is answered as not found, as is a row already ended further down, and
  // the delegation stays open.
  EXPECT_EQ(remove(f.other), "/app/pm/properties/" + f.p4 + "/agents?flash=ERR:flash.not_found");
  EXPECT_EQ(f.openRows(agent), 1);
  EXPECT_EQ(remove(f.acme),
            "/app/pm/properties/" + f.p4 + "/agents?flash=" + http::QueryEscape("Agent access removed"));
  EXPECT_EQ(f.openRows(agent), 0);
  // Removing twice is not an error of the server: the row is ended, so there is nothing open left
  // to remove.
  EXPECT_EQ(remove(f.acme), "/app/pm/properties/" + f.p4 + "/agents?flash=ERR:flash.not_found");
}

// The agent's pages and writes on P4, and what it cannot reach.
template <class Env>
void workspace() {
  Fixture<Env> f;
  const std::string agent = f.createAgent(f.acme, "ana@example.com");
  // An agent of the other manager with no delegation at all. It stands for every account that must
  // not reach P4 through the rest of the case.
  const std::string stranger = f.createAgent(f.other, "olly@example.com");

  // Before anything is delegated the dashboard is an ordinary page that says so, not a refusal.
  auto empty = f.agentCall(UIAgentDashboard, agent, "GET", "/app/agent/");
  EXPECT_EQ(empty.status, 200);
  EXPECT_THAT(empty.body, HasSubstr("No properties assigned"));
  f.assign(f.acme, agent, {f.p4});
  {
    // Asks the model directly as well, so that a wrong answer there is told apart from a wrong
    // page.
    bool live = false;
    f.db.WithAdmin([&](store::Querier& q) { live = model::HasLiveDelegation(q, agent); });
    EXPECT_TRUE(live);
  }

  auto dash = f.agentCall(UIAgentDashboard, agent, "GET", "/app/agent/");
  EXPECT_EQ(dash.status, 200);
  // The first delegation brings P4's address, rent and tenant onto the dashboard.
  EXPECT_THAT(dash.body, HasSubstr("12 Main Road, Riccarton, Christchurch"));
  EXPECT_THAT(dash.body, HasSubstr("1 property assigned to you"));
  EXPECT_THAT(dash.body, HasSubstr("$550.75/wk"));
  EXPECT_THAT(dash.body, HasSubstr("Tui Tenant"));
  EXPECT_THAT(f.agentCall(UIAgentDashboard, stranger, "GET", "/app/agent/").body, Not(HasSubstr("12 Main Road")));

  auto detail = [&](const std::string& who, const std::string& id) {
    return f.agentCall(UIAgentPropertyDetail, who, "GET", "/x", {{"id", id}});
  };
  EXPECT_EQ(detail(agent, f.p2).status, 404);
  // P3 belongs to the agent's own manager but has not been delegated: reach follows the
  // delegation, not the employer.
  EXPECT_EQ(detail(agent, f.p3).status, 404);
  EXPECT_EQ(detail(stranger, f.p4).status, 404);
  // An id in upper case is normalised and finds the same page.
  auto p4page = detail(agent, upper(f.p4));
  EXPECT_EQ(p4page.status, 200);
  EXPECT_THAT(p4page.body, HasSubstr("Tui Tenant"));
  // Dates are shown day first, and a tenancy without an end date is shown as periodic.
  EXPECT_THAT(p4page.body, HasSubstr("01/06/2024 → periodic · $550.75/wk"));
  // Rent set a month from the 1st: both pages show it as set.
  f.db.WithOwner(f.ll,
                 [&](store::Querier& q) { moneyseed::rent(q, f.ll, f.p4, "2025-03-01", 57692, "monthly", 250000); });
  // The rent was set as 250000 cents a month, and 57692 is its weekly equal (250000 × 12 / 52,
  // rounded). The pages must show the amount as agreed, $2,500/mo, and not the weekly figure. The
  // last check keeps raw database dates off the pages.
  for (const auto& page : {f.agentCall(UIAgentDashboard, agent, "GET", "/app/agent/"), detail(agent, f.p4)}) {
    EXPECT_THAT(page.body, HasSubstr("$2,500/mo"));
    EXPECT_THAT(page.body, Not(HasSubstr("$576.92")));
    EXPECT_THAT(page.body, Not(HasSubstr("2024-06-01")));
  }

  // Maintenance: refused on P2, stored under L on P4 with the agent as author and actor.
  auto job = [&](const std::string& who, const std::string& property, const std::string& priority) {
    // The title has blanks around it so that the case can see it returned as typed on a refusal
    // and trimmed once stored.
    return f.agentCall(UIAgentMaintenanceCreate, who, "POST", "/x", {},
                       {{"property_id", property}, {"title", " Leaking tap "}, {"priority", priority}});
  };
  // A well-formed id out of reach is forbidden (403), while the malformed one below is a mistake
  // in the form (422), which comes back filled in.
  EXPECT_EQ(job(agent, f.p2, "high").status, 403);
  EXPECT_EQ(job(stranger, f.p4, "high").status, 403);
  auto bad = job(agent, "not-an-id", "high");
  EXPECT_EQ(bad.status, 422);
  EXPECT_THAT(bad.body, HasSubstr("Property: choose one from the list."));
  EXPECT_THAT(bad.body, HasSubstr("value=\" Leaking tap \"")) << "the form as typed";
  // Priorities are matched exactly: "High" is refused rather than turned into "high".
  auto odd = job(agent, f.p4, "High");
  EXPECT_EQ(odd.status, 422);
  EXPECT_THAT(odd.body, HasSubstr("Priority: choose one of urgent, high, normal, low."));
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM maintenance_requests", {}), 0);
  // A priority left empty takes the default, normal.
  auto made = job(agent, f.p4, "");
  EXPECT_EQ(made.headers.Get("Location"), "/app/agent/maintenance?flash=flash.maintenance_created");
  // The queries that follow have no WHERE clause, so they rely on there being exactly one request.
  ASSERT_EQ(f.count("SELECT COUNT(*) FROM maintenance_requests", {}), 1);
  const std::string jobID = f.text("SELECT id::text FROM maintenance_requests", {});
  EXPECT_EQ(f.text("SELECT priority FROM maintenance_requests", {}), "normal");
  EXPECT_EQ(f.text("SELECT status FROM maintenance_requests", {}), "reported");
  EXPECT_EQ(f.text("SELECT title FROM maintenance_requests", {}), "Leaking tap");
  // The request belongs to the landlord who owns the property; the agent appears only as the one
  // who asked for it.
  EXPECT_EQ(store::NormalizeID(f.text("SELECT owner_id::text FROM maintenance_requests", {})), f.ll);
  EXPECT_EQ(store::NormalizeID(f.text("SELECT requested_by_owner_id::text FROM maintenance_requests", {})), agent);
  // The landlord's log receives the entry, with the agent as its actor, so the owner can see who
  // acted on the property.
  EXPECT_EQ(
      f.count("SELECT COUNT(*) FROM activity_log WHERE owner_id = $1::uuid AND actor_owner_id = $2::uuid AND action = "
              "'maintenance.create' AND property_id = $3::uuid",
              {f.ll, agent, f.p4}),
      1);
  auto queue = f.agentCall(UIAgentMaintenanceQueue, agent, "GET", "/app/agent/maintenance");
  EXPECT_THAT(queue.body, HasSubstr("Leaking tap"));
  EXPECT_THAT(f.agentCall(UIAgentMaintenanceQueue, stranger, "GET", "/app/agent/maintenance").body,
              Not(HasSubstr("Leaking tap")));

  auto status = [&](const std::string& who, const std::string& id, const std::string& s) {
    return f.agentCall(UIAgentMaintenanceUpdateStatus, who, "POST", "/x", {{"id", id}}, {{"status", s}});
  };
  // An unknown status from an agent who reaches the job is a 422, while a valid status from one
  // who does not is a 404.
  auto done = status(agent, jobID, "done");
  EXPECT_EQ(done.status, 422);
  EXPECT_THAT(done.body, HasSubstr("Status: choose one of reported, assigned"));
  EXPECT_EQ(status(stranger, jobID, "completed").status, 404);
  EXPECT_EQ(status(agent, jobID, "completed").headers.Get("Location"),
            "/app/agent/maintenance?flash=flash.status_updated");
  // Completing sets the time and takes the job off the queue, which lists open work.
  EXPECT_NE(f.text("SELECT completed_at::text FROM maintenance_requests", {}), "<null>");
  EXPECT_THAT(f.agentCall(UIAgentMaintenanceQueue, agent, "GET", "/app/agent/maintenance").body,
              Not(HasSubstr("Leaking tap")));
  // Reopening must clear the completion time again. The job stays open from here on, and the
  // read-only check further down expects to see it in the queue.
  status(agent, jobID, "reported");
  EXPECT_EQ(f.text("SELECT completed_at::text FROM maintenance_requests", {}), "<null>");

  // Inspections: validated input, items, completion and its 409.
  auto inspect = [&](const std::string& date, const std::string& type) {
    // The notes are two blanks, to check that blank text is stored as null.
    return f.agentCall(
        UIAgentInspectionCreate, agent, "POST", "/x", {},
        {{"property_id", f.p4}, {"inspection_date", date}, {"inspection_type", type}, {"overall_notes", "  "}});
  };
  const char* badDate = "Date: enter a date as YYYY-MM-DD.";
  // "2025-02-30" has the right shape but is no day of the calendar, so the check goes beyond the
  // format. An empty date is caught earlier, by the rule on required fields, and gets that
  // message.
  for (auto [date, type, message] : {std::tuple{"2025-02-30", "routine", badDate},
                                     {"soon", "routine", badDate},
                                     {"2025-03-10", "party", "Type: choose one of routine"},
                                     {"", "routine", "Please select a property"}}) {
    auto r = inspect(date, type);
    EXPECT_EQ(r.status, 422) << date << type;
    EXPECT_THAT(r.body, HasSubstr(message)) << date << type;
  }
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM inspections", {}), 0);
  auto created = inspect("2025-03-10", "routine");
  const std::string loc = created.headers.Get("Location");
  ASSERT_THAT(loc, HasSubstr("?flash=flash.inspection_created"));
  // The new id is cut out of the redirect: it starts right after the fixed path and a uuid's text
  // is 36 characters long. The assertion above stops the case first if the redirect is another
  // one.
  const std::string insp = loc.substr(std::string("/app/agent/inspections/").size(), 36);
  EXPECT_EQ(store::NormalizeID(f.text("SELECT owner_id::text FROM inspections", {})), f.ll);
  EXPECT_EQ(store::NormalizeID(f.text("SELECT performed_by_owner_id::text FROM inspections", {})), agent);
  // Blank notes become null, not an empty text.
  EXPECT_EQ(f.text("SELECT overall_notes FROM inspections", {}), "<null>");
  EXPECT_EQ(f.text("SELECT status FROM inspections", {}), "scheduled");
  auto item = [&](const std::string& who, const std::string& condition) {
    return f.agentCall(UIAgentInspectionAddItem, who, "POST", "/x", {{"id", insp}},
                       {{"room", "Kitchen"}, {"condition", condition}});
  };
  // An empty condition is stored as good, while "na" below is refused: a default fills in only for
  // a field left blank.
  EXPECT_EQ(item(agent, "").headers.Get("Location"), "/app/agent/inspections/" + insp + "?flash=flash.item_added");
  EXPECT_EQ(f.text("SELECT condition FROM inspection_items", {}), "good");
  auto na = item(agent, "na");
  EXPECT_EQ(na.status, 422);
  EXPECT_THAT(na.body, HasSubstr("Condition: choose one of good, fair, poor, damaged."));
  EXPECT_THAT(na.body, HasSubstr("value=\"Kitchen\"")) << "the item as typed";
  EXPECT_EQ(item(stranger, "fair").status, 404);
  // Neither the refused condition nor the other agent's try added an item.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM inspection_items", {}), 1);
  auto view = f.agentCall(UIAgentInspectionView, agent, "GET", "/x", {{"id", insp}});
  EXPECT_EQ(view.status, 200);
  EXPECT_THAT(view.body, HasSubstr("Kitchen"));
  EXPECT_EQ(f.agentCall(UIAgentInspectionView, stranger, "GET", "/x", {{"id", insp}}).status, 404);
  EXPECT_EQ(f.agentCall(UIAgentInspectionComplete, agent, "POST", "/x", {{"id", insp}}).headers.Get("Location"),
            "/app/agent/inspections?flash=flash.inspection_completed");
  EXPECT_EQ(f.text("SELECT status FROM inspections", {}), "completed");
  EXPECT_NE(f.text("SELECT completed_at::text FROM inspections", {}), "<null>");
  // Once completed, the inspection takes no more items: 409 here means that the record's state is
  // in the way, not the form.
  EXPECT_EQ(item(agent, "fair").status, 409);
  // One job, two status changes, one inspection, one item and one completion make six. The refused
  // posts above must not have logged anything.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM activity_log WHERE owner_id = $1::uuid AND actor_owner_id = $2::uuid",
                    {f.ll, agent}),
            6)
      << "job, two status changes, inspection, item, completion";
  EXPECT_THAT(f.agentCall(UIAgentInspectionQueue, agent, "GET", "/app/agent/inspections").body,
              HasSubstr("10/03/2025"));

  // Every page of the workspace only reads: none takes a scope that may write (on SQLite the one
  // writer, which eight agents reading at once would wait for in turn).
  {
    // Stands in front of the same database, so the handlers see the rows made above while each
    // scope that may write is counted.
    storetest::WriteScopeCounter counted(f.db);
    f.h.DB = &counted;
    struct Page {
      const char* name;
      Fn fn;
      std::vector<std::pair<std::string, std::string>> params;
      const char* shows;
    };
    // Each page is checked for a text that comes from the rows, so a page that read nothing cannot
    // pass merely by not writing.
    for (const Page& p : {Page{"dashboard", UIAgentDashboard, {}, "12 Main Road"},
                          Page{"property", UIAgentPropertyDetail, {{"id", f.p4}}, "Tui Tenant"},
                          Page{"maintenance queue", UIAgentMaintenanceQueue, {}, "Leaking tap"},
                          Page{"new request", UIAgentMaintenanceNew, {}, "12 Main Road"},
                          Page{"inspection queue", UIAgentInspectionQueue, {}, "10/03/2025"},
                          Page{"new inspection", UIAgentInspectionNew, {}, "12 Main Road"},
                          Page{"inspection", UIAgentInspectionView, {{"id", insp}}, "Kitchen"}}) {
      // Taken before the call, so loading the signed-in account, which also goes through h.DB, is
      // counted with the page.
      const int before = counted.writes;
      auto r = f.agentCall(p.fn, agent, "GET", "/x", p.params);
      EXPECT_EQ(r.status, 200) << p.name;
      EXPECT_THAT(r.body, HasSubstr(p.shows)) << p.name;
      EXPECT_EQ(counted.writes, before) << p.name << " took a scope that may write";
    }
    // `counted` ends with this block, so the handler must point at the real store again before the
    // calls that follow.
    f.h.DB = &f.db;
  }

  // L ends Acme's assignment on the property's page: the delegation row stays, the agent's reach
  // ends at once.
  auto revoked = f.call(UIPropertyRevokePM, f.ll, "POST", "/app/properties/" + f.p4 + "/revoke-pm", {{"id", f.p4}});
  EXPECT_EQ(revoked.headers.Get("Location"), "/app/properties/" + f.p4 + "/summary?flash=flash.pm_revoked");
  EXPECT_NE(f.text("SELECT ended_at::text FROM pm_property_assignments WHERE id = $1::uuid", {f.assignment}), "<null>");
  // The delegation itself is still open, so the refusals below come from the ended assignment: the
  // condition looks at both.
  EXPECT_EQ(f.openRows(agent), 1);
  EXPECT_EQ(detail(agent, f.p4).status, 404);
  EXPECT_EQ(job(agent, f.p4, "low").status, 403);
  EXPECT_EQ(status(agent, jobID, "in_progress").status, 404);
  EXPECT_EQ(f.agentCall(UIAgentInspectionView, agent, "GET", "/x", {{"id", insp}}).status, 404);
  EXPECT_THAT(f.agentCall(UIAgentDashboard, agent, "GET", "/app/agent/").body, HasSubstr("No properties assigned"));
  EXPECT_THAT(f.agentCall(UIAgentInspectionQueue, agent, "GET", "/app/agent/inspections").body,
              Not(HasSubstr("12 Main Road")));
  // Starts as true, so the false expected below can only come from the query.
  bool live = true;
  f.db.WithAdmin([&](store::Querier& q) { live = model::HasLiveDelegation(q, agent); });
  EXPECT_FALSE(live);
}

// The listed delegations the database keeps (the order the home and the forms read) are those the
// delegation condition reads, after each kind of write: a delegation made, ended and removed with
// its agent's account; a property readdressed and deleted; an assignment made, ended and made again.
template <class Env>
void listedDelegationsKept() {
  Fixture<Env> f;
  const std::string ana = f.createAgent(f.acme, "ana@example.com");
  const std::string olly = f.createAgent(f.other, "olly@example.com");
  // Each agent's rows, as kept and as the condition reads them: delegation, owner, property, address, city.
  auto rows = [&](const std::string& sql, const std::string& agent) {
    // Runs a query that binds the agent as $1 and returns one text column, which lets kept and
    // worked-out rows be compared as plain lists.
    std::vector<std::string> out;
    f.db.WithAdmin([&](store::Querier& q) {
      auto rs = q.Query(sql, {agent});
      while (rs.Next()) {
        std::string r;
        rs.Scan(r);
        out.push_back(r);
      }
    });
    return out;
  };
  // Reads the kept table alone. Ids are lower-cased in the SQL so that the texts compare equal
  // whatever case each table holds.
  auto kept = [&](const std::string& agent) {
    return rows(
        "SELECT lower(k.delegation_id::text) || ' ' || lower(k.owner_id::text) || ' ' || lower(k.property_id::text) || ' ' || "
        "k.address_line1 || ' ' || k.city FROM agent_listed_delegations k WHERE k.agent_owner_id = $1::uuid "
        "ORDER BY k.address_line1, k.property_id",
        agent);
  };
  // Works the same rows out afresh from delegations and properties, with no use of the kept table.
  // The columns and the order must match those of `kept`.
  auto computed = [&](const std::string& agent) {
    return rows(
        "SELECT lower(d.id::text) || ' ' || lower(d.owner_id::text) || ' ' || lower(p.id::text) || ' ' || p.address_line1 || "
        "' ' || p.city FROM pm_property_agents d JOIN properties p ON p.id = d.property_id WHERE " +
            model::AgentDelegationSQL("d", "p", 1) + " ORDER BY p.address_line1, p.id",
        agent);
  };
  // Each of the three ids is 36 characters and a space, so 111 characters are dropped and "12 Main
  // Road Christchurch" remains.
  auto addresses = [&](const std::string& agent) {
    std::vector<std::string> out;
    for (const auto& r : kept(agent)) out.push_back(r.substr(3 * 37));  // past the three ids and their spaces
    return out;
  };
  auto landlord = [&](Fn fn, const std::string& property, std::vector<std::pair<std::string, std::string>> form) {
    return f.call(fn, f.ll, "POST", "/app/properties/" + property, {{"id", property}}, std::move(form));
  };
  // Lives outside the steps because their functions hold it by reference and run only in the loop
  // at the end.
  std::string late;
  // A write and the addresses expected for each agent after it. The steps run in order on one
  // database, so an expectation covers what earlier steps left.
  struct Step {
    const char* step;
    std::vector<std::string> ana, olly;
    std::function<void()> write;
  };
  // The expected addresses are in text order, where "12 Main Road" comes before "3 Own Street".
  const std::vector<Step> steps = {
      {"delegated",
       {"12 Main Road Christchurch", "3 Own Street Wellington"},
       {},
       [&] {
         f.assign(f.acme, ana, {f.p3, f.p4});
       }},
      {"a delegated property readdressed by its owner",
       {"10 Aro Street Wellington", "12 Main Road Christchurch"},
       {},
       [&] {
         // The new address must reach the kept row and move it: "10 Aro Street" sorts ahead of "12
         // Main Road", where "3 Own Street" came after it.
         EXPECT_EQ(f.call(UIPropertyUpdate, f.acme, "POST", "/app/properties/" + f.p3, {{"id", f.p3}},
                          {{"address_line1", "10 Aro Street"}, {"city", "Wellington"}, {"postcode", "6011"}})
                       .status,
                   303);
       }},
      {"another manager assigned and delegating",
       {"10 Aro Street Wellington", "12 Main Road Christchurch"},
       {"2 Other Lane Christchurch"},
       [&] {
         EXPECT_THAT(landlord(UIPropertyAssignPM, f.p2, {{"pm_email", "b@example.com"}, {"consent_confirmed", "1"}})
                         .headers.Get("Location"),
                     HasSubstr("flash.pm_assigned"));
         // The landlord's assignment alone lists nothing; it is this delegation by the other
         // manager that gives its agent a row.
         EXPECT_EQ(f.assign(f.other, olly, {f.p2}).status, 303);
       }},
      {"a delegation ended",
       {"12 Main Road Christchurch"},
       {"2 Other Lane Christchurch"},
       [&] { f.assign(f.acme, ana, {f.p4}); }},
      {"the other manager's assignment ended",
       {"12 Main Road Christchurch"},
       {},
       [&] {
         // Only the assignment is ended. The delegation stays open, yet its kept row must go.
         EXPECT_THAT(landlord(UIPropertyRevokePM, f.p2, {}).headers.Get("Location"), HasSubstr("flash.pm_revoked"));
       }},
      {"the other manager assigned again: its agent's open delegation reaches the property again",
       {"12 Main Road Christchurch"},
       {"2 Other Lane Christchurch"},
       [&] {
         // No new delegation is made here: the one left open comes back into reach by the
         // assignment alone.
         EXPECT_THAT(landlord(UIPropertyAssignPM, f.p2, {{"pm_email", "b@example.com"}, {"consent_confirmed", "1"}})
                         .headers.Get("Location"),
                     HasSubstr("flash.pm_assigned"));
       }},
      {"a delegated property deleted",
       {"12 Main Road Christchurch"},
       {"2 Other Lane Christchurch"},
       [&] {
         late = summaryseed::property(f.db, f.acme, {.address = "5 Late Street", .city = "Nelson"});
         f.assign(f.acme, ana, {f.p4, late});
         // Shows that the row was there before the deletion; without this the expected list would
         // also fit a property that was never listed.
         EXPECT_EQ(kept(ana).size(), 2u);
         EXPECT_EQ(f.call(UIPropertyDeletePost, f.acme, "POST", "/x", {{"id", late}}, {}).headers.Get("Location"),
                   "/app/properties?flash=flash.property_deleted");
       }},
      {"the agent's account removed",
       {},
       {"2 Other Lane Christchurch"},
       [&] { ASSERT_TRUE(purgeAccount(f.h, ana, kNow, {.requireMark = false, .extract = false})); }},
  };
  // After each write the addresses are compared with the expected lists, and the whole rows with
  // what the condition gives at that moment.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    s.write();
    EXPECT_EQ(addresses(ana), s.ana);
    EXPECT_EQ(addresses(olly), s.olly);
    for (const auto& agent : {ana, olly}) EXPECT_EQ(kept(agent), computed(agent));
    // Counts the table without an agent, so a row left behind for any other account, or for one
    // just removed, would show.
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM agent_listed_delegations", {}),
              static_cast<long>(s.ana.size() + s.olly.size()));
  }
}

// The agent's inspection list is kept with each write of a delegation or an inspection: the page
// shows, newest first, the inspections of the agent's delegated properties alone, and the kept
// rows are those the delegation condition reads.
template <class Env>
void listedInspectionsKept() {
  Fixture<Env> f;
  const std::string ana = f.createAgent(f.acme, "ana@example.com");
  const std::string olly = f.createAgent(f.other, "olly@example.com");
  // Runs a query that binds the agent as $1 and returns one text column.
  auto rows = [&](const std::string& sql, const std::string& agent) {
    std::vector<std::string> out;
    f.db.WithAdmin([&](store::Querier& q) {
      auto rs = q.Query(sql, {agent});
      while (rs.Next()) {
        std::string r;
        rs.Scan(r);
        out.push_back(r);
      }
    });
    return out;
  };
  // Reads the kept list in the order the queue's page uses, so a difference in order fails as well
  // as a difference in content.
  auto kept = [&](const std::string& agent) {
    return rows(
        "SELECT lower(l.inspection_id::text) || ' ' || lower(l.delegation_id::text) || ' ' || lower(l.owner_id::text) || ' ' || "
        "COALESCE(l.inspection_date::text, '') || ' ' || l.address_line1 FROM agent_listed_inspections l WHERE "
        "l.agent_owner_id = $1::uuid ORDER BY l.inspection_date DESC NULLS LAST, l.address_line1, l.inspection_id",
        agent);
  };
  // The join asks for the inspection's owner to be the property's, the same rule that the queue's
  // own query applies.
  auto computed = [&](const std::string& agent) {
    return rows(
        "SELECT lower(i.id::text) || ' ' || lower(d.id::text) || ' ' || lower(d.owner_id::text) || ' ' || "
        "COALESCE(i.inspection_date::text, '') || ' ' || p.address_line1 FROM pm_property_agents d JOIN properties p ON "
        "p.id = d.property_id JOIN inspections i ON i.property_id = p.id AND i.owner_id = p.owner_id WHERE " +
            model::AgentDelegationSQL("d", "p", 1) +
            " ORDER BY i.inspection_date DESC NULLS LAST, p.address_line1, i.id",
        agent);
  };
  // The page's rows: each inspection's date and property, in the page's order.
  auto page = [&](const std::string& agent) {
    // Works on the HTML the agent would receive, so the kept list, the query and the template are
    // checked together.
    const std::string body = f.agentCall(UIAgentInspectionQueue, agent, "GET", "/app/agent/inspections").body;
    std::vector<std::string> out;
    // Searching from at + 1 moves past the marker just found; without it the loop would find the
    // same row for ever.
    for (size_t at = body.find("<tr data-inspection>"); at != std::string::npos;
         at = body.find("<tr data-inspection>", at + 1)) {
      // The date is the text of the row's first cell: from the end of its opening tag up to the
      // next tag.
      const size_t date = body.find(">", body.find("<td", at)) + 1;
      // The address is the text of the row's link to its property, taken in the same way.
      const size_t link = body.find(">", body.find("/app/agent/properties/", at)) + 1;
      out.push_back(body.substr(date, body.find("<", date) - date) + " " +
                    body.substr(link, body.find("<", link) - link));
    }
    return out;
  };
  // Always books as `ana`, so the property must be delegated to that agent at the time.
  auto create = [&](const std::string& property, const std::string& date) {
    EXPECT_THAT(f.agentCall(UIAgentInspectionCreate, ana, "POST", "/x", {},
                            {{"property_id", property}, {"inspection_date", date}, {"inspection_type", "routine"}})
                    .headers.Get("Location"),
                HasSubstr("flash.inspection_created"));
  };
  // A write and the rows the page must show after it, in order. Each step starts from the state
  // the one before it left.
  struct Step {
    const char* step;
    std::vector<std::string> ana;
    std::function<void()> write;
  };
  const std::vector<Step> steps = {
      {"inspections of delegated properties",
       {"05/03/2025 12 Main Road, Riccarton, Christchurch", "01/03/2025 3 Own Street, Wellington"},
       [&] {
         // Both properties are delegated first, because the agent may book only where it has
         // reach. The inspection of 5 March is then listed ahead of that of 1 March.
         f.assign(f.acme, ana, {f.p3, f.p4});
         create(f.p3, "2025-03-01");
         create(f.p4, "2025-03-05");
       }},
      {"an inspection of a property not delegated",
       {"05/03/2025 12 Main Road, Riccarton, Christchurch", "01/03/2025 3 Own Street, Wellington"},
       [&] {
         // P2 has no delegation, so the row must not enter the agent's list although its date
         // would put it first.
         f.exec(
             "INSERT INTO inspections (owner_id, property_id, inspection_date, inspection_type) VALUES ($1::uuid, $2::uuid, "
             "'2025-03-09', 'routine')",
             {f.ll, f.p2});
       }},
      {"one redated",
       {"01/04/2025 3 Own Street, Wellington", "05/03/2025 12 Main Road, Riccarton, Christchurch"},
       [&] { f.exec("UPDATE inspections SET inspection_date = '2025-04-01' WHERE property_id = $1::uuid", {f.p3}); }},
      {"one under another owner's name",
       {"05/03/2025 12 Main Road, Riccarton, Christchurch"},
       [&] {
         // The inspection's owner no longer matches the property's, so it leaves the list while
         // the delegation stays open.
         f.exec("UPDATE inspections SET owner_id = $2::uuid WHERE property_id = $1::uuid", {f.p3, f.other});
       }},
      {"back under its property's owner, and its delegation ended",
       {"05/03/2025 12 Main Road, Riccarton, Christchurch"},
       [&] {
         // Two writes with opposite effects: the first would list the inspection again, and the
         // second ends the delegation it needs. The expected list is therefore the same as in the
         // step before.
         f.exec("UPDATE inspections SET owner_id = $2::uuid WHERE property_id = $1::uuid", {f.p3, f.acme});
         f.assign(f.acme, ana, {f.p4});
       }},
      {"the last one deleted", {}, [&] { f.exec("DELETE FROM inspections WHERE property_id = $1::uuid", {f.p4}); }},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    s.write();
    EXPECT_EQ(page(ana), s.ana);
    // The other agent has no delegation in this case, so its page must stay empty through every
    // step.
    EXPECT_TRUE(page(olly).empty());
    for (const auto& agent : {ana, olly}) EXPECT_EQ(kept(agent), computed(agent));
  }
}

// Whatever a write of the owner's side or the agent's reaches of the agent's lists, every account's
// kept rows are those their definitions work out: a delegation made and ended; another manager's
// management accepted by the landlord and revoked; inspections booked by the agents and by the
// landlord, moved and completed; the manager's own property readdressed, handed to the landlord
// and given back into its management. An agent reaches neither the other agent's inspection nor
// its property, and its tries change no kept row.
template <class Env>
void listsKeptAfterEachWrite() {
  Fixture<Env> f;
  const std::string ana = f.createAgent(f.acme, "ana@example.com");
  const std::string olly = f.createAgent(f.other, "olly@example.com");
  // Managers and the landlord are included beside the agents, so each account's kept rows are
  // checked and not just those of the two agents.
  const std::vector<std::string> accounts = {f.acme, f.other, f.ll, ana, olly};
  // Returns a text instead of a yes or no, so that a failure prints the table, the key and both
  // values. An empty text means that kept and worked-out rows agree.
  auto differences = [&] {
    std::string out;
    for (const char* table : {"agent_listed_delegations", "agent_listed_inspections"})
      for (const auto& owner : accounts)
        for (const auto& d : kept::Check(f.db, *kept::Find(table), owner))
          out += d.table + " " + d.key + ": kept " + d.kept + ", worked out " + d.worked + "\n";
    return out;
  };
  // The table name is joined into the SQL, so it must be one of the literals used below; the agent
  // is bound as usual.
  auto listed = [&](const char* table, const std::string& agent) {
    return f.count(std::string("SELECT COUNT(*) FROM ") + table + " WHERE agent_owner_id = $1::uuid", {agent});
  };
  // Returns the response without checking it, because the steps use it both for bookings that must
  // succeed and for one that must be refused.
  auto book = [&](const std::string& agent, const std::string& property, const std::string& date) {
    return f.agentCall(UIAgentInspectionCreate, agent, "POST", "/x", {},
                       {{"property_id", property}, {"inspection_date", date}, {"inspection_type", "routine"}});
  };
  // Picks the earliest by date. P4 has inspections on 12 and 20 March, so the agent's own, of the
  // 12th, is the one returned.
  auto inspection = [&](const std::string& property) {
    return f.text("SELECT id::text FROM inspections WHERE property_id = $1::uuid ORDER BY inspection_date LIMIT 1",
                  {property});
  };
  // Posts a form for the property as the landlord.
  auto landlord = [&](Fn fn, const std::string& property, std::vector<std::pair<std::string, std::string>> form) {
    return f.call(fn, f.ll, "POST", "/app/properties/" + property, {{"id", property}}, std::move(form));
  };
  auto manage = [&](const std::string& property, const std::string& email) {
    EXPECT_THAT(landlord(UIPropertyAssignPM, property, {{"pm_email", email}, {"consent_confirmed", "1"}})
                    .headers.Get("Location"),
                HasSubstr("flash.pm_assigned"));
  };
  // The four numbers are compared after the write. A change must show in the right agent's count
  // and leave the other's as it was.
  struct Step {
    const char* step;
    // The rows listed for Ana and for Olly: delegations, inspections.
    long anaDelegations, anaInspections, ollyDelegations, ollyInspections;
    std::function<void()> write;
  };
  // The steps build on one another, so moving or removing one changes the numbers of those after
  // it.
  const std::vector<Step> steps = {
      {"the manager delegates its own and a managed property", 2, 0, 0, 0,
       [&] {
         EXPECT_EQ(f.assign(f.acme, ana, {f.p3, f.p4}).status, 303);
       }},
      {"the agent books an inspection of each", 2, 2, 0, 0,
       [&] {
         for (const auto& [p, day] : {std::pair{f.p3, "2025-03-10"}, std::pair{f.p4, "2025-03-12"}})
           EXPECT_THAT(book(ana, p, day).headers.Get("Location"), HasSubstr("flash.inspection_created"));
       }},
      {"the landlord books one of its managed property", 2, 3, 0, 0,
       [&] {
         // Booked by the owner and not by an agent, but on a property delegated to `ana`, so it
         // must enter that agent's list: two become three.
         EXPECT_EQ(f.call(UIInspectionCreate, f.ll, "POST", "/app/inspections/new", {},
                          {{"property_id", f.p4}, {"inspection_date", "2025-03-20"}, {"inspection_type", "routine"}})
                       .status,
                   303);
       }},
      {"the landlord's management of P2 accepted by the other manager, who delegates it", 2, 3, 1, 0,
       [&] {
         // Gives the other agent a property of its own under the same landlord, which the later
         // step needs for its tries across agents.
         manage(f.p2, "b@example.com");
         EXPECT_EQ(f.assign(f.other, olly, {f.p2}).status, 303);
       }},
      {"the other agent books an inspection", 2, 3, 1, 1,
       [&] {
         EXPECT_THAT(book(olly, f.p2, "2025-03-14").headers.Get("Location"), HasSubstr("flash.inspection_created"));
       }},
      {"the agent tries the other agent's inspection and property", 2, 3, 1, 1,
       [&] {
         // The agent knows the right id and still gets nowhere: viewing and completing are 404,
         // the status is unchanged, the booking is refused and the queue does not show the
         // property.
         const std::string theirs = inspection(f.p2);
         EXPECT_EQ(f.agentCall(UIAgentInspectionView, ana, "GET", "/x", {{"id", theirs}}).status, 404);
         EXPECT_EQ(f.agentCall(UIAgentInspectionComplete, ana, "POST", "/x", {{"id", theirs}}).status, 404);
         EXPECT_EQ(f.text("SELECT status FROM inspections WHERE id = $1::uuid", {theirs}), "scheduled");
         EXPECT_THAT(book(ana, f.p2, "2025-03-15").headers.Get("Location"), Not(HasSubstr("flash.inspection_created")));
         EXPECT_THAT(f.agentCall(UIAgentInspectionQueue, ana, "GET", "/app/agent/inspections").body,
                     Not(HasSubstr("2 Other Lane")));
       }},
      {"an inspection moved to another day", 2, 3, 1, 1,
       [&] {
         // No form moves one yet; the database's write is what the lists follow.
         f.exec("UPDATE inspections SET inspection_date = '2025-03-25' WHERE id = $1::uuid", {inspection(f.p3)});
       }},
      {"the agent completes an inspection", 2, 3, 1, 1,
       [&] {
         // Completion does not remove an inspection from the list, so the count stays at three.
         EXPECT_THAT(f.agentCall(UIAgentInspectionComplete, ana, "POST", "/x", {{"id", inspection(f.p4)}})
                         .headers.Get("Location"),
                     HasSubstr("flash.inspection_completed"));
       }},
      {"the manager readdresses its own property", 2, 3, 1, 1,
       [&] {
         EXPECT_EQ(f.call(UIPropertyUpdate, f.acme, "POST", "/app/properties/" + f.p3, {{"id", f.p3}},
                          {{"address_line1", "10 Aro Street"}, {"city", "Wellington"}, {"postcode", "6011"}})
                       .status,
                   303);
         // The kept inspection rows carry a copy of the address line, which must follow the
         // property or the queue's order would go stale.
         EXPECT_EQ(f.text("SELECT address_line1 FROM agent_listed_inspections WHERE property_id = $1::uuid", {f.p3}),
                   "10 Aro Street");
       }},
      {"the landlord revokes the other manager's management", 2, 3, 0, 0,
       [&] {
         // Both of the other agent's counts fall to zero: the inspection leaves with the
         // delegation that listed it, though neither row is deleted by this step's expectation.
         EXPECT_THAT(landlord(UIPropertyRevokePM, f.p2, {}).headers.Get("Location"), HasSubstr("flash.pm_revoked"));
       }},
      {"the manager hands its own property to the landlord", 1, 2, 0, 0,
       [&] {
         // The invitation as its form leaves it, accepted as the recipient's link accepts it.
         const std::string transfer = runtime::New();
         // The token hash is only a filler of 64 characters, since the transfer is carried out
         // directly below. The expiry is one day after the fixture's fixed clock.
         f.exec(
             "INSERT INTO property_transfers (id, from_owner_id, to_email, property_id, token_hash, expires_at) VALUES "
             "($1::uuid, $2::uuid, 'l@example.com', $3::uuid, $4, $5)",
             {transfer, f.acme, f.p3, std::string(64, 'a'), kNow + std::chrono::hours(24)});
         // P3 now belongs to the landlord, so Acme's delegation no longer reaches it: the agent
         // keeps P4 with its two inspections. When the landlord then has Acme manage P3, the next
         // step expects the delegation back but still two inspections.
         EXPECT_TRUE(executeTransfer(f.h, transfer, f.p3, f.acme, f.ll, false));
       }},
      {"the landlord has the manager manage it: the open delegation reaches it again", 2, 2, 0, 0,
       [&] { manage(f.p3, f.text("SELECT email FROM owners WHERE id = $1::uuid", {f.acme})); }},
      {"the manager ends a delegation", 1, 2, 0, 0, [&] { EXPECT_EQ(f.assign(f.acme, ana, {f.p4}).status, 303); }},
  };
  // The comparison with the definitions comes first, and the counts after it guard against both
  // sides being wrong in the same way.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    s.write();
    EXPECT_EQ(differences(), "");
    EXPECT_EQ(listed("agent_listed_delegations", ana), s.anaDelegations);
    EXPECT_EQ(listed("agent_listed_inspections", ana), s.anaInspections);
    EXPECT_EQ(listed("agent_listed_delegations", olly), s.ollyDelegations);
    EXPECT_EQ(listed("agent_listed_inspections", olly), s.ollyInspections);
  }
}

// Past a page of delegations the dashboard and the inspection queue come in pages, counted in SQL;
// past a list's worth the forms' property choice is a search of the agent's own properties (a
// page of matches, a refused post's property kept when the agent reaches it, never another's).
template <class Env>
void paging() {
  Fixture<Env> f;
  const std::string agent = f.createAgent(f.acme, "ana@example.com");
  // P3 and P4 take places 0 and 1, so the Kauri Street properties begin at index 2; the inspection
  // loop below relies on that.
  std::vector<std::string> props{f.p3, f.p4};
  // Adds "100 Kauri Street" to "151 Kauri Street", which makes 54 with the two above: one full
  // page of 50 and 4 more.
  for (int i = 0; i < 52; ++i)
    props.push_back(
        summaryseed::property(f.db, f.acme, {.address = std::to_string(100 + i) + " Kauri Street", .city = "Nelson"}));
  f.assign(f.acme, agent, props);
  ASSERT_EQ(f.openRows(agent), 54);
  // Counts how often a marker occurs, which is the number of rows or options in the page.
  auto rowsOf = [](const std::string& body, const std::string& marker) {
    long n = 0;
    for (auto at = body.find(marker); at != std::string::npos; at = body.find(marker, at + 1)) ++n;
    return n;
  };
  auto get = [&](Fn fn, const std::string& target) {
    auto r = f.agentCall(fn, agent, "GET", target);
    // A handler that renders without setting a status may leave 0 here, which is taken as 200.
    EXPECT_EQ(r.status == 0 ? 200 : r.status, 200) << target;
    return r.body;
  };

  // A target, the rows it must show, and one text that must and one that must not be in the page.
  struct PageCase {
    const char* target;
    long rows;
    const char* shows;
    const char* absent;
  };
  // In text order come 100 to 119, then "12 Main Road", then 120 to 151, and "3 Own Street" last.
  // The first 50 end at 148, so 149 is absent from page 1, and page 2 holds 149, 150, 151 and P3.
  // Page 9 falls back to the last page, and "x" is read as page 1.
  for (const PageCase& c : {PageCase{"/app/agent/", 50, "Showing 1-50 of 54", "149 Kauri Street"},
                            PageCase{"/app/agent/?page=2", 4, "Showing 51-54 of 54", "12 Main Road"},
                            PageCase{"/app/agent/?page=9", 4, "Page 2 of 2", "100 Kauri Street"},
                            PageCase{"/app/agent/?page=x", 50, "/app/agent/?page=2", "151 Kauri Street"}}) {
    const std::string body = get(UIAgentDashboard, c.target);
    EXPECT_EQ(rowsOf(body, "<tr data-property>"), c.rows) << c.target;
    EXPECT_THAT(body, HasSubstr("54 properties assigned to you")) << c.target;
    EXPECT_THAT(body, HasSubstr(c.shows)) << c.target;
    EXPECT_THAT(body, Not(HasSubstr(c.absent))) << c.target;
  }

  // The forms: the first 40 by address, a search, the refused post's own choice.
  const std::string late = store::NormalizeID(props.back());  // "151 Kauri Street": past the first 40
  // One state of the forms' property choice. `query` is added to the target, and `options` counts
  // the properties offered.
  struct FormCase {
    const char* name;
    std::string query;
    long options;
    const char* hint;
    std::string shows, absent;
  };
  // Besides the properties, the request form's select offers its placeholder and four priorities;
  // the inspection form's its placeholder, the type's placeholder and five types.
  for (Fn form : {UIAgentMaintenanceNew, UIAgentInspectionNew}) {
    // Without a search the first 40 end at 138, so 151 is not offered. "Other" matches only the
    // address of P2, which the agent does not reach, so it finds nothing. "%25" arrives as "%",
    // which must be searched for as a plain character: as a wildcard it would match every address.
    for (const FormCase& c :
         {FormCase{"all", "", 40, "the first 40 matching", "100 Kauri Street", "151 Kauri Street"},
          FormCase{"search", "?q=" + http::QueryEscape("main road"), 1, "every property that matches",
                   "12 Main Road, Riccarton, Christchurch", "Kauri"},
          FormCase{"another's", "?q=Other", 0, "None of your assigned properties", "id=\"property-q\"", "2 Other Lane"},
          FormCase{"wildcard", "?q=%25", 0, "None of your assigned", "value=\"%\"", "Kauri Street</option>"}}) {
      const std::string body = get(form, "/app/agent/new" + c.query);
      // Takes off the options that are not properties: 45 on the request form leave 40.
      EXPECT_EQ(rowsOf(body, "<option value=\"") - (form == UIAgentMaintenanceNew ? 5 : 7), c.options) << c.name;
      EXPECT_THAT(body, HasSubstr(c.hint)) << c.name;
      EXPECT_THAT(body, HasSubstr(c.shows)) << c.name;
      EXPECT_THAT(body, Not(HasSubstr(c.absent))) << c.name;
    }
  }
  // The blank title is what refuses the form. The chosen property is past the first 40, so it
  // appears again only because it is added to the list, and its id, sent in upper case, comes back
  // normalised.
  auto refused =
      f.agentCall(UIAgentMaintenanceCreate, agent, "POST", "/x", {}, {{"property_id", upper(late)}, {"title", " "}});
  EXPECT_EQ(refused.status, 422);
  EXPECT_THAT(refused.body, HasSubstr(late + "\">151 Kauri Street, Nelson</option>"));
  // P2 is refused in the same way but not offered again, since the agent does not reach it; its
  // address must not leak through the form.
  auto foreign =
      f.agentCall(UIAgentInspectionCreate, agent, "POST", "/x", {}, {{"property_id", f.p2}, {"inspection_date", ""}});
  EXPECT_EQ(foreign.status, 422);
  EXPECT_THAT(foreign.body, Not(HasSubstr("2 Other Lane")));
  // A property that the first list does not show can still be chosen: the post is checked against
  // the delegation, not against the options offered.
  auto made =
      f.agentCall(UIAgentMaintenanceCreate, agent, "POST", "/x", {}, {{"property_id", late}, {"title", "Gate latch"}});
  EXPECT_EQ(made.headers.Get("Location"), "/app/agent/maintenance?flash=flash.maintenance_created");
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM maintenance_requests WHERE property_id = $1::uuid", {late}), 1);

  // The inspection queue: 52 inspections (one a day from 1 March, made on the agent's form), newest first.
  for (int i = 0; i < 52; ++i) {
    // Day i counts from 1 March: i = 8 gives 2025-03-09, i = 31 gives 2025-04-01 and i = 51 gives
    // 2025-04-21. Days below 10 are padded with a zero.
    const std::string date =
        "2025-" + std::string(i < 31 ? "03-" : "04-") + (i % 31 + 1 < 10 ? "0" : "") + std::to_string(i % 31 + 1);
    auto r = f.agentCall(UIAgentInspectionCreate, agent, "POST", "/x", {},
                         {{"property_id", props[2 + i]}, {"inspection_date", date}, {"inspection_type", "routine"}});
    ASSERT_THAT(r.headers.Get("Location"), HasSubstr("flash.inspection_created")) << date;
  }
  // A target, its number of rows, the date its first row must show and a date that belongs to the
  // other page.
  struct QueueCase {
    const char* target;
    long rows;
    const char* first;
    const char* absent;
  };
  // Newest first, page 1 runs from 21 April back to 3 March, which is 50 days; 2 and 1 March are
  // left for page 2.
  for (const QueueCase& c : {QueueCase{"/app/agent/inspections", 50, "21/04/2025", "02/03/2025"},
                             QueueCase{"/app/agent/inspections?page=2", 2, "02/03/2025", "21/04/2025"}}) {
    const std::string body = get(UIAgentInspectionQueue, c.target);
    EXPECT_EQ(rowsOf(body, "<tr data-inspection>"), c.rows) << c.target;
    EXPECT_THAT(body, HasSubstr("of 52")) << c.target;
    const auto first = body.find("<tr data-inspection>");
    ASSERT_NE(first, std::string::npos) << c.target;
    // Looks only at the 120 characters from the first row's start, so the date must be in that row
    // and not merely somewhere on the page.
    EXPECT_THAT(body.substr(first, 120), HasSubstr(c.first)) << c.target;
    EXPECT_THAT(body, Not(HasSubstr(c.absent))) << c.target;
  }
}

}  // namespace agentcases
}  // namespace handler
