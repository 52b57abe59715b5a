// The authenticated route groups through the whole landlord router (and the applicant and
// property-manager routers): their chains, inline answers, and that one owner never reaches another
// owner's rows through any route of a group.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <optional>
#include <thread>

#include "auth/cookies.h"
#include "auth/signed_link.h"
#include "auth/token.h"
#include "middleware/analytics.h"
#include "middleware/ratelimit.h"
#include "middleware/share_session.h"
#include "server/router.h"
#include "store/testing/testdb.h"

namespace {

// Site puts this key in cfg.SecretKey, and the tests sign their own session, demo, applicant and
// share tokens with it. Both sides must use the same value, or each signed-in request below would
// be treated as signed out.
const std::string kSecret = "0a5cbd9ee7af9ce77fdbac57342156dac09772fcc06675a5";
// One value for both halves of the CSRF check: call() sends it as the tb_csrf cookie and as the
// X-CSRF-Token header, and the referee's form sends it as the _csrf field.
const std::string kCSRF(64, 'c');
const std::string kDemo = "00000000-0000-0000-0000-000000000001";

// One whole site in memory: configuration, database, handler and router. h keeps pointers to db
// and cfg, which are declared before it and therefore destroyed after it; a copied or moved Site
// would still point into the old one, so tests build each Site in place.
struct Site {
  runtime::Config cfg;
  storetest::TestDB db;
  handler::Handler h;
  http::HandlerFunc site;

  // The edition decides the domain as well, so expected cookie domains and absolute redirects
  // differ between the two. Configuration and handler are filled in before buildRouter receives
  // them, which is why that call comes last.
  explicit Site(bool selfHosted) {
    // The rate limiters belong to the process: each test starts with none of the others' requests.
    middleware::ResetRateLimiters();
    cfg.AppEnv = selfHosted ? "self-hosted" : "prod";
    cfg.AppDomain = selfHosted ? "tallowbrook" : "app.tallowbrook.nz";
    cfg.SecretKey = kSecret;
    db.AddOwner("first@example.com");  // the first run is over
    h.DB = &db.db();
    h.Cfg = &cfg;
    site = server::buildRouter(cfg, h);
  }

  // A request with the CSRF cookie and header (so unsafe methods pass the CSRF checks), the given
  // extra cookies and headers.
  http::Response call(const std::string& method, const std::string& target, const std::string& cookies = "",
                      std::vector<std::pair<std::string, std::string>> headers = {}, std::string body = "",
                      const std::string& host = "") {
    // Calls the router directly, without a socket, and returns the response it filled in. An empty
    // host stands for the configured domain; tests of the applicant and property-manager routers
    // pass another host, since the host picks the router.
    http::Request req;
    req.method = method;
    http::SetTarget(req, target);
    req.host = host.empty() ? cfg.AppDomain : host;
    req.remoteAddr = "127.0.0.1:50000";
    req.tls = true;
    // Extra cookies are joined after the CSRF cookie, so callers pass them without a leading
    // separator: "a=1; b=2" is sent as "tb_csrf=ccc...; a=1; b=2".
    req.headers.Add("Cookie", "tb_csrf=" + kCSRF + (cookies.empty() ? "" : "; " + cookies));
    req.headers.Add("X-CSRF-Token", kCSRF);
    for (auto& [k, v] : headers) req.headers.Add(k, v);
    // As browsers send it: production refuses bare page requests without one.
    if (req.headers.Get("Accept-Language").empty()) req.headers.Add("Accept-Language", "en-NZ");
    // The caller's headers are already in place here, so this default gives way to them: a JSON
    // test passes its own Content-Type, and other bodies go out as forms. A request without a body
    // gets no type at all.
    if (!body.empty() && req.headers.Get("Content-Type").empty())
      req.headers.Add("Content-Type", "application/x-www-form-urlencoded");
    req.body = std::move(body);
    http::Response res;
    site(req, res);
    return res;
  }
};

// Signs the session cookie directly instead of going through the login page, so a test can hold a
// session for any owner id. The start is in Unix seconds; only the renewal test sets it.
std::string session(const std::string& owner, std::int64_t start = 0) {
  return "tb_session=" + auth::SignToken(owner, kSecret, start);
}

// Returns the whole Set-Cookie lines in header order, because one response may set the same name
// several times with different domains. Matching includes the '=', so tb_session does not also
// pick up a longer name that begins with it.
std::vector<std::string> setCookies(const http::Response& r, const std::string& name) {
  std::vector<std::string> out;
  for (auto& v : r.headers.Values("Set-Cookie"))
    if (v.rfind(name + "=", 0) == 0) out.push_back(v);
  return out;
}

// Takes the text between the first '=' and the first ';'. For "tb_session=abc; Path=/" these are
// at 10 and 14, so 14 - 10 - 1 = 3 characters, "abc". Later '=' signs stay in the value, and with
// no ';' the rest of the line is taken.
std::string tokenOf(const std::string& setCookie) {
  auto eq = setCookie.find('=');
  return setCookie.substr(eq + 1, setCookie.find(';') - eq - 1);
}

}  // namespace

TEST(AppGroups, SessionGuardRedirectsAndRenewal) {
  Site s(false);
  std::string jo = s.db.AddOwner("jo@example.com");

  // The page asked for travels with its query inside the single next parameter, so its '/', '?'
  // and '=' must be percent-encoded; a bare '?' or '&' there could be read as part of the login
  // address.
  auto get = s.call("GET", "/app/properties?sort=rent");
  EXPECT_EQ(get.status, 303);
  EXPECT_EQ(get.headers.Get("Location"), "/login?next=%2Fapp%2Fproperties%3Fsort%3Drent");
  // A signed-out POST gets no next: the browser would return to that address with a GET, without
  // the posted form.
  auto post = s.call("POST", "/app/properties", "", {}, "x=1");
  EXPECT_EQ(post.status, 303);
  EXPECT_EQ(post.headers.Get("Location"), "/login");

  // An hour in the past, so that a renewed token which kept the start can be told from one stamped
  // with the current time.
  const std::int64_t start =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count() -
      3600;
  auto ok = s.call("GET", "/app/properties", session(jo, start));
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.headers.Get("Cache-Control"), "no-store");
  auto renewed = setCookies(ok, "tb_session");
  // The renewal writes the cookie name twice and the new token is on the second line. The
  // assertion stops the test before renewed[1] is read out of range. Its Max-Age of 28800 seconds
  // is eight hours.
  ASSERT_EQ(renewed.size(), 2u);
  EXPECT_NE(renewed[1].find("Max-Age=28800"), std::string::npos);
  auto claims = auth::VerifyTokenWithIssuedAt(tokenOf(renewed[1]), kSecret);
  ASSERT_TRUE(claims);
  // Renewal extends the cookie but keeps the original start. Were it reset here, the session's age
  // would begin again at each page view.
  EXPECT_EQ(claims->sessionStart, start);

  // The lock is written straight to the row while the token stays validly signed, so the refusal
  // shows that the guard looks at the account on the request and does not rely on the signature
  // alone.
  s.db->ExecNoRLS("UPDATE owners SET locked_at = '2025-01-01 00:00:00' WHERE id = $1", {jo});
  auto locked = s.call("GET", "/app/tenancies", session(jo));
  EXPECT_EQ(locked.headers.Get("Location"), "/login?locked=1");
  // Browsers keep cookies with different Domain attributes apart, so the session is cleared in
  // three scopes: host only, the application's domain and its parent. Leaving one out could keep
  // an old cookie alive. The comparison is exact, order included.
  EXPECT_EQ(setCookies(locked, "tb_session"),
            (std::vector<std::string>{
                "tb_session=; Path=/; Max-Age=0; HttpOnly; Secure; SameSite=Lax",
                "tb_session=; Path=/; Domain=app.tallowbrook.nz; Max-Age=0; HttpOnly; Secure; SameSite=Lax",
                "tb_session=; Path=/; Domain=tallowbrook.nz; Max-Age=0; HttpOnly; Secure; SameSite=Lax"}));
  // The JSON API loses the account at once as well.
  EXPECT_EQ(s.call("GET", "/properties", session(jo)).status, 401);
}

