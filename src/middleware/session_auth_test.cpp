/*
 * Drives the session guards through single requests and checks what comes out: whether the inner
 * handler ran, the identity it found in the context, and the status, headers and cookies of the
 * answer. A test builds a Fixture (database, clock and one owner), creates a guard on it, makes a
 * cookie for the state it wants and passes a request through sessionAuthRun. The guards hold
 * pointers or references to the fixture's database and clock, so the fixture is declared first and
 * outlives them. Time stands still until a test advances the clock, and state is changed by plain
 * SQL between two requests, so a cookie accepted before the change can be sent again after it.
 */
#include "middleware/session_auth.h"

#include <gtest/gtest.h>

#include "auth/admin_sessions.h"
#include "auth/cookies.h"
#include "auth/input_rules.h"
#include "auth/sessions.h"
#include "auth/token.h"
#include "runtime/go.h"
#include "store/testing/testdb.h"

using namespace middleware;

namespace {

// Signs the owner, applicant and impersonation cookies and is the key handed to the guards that
// verify them. The console guard takes no key: its cookie is a secret looked up in the database.
const std::string kSessionAuthSecret = "0123456789abcdef0123456789abcdef0123456789abcdef";
const runtime::TimePoint kSessionAuthNow = runtime::TimePoint(std::chrono::seconds(1'750'000'000));
constexpr std::int64_t kDay = 86400;
// The same instant as kSessionAuthNow, in plain seconds for arithmetic on session starts. The two
// numbers must stay equal, or every age computed from this one shifts against the fixture's clock.
std::int64_t nowSeconds() { return 1'750'000'000; }

// The outcome of one request. The context is copied inside the inner handler, so when a guard
// answers by itself, called stays false and ctx stays empty; checks on ctx mean something only
// after called is true.
struct SessionAuthResult {
  bool called = false;
  http::RequestContext ctx;
  http::Response res;
  // Returns whole Set-Cookie values in the order they were added, clearing ones included. The "="
  // belongs to the prefix compared, so a cookie whose name merely begins with the one asked for is
  // not taken.
  std::vector<std::string> cookies(const std::string& name) const {
    std::vector<std::string> out;
    for (auto& v : res.headers.Values("Set-Cookie"))
      if (v.rfind(name + "=", 0) == 0) out.push_back(v);
    return out;
  }
};

// An empty cookie argument adds no Cookie header at all, which is how a request without any
// session is made.
http::Request sessionAuthRequest(const std::string& method, const std::string& target, const std::string& cookie = "") {
  http::Request req;
  req.method = method;
  http::SetTarget(req, target);
  req.host = "app.tallowbrook.nz";
  req.tls = true;
  if (!cookie.empty()) req.headers.Add("Cookie", cookie);
  return req;
}

// Takes the request by value: a guard writes into the context of this copy, so the caller can send
// the same request again unchanged. Guard and result share one response object, so headers a guard
// sets before or after the inner handler are both seen.
SessionAuthResult sessionAuthRun(const http::Middleware& m, http::Request req) {
  SessionAuthResult r;
  m(req, r.res, [&](http::Request& q, http::Response&) {
    r.called = true;
    r.ctx = q.ctx;
  });
  return r;
}

// The value of the last name=value Set-Cookie that is not a clearing one.
std::string issued(const SessionAuthResult& r, const std::string& name) {
  std::string out;
  // The last match wins because a renewal may put a clearing cookie first. For "tb_session=abc;
  // Path=/" the value starts at 10 + 1 = 11 and the first ";" is at 14, so 14 - 10 - 1 = 3
  // characters are taken. With nothing but clearing cookies the result is empty.
  for (auto& v : r.cookies(name))
    if (v.find("Max-Age=0") == std::string::npos) out = v.substr(name.size() + 1, v.find(';') - name.size() - 1);
  return out;
}

// The order of members matters: they are initialised from top to bottom, and jo is inserted
// through db. opts() hands out a pointer to clock, so a guard built with it must not be used after
// the fixture is gone.
struct Fixture {
  storetest::TestDB db;
  runtime::FakeClock clock{kSessionAuthNow};
  std::string jo = db.AddOwner("jo@example.com");
  SessionOptions opts() { return SessionOptions{kDefaultSessionMaxAge, &clock}; }
  // A start of 0 is not read as a session begun in 1970: cookies made with the default are
  // expected to pass the 30-day limit. No generation is passed, so the test of ended sessions
  // takes its cookies from auth::StartSession.
  std::string session(const std::string& owner, std::int64_t start = 0) {
    return "tb_session=" + auth::SignToken(owner, kSessionAuthSecret, start, clock);
  }
};

// T appears only in the return type and cannot be deduced, so callers name it, as in
// scalar<std::int64_t>. The query runs without an owner scope.
template <typename T>
T scalar(Fixture& f, const std::string& sql, store::Args args) {
  T v{};
  f.db->QueryRowNoRLS(sql, args).Scan(v);
  return v;
}

// A console session of a new operator with a second factor in force, started now.
auth::NewAdminSession consoleSession(Fixture& f, const std::string& admin, bool super = true) {
  f.db->ExecNoRLS(
      "INSERT INTO admin_users (id, email, password_hash, is_superadmin, totp_enabled) "
      "VALUES ($1, $2, 'hash-1', $3, 1)",
      {admin, admin + "@example.com", super});
  // The hash given here is the one just stored in the operator's row. A later change of the stored
  // hash ends the session, so the two must agree for it to be live at all.
  return auth::StartAdminSession(f.db.db(), admin, "hash-1", "127.0.0.1", f.clock.Now());
}

}  // namespace

TEST(UIAuth, ValidSessionIsRenewedKeepingItsStart) {
  Fixture f;
  f.db->ExecNoRLS("UPDATE owners SET full_name = 'Jo Bloggs', account_type = 'pm' WHERE id = $1", {f.jo});
  auto mw = NewUIAuth(&f.db.db(), kSessionAuthSecret, "app.tallowbrook.nz", f.opts());
  // Three days back, so that a renewal which began the session anew would show: the renewed
  // token's start would then be now instead of this value.
  const std::int64_t start = nowSeconds() - 3 * kDay;
  auto r = sessionAuthRun(mw, sessionAuthRequest("GET", "/app/properties", f.session(f.jo, start)));
  ASSERT_TRUE(r.called);
  EXPECT_EQ(r.ctx.ownerID, f.jo);
  EXPECT_EQ(r.ctx.ownerDisplayName, "Jo Bloggs");
  EXPECT_EQ(r.ctx.ownerAccountType, "pm");
  EXPECT_FALSE(r.ctx.impersonating);
  EXPECT_EQ(r.res.headers.Get("Cache-Control"), "no-store");
  auto set = r.cookies("tb_session");
  // Two cookies, and their order counts. A browser keeps a host-only cookie and a domain cookie of
  // the same name side by side, so the host-only copy is expired first and the domain one written
  // after it, with 8 * 3600 = 28800 seconds to live.
  ASSERT_EQ(set.size(), 2u);
  EXPECT_EQ(set[0], "tb_session=; Path=/; Max-Age=0; HttpOnly; Secure; SameSite=Lax");
  EXPECT_NE(set[1].find("; Path=/; Domain=app.tallowbrook.nz; Max-Age=28800; HttpOnly; Secure; SameSite=Lax"),
            std::string::npos);
  auto claims = auth::VerifyTokenWithIssuedAt(issued(r, "tb_session"), kSessionAuthSecret, f.clock);
  ASSERT_TRUE(claims);
  EXPECT_EQ(claims->ownerID, f.jo);
  EXPECT_EQ(claims->sessionStart, start);

  // Without a full name the e-mail address is shown; a NULL type is a landlord.
  f.db->ExecNoRLS("UPDATE owners SET full_name = '', account_type = 'landlord' WHERE id = $1", {f.jo});
  auto plain = sessionAuthRun(mw, sessionAuthRequest("GET", "/app/", f.session(f.jo)));
  EXPECT_EQ(plain.ctx.ownerDisplayName, "jo@example.com");
  EXPECT_EQ(plain.ctx.ownerAccountType, "landlord");
}

TEST(UIAuth, TurnedAwayToTheSignInPage) {
  Fixture f;
  auto mw = NewUIAuth(&f.db.db(), kSessionAuthSecret, "app.tallowbrook.nz", f.opts());
  struct Case {
    const char* method;
    const char* target;
    std::string cookie;
    const char* location;
  };
  // In next, "/" becomes %2F, "?" becomes %3F and "=" becomes %3D, so the page's own query stays
  // inside the one parameter. The POST gets no next. The last case is signed with the right key
  // but as a pending console sign-in, which must not count as an owner's session.
  for (const auto& c :
       {Case{"GET", "/app/properties?sort=rent", "", "/login?next=%2Fapp%2Fproperties%3Fsort%3Drent"},
        Case{"POST", "/app/properties?sort=rent", "", "/login"},
        Case{"GET", "/tasks", "tb_session=garbage", "/login?next=%2Ftasks"},
        Case{"GET", "/app/x", "tb_session=" + auth::SignPendingAdminToken(f.jo, kSessionAuthSecret, f.clock),
             "/login?next=%2Fapp%2Fx"}}) {
    auto r = sessionAuthRun(mw, sessionAuthRequest(c.method, c.target, c.cookie));
    EXPECT_FALSE(r.called) << c.target;
    EXPECT_EQ(r.res.status, 303);
    EXPECT_EQ(r.res.headers.Get("Location"), c.location) << c.method << " " << c.target;
    EXPECT_TRUE(r.cookies("tb_session").empty()) << "an invalid cookie stays";
  }
}

TEST(UIAuth, MissingLockedOrEndedSessionsLoseEveryCookieCopy) {
  Fixture f;
  auto mw = NewUIAuth(&f.db.db(), kSessionAuthSecret, "app.tallowbrook.nz", f.opts());
  // A browser removes a cookie only when name, path and domain match, so each place tb_session may
  // have been stored needs its own expiry: host-only, the application's host and its parent
  // domain. The comparisons below are exact, order included.
  const std::vector<std::string> expired = {
      "tb_session=; Path=/; Max-Age=0; HttpOnly; Secure; SameSite=Lax",
      "tb_session=; Path=/; Domain=app.tallowbrook.nz; Max-Age=0; HttpOnly; Secure; SameSite=Lax",
      "tb_session=; Path=/; Domain=tallowbrook.nz; Max-Age=0; HttpOnly; Secure; SameSite=Lax"};

  // The cookie stays correctly signed and young after the row is deleted, so only the lookup of
  // the owner can refuse it. The target has no next, although the request is a GET.
  std::string sam = f.db.AddOwner("sam@example.com");
  std::string samCookie = f.session(sam);
  f.db->ExecNoRLS("DELETE FROM owners WHERE id = $1", {sam});
  auto gone = sessionAuthRun(mw, sessionAuthRequest("GET", "/app/", samCookie));
  EXPECT_FALSE(gone.called);
  EXPECT_EQ(gone.res.headers.Get("Location"), "/login");
  EXPECT_EQ(gone.cookies("tb_session"), expired);

  f.db->ExecNoRLS("UPDATE owners SET locked_at = '2025-01-01 00:00:00' WHERE id = $1", {f.jo});
  auto locked = sessionAuthRun(mw, sessionAuthRequest("GET", "/app/", f.session(f.jo)));
  EXPECT_FALSE(locked.called);
  EXPECT_EQ(locked.res.headers.Get("Location"), "/login?locked=1");
  EXPECT_EQ(locked.cookies("tb_session"), expired);
  // The lock must be lifted again because the age checks below use the same owner; a locked row
  // would refuse the young session too.
  f.db->ExecNoRLS("UPDATE owners SET locked_at = NULL WHERE id = $1", {f.jo});

  // A session lives 30 days from its first sign-in however often it is renewed.
  auto young = sessionAuthRun(mw, sessionAuthRequest("GET", "/app/", f.session(f.jo, nowSeconds() - 29 * kDay)));
  EXPECT_TRUE(young.called);
  // One second past the limit: 30 * 86400 = 2,592,000 seconds are allowed and this session is
  // 2,592,001 old. The token itself is signed now, so it is the session start and not the token's
  // own expiry that turns it away.
  auto old = sessionAuthRun(mw, sessionAuthRequest("GET", "/app/x?y=1", f.session(f.jo, nowSeconds() - 30 * kDay - 1)));
  EXPECT_FALSE(old.called);
  EXPECT_EQ(old.res.headers.Get("Location"), "/login?next=%2Fapp%2Fx%3Fy%3D1");
  EXPECT_EQ(old.cookies("tb_session"), expired);
  // The limit is a setting.
  auto unlimited =
      sessionAuthRun(NewUIAuth(&f.db.db(), kSessionAuthSecret, "app.tallowbrook.nz", SessionOptions{0, &f.clock}),
                     sessionAuthRequest("GET", "/app/", f.session(f.jo, nowSeconds() - 400 * kDay)));
  // A maxAge of 0 switches the age limit off, so a start 400 days back passes.
  EXPECT_TRUE(unlimited.called);
}

// Ending the owner's sessions on the server (sign-out, password change, lockout, "sign out of all
// devices") turns away every token of the earlier generation, pages and API alike; a renewal keeps
// the generation; a sign-in after the end starts a session of the new generation.
TEST(UIAuth, EndedSessionGenerationIsTurnedAway) {
  Fixture f;
  auto ui = NewUIAuth(&f.db.db(), kSessionAuthSecret, "app.tallowbrook.nz", f.opts());
  auto api = NewAuth(&f.db.db(), kSessionAuthSecret, f.opts());
  // Signs in as the login page would and returns the cookie as a browser would send it back. The
  // response is wrapped in a SessionAuthResult only so that issued() can pick the value out. The
  // lambda returns a value, so it can use EXPECT but not ASSERT, which needs a void function.
  auto signIn = [&] {
    http::Response res;
    EXPECT_TRUE(auth::StartSession(res, sessionAuthRequest("POST", "/app/auth/login"), f.db.db(), f.jo,
                                   kSessionAuthSecret, "app.tallowbrook.nz", f.clock));
    SessionAuthResult r;
    r.res = res;
    return "tb_session=" + issued(r, "tb_session");
  };
  const std::string before = signIn();
  auto ok = sessionAuthRun(ui, sessionAuthRequest("GET", "/app/", before));
  ASSERT_TRUE(ok.called);
  const std::string renewed = "tb_session=" + issued(ok, "tb_session");
  EXPECT_TRUE(sessionAuthRun(api, sessionAuthRequest("GET", "/properties", renewed)).called);

  EXPECT_EQ(auth::EndAllSessions(f.db.db(), f.jo), 1);
  // Both cookies still carry a good signature and a recent start; what no longer matches is the
  // generation in the owner's row. The renewed one is tried as well, since a renewal that picked
  // up a fresh generation would outlive the sign-out.
  for (const auto& cookie : {before, renewed}) {
    auto page = sessionAuthRun(ui, sessionAuthRequest("GET", "/app/properties", cookie));
    EXPECT_FALSE(page.called);
    EXPECT_EQ(page.res.status, 303);
    EXPECT_EQ(page.res.headers.Get("Location"), "/login?next=%2Fapp%2Fproperties");
    EXPECT_EQ(issued(page, "tb_session"), "");
    EXPECT_FALSE(page.cookies("tb_session").empty());  // every copy expired
    auto json = sessionAuthRun(api, sessionAuthRequest("GET", "/properties", cookie));
    EXPECT_FALSE(json.called);
    EXPECT_EQ(json.res.status, 401);
  }
  // The clock has not moved since the first sign-in, so times cannot tell the new cookie from the
  // old ones. Only the generation does.
  const std::string after = signIn();
  EXPECT_TRUE(sessionAuthRun(ui, sessionAuthRequest("GET", "/app/", after)).called);
  EXPECT_TRUE(sessionAuthRun(api, sessionAuthRequest("GET", "/properties", after)).called);

  // Sign-out by an older token does not end the sessions that followed it.
  auto oldClaims = auth::VerifyTokenWithIssuedAt(before.substr(11), kSessionAuthSecret, f.clock);
  ASSERT_TRUE(oldClaims);
  EXPECT_TRUE(auth::EndSession(f.db.db(), *oldClaims));
  EXPECT_TRUE(sessionAuthRun(ui, sessionAuthRequest("GET", "/app/", after)).called);
  auto current = auth::VerifyTokenWithIssuedAt(after.substr(11), kSessionAuthSecret, f.clock);
  ASSERT_TRUE(current);
  EXPECT_TRUE(auth::EndSession(f.db.db(), *current));
  EXPECT_FALSE(sessionAuthRun(ui, sessionAuthRequest("GET", "/app/", after)).called);
}

TEST(UIAuth, ShareVisitorsAndImpersonation) {
  Fixture f;
  auto mw = NewUIAuth(&f.db.db(), kSessionAuthSecret, "app.tallowbrook.nz", f.opts());
  // A share visitor passes without anything read or written, even with a session of its own.
  auto req = sessionAuthRequest("GET", "/app/", f.session(f.jo));
  // An owner already in the context is what marks a share visitor. The request also carries jo's
  // valid session, so a guard that looked at the cookie would replace "share-owner" with jo.
  req.ctx.ownerID = "share-owner";
  auto share = sessionAuthRun(mw, req);
  EXPECT_TRUE(share.called);
  EXPECT_EQ(share.ctx.ownerID, "share-owner");
  EXPECT_TRUE(share.res.headers.Values("Set-Cookie").empty());

  const std::string admin = "44444444-4444-4444-8444-444444444444";
  const auto console = consoleSession(f, admin);
  // The token ties three things together: the account viewed, the operator viewing it and the
  // console session it was opened from. The cases below spoil one of them at a time.
  auto imp = "tb_impersonate=" + auth::SignImpersonateToken(f.jo, admin, console.id, kSessionAuthSecret, f.clock);
  auto seen = sessionAuthRun(mw, sessionAuthRequest("POST", "/app/x", imp));
  ASSERT_TRUE(seen.called);
  EXPECT_EQ(seen.ctx.ownerID, f.jo);
  EXPECT_TRUE(seen.ctx.impersonating);
  EXPECT_EQ(seen.ctx.impersonatingEmail, "jo@example.com");
  // The viewed account's type is left empty during impersonation, so IsPMAccount, which wants
  // exactly "pm", is false.
  EXPECT_EQ(seen.ctx.ownerAccountType, "");
  EXPECT_FALSE(IsPMAccount(seen.ctx));
  EXPECT_EQ(seen.res.headers.Get("Cache-Control"), "no-store");
  EXPECT_TRUE(seen.res.headers.Values("Set-Cookie").empty());

  // A bad impersonation cookie never falls back to the session.
  runtime::FakeClock earlier{kSessionAuthNow - std::chrono::minutes(16)};
  // In turn: a cookie that is present but empty, a token signed 16 minutes ago and thus past its
  // time, and a token naming an operator the console session does not belong to. Jo's valid
  // session goes along each time, and must not be used once an impersonation cookie is there.
  for (const std::string& bad :
       {std::string("tb_impersonate="),
        "tb_impersonate=" + auth::SignImpersonateToken(f.jo, admin, console.id, kSessionAuthSecret, earlier),
        "tb_impersonate=" + auth::SignImpersonateToken(f.jo, "admin-1", console.id, kSessionAuthSecret, f.clock)}) {
    auto r = sessionAuthRun(mw, sessionAuthRequest("GET", "/app/", bad + "; " + f.session(f.jo)));
    EXPECT_FALSE(r.called) << bad;
    EXPECT_EQ(r.res.status, 303);
    EXPECT_EQ(r.res.headers.Get("Location"), "/overlord/login");
  }
  // Here the token and the console session hold and only the owner is missing, so the operator is
  // sent to "/overlord/" and not to the sign-in page.
  auto gone =
      sessionAuthRun(mw,
                     sessionAuthRequest("GET", "/app/",
                                        "tb_impersonate=" +
                                            auth::SignImpersonateToken("99999999-9999-4999-8999-999999999999", admin,
                                                                       console.id, kSessionAuthSecret, f.clock)));
  EXPECT_FALSE(gone.called);
  EXPECT_EQ(gone.res.headers.Get("Location"), "/overlord/");
  // The console session's end ends the view, and its cookie goes.
  ASSERT_TRUE(auth::EndAdminSession(f.db.db(), console.secret));
  // The same cookie that passed above, at the same clock time. Its signature and age still hold,
  // so the refusal shows that the console session is looked up on each impersonated request.
  auto ended = sessionAuthRun(mw, sessionAuthRequest("POST", "/app/x", imp));
  EXPECT_FALSE(ended.called);
  EXPECT_EQ(ended.res.headers.Get("Location"), "/overlord/login");
  EXPECT_FALSE(ended.cookies("tb_impersonate").empty());
}

TEST(UIAuth, AgentAssignmentsOnlyInTheCloudEdition) {
  Fixture f;
  // A delegation counts while the property stays in the granting manager's reach (here its own).
  f.db->ExecNoRLS(
      "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ('55555555-5555-4555-8555-555555555555', $1, "
      "'1 Main Road', 'Christchurch')",
      {f.jo});
  // Jo is agent, granting manager and property owner at once, so a single account is enough to
  // hold a live delegation.
  f.db->ExecNoRLS(
      "INSERT INTO pm_property_agents (property_id, agent_owner_id, granted_by, owner_id) "
      "VALUES ('55555555-5555-4555-8555-555555555555', $1, $1, $1)",
      {f.jo});
  auto mw = NewUIAuth(&f.db.db(), kSessionAuthSecret, "", f.opts());
  auto cloud = sessionAuthRun(mw, sessionAuthRequest("GET", "/app/", f.session(f.jo)));
  EXPECT_TRUE(cloud.ctx.hasAgentAssignments);
  EXPECT_TRUE(HasAgentAssignments(cloud.ctx));
  // The edition is read from the context, so it has to be set before the guard runs. The
  // delegation row still exists; self-hosted, it does not count.
  auto req = sessionAuthRequest("GET", "/app/", f.session(f.jo));
  req.ctx.selfHosted = true;
  EXPECT_FALSE(sessionAuthRun(mw, req).ctx.hasAgentAssignments);
  f.db->ExecNoRLS("UPDATE pm_property_agents SET ended_at = '2025-01-01'");
  EXPECT_FALSE(sessionAuthRun(mw, sessionAuthRequest("GET", "/app/", f.session(f.jo))).ctx.hasAgentAssignments);
  // Without an application domain the renewed cookie is host-only.
  auto set = cloud.cookies("tb_session");
  // One cookie, against two when a domain is set: a host-only renewal overwrites the host-only
  // copy itself, so there is nothing to expire first.
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0].find("Domain="), std::string::npos);
}

// The loader that tests and other code sign a request in with fills the context as the guard does,
// in either edition; an account with no owners row leaves the context as it was.
TEST(SignedInAccount, TheLoaderFillsWhatTheGuardFills) {
  Fixture f;
  f.db->ExecNoRLS("UPDATE owners SET full_name = 'Jo Bloggs', account_type = 'pm', jurisdiction = 'QLD' WHERE id = $1",
                  {f.jo});
  f.db->ExecNoRLS(
      "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ('55555555-5555-4555-8555-555555555555', $1, "
      "'1 Main Road', 'Brisbane')",
      {f.jo});
  f.db->ExecNoRLS(
      "INSERT INTO pm_property_agents (property_id, agent_owner_id, granted_by, owner_id) "
      "VALUES ('55555555-5555-4555-8555-555555555555', $1, $1, $1)",
      {f.jo});
  auto mw = NewUIAuth(&f.db.db(), kSessionAuthSecret, "app.tallowbrook.nz", f.opts());
  for (bool selfHosted : {false, true}) {
    auto req = sessionAuthRequest("GET", "/app/", f.session(f.jo));
    req.ctx.selfHosted = selfHosted;
    auto guarded = sessionAuthRun(mw, req);
    ASSERT_TRUE(guarded.called) << selfHosted;
    // The loader starts from an empty context, and selfHosted must be set before the call because
    // it picks the edition to read. The delegation therefore shows up in the first round and not
    // in the second.
    http::RequestContext loaded;
    loaded.selfHosted = selfHosted;
    ASSERT_TRUE(LoadSignedInAccount(f.db.db(), loaded, f.jo));
    EXPECT_EQ(loaded.ownerID, guarded.ctx.ownerID);
    EXPECT_EQ(loaded.ownerDisplayName, "Jo Bloggs");
    EXPECT_EQ(loaded.ownerDisplayName, guarded.ctx.ownerDisplayName);
    EXPECT_EQ(loaded.ownerAccountType, "pm");
    EXPECT_EQ(loaded.ownerAccountType, guarded.ctx.ownerAccountType);
    EXPECT_EQ(loaded.hasAgentAssignments, !selfHosted);
    EXPECT_EQ(loaded.hasAgentAssignments, guarded.ctx.hasAgentAssignments);
    ASSERT_NE(loaded.accountJurisdiction, nullptr);
    // This compares addresses, not contents: guard and loader must point to the same jurisdiction
    // object.
    EXPECT_EQ(loaded.accountJurisdiction, guarded.ctx.accountJurisdiction);
    EXPECT_EQ(loaded.accountJurisdictionOf, guarded.ctx.accountJurisdictionOf);
    EXPECT_EQ(loaded.accountFactsOf, guarded.ctx.accountFactsOf);
    EXPECT_EQ(loaded.servedByInstance, guarded.ctx.servedByInstance);
  }
  http::RequestContext none;
  none.locale = "en";
  EXPECT_FALSE(LoadSignedInAccount(f.db.db(), none, "99999999-9999-4999-8999-999999999999"));
  EXPECT_EQ(none.ownerID, "");
  EXPECT_EQ(none.ownerAccountType, "");
}

TEST(APIAuth, CookieAndLiveAccountOnly) {
  Fixture f;
  auto mw = NewAuth(&f.db.db(), kSessionAuthSecret, f.opts());
  auto ok = sessionAuthRun(mw, sessionAuthRequest("PUT", "/properties/x", f.session(f.jo)));
  ASSERT_TRUE(ok.called);
  EXPECT_EQ(ok.ctx.ownerID, f.jo);
  // Only the owner id is filled in here, so a handler behind this guard cannot count on a display
  // name. No cookie is written either, so use of the API alone does not prolong a session.
  EXPECT_EQ(ok.ctx.ownerDisplayName, "");
  EXPECT_TRUE(ok.res.headers.Values("Set-Cookie").empty());
  EXPECT_EQ(ok.res.headers.Get("Cache-Control"), "");

  std::string sam = f.db.AddOwner("sam@example.com");
  std::string samCookie = f.session(sam);
  f.db->ExecNoRLS("DELETE FROM owners WHERE id = $1", {sam});
  std::string lockedCookie = f.session(f.jo);
  std::string old = f.session(f.jo, nowSeconds() - 31 * kDay);
  // Each refused request also names a live owner in X-Owner-ID, so the checks fail if that header
  // is ever taken as an identity. No Accept header is sent, which keeps these requests on the 401
  // path.
  auto refused = [&](const std::string& cookie, const http::Middleware& m) {
    auto req = sessionAuthRequest("GET", "/properties", cookie);
    req.headers.Add("X-Owner-ID", f.jo);
    auto r = sessionAuthRun(m, req);
    EXPECT_FALSE(r.called) << cookie;
    EXPECT_EQ(r.res.status, 401);
    // The whole answer is fixed: the body is JSON with a closing newline but is labelled
    // text/plain, and nosniff keeps a browser to that label.
    EXPECT_EQ(r.res.body, "{\"error\":\"unauthorized\"}\n");
    EXPECT_EQ(r.res.headers.Get("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(r.res.headers.Get("X-Content-Type-Options"), "nosniff");
  };
  refused("", mw);
  refused("tb_session=x.y.z", mw);
  refused(samCookie, mw);
  refused(old, mw);
  // The lock comes last on purpose of order: set any earlier, it would also refuse the over-age
  // cookie, and that case would no longer show that age alone is enough.
  f.db->ExecNoRLS("UPDATE owners SET locked_at = '2025-01-01 00:00:00' WHERE id = $1", {f.jo});
  refused(lockedCookie, mw);
}

// Signed out, a browser opening an API address as a page is sent to sign in; scripts and JSON
// clients get the 401.
TEST(APIAuth, SignedOutPageLoadGoesToSignIn) {
  Fixture f;
  auto mw = NewAuth(&f.db.db(), kSessionAuthSecret, f.opts());
  struct Case {
    std::string method, accept, extraHeader;
    int status;
  };
  const Case cases[] = {
      {"GET", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8", "", 303},
      {"HEAD", "text/html", "", 303},
      {"GET", "application/json", "", 401},
      {"GET", "application/json, text/html", "", 401},
      {"GET", "*/*", "", 401},
      {"GET", "", "", 401},
      {"GET", "text/html", "HX-Request", 401},
      {"POST", "text/html", "", 401},
  };
  for (const auto& c : cases) {
    auto req = sessionAuthRequest(c.method, "/tenants?x=1", "");
    if (!c.accept.empty()) req.headers.Add("Accept", c.accept);
    if (!c.extraHeader.empty()) req.headers.Add(c.extraHeader, "true");
    auto r = sessionAuthRun(mw, req);
    EXPECT_FALSE(r.called);
    EXPECT_EQ(r.res.status, c.status) << c.method << " " << c.accept << " " << c.extraHeader;
    // A HEAD is redirected like a GET, but its target has no next, which is added for GET alone.
    if (c.status == 303)
      EXPECT_EQ(r.res.headers.Get("Location"), c.method == "GET" ? "/login?next=%2Ftenants%3Fx%3D1" : "/login");
    else EXPECT_EQ(r.res.body, "{\"error\":\"unauthorized\"}\n");
  }
}

TEST(ApplicantAuth, ProfileSessionRenewedHostOnly) {
  Fixture f;
  std::string pid = "33333333-3333-4333-8333-333333333333";
  // The empty full name makes the e-mail address the display name. No kind is given, and the
  // account comes out as "applicant".
  f.db->ExecNoRLS("INSERT INTO tenant_profiles (id, email, full_name) VALUES ($1, 'ana@example.com', '')", {pid});
  auto mw = NewApplicantAuth(&f.db.db(), kSessionAuthSecret, "tallowbrook.nz", f.clock);
  auto ok = sessionAuthRun(mw, sessionAuthRequest("GET", "/au/apply/dashboard",
                                                  "tb_applicant=" +
                                                      auth::SignApplicantToken(pid, kSessionAuthSecret, f.clock)));
  ASSERT_TRUE(ok.called);
  EXPECT_EQ(ok.ctx.profileID, pid);
  EXPECT_EQ(ok.ctx.profileDisplayName, "ana@example.com");
  EXPECT_EQ(ok.ctx.profileKind, "applicant");
  // The loader fills what the guard fills.
  http::RequestContext loaded;
  ASSERT_TRUE(LoadSignedInProfile(f.db.db(), loaded, pid));
  EXPECT_EQ(loaded.profileID, ok.ctx.profileID);
  EXPECT_EQ(loaded.profileDisplayName, ok.ctx.profileDisplayName);
  EXPECT_EQ(loaded.profileKind, ok.ctx.profileKind);
  EXPECT_EQ(ok.res.headers.Get("Cache-Control"), "no-store");
  auto set = ok.cookies("tb_applicant");
  // A single cookie living 3900 seconds, that is 65 minutes, and without a Domain even though the
  // guard was given one.
  ASSERT_EQ(set.size(), 1u);
  EXPECT_NE(set[0].find("; Path=/; Max-Age=3900; HttpOnly; Secure; SameSite=Lax"), std::string::npos);
  EXPECT_EQ(set[0].find("Domain"), std::string::npos);

  auto none = sessionAuthRun(mw, sessionAuthRequest("GET", "/au/apply/dashboard"));
  EXPECT_EQ(none.res.headers.Get("Location"), "/apply/login?next=%2Fau%2Fapply%2Fdashboard");
  auto post = sessionAuthRun(mw, sessionAuthRequest("POST", "/nz/apply/profile", "tb_applicant=bad"));
  EXPECT_EQ(post.res.headers.Get("Location"), "/apply/login");
  EXPECT_TRUE(post.cookies("tb_applicant").empty());

  // With the profile gone the cookie is expired on the domain as well as host-only, so a copy
  // stored under either is removed. The unreadable cookie above, by contrast, is left in place.
  f.db->ExecNoRLS("DELETE FROM tenant_profiles WHERE id = $1", {pid});
  auto gone = sessionAuthRun(mw, sessionAuthRequest("GET", "/apply/dashboard",
                                                    "tb_applicant=" +
                                                        auth::SignApplicantToken(pid, kSessionAuthSecret, f.clock)));
  EXPECT_FALSE(gone.called);
  EXPECT_FALSE(LoadSignedInProfile(f.db.db(), loaded, pid));
  EXPECT_EQ(gone.res.headers.Get("Location"), "/apply/login");
  EXPECT_EQ(gone.cookies("tb_applicant"),
            (std::vector<std::string>{
                "tb_applicant=; Path=/; Domain=tallowbrook.nz; Max-Age=0; HttpOnly; Secure; SameSite=Lax",
                "tb_applicant=; Path=/; Max-Age=0; HttpOnly; Secure; SameSite=Lax"}));
}

TEST(AdminAuth, LiveSessionRowRequired) {
  Fixture f;
  // The guard and consoleSession must read the same clock, since idle time and total age are
  // measured against the times stored when the session began.
  auto mw = NewAdminAuth(&f.db.db(), f.clock);
  const std::string admin = "44444444-4444-4444-8444-444444444444";
  // Nothing, or a secret no session has: the sign-in page.
  for (const std::string& cookie : {std::string(""), std::string("tb_admin=not-a-session")}) {
    auto r = sessionAuthRun(mw, sessionAuthRequest("POST", "/overlord/owners", cookie));
    EXPECT_FALSE(r.called) << cookie;
    EXPECT_EQ(r.res.headers.Get("Location"), "/overlord/login") << cookie;
  }
  const auto s = consoleSession(f, admin);
  const std::string cookie = "tb_admin=" + s.secret;
  // The row holds the secret's hash, never the secret.
  EXPECT_EQ(scalar<std::int64_t>(f, "SELECT COUNT(*) FROM admin_sessions WHERE secret_hash = $1",
                                 {auth::sha256Hex(s.secret)}),
            1);
  EXPECT_EQ(scalar<std::int64_t>(f, "SELECT COUNT(*) FROM admin_sessions WHERE secret_hash = $1", {s.secret}), 0);
  auto ok = sessionAuthRun(mw, sessionAuthRequest("GET", "/overlord", cookie));
  ASSERT_TRUE(ok.called);
  EXPECT_EQ(ok.ctx.adminID, admin);
  EXPECT_EQ(ok.ctx.adminSessionID, s.id);
  EXPECT_TRUE(ok.ctx.isSuperAdmin);
  EXPECT_EQ(ok.res.headers.Get("Cache-Control"), "no-store");
  // Never renewed: the cookie is written once, at sign-in.
  EXPECT_TRUE(ok.cookies("tb_admin").empty());

  // Use keeps it open past the idle hour, written at most once a minute (by a background task,
  // done before the next request, as it is by the time a person clicks again); twelve hours end it.
  auto lastUse = [&] {
    EXPECT_TRUE(runtime::WaitForBackgroundTasks(std::chrono::seconds(10)));
    return scalar<std::string>(f, "SELECT last_used_at FROM admin_sessions WHERE id = $1", {s.id});
  };
  const std::string first = lastUse();
  // Within a minute of the last recorded use, so the request passes but nothing is written.
  f.clock.Advance(std::chrono::seconds(30));
  EXPECT_TRUE(sessionAuthRun(mw, sessionAuthRequest("GET", "/overlord", cookie)).called);
  EXPECT_EQ(lastUse(), first);
  std::string previous = first;
  // Each step stays under the idle hour. The use at 30 seconds was not recorded, so the first gap
  // is 59 minutes 30 seconds, still under it. If a use went unrecorded here, the next gap would be
  // 118 minutes and the session would end. After twelve steps the session is 12 * 59 = 708 minutes
  // and 30 seconds old, or 11:48:30, just short of twelve hours.
  for (int i = 0; i < 12; ++i) {
    f.clock.Advance(std::chrono::minutes(59));
    EXPECT_TRUE(sessionAuthRun(mw, sessionAuthRequest("GET", "/overlord", cookie)).called) << i;
    const std::string now = lastUse();
    EXPECT_NE(now, previous) << i;
    previous = now;
  }
  EXPECT_NE(lastUse(), first);
  // The gap is again 59 minutes, so idleness cannot be the cause; the age is now 12:47:30, past
  // twelve hours. The refusal also removes the session's row, not just the cookie.
  f.clock.Advance(std::chrono::minutes(59));
  auto old = sessionAuthRun(mw, sessionAuthRequest("GET", "/overlord", cookie));
  EXPECT_FALSE(old.called);
  EXPECT_NE(old.cookies("tb_admin").at(0).find("Max-Age=0"), std::string::npos);
  EXPECT_EQ(scalar<std::int64_t>(f, "SELECT COUNT(*) FROM admin_sessions WHERE id = $1", {s.id}), 0);
}

TEST(AdminAuth, SessionEndsWithIdlenessPasswordFactorAndOperator) {
  struct Case {
    const char* name;
    std::function<void(Fixture&, const std::string& admin)> change;
  };
  // Each change leaves the cookie as it was and alters one thing the session depends on. The idle
  // case waits 61 minutes, one more than allowed; the new hash differs from the "hash-1" the
  // session was started with.
  const std::vector<Case> cases = {
      {"an hour idle", [](Fixture& f, const std::string&) { f.clock.Advance(std::chrono::minutes(61)); }},
      {"password changed",
       [](Fixture& f, const std::string& a) {
         f.db->ExecNoRLS("UPDATE admin_users SET password_hash = 'hash-2' WHERE id = $1", {a});
       }},
      {"factor off",
       [](Fixture& f, const std::string& a) {
         f.db->ExecNoRLS("UPDATE admin_users SET totp_enabled = 0 WHERE id = $1", {a});
       }},
      {"operator removed",
       [](Fixture& f, const std::string& a) { f.db->ExecNoRLS("DELETE FROM admin_users WHERE id = $1", {a}); }},
  };
  for (const auto& c : cases) {
    // A new fixture for each case, so that one change cannot be the reason another case is
    // refused.
    Fixture f;
    auto mw = NewAdminAuth(&f.db.db(), f.clock);
    const std::string admin = "44444444-4444-4444-8444-444444444444";
    const auto s = consoleSession(f, admin);
    // The session must work before the change, or the refusal after it would say nothing about the
    // change.
    ASSERT_TRUE(sessionAuthRun(mw, sessionAuthRequest("GET", "/overlord", "tb_admin=" + s.secret)).called) << c.name;
    c.change(f, admin);
    auto r = sessionAuthRun(mw, sessionAuthRequest("GET", "/overlord", "tb_admin=" + s.secret));
    EXPECT_FALSE(r.called) << c.name;
    EXPECT_EQ(r.res.headers.Get("Location"), "/overlord/login") << c.name;
    // Asks by session id and operator instead of by secret, the data an impersonation token
    // carries, and must agree with the guard that the session is over.
    EXPECT_FALSE(auth::AdminSessionLive(f.db.db(), s.id, admin, f.clock.Now())) << c.name;
  }
}