TEST(AppGroups, InlineAnswersOfTheMainAndMiscellaneousGroups) {
  Site s(true);
  std::string jo = s.db.AddOwner("jo@example.com");
  std::string c = session(jo);
  struct Case {
    const char* target;
    int status;
    const char* location;
  };
  // No property "abc" exists, so its redirect is given without looking the row up. The pnl address
  // loses its query on the way, and tax-summary goes to the accounting front page. An empty
  // location stands for a missing header, as on the two pages that answer 200.
  for (auto k : {Case{"/app/properties/abc", 301, "/app/properties/abc/summary"},
                 Case{"/app/reports/pnl?x=1", 301, "/app/accounting/pnl"},
                 Case{"/app/reports/tax-summary", 301, "/app/accounting"}, Case{"/app", 302, "/app/"},
                 Case{"/app/properties/new", 200, ""}, Case{"/app/tenancies/new", 200, ""}}) {
    auto r = s.call("GET", k.target, c);
    EXPECT_EQ(r.status, k.status) << k.target;
    EXPECT_EQ(r.headers.Get("Location"), k.location) << k.target;
  }
  // The group's guard runs before the inline answers.
  EXPECT_EQ(s.call("GET", "/app").headers.Get("Location"), "/login?next=%2Fapp");
}

TEST(AppGroups, PropertyManagerAgentAndDemoGates) {
  Site s(true);
  std::string landlord = s.db.AddOwner("l@example.com");
  std::string pm = s.db.AddOwner("pm@example.com", "NZ", "pm");
  std::string agent = s.db.AddOwner("agent@example.com", "NZ", "agent");
  // Inserted by hand because the row needs this fixed id, whereas AddOwner hands back an id of its
  // own.
  s.db->ExecNoRLS("INSERT INTO owners (id, email, full_name) VALUES ($1, 'demo@example.com', 'Demo')", {kDemo});

  // /app/pm/zzz is no route, yet landlords and agents get 403 for it and a manager gets 404. The
  // account type is therefore checked before the path is matched.
  for (const char* path : {"/app/pm", "/app/pm/", "/app/pm/zzz"}) {
    auto l = s.call("GET", path, session(landlord));
    EXPECT_EQ(l.status, 403) << path;
    EXPECT_EQ(l.body, "Forbidden: PM account required\n");
    EXPECT_EQ(s.call("GET", path, session(agent)).status, 403) << path;
  }
  EXPECT_EQ(s.call("GET", "/app/pm/zzz", session(pm)).status, 404);
  // A manager's sign-in lands on the console home.
  for (const char* path : {"/app/pm", "/app/pm/"}) {
    auto home = s.call("GET", path, session(pm));
    EXPECT_EQ(home.status, 200) << path;
    EXPECT_THAT(home.body, ::testing::HasSubstr("Getting started")) << path;
  }
  // Without a session the login redirect comes first; the account type matters only once someone
  // is signed in.
  EXPECT_EQ(s.call("GET", "/app/pm/contacts").headers.Get("Location"), "/login?next=%2Fapp%2Fpm%2Fcontacts");

  auto refused = s.call("POST", "/app/sh/apply-update", session(agent));
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body, "Forbidden: agent accounts cannot access this route\n");
  // The landlord passes the gate that stopped the agent and reaches the route itself, which
  // answers 503. The two statuses together show that the 403 came from the gate.
  EXPECT_EQ(s.call("POST", "/app/sh/apply-update", session(landlord)).status, 503) << "no updater configured";

  // The demonstration account reads but never writes, in both application groups.
  for (const char* path : {"/app/switch-account/clear", "/app/properties", "/app/tenancies"}) {
    auto r = s.call("POST", path, session(kDemo), {}, "x=1");
    EXPECT_EQ(r.status, 303) << path;
    EXPECT_EQ(r.headers.Get("Location"), "/app/?flashErr=flash.demo_read_only") << path;
    // An HTMX request is answered with 200 and an HX-Redirect header. A 303 would be followed
    // inside the background request, and the page it led to would be swapped into the current one
    // instead of opened.
    auto hx = s.call("POST", path, session(kDemo), {{"HX-Request", "true"}}, "x=1");
    EXPECT_EQ(hx.status, 200);
    EXPECT_EQ(hx.headers.Get("HX-Redirect"), "/app/?flashErr=flash.demo_read_only");
  }
  EXPECT_EQ(s.call("GET", "/app/properties", session(kDemo)).status, 200);
  // Signing out is a POST too, but the read-only rule must let it through, or a demo visitor could
  // not leave.
  auto out = s.call("POST", "/app/auth/logout", session(kDemo));
  EXPECT_EQ(out.headers.Get("Location"), "/login");
}

// The cloud's demo: the link's button signs in; the JSON API refuses the account's writes with the
// read-only message; the refusal's flash reads translated; one visitor's sign-out leaves the others in.
TEST(AppGroups, DemoAccountOnTheCloud) {
  Site s(false);
  s.db->ExecNoRLS("INSERT INTO owners (id, email, full_name) VALUES ($1, 'demo@example.com', 'Demo')", {kDemo});
  const std::string tok = auth::pmSignedToken(kSecret, "demo", 86400);
  // Opening the link shows a page and sets no session; only the POST signs in. A link preview or a
  // prefetch thus starts no session.
  auto page = s.call("GET", "/demo/start/" + tok);
  EXPECT_EQ(page.status, 200);
  EXPECT_TRUE(setCookies(page, "tb_session").empty());
  auto in = s.call("POST", "/demo/start/" + tok);
  EXPECT_EQ(in.status, 303);
  EXPECT_EQ(in.headers.Get("Location"), "/app/");
  auto sessions = setCookies(in, "tb_session");
  ASSERT_FALSE(sessions.empty());
  // The token is read from the last tb_session line, as in the renewal test, where the new token
  // also follows another line of the same name.
  const std::string visitor = "tb_session=" + tokenOf(sessions.back());
  EXPECT_EQ(s.call("GET", "/app/properties", visitor).status, 200);
  for (auto [method, path] : {std::pair{"PUT", "/owners/me"}, std::pair{"POST", "/properties"},
                              std::pair{"PUT", "/tenancies/00000000-0000-4000-8000-000000000009"}}) {
    // The tenancy id names no row, yet the answer is 403 and not 404, so the refusal precedes the
    // look-up. The message is compared as well, because a CSRF refusal is also a 403.
    auto r = s.call(method, path, visitor, {{"Content-Type", "application/json"}}, R"({"full_name":"Changed"})");
    EXPECT_EQ(r.status, 403) << method << " " << path;
    EXPECT_THAT(r.body,
                ::testing::HasSubstr("This is a read-only demo. Create a free account to make changes of your own."));
  }
  // Reads the row back, since a refusal by status alone would not prove that the PUT with
  // "Changed" left the name as it was.
  std::string name;
  s.db->QueryRowNoRLS("SELECT full_name FROM owners WHERE id = $1", {kDemo}).Scan(name);
  EXPECT_EQ(name, "Demo");
  EXPECT_THAT(s.call("GET", "/app/?flashErr=flash.demo_read_only", visitor).body,
              ::testing::HasSubstr("This is a read-only demo. Create a free account to make changes of your own."));
  // Another visitor signs out; the first stays in.
  auto other = s.call("POST", "/demo/start/" + tok);
  const std::string second = "tb_session=" + tokenOf(setCookies(other, "tb_session").back());
  // Both visitors hold tokens for the same account, made from the same link. A sign-out that ended
  // all the account's sessions would turn the first visitor's 200 below into a redirect.
  EXPECT_EQ(s.call("POST", "/app/auth/logout", second).headers.Get("Location"), "/login");
  EXPECT_EQ(s.call("GET", "/app/properties", visitor).status, 200);
}

TEST(AppGroups, ActingForAnotherAccount) {
  Site s(true);
  std::string user = s.db.AddOwner("staff@example.com");
  std::string owner = s.db.AddOwner("owner@example.com");
  s.db->ExecNoRLS(
      "INSERT INTO owner_access (owner_id, user_id, role, accepted_at) VALUES ($1, $2, 'viewer', '2025-01-01')",
      {owner, user});
  // Two cookies work together: the signed session says who the user is, and tb_acting_as carries
  // the plain id of the account to act for. What permits it is the accepted owner_access row
  // inserted above.
  std::string c = session(user) + "; tb_acting_as=" + owner;
  // The refusal returns to the page the form came from. Of the Referer only the path survives: the
  // host and "?status=active" are dropped and the flash is added, its "ERR:" prefix encoded as
  // "ERR%3A".
  auto refused =
      s.call("POST", "/app/tenancies", c, {{"Referer", "https://tallowbrook/app/tenancies?status=active"}}, "x=1");
  EXPECT_EQ(refused.status, 303);
  EXPECT_EQ(refused.headers.Get("Location"), "/app/tenancies?flash=ERR%3Aflash.acl_viewer_read_only");
  // Notifications are refused to a viewer even for reading, unlike the properties list below. With
  // no Referer to return to, the redirect falls back to /app/.
  EXPECT_EQ(s.call("GET", "/app/notifications", c).headers.Get("Location"), "/app/?flash=ERR%3Aflash.acl_owner_only");
  EXPECT_EQ(s.call("GET", "/app/properties", c).status, 200);

  // The grant row stays but is no longer accepted, and the very next request with the same cookies
  // is signed out. The grant is thus looked up again, and the session, device, acting and pending
  // two-factor cookies are all cleared together.
  s.db->ExecNoRLS("UPDATE owner_access SET accepted_at = NULL");
  auto stale = s.call("GET", "/app/properties", c);
  EXPECT_EQ(stale.headers.Get("Location"), "/login");
  for (const char* name : {"tb_session", "tb_device", "tb_acting_as", "tb_2fa_pending"})
    EXPECT_FALSE(setCookies(stale, name).empty()) << name;
}

// The team page only reads: it answers while another request holds the database's writer (it
// once began a write transaction, and waited for the writer as long as that request held it).
TEST(AppGroups, TeamPageAnswersWhileTheWriterIsHeld) {
  Site cloud(false);
  std::string pm = cloud.db.AddOwner("pm@example.com", "NZ", "pm");
  // A handshake between the threads: held tells the test that the write has happened inside the
  // open transaction, and release lets the writer finish. Without the first, the request might run
  // before the lock is taken and the test would pass without proving anything.
  std::promise<void> held, release;
  std::thread writer([&] {
    cloud.db->WithAdmin([&](store::Querier& q) {
      // Setting the column to itself changes no data but is still a write, so SQLite takes the
      // write lock and keeps it until the transaction ends.
      q.Exec("UPDATE owners SET full_name = full_name WHERE id = $1", {pm});
      held.set_value();
      release.get_future().wait();
    });
  });
  held.get_future().wait();
  const int status = cloud.call("GET", "/app/pm/team", session(pm)).status;
  // The order matters: the writer waits for release, so joining first would block forever, and
  // leaving the thread unjoined would end the process when it is destroyed. The joined thread also
  // no longer refers to the local promises. The status is checked only afterwards.
  release.set_value();
  writer.join();
  EXPECT_EQ(status, 200);
}

// Applicants' profiles are the cloud account holder's alone: a team member acting for the account is
// refused, and the self-hosted edition serves no applicant page.
// The team pages and the agent workspace: the cloud's, behind the manager's account type for the
// team, any account for the workspace; the sidebar offers the workspace to an account holding a live
// delegation; a locked agent is signed out; the self-hosted edition has none of it.
TEST(AppGroups, TeamAndAgentPagesAreCloudOnly) {
  Site cloud(false);
  std::string pm = cloud.db.AddOwner("pm@example.com", "NZ", "pm");
  std::string agent = cloud.db.AddOwner("agent@example.com", "NZ", "agent");
  std::string landlord = cloud.db.AddOwner("l@example.com");
  EXPECT_EQ(cloud.call("GET", "/app/pm/team", session(pm)).status, 200);
  EXPECT_EQ(cloud.call("GET", "/app/pm/team", session(landlord)).status, 403);
  EXPECT_EQ(cloud.call("GET", "/app/pm/team", session(agent)).status, 403);
  // An agent's menu is its workspace's from the start, nothing of a landlord's; a landlord with no
  // delegation has no workspace section, and the landlord's dashboard sends an agent home.
  auto empty = cloud.call("GET", "/app/agent/", session(agent));
  EXPECT_EQ(empty.status, 200);
  EXPECT_THAT(empty.body, ::testing::HasSubstr("No properties assigned"));
  EXPECT_THAT(empty.body, ::testing::HasSubstr("href=\"/app/agent/maintenance\""));
  EXPECT_THAT(empty.body, ::testing::Not(::testing::HasSubstr("href=\"/app/properties\"")));
  EXPECT_THAT(cloud.call("GET", "/app/tenancies", session(landlord)).body,
              ::testing::Not(::testing::HasSubstr("href=\"/app/agent/maintenance\"")));
  auto home = cloud.call("GET", "/app/", session(agent));
  EXPECT_EQ(home.status, 303);
  EXPECT_EQ(home.headers.Get("Location"), "/app/agent/");
  std::string property = "11111111-0000-4000-8000-000000000001";
  cloud.db->ExecNoRLS("UPDATE owners SET email_verified_at = '2025-01-01' WHERE id = $1", {agent});
  cloud.db->ExecNoRLS(
      "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1, $2, '12 Main Road', 'Christchurch')",
      {property, pm});
  // The manager owns the property and grants the delegation, so $3 fills both granted_by and
  // owner_id, while $2 names the agent who receives it.
  cloud.db->ExecNoRLS(
      "INSERT INTO pm_property_agents (id, property_id, agent_owner_id, granted_by, owner_id) VALUES "
      "('22222222-0000-4000-8000-000000000002', $1, $2, $3, $3)",
      {property, agent, pm});
  auto dash = cloud.call("GET", "/app/agent/", session(agent));
  EXPECT_THAT(dash.body, ::testing::HasSubstr("12 Main Road, Christchurch"));
  EXPECT_THAT(dash.body, ::testing::HasSubstr("href=\"/app/agent/maintenance\"")) << "the sidebar's agent section";
  // An owner-share visitor of the agent's account sees the owner's own pages, never its delegations.
  const std::string share = "88888888-8888-4888-8888-888888888888";
  // The share is given out by the agent's account and expires in 2999, so it cannot lapse during a
  // run. The signed cookie below names the same account, role and share id as this row.
  cloud.db->ExecNoRLS(
      "INSERT INTO owner_shares (id, owner_id, recipient_email, role, share_token, expires_at) VALUES ($1, $2, "
      "'v@example.com', 'viewer', 'tok', '2999-01-01 00:00:00')",
      {share, agent});
  auto shared =
      cloud.call("GET", "/app/agent/",
                 "tb_share_session=" +
                     middleware::SignShareSessionCookie(kSecret, middleware::ShareSession{agent, "viewer", share}));
  EXPECT_EQ(shared.status, 404);
  EXPECT_THAT(shared.body, ::testing::Not(::testing::HasSubstr("12 Main Road")));
  cloud.db->ExecNoRLS(
      "UPDATE owners SET locked_at = '2025-01-01', locked_reason = 'agent access ended by PM' WHERE id = $1", {agent});
  auto locked = cloud.call("GET", "/app/agent/", session(agent));
  EXPECT_EQ(locked.status, 303);
  EXPECT_EQ(locked.headers.Get("Location"), "/login?locked=1");

  // A second site beside the first, with a database of its own, so the same addresses can be
  // registered again. Building it also empties the rate limiters that both share.
  Site sh(true);
  std::string shPM = sh.db.AddOwner("pm@example.com", "NZ", "pm");
  std::string shAgent = sh.db.AddOwner("agent@example.com", "NZ", "agent");
  // Asked with a manager's session, which the cloud's gate admits, so 404 means that the route is
  // absent and not that the account was refused. The agent's pages below are tried with an agent
  // for the same reason.
  for (const char* path : {"/app/pm/team", "/app/pm/properties/11111111-0000-4000-8000-000000000001/agents"})
    EXPECT_EQ(sh.call("GET", path, session(shPM)).status, 404) << path;
  for (const char* path : {"/app/agent/", "/app/agent/maintenance", "/app/agent/inspections"})
    EXPECT_EQ(sh.call("GET", path, session(shAgent)).status, 404) << path;
  // The sidebar offers the team where it is served, and not in the self-hosted edition.
  auto cloudPage = cloud.call("GET", "/app/settings", session(pm));
  ASSERT_EQ(cloudPage.status, 200);
  EXPECT_THAT(cloudPage.body, ::testing::HasSubstr("href=\"/app/pm/team\""));
  auto shPage = sh.call("GET", "/app/settings", session(shPM));
  // The status is asserted before the missing link is checked, and the settings link is looked for
  // too: an error page or a page without a sidebar would also lack the team link.
  ASSERT_EQ(shPage.status, 200);
  EXPECT_THAT(shPage.body, ::testing::HasSubstr("href=\"/app/settings\""));
  EXPECT_THAT(shPage.body, ::testing::Not(::testing::HasSubstr("/app/pm/team")));
}

TEST(AppGroups, ApplicantPagesAreOwnerOnlyAndCloudOnly) {
  Site cloud(false);
  std::string user = cloud.db.AddOwner("staff@example.com");
  std::string owner = cloud.db.AddOwner("owner@example.com");
  cloud.db->ExecNoRLS(
      "INSERT INTO owner_access (owner_id, user_id, role, accepted_at) VALUES ($1, $2, 'manager', '2025-01-01')",
      {owner, user});
  EXPECT_EQ(cloud.call("GET", "/app/applicants", session(owner)).status, 200);
  // The team member holds the 'manager' role here, and even that does not open the pages; only the
  // account's own session got the 200 above.
  for (const char* path : {"/app/applicants", "/app/api/applicant-check?email=a%40b.nz"}) {
    auto r = cloud.call("GET", path, session(user) + "; tb_acting_as=" + owner);
    EXPECT_EQ(r.status, 303) << path;
    EXPECT_EQ(r.headers.Get("Location"), "/app/?flash=ERR%3Aflash.acl_owner_only") << path;
  }
  // Reference cards likewise; the referee's link needs neither a session nor a CSRF token.
  const std::string card = "/app/reference/11111111-0000-4000-8000-000000000001";
  for (const std::string& path :
       {card, std::string("/app/applicants/11111111-0000-4000-8000-000000000002/reference/new")}) {
    // Neither id names a row, but the answer is the owner-only redirect, so the gate runs before
    // any look-up. The owner passes it and gets the route's own "not found".
    auto r = cloud.call("GET", path, session(user) + "; tb_acting_as=" + owner);
    EXPECT_EQ(r.headers.Get("Location"), "/app/?flash=ERR%3Aflash.acl_owner_only") << path;
  }
  EXPECT_EQ(cloud.call("GET", card, session(owner)).body, "not found\n");
  // Built by hand because call() would add the CSRF header. Here the value comes as a form field
  // beside the cookie, as a plain page form sends it, and there is no session cookie.
  auto referee = [](Site& site) {
    http::Request req;
    req.method = "POST";
    http::SetTarget(req, "/reference/respond/abc");
    req.host = site.cfg.AppDomain;
    req.remoteAddr = "127.0.0.1:50000";
    req.tls = true;
    req.headers.Add("Accept-Language", "en-NZ");
    req.headers.Add("Cookie", "tb_csrf=" + kCSRF);
    req.headers.Add("Content-Type", "application/x-www-form-urlencoded");
    req.body = "_csrf=" + kCSRF + "&q_job_title=x";
    http::Response res;
    site.site(req, res);
    return res;
  };
  auto answered = referee(cloud);
  EXPECT_EQ(answered.status, 404);
  EXPECT_EQ(answered.body, "This reference request link is invalid or has expired.\n");
  Site sh(true);
  std::string jo = sh.db.AddOwner("jo@example.com");
  EXPECT_EQ(sh.call("GET", "/app/applicants", session(jo)).status, 404);
  EXPECT_EQ(sh.call("GET", "/app/api/applicant-check?email=a%40b.nz", session(jo)).status, 404);
  EXPECT_EQ(sh.call("GET", card, session(jo)).status, 404);
  // Bodies are compared rather than statuses: a missing route may answer 404 just as the cloud's
  // invalid link does, so only the text shows that the referee's page is not served here.
  EXPECT_NE(referee(sh).body, answered.body);
}

TEST(APIGroup, SessionCheckCoversTheResourcePrefixes) {
  Site s(true);
  std::string jo = s.db.AddOwner("jo@example.com");
  auto none = s.call("GET", "/properties");
  EXPECT_EQ(none.status, 401);
  EXPECT_EQ(none.body, "{\"error\":\"unauthorized\"}\n");
  // This path has no route, as the 404 for the signed-in call further down shows. Signed out it
  // still answers 401, so the session check covers the whole prefix and comes before routing.
  EXPECT_EQ(s.call("GET", "/properties/x/y").status, 401);
  EXPECT_EQ(s.call("DELETE", "/tenancies/abc").status, 401);
  // An owner id in a header is no substitute for a session, even when the id is real.
  EXPECT_EQ(s.call("GET", "/properties", "", {{"X-Owner-ID", jo}}).status, 401);

  auto c = session(jo);
  auto list = s.call("GET", "/properties", c);
  EXPECT_EQ(list.status, 200);
  // The form with the trailing slash answers the list itself, not a redirect to it, so the two
  // bodies can be compared directly.
  EXPECT_EQ(s.call("GET", "/properties/", c).body, list.body);
  EXPECT_TRUE(setCookies(list, "tb_session").empty()) << "the API never renews";
  EXPECT_EQ(s.call("GET", "/properties/x/y", c).status, 404);
  // Sent without the CSRF cookie and header that call() adds, so its JSON content type alone has
  // to satisfy the check. Reaching 405, with the methods the route does accept, shows that it did.
  http::Request bare;
  bare.method = "DELETE";
  http::SetTarget(bare, "/tenancies/abc");
  bare.host = s.cfg.AppDomain;
  bare.headers.Add("Cookie", c);
  // The API's content type, so the CSRF check lets it through to the routes.
  bare.headers.Add("Content-Type", "application/json");
  http::Response del;
  s.site(bare, del);
  EXPECT_EQ(del.status, 405);
  EXPECT_EQ(del.headers.Values("Allow"), (std::vector<std::string>{"GET", "PUT"}));

  // A cross-site form cannot post to the API: JSON or the token header only.
  auto form = [&](const std::string& path) {
    // Imitates a form posted from another site: the browser attaches the session cookie, but no
    // CSRF token comes with it. The session is valid, so the 403s below come from the CSRF check
    // and not from a missing sign-in.
    http::Request r;
    r.method = "POST";
    http::SetTarget(r, path);
    r.host = s.cfg.AppDomain;
    r.tls = true;
    r.headers.Add("Cookie", c);
    r.headers.Add("Content-Type", "application/x-www-form-urlencoded");
    r.body = "address_line1=x";
    http::Response res;
    s.site(r, res);
    return res;
  };
  EXPECT_EQ(form("/properties").status, 403);
  EXPECT_EQ(form("/auth/logout").status, 403);
  // No session cookie is sent, and sign-out still succeeds with 204.
  EXPECT_EQ(s.call("POST", "/auth/logout", "", {{"Content-Type", "application/json"}}).status, 204);
}

TEST(Overlord, NeedsAnOperatorSession) {
  Site s(false);
  std::string jo = s.db.AddOwner("jo@example.com");
  // A customer's session, or its token in the console's cookie, opens nothing there.
  for (const std::string& cookie : {std::string(""), session(jo), "tb_admin=" + auth::SignToken(jo, kSecret)}) {
    auto r = s.call("GET", "/overlord", cookie);
    EXPECT_EQ(r.status, 303);
    EXPECT_EQ(r.headers.Get("Location"), "/overlord/login");
  }
}

TEST(OtherRouters, ApplicantAndPropertyManagerAnswers) {
  Site s(false);
  const std::string apply = "apply.app.tallowbrook.nz", pm = "pm.app.tallowbrook.nz";
  struct Case {
    const char* target;
    int status;
    const char* location;
  };
  // The country prefix stays in the redirect, and so does the whole query. Without a query the
  // register address still ends in a bare '?', which is part of the expected text. The legal pages
  // leave this host for the main site.
  for (auto k : {Case{"/nz/apply/auth/login?next=x", 303, "/nz/apply/login?next=x"},
                 Case{"/apply/auth/register", 303, "/apply/register?"},
                 Case{"/au/apply/auth/register?a=1&b=2", 303, "/au/apply/register?a=1&b=2"},
                 Case{"/privacy", 302, "https://app.tallowbrook.nz/privacy"},
                 Case{"/terms", 302, "https://app.tallowbrook.nz/terms"}, Case{"/nz", 404, ""}}) {
    auto r = s.call("GET", k.target, "", {}, "", apply);
    EXPECT_EQ(r.status, k.status) << k.target;
    EXPECT_EQ(r.headers.Get("Location"), k.location) << k.target;
  }
  auto robots = s.call("GET", "/robots.txt", "", {}, "", apply);
  EXPECT_EQ(robots.body,
            "User-agent: *\nDisallow: /apply/api/\nDisallow: /apply/shares/\nDisallow: /apply/my-tenancy\n"
            "Disallow: /apply/maintenance\nDisallow: /apply/applications\n");
  // Pins the exact length, line ends included: 14 + 22 + 25 + 28 + 29 + 30 = 148 bytes. Its cache
  // lifetime of 86400 seconds is one day.
  EXPECT_EQ(robots.body.size(), 148u);
  EXPECT_EQ(robots.headers.Get("Cache-Control"), "public, max-age=86400");

  // This host sends every sign-in to the main site and always asks for the manager's console
  // afterwards. The "next=/x" in the last address is replaced, not passed on.
  for (const char* path : {"/login", "/nz/login", "/au/login?next=/x"}) {
    auto r = s.call("GET", path, "", {}, "", pm);
    EXPECT_EQ(r.status, 302) << path;
    EXPECT_EQ(r.headers.Get("Location"), "https://app.tallowbrook.nz/login?next=/app/pm/") << path;
  }
  EXPECT_EQ(s.call("GET", "/au", "", {}, "", pm).status, 404);
}

// The applicant portal's address look-ups: behind the applicant's session under each prefix, the
// country from the path or host, "[]" without sources, postal details refused before the service.
TEST(OtherRouters, ApplicantAddressLookups) {
  Site s(false);
  const std::string apply = "apply.app.tallowbrook.nz";
  const std::string profile = "a1a1a1a1-0000-4000-8000-000000000001";
  s.db->ExecNoRLS("INSERT INTO tenant_profiles (id, email, full_name) VALUES ($1, 'ana@example.com', 'Ana')",
                  {profile});
  s.db->ExecNoRLS(
      "INSERT INTO gnaf_addresses (gnaf_pid, number_first, street_name, street_type, locality_name, state, "
      "postcode, latitude, longitude) VALUES ('GANSW1', '7', 'Smith', 'ST', 'Newtown', 'NSW', '2042', -33.9, 151.2)");
  // Applicants have their own cookie name and token function, and the token names a
  // tenant_profiles row instead of an owner. The signing key is the same as for owners.
  const std::string signedIn = std::string(auth::kApplicantCookie) + "=" + auth::SignApplicantToken(profile, kSecret);

  for (const std::string p : {"", "/nz", "/au"}) {
    auto out = s.call("GET", p + "/apply/api/address-suggest?q=Smith", "", {}, "", apply);
    EXPECT_EQ(out.status, 303) << p;
    // Finding the text at position 0 makes this a "starts with" test, so what follows the login
    // path is left open. The redirect has no country prefix, even for requests under /nz and /au.
    EXPECT_EQ(out.headers.Get("Location").rfind("/apply/login", 0), 0u) << out.headers.Get("Location");
    // Decodes to " ab ", two letters once the spaces are trimmed. The answer is an empty JSON list
    // with 200, not an error, so a suggestion box can ask while the user is still typing.
    auto shortQ = s.call("GET", p + "/apply/api/address-suggest?q=%20ab%20", signedIn, {}, "", apply);
    EXPECT_EQ(shortQ.status, 200) << p;
    EXPECT_EQ(shortQ.body, "[]") << p;
    EXPECT_EQ(shortQ.headers.Get("Content-Type"), "application/json");
    EXPECT_EQ(s.call("GET", p + "/apply/api/address-nzpost?q=Queen", signedIn, {}, "", apply).body, "[]") << p;
    auto bad = s.call("GET", p + "/apply/api/address-nzpost-details?dpid=x", signedIn, {}, "", apply);
    EXPECT_EQ(bad.status, 400) << p;
    EXPECT_EQ(bad.body, "{\"error\":\"Invalid DPID\"}\n") << p;
    // A numeric id passes the check that refused "x" and gets as far as the missing configuration.
    // The 400 above and this 503 fix the order: input first, service second.
    auto off = s.call("GET", p + "/apply/api/address-nzpost-details?dpid=12", signedIn, {}, "", apply);
    EXPECT_EQ(off.status, 503) << p;
    EXPECT_EQ(off.body, "{\"error\":\"Postal lookup is not configured\"}\n") << p;
  }
  // Australia by path prefix or by host: the national address file.
  for (auto [host, path] : {std::pair<std::string, std::string>{apply, "/au/apply/api/address-suggest?q=smith%20st"},
                            {"apply-au.app.tallowbrook.nz", "/apply/api/address-suggest?q=smith%20st"}}) {
    // The query "smith st" finds the row stored as "Smith" and "ST", so matching ignores case and
    // spans street name and type. The full address is put together from the separate columns of
    // the inserted row.
    auto au = s.call("GET", path, signedIn, {}, "", host);
    EXPECT_EQ(au.status, 200) << host;
    EXPECT_NE(au.body.find("\"full_address\":\"7 Smith ST, Newtown NSW 2042\""), std::string::npos) << au.body;
    EXPECT_NE(au.body.find("\"state\":\"NSW\""), std::string::npos) << au.body;
  }
  // The same query that found the Australian address finds nothing without the /au prefix or the
  // Australian host, although the row is still there.
  EXPECT_EQ(s.call("GET", "/apply/api/address-suggest?q=smith%20st", signedIn, {}, "", apply).body, "[]");
  // The council lookup stays the landlord's.
  EXPECT_EQ(s.call("GET", "/apply/api/address-enrich?city=Wellington", signedIn, {}, "", apply).status, 404);
}

namespace {

// Two owners with the same kinds of rows; everything the second owns must be out of the first's
// reach through every route of every group.
class Isolation : public ::testing::Test {
 protected:
  // Must stay the first member: members are initialised in order of declaration, and a and b call
  // s.db.
  Site s{true};
  std::string a = s.db.AddOwner("a@example.com");
  std::string b = s.db.AddOwner("b@example.com");
  const std::string bProp = "b0000000-0000-4000-8000-000000000001";
  const std::string bTenant = "b0000000-0000-4000-8000-000000000002";
  const std::string bTenancy = "b0000000-0000-4000-8000-000000000003";
  // No row is stored under this id. It fills the photo and record places in addresses below the
  // second owner's property.
  const std::string bRecord = "b0000000-0000-4000-8000-000000000004";
  // An address unlikely to occur in any page by itself, also used in the notification's text, so
  // finding it in a reply to the first owner means that a row has leaked.
  const std::string bMarker = "Zanzibar Hidden Lane";

  // The property and the tenant are inserted before the tenancy that refers to them. The rows go
  // in directly by SQL, so their ids are known in advance and can be put into addresses and forms.
  void SetUp() override {
    s.db->ExecNoRLS(
        "INSERT INTO properties (id, owner_id, address_line1, city, suburb) VALUES ($1, $2, $3, 'Wellington', 'Kelburn')",
        {bProp, b, bMarker});
    s.db->ExecNoRLS(
        "INSERT INTO tenants (id, owner_id, full_name, email) VALUES ($1, $2, 'Zanzibar Tenant', 'zt@example.com')",
        {bTenant, b});
    s.db->ExecNoRLS(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) "
        "VALUES ($1, $2, $3, $4, '2025-01-01')",
        {bTenancy, b, bProp, bTenant});
    s.db->ExecNoRLS(
        "INSERT INTO notifications (id, owner_id, title, body) VALUES ('b0000000-0000-4000-8000-000000000005', $1, $2, $2)",
        {b, bMarker + " notice"});
  }

  // Every row that names the second owner, in every table that has an owner column.
  std::map<std::string, std::string> bRows() {
    // Page visits are recorded in the background (app_events): let them land first.
    if (s.h.Analytics) s.h.Analytics->Flush();
    // Maps each table to one string holding all its rows of the second owner. Two such maps
    // compare with ==, so a row that was added, changed, deleted or moved to another owner shows
    // up as a difference without a check written for each table.
    std::map<std::string, std::string> out;
    std::vector<std::string> tables;
    // A coarse first choice by the table's CREATE text: it also matches a table whose only such
    // column is agent_owner_id. The exact column name is checked below, from the column list.
    auto t = s.db->QueryNoRLS("SELECT name FROM sqlite_master WHERE type = 'table' AND sql LIKE '%owner_id%'");
    while (t.Next()) {
      std::string name;
      t.Scan(name);
      tables.push_back(name);
    }
    t.Close();
    // The list of tables is complete and its cursor closed before the tables themselves are read.
    // Tables added to the schema later are covered without a change here.
    for (const auto& table : tables) {
      std::vector<std::string> cols;
      auto c = s.db->QueryNoRLS("SELECT name FROM pragma_table_info('" + table + "')");
      while (c.Next()) {
        std::string col;
        c.Scan(col);
        cols.push_back(col);
      }
      c.Close();
      if (std::find(cols.begin(), cols.end(), "owner_id") == cols.end()) continue;
      std::string expr;
      // Joins the columns into one SQL expression; for id and city it is quote("id") || '|' ||
      // quote("city"). quote() writes NULL as text, which matters because || with a NULL gives
      // NULL and group_concat would then leave out the whole row.
      for (const auto& col : cols) expr += (expr.empty() ? "" : " || '|' || ") + std::string("quote(\"") + col + "\")";
      std::string dump;
      // group_concat gives NULL when no row matches, so COALESCE turns that into an empty string.
      // Tables without rows of this owner thus still have an entry, and a row created there by a
      // request is noticed.
      s.db->QueryRowNoRLS("SELECT COALESCE(group_concat(" + expr + ", ';'), '') FROM \"" + table +
                              "\" WHERE owner_id = $1",
                          {b})
          .Scan(dump);
      out[table] = dump;
    }
    return out;
  }

  // Sends each request as the first owner; none may show or change the second owner's rows.
  void expectUnreachable(const std::vector<std::pair<std::string, std::string>>& routes,
                         const std::string& extraCookies = "") {
    // The first snapshot must hold the property, or comparing two empty snapshots would pass
    // without testing anything. Extra cookies are appended directly to the session cookie, so they
    // must begin with "; ".
    auto before = bRows();
    ASSERT_FALSE(before["properties"].empty());
    for (const auto& [method, target] : routes) {
      // Every id in the form belongs to the second owner, owner_id included. A route that took
      // them from the form without checking would alter or add one of that owner's rows, and
      // "Changed" would appear in the second snapshot.
      std::string form = "property_id=" + bProp + "&tenancy_id=" + bTenancy + "&tenant_id=" + bTenant +
                         "&owner_id=" + b + "&address_line1=Changed&city=Changed&start_date=2025-02-01&notes=x&body=x";
      std::vector<std::pair<std::string, std::string>> headers;
      // Writes outside /app go to the JSON API, so both type and body change: "/properties" gets
      // JSON, "/app/properties" keeps the form. call() adds the CSRF token to either, so a refusal
      // does not come from there.
      if (target.rfind("/app", 0) != 0 && method != "GET") {
        headers.push_back({"Content-Type", "application/json"});
        form = R"({"address_line1":"Changed","city":"Changed","property_id":")" + bProp + R"(","tenant_id":")" +
               bTenant + R"(","start_date":"2025-02-01"})";
      }
      auto r = s.call(method, target, session(a) + extraCookies, headers, method == "GET" ? "" : form);
      // The status is deliberately left out: a 404, a redirect or the first owner's own page are
      // all acceptable, as long as the reply shows nothing of the other's.
      EXPECT_EQ(r.body.find(bMarker), std::string::npos) << method << " " << target;
      EXPECT_EQ(r.body.find("Zanzibar Tenant"), std::string::npos) << method << " " << target;
    }
    // Compared once after the whole list, so a difference names the table through its dump but not
    // the request that caused it. Running a shorter list narrows it down.
    EXPECT_EQ(bRows(), before);
  }
};

TEST_F(Isolation, MainGroup) {
  // The owner's own list shows the row, so its absence below means something.
  ASSERT_NE(s.call("GET", "/app/properties", session(b)).body.find(bMarker), std::string::npos);
  const std::string p = "/app/properties/" + bProp, t = "/app/tenancies/" + bTenancy;
  // Some of these requests may succeed for the first owner and create rows. Those carry the first
  // owner's id and stay out of the snapshot; only a row naming the second owner counts.
  expectUnreachable({{"GET", "/app/properties"},
                     {"POST", "/app/properties"},
                     {"GET", "/app/properties/new"},
                     {"GET", p},
                     {"POST", p},
                     {"DELETE", p},
                     {"GET", p + "/edit"},
                     {"GET", p + "/summary"},
                     {"GET", p + "/delete"},
                     {"POST", p + "/delete"},
                     {"POST", p + "/photos"},
                     {"POST", p + "/photos/" + bRecord + "/delete"},
                     {"POST", p + "/photos/" + bRecord + "/alt"},
                     {"GET", p + "/records"},
                     {"POST", p + "/records"},
                     {"POST", p + "/records/" + bRecord + "/delete"},
                     {"GET", "/app/api/market-rent-hint?property_id=" + bProp},
                     {"GET", "/app/tenancies"},
                     {"POST", "/app/tenancies"},
                     {"GET", "/app/tenancies/new?property_id=" + bProp},
                     {"POST", t},
                     {"GET", t + "/edit"},
                     {"POST", t + "/bond-topup-notify"},
                     {"GET", t + "/inbox"},
                     {"POST", t + "/inbox/reply"},
                     {"GET", "/app/maintenance/badge"},
                     {"GET", "/app/feedback"},
                     {"GET", "/app/help"},
                     {"GET", "/app/reports/pnl"}});
}

TEST_F(Isolation, MiscellaneousGroupAndActingAs) {
  // The shared form goes to the account-switching routes as well, carrying the second owner's id
  // as owner_id, an account for which the first holds no grant.
  expectUnreachable({{"GET", "/app/notifications"},
                     {"GET", "/app/notifications/count"},
                     {"GET", "/app/applicants/badge"},
                     {"GET", "/app/contact"},
                     {"POST", "/app/bug-report"},
                     {"GET", "/app/switch-account"},
                     {"POST", "/app/switch-account"},
                     {"POST", "/app/switch-account/leave"},
                     {"POST", "/app/switch-account/clear"},
                     {"GET", "/app"},
                     {"GET", "/app/pm/"},
                     {"POST", "/app/sh/apply-update"},
                     {"POST", "/app/auth/exit-impersonate"}});
  // Naming the other owner as the account to act for, without a grant, signs out.
  expectUnreachable({{"GET", "/app/properties"}, {"GET", "/app/tenancies"}, {"GET", "/app/notifications/count"}},
                    "; tb_acting_as=" + b);
  // The same attempt made through a header instead of the cookie. expectUnreachable does not look
  // at the redirect, so the sign-out is confirmed here.
  auto r = s.call("GET", "/app/properties", session(a), {{"X-Acting-As", b}});
  EXPECT_EQ(r.headers.Get("Location"), "/login");
}

TEST_F(Isolation, APIAndConsoleGroups) {
  // The second owner's rows are named twice: by id in the address, and as property_id and
  // tenant_id in the JSON body, so a new tenancy cannot be attached to a foreign property either.
  expectUnreachable({{"GET", "/properties"},
                     {"GET", "/properties/"},
                     {"POST", "/properties"},
                     {"GET", "/properties/" + bProp},
                     {"PUT", "/properties/" + bProp},
                     {"DELETE", "/properties/" + bProp},
                     {"GET", "/tenancies"},
                     {"GET", "/tenancies/"},
                     {"POST", "/tenancies"},
                     {"GET", "/tenancies/" + bTenancy},
                     {"PUT", "/tenancies/" + bTenancy},
                     {"GET", "/overlord"}});
}

// The account's own subdomain and the deletion request are cloud settings: an instance's host has
// no subdomains and no operator to reactivate its account, so neither route nor its part of the
// settings page exists there.

}  // namespace

TEST(AppGroups, SubdomainAndDeletionAreCloudOnly) {
  for (bool selfHosted : {false, true}) {
    Site s(selfHosted);
    std::string jo = s.db.AddOwner("jo@example.com");
    // Sent with a capital letter on purpose: on the cloud the name is stored, and shown in the
    // flash, as "kiwi". It runs before the settings page is fetched and the column is read, so
    // both reflect its outcome.
    auto res = s.call("POST", "/app/settings/subdomain", session(jo), {}, "subdomain=Kiwi");
    auto page = s.call("GET", "/app/settings", session(jo)).body;
    // Optional, because the column may be NULL: an account that never chose a subdomain reads as
    // nullopt, which is distinct from an empty name.
    std::optional<std::string> stored;
    s.db->QueryRowNoRLS("SELECT subdomain FROM owners WHERE id = $1", {jo}).Scan(stored);
    if (selfHosted) {
      EXPECT_EQ(res.status, 404);
      EXPECT_EQ(stored, std::nullopt);
      EXPECT_EQ(page.find("id=\"tab-domain\""), std::string::npos);
      EXPECT_EQ(page.find("danger-zone"), std::string::npos);
      // The deletion is requested only in this edition, where it must find no route. The cloud
      // branch merely looks for the form, so the mark checked after both branches has to be empty
      // in either case.
      EXPECT_EQ(s.call("POST", "/app/settings/delete-account", session(jo), {}, "confirm=DELETE").status, 404);
    } else {
      EXPECT_EQ(res.status, 303);
      EXPECT_EQ(res.headers.Get("Location"), "/app/settings?flash=Subdomain+kiwi.app.tallowbrook.nz+is+live");
      EXPECT_EQ(stored, "kiwi");
      EXPECT_NE(page.find("id=\"tab-domain\""), std::string::npos) << page;
      EXPECT_NE(page.find("id=\"delete-account-form\""), std::string::npos);
    }
    std::string marked;
    s.db->QueryRowNoRLS("SELECT COALESCE(deletion_requested_at, '') FROM owners WHERE id = $1", {jo}).Scan(marked);
    EXPECT_EQ(marked, "") << selfHosted;
  }
}

// A deletion request ends every session of the account, and a team member acting for it is
// turned away as from an account that grants nothing.
TEST(AppGroups, DeletionRequestEndsEverySessionAndTeamAccess) {
  Site s(false);
  std::string jo = s.db.AddOwner("jo@example.com");
  std::string staff = s.db.AddOwner("staff@example.com");
  s.db->ExecNoRLS(
      "INSERT INTO owner_access (owner_id, user_id, role, accepted_at) VALUES ($1, $2, 'manager', '2025-01-01')",
      {jo, staff});
  const std::string acting = session(staff) + "; tb_acting_as=" + jo;
  // Both sessions work beforehand; without this the refusals after the deletion request could have
  // some other cause, such as a grant that never worked.
  EXPECT_EQ(s.call("GET", "/app/properties", acting).status, 200);
  EXPECT_EQ(s.call("GET", "/app/properties", session(jo)).status, 200);

  auto res = s.call("POST", "/app/settings/delete-account", session(jo), {}, "confirm=DELETE");
  EXPECT_EQ(res.status, 303);
  EXPECT_EQ(res.headers.Get("Location"), "/login?flash=flash.account_deletion_scheduled");
  EXPECT_FALSE(setCookies(res, "tb_session").empty());
  // Another browser's session of the account, and the team member acting for it.
  EXPECT_EQ(s.call("GET", "/app/properties", session(jo)).headers.Get("Location"), "/login?next=%2Fapp%2Fproperties");
  // The account's own session was sent to the login with a next address, but the team member gets
  // the bare "/login", the same answer as for a grant that is no longer accepted in
  // ActingForAnotherAccount.
  auto team = s.call("GET", "/app/properties", acting);
  EXPECT_EQ(team.status, 303);
  EXPECT_EQ(team.headers.Get("Location"), "/login");
  // The team member's own account is untouched.
  EXPECT_EQ(s.call("GET", "/app/properties", session(staff)).status, 200);
}

// The claimed profile's editor sits in the property-manager group: a landlord is refused, a
// manager without a claimed profile goes to the settings page; the self-hosted edition has none.
TEST(AppGroups, PublicProfileEditorIsTheCloudManagersOnly) {
  Site s(false);
  const std::string landlord = s.db.AddOwner("ll@example.com");
  const std::string manager = s.db.AddOwner("pm@example.com", "NZ", "pm");
  EXPECT_EQ(s.call("GET", "/app/pm/profile", session(landlord)).status, 403);
  // The manager passes the gate that gave the landlord 403, so this redirect is the page's own
  // answer to a missing claimed profile. It opens the directory tab of the settings and jumps to
  // that section.
  auto none = s.call("GET", "/app/pm/profile", session(manager));
  EXPECT_EQ(none.status, 303);
  EXPECT_EQ(none.headers.Get("Location"), "/app/settings?tab=directory#directory");
  Site sh(true);
  // A manager account again, the type the cloud admits, so the 404 shows that the route is missing
  // here and not that the account was turned away.
  const std::string local = sh.db.AddOwner("pm@example.com", "NZ", "pm");
  EXPECT_EQ(sh.call("GET", "/app/pm/profile", session(local)).status, 404);
}
